#include "shared/area_registry.h"

#include <gtest/gtest.h>

namespace {

DestinationSpec spec(DestinationId id, int order, const QString &label) {
    DestinationSpec d;
    d.id = id;
    d.order = order;
    d.label = label;
    return d;
}

QStringList labels(const AreaRegistry &areas) {
    QStringList out;
    for (const DestinationSpec &d : areas.destinations()) out << d.label;
    return out;
}

// The navigation follows each destination's order, whatever the registration order or the id's place, and a
// real page taking over from a stand-in replaces it where its own order puts it.
TEST(AreaRegistry, DestinationsFollowTheirOrderNotTheIdOrTheRegistration) {
    AreaRegistry areas;
    areas.addDestination(spec(DestinationId::help, 5, QStringLiteral("Yardım")));
    areas.addDestination(spec(DestinationId::dashboard, 30, QStringLiteral("Ana Sayfa")));
    areas.addDestination(spec(DestinationId::agenda, 20, QStringLiteral("Ajanda (yer tutucu)")));
    EXPECT_EQ(labels(areas), (QStringList{QStringLiteral("Yardım"), QStringLiteral("Ajanda (yer tutucu)"),
                                          QStringLiteral("Ana Sayfa")}));

    areas.addDestination(spec(DestinationId::agenda, 40, QStringLiteral("Ajanda")));
    EXPECT_EQ(labels(areas),
              (QStringList{QStringLiteral("Yardım"), QStringLiteral("Ana Sayfa"), QStringLiteral("Ajanda")}));
    ASSERT_NE(areas.destination(DestinationId::agenda), nullptr);
    EXPECT_EQ(areas.destination(DestinationId::agenda)->label, QStringLiteral("Ajanda"));
}

}  // namespace
