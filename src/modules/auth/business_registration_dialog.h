#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <functional>
#include <optional>

#include "core/records/customer.h"

class AppStore;
class StoreFace;
class BusyButton;
class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

// Creates a new business in the cloud together with its owner's account. Closes with Accepted after a
// registration (signed in, or waiting for the e-mail confirmation) and with Rejected on "Vazgeç".
class BusinessRegistrationDialog : public QDialog {
    Q_OBJECT

public:
    using Register = std::function<QCoro::Task<std::optional<QString>>(
        QString businessName, QString city, CustomerProfileSector sector, QString email, QString ownerName,
        QString password, QString phone)>;

    explicit BusinessRegistrationDialog(AppStore &store, QWidget *parent = nullptr);
    // Tests hand in their own sign-up.
    BusinessRegistrationDialog(Register registerBusiness, QWidget *parent = nullptr);

    static constexpr int kSideBySideWidth = 700;

    bool isBusy() const { return busy_; }
    const std::optional<QString> &errorText() const { return errorText_; }
    bool termsAccepted() const { return termsAccepted_; }
    bool passwordHidden() const { return passwordHidden_; }
    // Pairs of fields side by side (wide window) or stacked.
    bool isSideBySide() const { return sideBySide_; }

    QCoro::Task<> _submit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void render();
    void arrangeFields();
    void fitToWindow();
    // The field a refusal is about, if it names one; marks it (and clears the others) and puts the cursor there.
    QLineEdit *fieldOf(const QString &refusal) const;
    void pointAtField(QLineEdit *field);

    Register register_;
    bool busy_ = false;
    bool termsAccepted_ = false;
    bool passwordHidden_ = true;
    bool sideBySide_ = true;
    bool arranged_ = false;
    std::optional<QString> errorText_;
    CustomerProfileSector sector_ = CustomerProfileSector::veterinary;

    QScrollArea *scroll_ = nullptr;
    QGridLayout *grid_ = nullptr;
    QList<QWidget *> fieldBoxes_;  // in pairs: business/owner, e-mail/phone, password/repeat
    QWidget *cityBox_ = nullptr;
    QWidget *sectorBox_ = nullptr;
    QLineEdit *businessName_ = nullptr;
    QLineEdit *ownerName_ = nullptr;
    QLineEdit *email_ = nullptr;
    QLineEdit *phone_ = nullptr;
    QLineEdit *city_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *passwordRepeat_ = nullptr;
    QAction *eye_ = nullptr;
    QComboBox *sectorChoice_ = nullptr;
    QCheckBox *terms_ = nullptr;
    QLabel *errorBox_ = nullptr;
    QPushButton *cancel_ = nullptr;
    BusyButton *submit_ = nullptr;
};
