#include "core/cloud/cloud_config.h"

CloudConfig CloudConfig::fromBuild() {
    return CloudConfig{QStringLiteral(VORLA_CLOUD_URL), QStringLiteral(VORLA_CLOUD_PUBLISHABLE_KEY),
                       QStringLiteral(VORLA_PASSWORD_RESET_URL), QStringLiteral(VORLA_BOOKING_HOST)};
}
