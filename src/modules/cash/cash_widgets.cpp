/*
 * Builds the small widgets that cash and banking screens are put together from: category marks,
 * error lines, buttons, amount fields and an on/off switch. A category's look starts from its id
 * and type: categoryColour picks one colour, which the badge and the icon box then use for text or
 * icon and, in fainter forms, for fill and border. The builders return new widgets without a
 * parent, so the caller must put them into a layout or give them an owner. The only data kept
 * between calls is the list of payment methods.
 */
#include "modules/cash/cash_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/finance.h"
#include "shared/line_icons.h"
#include "shared/page_kit.h"
#include "shared/theme.h"
#include "shared/theme_icons.h"

namespace cashui {

// The ids are tried first and the type decides only when none fits, so a category with an id not
// listed here still gets an icon: an incoming arrow for income, a receipt for an expense.
QIcon categoryIcon(const CashCategoryDefinition &definition, const QColor &colour) {
    const QString &id = definition.id;
    if (id == QLatin1String("income_service")) return appIcon(AppIcon::scissors, colour);
    if (id == QLatin1String("income_product")) return lineIcon(LineIcon::shoppingBag, colour);
    if (id == QLatin1String("income_other")) return lineIcon(LineIcon::addCard, colour);
    if (id == QLatin1String("expense_supplier_purchase")) return appIcon(AppIcon::truck, colour);
    if (id == QLatin1String("expense_rent")) return lineIcon(LineIcon::homeWork, colour);
    if (id == QLatin1String("expense_utilities")) return lineIcon(LineIcon::bolt, colour);
    if (id == QLatin1String("expense_cleaning")) return lineIcon(LineIcon::cleaning, colour);
    if (id == QLatin1String("expense_meals")) return lineIcon(LineIcon::restaurant, colour);
    if (id == QLatin1String("expense_staff")) return lineIcon(LineIcon::group, colour);
    if (id == QLatin1String("expense_marketing")) return lineIcon(LineIcon::campaign, colour);
    if (id == QLatin1String("expense_maintenance")) return lineIcon(LineIcon::handyman, colour);
    if (id == QLatin1String("expense_tax")) return lineIcon(LineIcon::accountBalance, colour);
    return definition.type == CashType::income ? lineIcon(LineIcon::arrowIn, colour)
                                               : lineIcon(LineIcon::receipt, colour);
}

// The type is tested before the id, unlike in categoryIcon. An income category can therefore never
// take an expense colour, whatever its id is.
QColor categoryColour(const CashCategoryDefinition &definition) {
    const QString &id = definition.id;
    if (definition.type == CashType::income) {
        if (id == QLatin1String("income_product")) return theme::cashProductIncome;
        if (id == QLatin1String("income_other")) return theme::cashOtherIncome;
        return theme::cashIncome;
    }
    if (id == QLatin1String("expense_supplier_purchase")) return theme::cashSupplierExpense;
    if (id == QLatin1String("expense_staff")) return theme::cashStaffExpense;
    if (id == QLatin1String("expense_tax")) return theme::cashTaxExpense;
    if (id == QLatin1String("expense_rent")) return theme::cashRentExpense;
    // Also reached by ids that have an icon of their own, such as expense_utilities or
    // expense_meals, so these share one colour and differ by icon alone.
    return theme::cashExpense;
}

QLabel *categoryBadge(const CashCategoryDefinition &definition, const char *objectName) {
    const QColor colour = categoryColour(definition);
    auto *label = kit::textLabel(definition.name, 11, QFont::Bold, colour, objectName);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The selector names the label by the same objectName that textLabel received; if the two
    // differed, the pill would not be painted.
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: %2; border-radius: 9px; padding: 2px 8px; }")
                             .arg(QLatin1String(objectName), theme::rgba(colour, 0.09)));
    return label;
}

QLabel *categoryIconBox(const CashCategoryDefinition &definition, int side, double fillAlpha, double borderAlpha) {
    const QColor colour = categoryColour(definition);
    auto *box = kit::iconLabel(categoryIcon(definition, colour), 20);
    // The style sheet below selects by this name, so the two must change together.
    box->setObjectName(QStringLiteral("categoryIconBox"));
    box->setFixedSize(side, side);
    box->setAlignment(Qt::AlignCenter);
    box->setStyleSheet(QStringLiteral("QLabel#categoryIconBox { background: %1; border: 1px solid %2;"
                                      " border-radius: 8px; }")
                           .arg(theme::rgba(colour, fillAlpha), theme::rgba(colour, borderAlpha)));
    return box;
}

// The list is built on the first call and kept until the program ends, so callers may hold the
// reference.
const QStringList &paymentMethods() {
    static const QStringList methods{QStringLiteral("Nakit"), QStringLiteral("Kredi kartı"),
                                     QStringLiteral("Banka kartı"), QStringLiteral("Havale / EFT"),
                                     QStringLiteral("Diğer")};
    return methods;
}

QLabel *errorLine(const char *objectName) {
    auto *line = kit::textLabel(QString(), 13, QFont::Bold, theme::error, objectName);
    line->setWordWrap(true);
    line->hide();
    return line;
}

void setError(QLabel *line, const std::optional<QString> &text) { kit::showRefusal(line, text); }

QPushButton *button(const QString &text, const char *objectName, ButtonKind kind) {
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(objectName));
    setButtonKind(b, kind);
    // Inside a QDialog a push button is an auto-default button unless told otherwise, and Enter in
    // a line edit would then click it.
    b->setAutoDefault(false);
    return b;
}

QToolButton *iconButton(LineIcon icon, const QColor &colour, const QString &tip, const char *objectName) {
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(objectName));
    b->setIcon(lineIcon(icon, colour));
    b->setIconSize(QSize(20, 20));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFixedSize(34, 34);
    return b;
}

// Adding the field to the layout makes the box its parent, so the box deletes it. The input hint
// only selects the on-screen keyboard; it does not check what is typed, so the caller still has to
// parse the text.
QWidget *moneyField(QLineEdit *edit, const QString &suffix) {
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    line->addWidget(edit, 1);
    line->addWidget(kit::textLabel(suffix, 13, QFont::DemiBold, theme::mutedText));
    return box;
}

// Leaves 100 px of the window free but does not shrink below 260. With 620 wanted, a window of 800
// gives 620, one of 500 gives 400 and one of 300 gives 260. A wanted width under 260 is kept as it
// is.
int dialogWidth(QWidget *context, int wanted) {
    return std::min(wanted, std::max(260, context->window()->width() - 100));
}

void setSegmentChosen(QPushButton *segment, bool chosen) {
    setButtonKind(segment, chosen ? ButtonKind::filled : ButtonKind::outlined);
    // The style sheet picks the kind up only when polished again.
    segment->style()->unpolish(segment);
    segment->style()->polish(segment);
}

QPushButton *dateButton(const QString &text, const char *objectName) {
    auto *b = button(text, objectName, ButtonKind::outlined);
    b->setIcon(lineIcon(LineIcon::calendar, theme::primary));
    return b;
}

SwitchButton::SwitchButton(bool on, QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the fixed 40 by 24 size the track is 38 wide and 16 high, and half its height as the
    // radius gives round ends.
    const QRectF track(1, 4, width() - 2, height() - 8);
    QColor fill = isChecked() ? theme::primary : theme::outline;
    if (!isEnabled()) fill = theme::withAlpha(fill, 0.4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // At 24 px height the knob is 20 px across, 2 px taller than the track above and below. It
    // sits at x 2 while off and at 40 - 20 - 2 = 18 while on.
    const qreal knob = height() - 4;
    const qreal x = isChecked() ? width() - knob - 2 : 2;
    painter.setBrush(theme::surface);
    painter.setPen(QPen(theme::withAlpha(theme::shadow, 0.25), 1));
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}

LocalDateTime firstPickerDate() { return LocalDateTime(2020, 1, 1); }

}  // namespace cashui
