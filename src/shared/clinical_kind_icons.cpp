/*
 * Turns an icon's text name into a drawn icon by a linear search of a constant table, whose rows
 * draw on two icon sets.
 */
#include "shared/clinical_kind_icons.h"

#include <optional>

#include "kit/line_icons.h"
#include "kit/theme_icons.h"

namespace {

// Each row sets exactly one of `app` and `line`: the lookup dereferences `line` unchecked whenever
// `app` is empty.
struct NamedIcon {
    std::string_view name;
    std::optional<AppIcon> app;
    std::optional<LineIcon> line;
};

constexpr NamedIcon kNamedIcons[] = {
    {"medicalBag", AppIcon::medicalBag, {}},    {"monitorHeart", AppIcon::monitorHeart, {}},
    {"vaccine", {}, LineIcon::vaccine},         {"bolt", {}, LineIcon::bolt},
    {"search", {}, LineIcon::search},           {"medicine", {}, LineIcon::medicine},
    {"homeWork", {}, LineIcon::homeWork},       {"healing", {}, LineIcon::healing},
    {"checkCircle", {}, LineIcon::checkCircle},
};

}  // namespace

QIcon clinicalKindIcon(std::string_view name, const QColor &colour) {
    for (const NamedIcon &icon : kNamedIcons) {
        // The match is exact, case included.
        if (icon.name != name) continue;
        return icon.app ? appIcon(*icon.app, colour) : lineIcon(*icon.line, colour);
    }
    return appIcon(AppIcon::monitorHeart, colour);
}
