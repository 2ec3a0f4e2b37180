/*
 * Enters three pet pages marked unavailable and, for those tied to a record kind, an opener that
 * shows the same notice in a snack bar instead of opening a record. One local table drives both
 * registrations.
 */
#include "modules/clinical_standins/clinical_standins_area.h"

#include "shared/theme.h"

namespace {

const QString kPageMissing = QStringLiteral("Bu klinik sayfa henüz eklenmedi.");

struct StandIn {
    const char *key;
    const char *label;
    int order;                          // the place of the button among the pet's pages
    std::optional<Collection> records;  // the kind whose single records the page will open
};

}  // namespace

void registerClinicalStandIns(AreaRegistry &areas) {
    const StandIn standIns[] = {
        {"history", "Geçmiş", 10, std::nullopt},
        {"lab", "Tahlil", 40, Collection::veterinaryLabResults},
        {"imaging", "Görüntüleme", 50, Collection::veterinaryImagingRecords},
    };
    for (const StandIn &standIn : standIns) {
        // Labels hold Turkish letters such as "ç" and need the UTF-8 conversion; the keys are
        // plain ASCII.
        areas.addPetPage({.key = QString::fromLatin1(standIn.key),
                          .label = QString::fromUtf8(standIn.label),
                          .order = standIn.order,
                          .unavailable = kPageMissing});
        // "history" has no collection, so it gets a page and no opener; "lab" and "imaging" get
        // both.
        if (!standIn.records) continue;
        areas.addRecordOpener(*standIn.records, [](QWidget *context, AppStore &, std::shared_ptr<Customer>,
                                                   const CustomerLinkedProfile &, const QString &) {
            hideSnackBar(context);
            showSnackBar(context, kPageMissing, 4000);
        });
    }
}
