/*
 * Carries out two agenda actions: opening the record behind an item, and sending a reminder over
 * WhatsApp and logging it. Both look up the current store data from the ids in the item and report
 * failure in a snack bar. The reminder flow builds the message, opens the link, waits for the
 * user's answer and only then writes to the store.
 */
#include "modules/agenda/agenda_actions.h"

#include <QPointer>
#include <QWidget>

#include "core/records/customer.h"
#include "core/records/veterinary_clinical.h"
#include "core/store/app_store_agenda.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_reminders.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/theme.h"
#include "kit/url_opener.h"
#include "shared/area_registry.h"

namespace {

constexpr int kSnackMs = 4000;

// The owner's active pet profile with that id.
std::optional<CustomerLinkedProfile> petOf(const Customer &customer, const QString &petProfileId) {
    for (const CustomerLinkedProfile &profile : customer.linkedProfiles)
        if (profile.id == petProfileId && profile.isPet() && !profile.isArchived) return profile;
    return std::nullopt;
}

template <class Record>
bool listed(const RecordList<Record> &records, const QString &id) {
    return std::any_of(records.begin(), records.end(), [&id](const auto &record) { return record->id == id; });
}

// The collection of the item's record, when it is among the branch's records of that customer and pet
// (archived ones included).
std::optional<Collection> listedSource(const StoreFace &store, const VeterinaryAgendaItem &item) {
    const ClinicalKindInfo *kind = clinicalKindOfAgenda(item.kind);
    if (!kind) return std::nullopt;
    const ClinicalListFilter filter{item.customerId, item.petProfileId, true};
    bool found = false;
    // The callback runs for lists of different record types, so the type is taken from the list's
    // own pointer element. Only the list whose collection matches the item's kind is searched.
    forEachClinicalList(static_cast<const StoreState &>(store), [&](const ClinicalKindInfo &each, const auto &records) {
        using Record = typename std::remove_cvref_t<decltype(records)>::value_type::element_type;
        if (each.collection == kind->collection)
            found = listed(clinicalRecordsForBranch<Record>(store, item.branchId, filter), item.sourceId);
    });
    if (found) return kind->collection;
    return std::nullopt;
}

}  // namespace

QCoro::Task<> openVeterinaryAgendaItemSource(QWidget *context, VeterinaryAgendaItem item, AppStore &store,
                                             const AreaRegistry &areas) {
    // Becomes null when the widget is destroyed, which a raw pointer would not show; notFound then
    // stays silent.
    const QPointer<QWidget> alive(context);
    const auto notFound = [&alive] {
        if (!alive) return;
        hideSnackBar(alive);
        showSnackBar(alive, QStringLiteral("İlgili kayıt bulunamadı veya erişilemiyor."), kSnackMs);
    };
    if (item.kind == VeterinaryAgendaKind::appointment) {
        for (const auto &appointment : faceOf(store).appointments) {
            // Both the id and the branch must match, so an appointment now under another branch
            // counts as not found.
            if (appointment->id != item.sourceId || appointment->branchId != item.branchId) continue;
            if (areas.actions.showAppointmentDetail) areas.actions.showAppointmentDetail(context, appointment, store);
            co_return;
        }
        notFound();
        co_return;
    }
    // Each lookup runs only if the one before it succeeded. A source therefore implies a customer
    // and a pet, which is what allows *pet to be read below once source has been tested.
    const auto customer = customerByIdOrNull(faceOf(store), item.customerId);
    const std::optional<CustomerLinkedProfile> pet = customer ? petOf(*customer, item.petProfileId) : std::nullopt;
    const std::optional<Collection> source = pet ? listedSource(faceOf(store), item) : std::nullopt;
    // No area opening records of that kind leaves the record out of reach as well.
    if (!source || !areas.openRecord(*source, context, store, customer, *pet, item.sourceId)) notFound();
}

// The item is taken by value because the coroutine still needs it after the question has been
// answered, when the caller's object may be gone. The store is held by reference and must outlive
// that wait.
QCoro::Task<bool> openVeterinaryReminderWhatsApp(QWidget *context, VeterinaryReminderItem item, AppStore &store) {
    const QPointer<QWidget> alive(context);
    // An item without a customer ends quietly, before anything is opened or shown.
    if (!item.customer) co_return false;
    const QString message = veterinaryReminderMessage(faceOf(store), item);
    const std::optional<QUrl> link = whatsAppUriForCustomerMessage(*item.customer, message);
    if (!link) {
        showSnackBar(context, QStringLiteral("Geçerli telefon numarası bulunmuyor."), kSnackMs);
        co_return false;
    }
    const bool opened = openExternalUrl(*link);
    // Without the widget there is nothing to ask the question over, so nothing is logged even if
    // the chat opened.
    if (!alive) co_return false;
    if (!opened) {
        showSnackBar(context, QStringLiteral("WhatsApp açılamadı."), kSnackMs);
        co_return false;
    }
    // The coroutine is suspended here until the user answers, and the view may close meanwhile.
    // From this point messages go through alive, not context. Opening the chat does not prove that
    // the message was sent, so anything but a yes leaves the store untouched.
    const bool sent = co_await kit::confirm(
        context, QStringLiteral("veterinaryReminderSentDialog"), QStringLiteral("Hatırlatma gönderildi mi?"),
        item.petProfile.name + QStringLiteral(" için WhatsApp açıldı. Mesajı gönderdiyseniz kaydı tamamlayın."),
        QStringLiteral("Gönderdim"), QStringLiteral("Henüz göndermedim"));
    if (!sent) co_return false;
    // Logged even when the view went meanwhile: the message did go out.
    if (const auto refusal =
            markVeterinaryReminderSent(store, item.branchId, item.customer->id, message, item.petProfile.id, item.date,
                                       item.sourceId, veterinaryReminderSourceType(item))) {
        if (alive) showSnackBar(alive, *refusal, kSnackMs);
        co_return false;
    }
    if (alive) showSnackBar(alive, QStringLiteral("WhatsApp hatırlatması gönderildi olarak kaydedildi."), kSnackMs);
    co_return true;
}
