#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/customer.h"
#include "core/records/record_edit.h"

class AppStore;
class StoreFace;
class AreaRegistry;
struct PetPageSpec;
class QLabel;
class QVBoxLayout;

// The details a pet card holds, in the order the editor and the detail view show them. "name" and
// "notes" are the profile's own name and notes; the others live in its fields map.
struct PetField {
    const char *key;
    QString label;
    bool multiline = false;
};
const std::vector<PetField> &petFieldVocabulary();
// "Ötanazi", "İleri yaş", … in the order the editor offers them.
const QStringList &petDeathCauses();
// "Öldü" for "deceased", "Hayatta" for anything else.
QString petLifeStatusLabel(const QString &status);
// An ISO date (or date and time) as 05.03.2024; any other text unchanged.
QString petDateLabel(const QString &text);
// "Kedi • Tekir • Çip: 123" without the blank parts.
QString petCardSubtitle(const CustomerLinkedProfile &pet);

// The owner's pets inside the customer card: the active ones, then the archive, each card with its
// actions and a button per registered pet page. Rebuilds whenever the customers or a page's counted
// records change.
class VeterinaryProfilesSection : public QWidget {
public:
    VeterinaryProfilesSection(AppStore &store, const AreaRegistry &areas, std::shared_ptr<Customer> customer,
                              bool canEdit, QWidget *parent = nullptr);

    QCoro::Task<> openEditor(std::optional<QString> profileId);
    QCoro::Task<> openDetails(QString profileId);
    void toggleArchived(const QString &profileId);
    // The page opens only while the customer belongs to the current branch.
    void openPetPage(const PetPageSpec &page, const QString &profileId);
    void rebuild();

private:
    QWidget *buildCard(const CustomerLinkedProfile &pet, bool archived);

    AppStore &store_;
    const AreaRegistry &areas_;
    std::shared_ptr<Customer> customer_;
    bool canEdit_;
    QVBoxLayout *layout_;
    QWidget *content_ = nullptr;
    bool rebuildPending_ = false;
};

// The form that adds a pet (no profile id) or edits one. Nothing is stored before a successful save.
class PetProfileEditor : public QWidget {
public:
    // `wide`: the short fields in two columns; `page`: inside the full-page editor (no title of its own).
    PetProfileEditor(AppStore &store, std::shared_ptr<Customer> customer, std::optional<QString> profileId, bool wide,
                     bool page, QWidget *parent = nullptr);

    // The value of a key as typed (the life status as "active" or "deceased").
    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    // Every key but "name" and "notes", untrimmed, the hidden death keys included.
    OrderedTextMap profileFields() const;
    // Stores the pet; the refusal shown under the fields, or none when stored.
    std::optional<QString> save();
    QCoro::Task<> pickDeathDate();

    std::function<void()> onClose;

private:
    void buildForm();
    bool deceased() const;
    // Asks whether the form replaces what another desk changed meanwhile, and saves again if so.
    QCoro::Task<> askToReplaceOtherDesk();

    AppStore &store_;
    std::shared_ptr<Customer> customer_;
    std::optional<QString> profileId_;
    // The pet as the form was filled: a save puts onto the pet only what the form changed.
    std::optional<OpenedRecord<CustomerLinkedProfile>> opened_;
    bool wide_;
    std::map<QString, QString> values_;
    QVBoxLayout *formSlot_;
    QWidget *form_ = nullptr;
    QLabel *error_;
};

// The editor and the read-only detail view: as dialogs from 700 px of the program window's width, else as full
// pages; each completes when it has closed.
QCoro::Task<> showPetEditor(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                            std::optional<QString> profileId);
QCoro::Task<> showPetDetail(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer, QString profileId,
                            bool canEdit);
QCoro::Task<> showPetEditorPage(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                std::optional<QString> profileId);
// With canEdit the page offers "Düzenle", which opens the editor over it.
QCoro::Task<> showPetDetailPage(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                QString profileId, bool canEdit);
QCoro::Task<> showPetEditorDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                  std::optional<QString> profileId);
// With canEdit the view offers "Düzenle", which closes it and opens the editor.
QCoro::Task<> showPetDetailDialog(QWidget *context, AppStore &store, std::shared_ptr<Customer> customer,
                                  QString profileId, bool canEdit);
