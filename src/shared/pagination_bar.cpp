/*
 * Draws the pager as a throwaway widget tree that is built again for each new page or total. The
 * constructor and setPagination store the raw numbers and call rebuild, which clamps the page,
 * lays out the buttons and writes the range line. A click changes nothing in the bar: it only
 * passes the wanted page to the callback, and the highlighted number moves when the owner calls
 * setPagination or makes a new bar.
 */
#include "shared/pagination_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/rules/pagination.h"
#include "kit/line_icons.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace {

// Filled for the current page, outlined for the others.
QString pageButtonStyle(bool current) {
    if (current)
        return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1; padding: 0 10px; }")
            .arg(theme::rgba(theme::primary), theme::rgba(theme::onPrimary));
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; padding: 0 10px; }")
        .arg(theme::rgba(theme::primary), theme::rgba(theme::outline));
}

}  // namespace

PaginationBar::PaginationBar(int currentPage, int totalItems, int /*pageSize*/, std::function<void(int)> onPageChanged,
                             QWidget *parent)
    : QWidget(parent),
      currentPage_(currentPage),
      totalItems_(totalItems),
      onPageChanged_(std::move(onPageChanged)),
      layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void PaginationBar::setPagination(int currentPage, int totalItems) {
    currentPage_ = currentPage;
    totalItems_ = totalItems;
    rebuild();
}

void PaginationBar::rebuild() {
    // Deleting the content takes its buttons and their connections along. The pointer is cleared
    // at once because the early return below leaves no new content, and the next rebuild would
    // otherwise delete the old address again.
    delete content_;
    content_ = nullptr;
    const int pages = paginationPageCount(totalItems_);
    // With one page or none the bar stays empty, so the owner need not hide it.
    if (pages <= 1) return;

    // The stored page may lie past the end once the total has shrunk; the buttons, the highlight
    // and the range line all work from the clamped one.
    const int current = clampPaginationPage(currentPage_, totalItems_);
    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);

    auto *previous = new QToolButton(content_);
    previous->setObjectName(QStringLiteral("previousPage"));
    previous->setIcon(lineIcon(LineIcon::chevronLeft, theme::primary));
    previous->setToolTip(QStringLiteral("Önceki sayfa"));
    previous->setAutoRaise(true);
    previous->setEnabled(current > 1);
    // A disabled button emits no click, so on page 1 this never asks for page 0. The callback is
    // called without a test, so it must not be empty.
    connect(previous, &QToolButton::clicked, this, [this, current] { onPageChanged_(current - 1); });
    row->addWidget(previous);

    // The numbers sit in a strip that scrolls sideways when the window is too narrow for them.
    auto *strip = new QScrollArea(content_);
    strip->setObjectName(QStringLiteral("pageStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setWidgetResizable(true);
    auto *numbers = new QWidget(strip);
    auto *numbersRow = new QHBoxLayout(numbers);
    numbersRow->setContentsMargins(0, 0, 0, 0);
    numbersRow->setSpacing(0);
    for (int page : paginationVisiblePages(current, totalItems_)) {
        auto *button = new QPushButton(QString::number(page), numbers);
        button->setProperty("page", page);
        button->setMinimumSize(40, 38);
        button->setStyleSheet(pageButtonStyle(page == current));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, page] { onPageChanged_(page); });
        // Three pixels on both sides of a button make a gap of six between neighbours.
        numbersRow->addSpacing(3);
        numbersRow->addWidget(button);
        numbersRow->addSpacing(3);
    }
    strip->setWidget(numbers);
    numbers->ensurePolished();  // the buttons' style sheets change their size
    // The strip may shrink to 120 pixels, or less if its numbers need less, and never grows past
    // them. With buttons 40 wide, two pages take 2 x 46 = 92, so the strip is held at 92; five
    // take 230, so it ranges from 120 to 230.
    strip->setMinimumWidth(std::min(numbers->sizeHint().width(), 120));
    strip->setMaximumWidth(numbers->sizeHint().width());
    strip->setFixedHeight(numbers->sizeHint().height());
    // The factor 100 against the 1 of the outer stretches lets the strip reach its full width
    // first; what is left over is split at both ends and keeps the pager centred.
    row->addWidget(strip, 100);

    auto *next = new QToolButton(content_);
    next->setObjectName(QStringLiteral("nextPage"));
    next->setIcon(lineIcon(LineIcon::chevronRight, theme::primary));
    next->setToolTip(QStringLiteral("Sonraki sayfa"));
    next->setAutoRaise(true);
    next->setEnabled(current < pages);
    connect(next, &QToolButton::clicked, this, [this, current] { onPageChanged_(current + 1); });
    row->addWidget(next);
    row->addStretch(1);
    column->addLayout(row);

    auto *line = new kit::PlainLabel(paginationRangeText(current, totalItems_), content_);
    line->setObjectName(QStringLiteral("pageRange"));
    line->setAlignment(Qt::AlignCenter);
    QFont small = line->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    line->setFont(small);
    column->addWidget(line);

    layout_->addWidget(content_);
}
