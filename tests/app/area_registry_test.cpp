#include "shared/area_registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/program_areas.h"
#include "core/store/clinical_kinds.h"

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

// Walks the table of clinical kinds: the program gives each kind the pet page its row names, so a kind listed
// there without its page fails here.
TEST(AreaRegistry, EveryClinicalKindHasThePetPageItsTableNames) {
    AreaRegistry areas;
    registerProgramAreas(areas);
    for (const ClinicalKindInfo &kind : kClinicalKinds) {
        const auto &pages = areas.petPages();
        const auto page = std::find_if(pages.begin(), pages.end(),
                                       [&](const PetPageSpec &p) { return p.key == kind.petPageKeyText(); });
        ASSERT_NE(page, pages.end()) << kind.petPageKey;
        EXPECT_EQ(page->label, kind.petPageLabelText()) << kind.petPageKey;
        EXPECT_EQ(page->order, kind.petPageOrder) << kind.petPageKey;
        EXPECT_TRUE(page->open) << kind.petPageKey;
    }
}

}  // namespace
