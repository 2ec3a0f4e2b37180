#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "core/store/pet_health_timeline.h"
#include "shared/area_registry.h"

class QLineEdit;
class QVBoxLayout;

// One pet's whole clinical history newest first, with counts per kind that filter the list, a search and the
// open follow-ups; each entry opens its record. Reads only; rebuilds on every change of the store.
class HealthTimelinePage : public QWidget {
public:
    HealthTimelinePage(AppStore &store, AreaRegistry &areas, std::shared_ptr<Customer> customer,
                       CustomerLinkedProfile pet, QWidget *parent = nullptr);

    // None: every kind ("Toplam").
    void selectType(std::optional<HealthEventType> type);
    const std::vector<HealthEvent> &shownEvents() const { return shown_; }
    const std::vector<HealthReminder> &reminders() const { return reminders_; }
    // The pet's health history: the lists of the last build, neither searched nor filtered by kind.
    ExportDocumentData healthHistoryDocument() const;
    void openEvent(const HealthEvent &event);
    void rebuild();

    // Pushes the page over the window of `context`.
    static void open(QWidget *context, AppStore &store, AreaRegistry &areas, std::shared_ptr<Customer> customer,
                     const CustomerLinkedProfile &pet);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    QWidget *buildBody();
    QWidget *buildSummary(const std::vector<HealthEvent> &passing);
    QWidget *buildUpcoming();
    QWidget *buildCard(const HealthEvent &event);
    QString staffName(const QString &staffId) const;

    AppStore &store_;
    AreaRegistry &areas_;
    std::shared_ptr<Customer> customer_;
    CustomerLinkedProfile pet_;
    QLineEdit *search_;
    QVBoxLayout *headerSlot_;
    QVBoxLayout *slot_;
    QWidget *header_ = nullptr;
    QWidget *body_ = nullptr;
    std::optional<HealthEventType> selected_;
    PetClinicalLists lists_;
    std::vector<HealthEvent> shown_;
    std::vector<HealthReminder> reminders_;
    int builtClass_ = -1;
    bool pending_ = false;
};
