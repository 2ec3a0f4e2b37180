#pragma once

#include <qcoro/qcorotask.h>

#include <QScrollArea>
#include <optional>

#include "core/rules/online_booking_config.h"

class AppStore;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// The page on which an owner or manager prepares the public booking page (profile, rules, hours, online
// services and staff) and switches online booking on and off. It loads the configuration once when opened;
// unsaved values are dropped when it is left.
class OnlineBookingSettingsPage : public QScrollArea {
public:
    explicit OnlineBookingSettingsPage(AppStore &store, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    const std::optional<QString> &error() const { return error_; }
    const OnlineBookingValues &values() const { return values_; }
    QCoro::Task<> load();
    // Answers the refusal or the store's answer; nothing on success.
    QCoro::Task<std::optional<QString>> save();
    QCoro::Task<> toggle(bool enabled);
    QCoro::Task<> pickAndUploadLogo();
    // Stands in for the time picker in tests (an empty function restores it).
    static void setTimePickerForTesting(std::function<std::optional<BookingTimeOfDay>(BookingTimeOfDay)> picker);

private:
    void rebuild();
    void readTexts();
    QWidget *statusCard();
    QWidget *businessCard();
    QWidget *rulesCard();
    QWidget *hoursCard();
    QWidget *servicesCard();
    QWidget *staffCard();
    QWidget *intField(const QString &label, long long value, long long low, long long high,
                      std::function<void(long long)> set, const char *objectName);
    QCoro::Task<> pickTime(int weekday, bool opening);
    QString bookingLink(const QString &slug) const;

    AppStore &store_;
    bool loading_ = true;
    bool saving_ = false;
    bool toggling_ = false;
    bool uploadingLogo_ = false;
    std::optional<QString> error_;
    OnlineBookingValues values_;
    // The five text fields live as long as the page; rebuilds move them into the new cards.
    QLineEdit *slug_;
    QPlainTextEdit *description_;
    QLineEdit *phone_;
    QLineEdit *address_;
    QLineEdit *shortcutName_;
    QLabel *phoneSwitchLine_ = nullptr;
};
