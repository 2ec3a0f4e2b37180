/*
 * Wraps items onto as many lines as the width requires. One routine walks the items both to
 * measure the height for a width and to place them, so the two results agree. The layout owns its
 * items and deletes them when destroyed.
 */
#include "kit/flow_layout.h"

#include <algorithm>

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, bool oneLineHint, QWidget *parent)
    : QLayout(parent), horizontal_(horizontalSpacing), vertical_(verticalSpacing), oneLineHint_(oneLineHint) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0)) delete item;
}

QLayoutItem *FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize FlowLayout::sizeHint() const {
    // This height covers one line; the height of wrapped lines comes from `heightForWidth`.
    if (!oneLineHint_) return minimumSize();
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : items_) {
        // Spacing goes before every item but the first: widths 50 and 30 with spacing 8 make 88.
        width += item->sizeHint().width() + (width > 0 ? horizontal_ : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width, height) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem *item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : items_) {
        // An item wider than the line gets the line (a label elides), never more.
        QSize hint = item->sizeHint();
        const int width = std::max(std::min(hint.width(), area.width()), item->minimumSize().width());
        // A narrowed item that wraps its own content (badges in a flow of their own) grows taller.
        if (width < hint.width() && item->hasHeightForWidth())
            hint.setHeight(std::max(hint.height(), item->heightForWidth(width)));
        hint.setWidth(width);
        // `right()` is the last pixel inside, hence the + 1: an exact fit stays on the line. The
        // first test keeps an oversized item from leaving an empty line above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + vertical_;
            lineHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + horizontal_;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // `y` already includes the top margin, so only the bottom one is added.
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}
