#pragma once

// The detail page of one clinical record, as every kind has it: the record's "Düzenle" and "Sil" / "Geri yükle"
// in the top bar, the question before archiving and what follows the editor. A kind's page fills in its body
// (`build`), its editor and its texts.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/theme.h"
#include "shared/clinical_page.h"

class AppStore;

// What a kind's detail page says around its record, word for word as the kind has it.
struct ClinicalRecordTexts {
    QString actionKey;  // its top bar actions are "<key>-edit" and "<key>-delete"
    QString editToolTip;
    QString archiveToolTip;
    QString restoreToolTip;
    // The question before archiving: its object name, title and text.
    QString confirmObject;
    QString confirmTitle;
    QString confirmText;
};

template <class Record>
class ClinicalRecordPage : public ClinicalPage {
public:
    using RecordPtr = std::shared_ptr<Record>;
    // The store's change of the record's archived flag; answers its refusal.
    using SetArchived = std::optional<QString> (*)(AppStore &, Record &, bool);

    const RecordPtr &record() const { return record_; }

protected:
    ClinicalRecordPage(PatientContext patient, RecordPtr record, const QString &objectName, ClinicalRecordTexts texts,
                       SetArchived setArchived)
        : ClinicalPage(patient.store, objectName),
          patient_(std::move(patient)),
          record_(std::move(record)),
          texts_(std::move(texts)),
          setArchived_(setArchived) {}

    // "Düzenle" for an active record when `mayEdit`, then "Sil" (or "Geri yükle" for an archived one) when
    // `mayArchive`; a page that places its actions itself takes them here.
    std::vector<QWidget *> recordActions(bool mayEdit, bool mayArchive) {
        std::vector<QWidget *> actions;
        const bool archived = record_->isArchived;
        const int width = windowWidth();
        if (mayEdit && !archived)
            actions.push_back(clinicalBarAction(width, LineIcon::edit, QStringLiteral("Düzenle"), texts_.editToolTip,
                                                theme::onSurface, texts_.actionKey + QStringLiteral("-edit"),
                                                [this] { auto task = edit(); }));
        if (mayArchive)
            actions.push_back(clinicalBarAction(
                width, archived ? LineIcon::history : LineIcon::remove,
                archived ? QStringLiteral("Geri yükle") : QStringLiteral("Sil"),
                archived ? texts_.restoreToolTip : texts_.archiveToolTip, archived ? theme::primary : theme::error,
                texts_.actionKey + QStringLiteral("-delete"), [this] { auto task = toggleArchive(); }));
        return actions;
    }
    // Those actions in the top bar; called from `build` before the page's other actions.
    void addRecordActions(bool mayEdit, bool mayArchive) {
        for (QWidget *action : recordActions(mayEdit, mayArchive)) addBarAction(action);
    }

    // The kind's editor over the record; true when the page is to be built again.
    virtual QCoro::Task<bool> openEditor() = 0;
    // The question's text before archiving; a kind may name what stays linked.
    virtual QString archiveQuestion() const { return texts_.confirmText; }
    // Why the record may not be archived now (shown before any question); none by default.
    virtual std::optional<QString> archiveRefusal() const { return std::nullopt; }
    // Whether the page closes after a restore too (else it shows the restored record).
    virtual bool restoreLeavesPage() const { return false; }

    QCoro::Task<> edit() {
        QPointer<ClinicalPage> self(this);
        const bool saved = co_await openEditor();
        if (self && saved) rebuild();
    }

    QCoro::Task<> toggleArchive() {
        const bool archiving = !record_->isArchived;
        if (archiving) {
            if (const std::optional<QString> refusal = archiveRefusal()) {
                hideSnackBar(this);
                showSnackBar(this, *refusal, 4000);
                co_return;
            }
        }
        // Named first: a lambda made inside a co_await expression loses its captures too early (GCC 12).
        std::function<QCoro::Task<bool>()> ask = [this] {
            return confirmClinicalArchive(this, texts_.confirmObject, texts_.confirmTitle, archiveQuestion());
        };
        std::function<std::optional<QString>()> apply = [this, archiving] {
            return setArchived_(store_, *record_, archiving);
        };
        co_await archiveOrRestore(archiving, std::move(ask), std::move(apply), restoreLeavesPage());
    }

    PatientContext patient_;
    RecordPtr record_;

private:
    ClinicalRecordTexts texts_;
    SetArchived setArchived_;
};
