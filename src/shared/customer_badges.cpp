#include "shared/customer_badges.h"

#include <QLabel>
#include <QLayout>

#include "core/store/app_store.h"
#include "shared/theme.h"

namespace {

// Lays its items out in lines, wrapping to the next line when the width is used up.
class FlowLayout : public QLayout {
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
        : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override {
        while (QLayoutItem *item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        int width = 0;
        int height = 0;
        for (QLayoutItem *item : items_) {
            width += item->sizeHint().width() + (width > 0 ? horizontal_ : 0);
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
        return size;
    }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect &rect, bool place) const {
        int x = rect.x();
        int y = rect.y();
        int lineHeight = 0;
        for (QLayoutItem *item : items_) {
            const QSize hint = item->sizeHint();
            if (x > rect.x() && x + hint.width() > rect.right() + 1) {
                x = rect.x();
                y += lineHeight + vertical_;
                lineHeight = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + horizontal_;
            lineHeight = std::max(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y();
    }

    QList<QLayoutItem *> items_;
    int horizontal_;
    int vertical_;
};

QLabel *badgeLabel(const CustomerBadgeData &badge, bool compact) {
    auto *label = new QLabel(badge.text);
    label->setObjectName(QStringLiteral("customerBadge"));
    label->setFont(theme::font(compact ? 10.5 : 11.5, QFont::ExtraBold));
    const QColor border = theme::withAlpha(badge.textColour, 0.28);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid rgba(%3, %4, %5, %6); "
                                        "border-radius: 2px; padding: %7px %8px; }")
                             .arg(badge.textColour.name(), badge.background.name())
                             .arg(border.red())
                             .arg(border.green())
                             .arg(border.blue())
                             .arg(border.alphaF(), 0, 'f', 2)
                             .arg(compact ? 2 : 4)
                             .arg(compact ? 6 : 8));
    return label;
}

}  // namespace

std::vector<CustomerBadgeData> customerBadgeData(const AppStore &store, const Customer &customer, bool compact) {
    std::vector<CustomerBadgeData> badges;
    if (customer.group == CustomerGroup::vip)
        badges.push_back({QStringLiteral("VIP"), QColor(0x7B, 0x58, 0x1D), QColor(0xFF, 0xF2, 0xD6)});
    else if (customer.group == CustomerGroup::loyal)
        badges.push_back({QStringLiteral("Devamlı"), QColor(0x24, 0x5A, 0x82), QColor(0xE5, 0xF1, 0xFA)});
    if (const auto plan = store.activeMembershipForCustomer(customer))
        badges.push_back(
            {compact ? QStringLiteral("Üye") : plan->name, QColor(0x5C, 0x3C, 0x7A), QColor(0xF0, 0xE8, 0xF8)});
    if (!customer.customPrices.empty())
        badges.push_back({QStringLiteral("Özel fiyat"), QColor(0x2D, 0x68, 0x4F), QColor(0xE4, 0xF3, 0xEC)});
    if (!customer.allergies.trimmed().isEmpty())
        badges.push_back({QStringLiteral("Alerji"), QColor(0x9A, 0x30, 0x38), QColor(0xFF, 0xE9, 0xEA)});
    return badges;
}

CustomerBadges::CustomerBadges(const AppStore &store, const Customer &customer, bool compact, int maxBadges,
                               QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("customerBadges"));
    auto *layout = new FlowLayout(5, 4, this);
    const auto badges = customerBadgeData(store, customer, compact);
    for (std::size_t i = 0; i < badges.size() && static_cast<int>(i) < maxBadges; ++i) {
        layout->addWidget(badgeLabel(badges[i], compact));
        texts_ << badges[i].text;
    }
}
