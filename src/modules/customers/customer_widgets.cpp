#include "modules/customers/customer_widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include "core/records/customer.h"
#include "core/rules/formatters.h"
#include "shared/dialog_barrier.h"
#include "shared/keyboard_safe_dialog.h"
#include "shared/page_kit.h"
#include "shared/theme.h"

namespace customerui {

const QStringList &customerSources() {
    static const QStringList sources = {QStringLiteral("Belirtilmedi"),   QStringLiteral("Tavsiye"),
                                        QStringLiteral("Instagram"),      QStringLiteral("Google"),
                                        QStringLiteral("Cadde / tabela"), QStringLiteral("Eski müşteri"),
                                        QStringLiteral("Diğer")};
    return sources;
}

const std::vector<CustomerGroup> &customerGroups() {
    static const std::vector<CustomerGroup> groups = {CustomerGroup::standard, CustomerGroup::loyal,
                                                      CustomerGroup::vip};
    return groups;
}

QComboBox *groupCombo(CustomerGroup group, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->setMinimumHeight(40);
    for (CustomerGroup g : customerGroups()) combo->addItem(customerGroupLabel(g), int(g));
    combo->setCurrentIndex(combo->findData(int(group)));
    return combo;
}

QComboBox *sourceCombo(const QString &source, const char *objectName) {
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(objectName));
    combo->setMinimumHeight(40);
    combo->addItems(customerSources());
    const int index = combo->findText(source);
    combo->setCurrentIndex(index >= 0 ? index : combo->count() - 1);
    return combo;
}

QPushButton *filterChip(const QString &text, const char *objectName) {
    auto *chip = new QPushButton(text);
    chip->setObjectName(QLatin1String(objectName));
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumHeight(32);
    const QString name = chip->objectName();
    chip->setStyleSheet(QStringLiteral("QPushButton#%1 { background: %2; color: %3; border: 1px solid %4;"
                                       " border-radius: 16px; padding: 4px 14px; font-weight: 500; }"
                                       "QPushButton#%1:checked { background: %5; color: %6; border-color: %7; }")
                            .arg(name, theme::rgba(theme::surface), theme::rgba(theme::onSurface),
                                 theme::rgba(theme::outline), theme::rgba(theme::primaryContainer),
                                 theme::rgba(theme::onPrimaryContainer), theme::rgba(theme::primary, 0.45)));
    return chip;
}

QScrollArea *plainScroll(const char *objectName) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QLatin1String(objectName));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea#%1, QScrollArea#%1 > QWidget > QWidget { background: transparent; }")
            .arg(scroll->objectName()));
    return scroll;
}

QLabel *pill(const QString &text, const QColor &colour, const char *objectName) {
    auto *label = kit::textLabel(text, 11, QFont::Bold, colour, objectName);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border: 1px solid %3; border-radius: 10px;"
                                        " padding: 2px 8px; }")
                             .arg(label->objectName(), theme::rgba(colour, 0.10), theme::rgba(colour, 0.45)));
    return label;
}

BalanceFigure balanceFigure(double balance) {
    if (balance > 0.009) return {QStringLiteral("Borç"), money(balance), BalanceFigure::Kind::debt};
    if (balance < -0.009) return {QStringLiteral("Alacak"), money(-balance), BalanceFigure::Kind::credit};
    return {QStringLiteral("Hesap"), QStringLiteral("Kapalı"), BalanceFigure::Kind::settled};
}

QWidget *toneBox(const char *objectName, const QColor &fill, const QColor &border, int radius) {
    auto *box = new QWidget;
    box->setObjectName(QLatin1String(objectName));
    theme::styleFrame(box, fill, border, radius);
    return box;
}

QCoro::Task<int> showAlertDialog(QWidget *owner, KeyboardStableAlertOptions options, QString objectName,
                                 std::function<void(QDialog *)> wire) {
    QPointer<KeyboardStableAlertDialog> dialog = new KeyboardStableAlertDialog(std::move(options), owner->window());
    dialog->setObjectName(objectName);
    dismissOnOutsideTap(dialog);
    closeWithOwner(dialog, owner);
    wire(dialog);
    const int result = co_await showDialogAndWait(dialog.data());
    if (dialog) dialog->deleteLater();
    co_await waitForDialogRouteToSettle();
    co_return result;
}

namespace {

KeyboardStableAlertOptions messageOptions(const QString &title, const QString &text, QList<QWidget *> actions) {
    auto *body = kit::paragraph(text, 14);
    body->setMinimumWidth(360);
    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = body;
    options.actions = std::move(actions);
    return options;
}

QPushButton *button(const QString &text, const char *objectName, ButtonKind kind) {
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(objectName));
    setButtonKind(b, kind);
    return b;
}

}  // namespace

QCoro::Task<bool> confirm(QWidget *owner, QString objectName, QString title, QString text, QString yesText,
                          QString noText) {
    auto *no = button(noText, "confirmNo", ButtonKind::text);
    auto *yes = button(yesText, "confirmYes", ButtonKind::filled);
    auto wire = [no, yes](QDialog *dialog) {
        QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
        QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
    };
    KeyboardStableAlertOptions options = messageOptions(title, text, {no, yes});
    const int result = co_await showAlertDialog(owner, std::move(options), objectName, wire);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> tell(QWidget *owner, QString objectName, QString title, QString text) {
    auto *ok = button(QStringLiteral("Tamam"), "tellOk", ButtonKind::filled);
    auto wire = [ok](QDialog *dialog) { QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept); };
    KeyboardStableAlertOptions options = messageOptions(title, text, {ok});
    co_await showAlertDialog(owner, std::move(options), objectName, wire);
}

}  // namespace customerui
