#include "modules/clinical_standins/clinical_standins_area.h"

#include "shared/theme.h"

namespace {

const QString kPageMissing = QStringLiteral("Bu klinik sayfa henüz eklenmedi.");

struct StandIn {
    const char *key;
    const char *label;
    std::optional<Collection> records;  // the kind whose single records the page will open
};

}  // namespace

void registerClinicalStandIns(AreaRegistry &areas) {
    const StandIn standIns[] = {
        {"history", "Geçmiş", std::nullopt},
        {"examinations", "Muayene", Collection::veterinaryExaminations},
        {"vaccinations", "Aşı/Parazit", Collection::veterinaryVaccinations},
        {"lab", "Tahlil", Collection::veterinaryLabResults},
        {"imaging", "Görüntüleme", Collection::veterinaryImagingRecords},
        {"prescriptions", "Reçete", Collection::veterinaryPrescriptions},
        {"vitals", "Kilo/Vital", Collection::veterinaryVitalRecords},
        {"hospitalizations", "Yatış", Collection::veterinaryHospitalizations},
        {"surgeries", "Operasyon", Collection::veterinarySurgeryRecords},
    };
    int order = 0;
    for (const StandIn &standIn : standIns) {
        order += 10;
        areas.addPetPage({.key = QString::fromLatin1(standIn.key),
                          .label = QString::fromUtf8(standIn.label),
                          .order = order,
                          .unavailable = kPageMissing});
        if (!standIn.records) continue;
        areas.addRecordOpener(*standIn.records, [](QWidget *context, AppStore &, std::shared_ptr<Customer>,
                                                   const CustomerLinkedProfile &, const QString &) {
            hideSnackBar(context);
            showSnackBar(context, kPageMissing, 4000);
        });
    }
}
