#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/records/appointment.h"
#include "core/records/customer.h"
#include "core/records/local_date_time.h"
#include "core/records/record_edit.h"

class AppStore;
class StoreFace;
class AreaRegistry;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// The customer card: header with the figures, the tabs "Özet", "Bilgiler", "Hayvanlar & notlar",
// "Fotoğraflar", "Geçmiş", "Üyelik & sadakat" (for engagementView) and "Özel fiyatlar", and the footer that
// saves the drafts. The drafts are taken
// from the customer once; notes, photos and pets are stored at once by their own operations.
class CustomerProfileCard : public QWidget {
public:
    enum Tab { summaryTab, infoTab, petsTab, photosTab, historyTab, membershipTab, pricesTab };

    // Windows at least this wide show the figures in the header, narrower ones in the summary tab.
    static constexpr int kWideHeader = 760;

    CustomerProfileCard(AppStore &store, AreaRegistry &areas, std::shared_ptr<Customer> customer, bool canEdit,
                        std::shared_ptr<Appointment> currentAppointment, QWidget *parent = nullptr);

    QTabBar *tabBar() const { return tabBar_; }
    void selectTab(Tab tab);
    // Checks and stores the drafts; the refusal shown in the banner, or none when saved.
    std::optional<QString> save();
    QString errorText() const;
    // The draft of the preferred staff member (the summary shows it before saving).
    std::optional<QString> preferredStaffDraft() const;
    QCoro::Task<> showAddNote();
    QCoro::Task<> pickPhoto(ClientPhotoCategory category);
    QCoro::Task<> pickBirthDate();
    // Nothing without engagementManage.
    QCoro::Task<> showMembershipManager();
    QCoro::Task<> showLoyaltyAdjustment();

    // Set by the dialog: closing without saving, and after a save.
    std::function<void()> onClose;
    std::function<void()> onSaved;

    // Replaces the file dialog in tests: answers the picked image's bytes, none when cancelled.
    static std::function<std::optional<QByteArray>(QWidget *)> imagePicker;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    void rebuildLive();
    void showError(const std::optional<QString> &text);
    // Asks whether the drafts replace what another desk changed meanwhile, and saves again if so.
    QCoro::Task<> askToReplaceOtherDesk();
    QWidget *buildHeader();
    QWidget *buildSummary();
    QWidget *buildInfo();
    QWidget *buildPets();
    QWidget *buildPhotos();
    QWidget *buildHistory();
    QWidget *buildMembership();
    QWidget *buildPrices();
    void showPriceTier();
    QWidget *buildFooter();
    QScrollArea *tabScroll(const char *objectName);
    void placeInScroll(QScrollArea *scroll, QWidget *content);

    AppStore &store_;
    AreaRegistry &areas_;
    std::shared_ptr<Customer> customer_;
    // The customer as the drafts were taken: a save puts onto the customer only what they changed.
    OpenedRecord<Customer> opened_;
    bool canEdit_;
    std::shared_ptr<Appointment> currentAppointment_;
    bool rebuildPending_ = false;
    int builtWide_ = -1;

    QVBoxLayout *headerSlot_ = nullptr;
    QWidget *header_ = nullptr;
    QTabBar *tabBar_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QScrollArea *summaryScroll_ = nullptr;
    QScrollArea *photosScroll_ = nullptr;
    QScrollArea *historyScroll_ = nullptr;
    QScrollArea *membershipScroll_ = nullptr;
    QLabel *errorBanner_ = nullptr;
    QLabel *updatedLabel_ = nullptr;
    QPushButton *saveButton_ = nullptr;

    // Drafts.
    QLineEdit *name_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *email_ = nullptr;
    QPlainTextEdit *address_ = nullptr;
    QLineEdit *tags_ = nullptr;
    QComboBox *group_ = nullptr;
    QComboBox *sourceCombo_ = nullptr;
    QString source_;
    QComboBox *staff_ = nullptr;
    std::optional<QString> preferredStaffId_;
    std::optional<LocalDateTime> birthDate_;
    QPushButton *birthDateButton_ = nullptr;
    QCheckBox *marketing_ = nullptr;
    QCheckBox *whatsApp_ = nullptr;
    QCheckBox *reminder_ = nullptr;
    QPlainTextEdit *preferences_ = nullptr;
    QPlainTextEdit *allergies_ = nullptr;
    QPlainTextEdit *notes_ = nullptr;
    std::vector<std::pair<QString, QPlainTextEdit *>> sectorFields_;
    struct PriceDraft {
        QLineEdit *field;
        QString initial;
        QLabel *tier;  // duration and the chosen group's price
    };
    QLabel *priceOrder_ = nullptr;
    std::map<QString, PriceDraft> priceDrafts_;  // by service id, for the services present at opening
};

// Opens the card as a modal dialog (a click outside closes it) and completes when it has closed.
QCoro::Task<> showCustomerProfileDialog(QWidget *context, bool canEdit, std::shared_ptr<Customer> customer,
                                        AppStore &store, AreaRegistry &areas,
                                        std::shared_ptr<Appointment> currentAppointment = nullptr);
