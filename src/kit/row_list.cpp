/*
 * Paints a list of rows with columns of text, icons and small action buttons, and shows a centred
 * text in its place when there are no rows. The list widget owns the row vector; the model and the
 * painter hold references to it, so setRows swaps the content in place and resets the model. The
 * painter's geometry functions serve the row's height, the drawing and the places where actions
 * are hit, so the three agree. An event filter on the viewport sees mouse releases and tooltips
 * before the view does and takes those that fall on an action; other clicks reach onPicked.
 */
#include "kit/row_list.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <cmath>
#include <optional>

#include "kit/picker_list.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

namespace kit {

double paintedTextWidth(const QString &text, const QFont &font) {
    // A whole-pixel advance drops the fraction: a text 325.34 px wide given 325 would lose its end.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

QString elidedToWidth(const QString &text, const QFont &font, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// Refers to the list's own vector instead of copying it, so that vector must be changed in place
// and followed by reset().
class RowListModel : public QAbstractListModel {
public:
    explicit RowListModel(const std::vector<ListRow> &rows, QObject *parent)
        : QAbstractListModel(parent), rows_(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex &index, int role) const override {
        // Only the first cell's text goes through the model; the painter reads cells, icons and
        // actions straight from the rows.
        if (role == Qt::DisplayRole && index.isValid() && !rows_[std::size_t(index.row())].cells.empty())
            return rows_[std::size_t(index.row())].cells.front().text;
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const std::vector<ListRow> &rows_;
};

// Draws rows in one of two layouts, plain or card, and measures them. It shares the row vector
// with the model, and an index's row number is the position in that vector.
class RowPainter : public QStyledItemDelegate {
public:
    RowPainter(const std::vector<ListRow> &rows, bool chevron, bool framed, QListView *view)
        : QStyledItemDelegate(view), rows_(rows), chevron_(chevron), framed_(framed), view_(view) {}

    void setActionColumn(int width) { actionColumn_ = width; }
    void setCardLayout(double titleSize, double subtitleSize) {
        card_ = true;
        cardTitleSize_ = titleSize;
        cardSubtitleSize_ = subtitleSize;
    }
    bool isCard() const { return card_; }

    // The row's box inside the item's rectangle.
    QRectF boxOf(const QRect &itemRect) const {
        // The half pixels centre the 1 px outline on whole pixels so it stays sharp. The other 6
        // at the bottom are the gap to the next framed row, so a 64 high item has a box 57 high.
        return framed_ ? QRectF(itemRect).adjusted(0.5, 0.5, -0.5, -6.5) : QRectF(itemRect);
    }
    // Where an action is drawn: at the row's end, 2 apart; on a card after its subtitle's text.
    QRect actionRect(const QRect &itemRect, const ListRow &row, std::size_t action) const {
        const QRectF box = boxOf(itemRect);
        if (card_) {
            const CardLines lines = cardLines(box, row);
            return QRect(lines.actionsAt + QPoint(int(action) * kActionStep, 0), QSize(32, 30));
        }
        // Places are counted from the right, so the last action stands 8 before the box's end.
        // With two actions and a box ending at 400, the second covers 360 to 392 and the first 326
        // to 358.
        const std::size_t count = row.actions.size();
        const int right = int(box.right()) - 8 - int(count - 1 - action) * kActionStep;
        return QRect(right - 32, int(box.center().y()) - 15, 32, 30);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const auto &row = rows_[std::size_t(index.row())];
        if (card_) {
            // Only the width of this box matters: it decides whether the actions wrap. The 1000 is
            // merely a height to measure in, as the lines are laid from the top down.
            const QRectF box = boxOf(QRect(0, 0, view_->viewport()->width(), 1000));
            // The 10 is the margin under the last line, and the 7 gives back what boxOf takes off
            // a framed item's height. A title 15 high makes 10 + 15 + 5 + 30 + 10 = 70, or 102
            // when the actions wrap; framed, 77 or 109.
            return QSize(200, int(cardLines(box, row).bottom - box.top()) + 10 + (framed_ ? 7 : 0));
        }
        // One cell with a subtitle is enough to make the whole row the taller kind.
        const bool twoLines =
            std::any_of(row.cells.begin(), row.cells.end(), [](const auto &c) { return !c.subtitle.isEmpty(); });
        return QSize(200, (twoLines ? 58 : 46) + (framed_ ? 6 : 0));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto &row = rows_[std::size_t(index.row())];
        // The view uses one painter for its items, so the pen, brush, font and antialiasing set
        // here must not carry over to the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = boxOf(option.rect);
        if (framed_) {
            painter->setPen(QPen(theme::outline, 1));
            painter->setBrush(option.state & QStyle::State_MouseOver ? theme::chipBackground : theme::surface);
            painter->drawRoundedRect(box, 8, 8);
        } else {
            if (option.state & QStyle::State_MouseOver) painter->fillRect(box, theme::chipBackground);
            painter->setPen(QPen(theme::divider, 1));
            painter->drawLine(box.bottomLeft(), box.bottomRight());
        }
        if (card_)
            paintCard(painter, option.rect, row);
        else
            paintRow(painter, option.rect, row);
        painter->restore();
    }

private:
    // An action's 32 px width plus the 2 between neighbours; drawing and hit testing both use this
    // step.
    static constexpr int kActionStep = 34;

    // A card's lines: the first (its cells), the subtitle's and where its actions begin.
    struct CardLines {
        QRectF first;
        QRectF subtitle;
        QPoint actionsAt;
        double bottom = 0;
    };
    QRectF cardArea(const QRectF &box, const ListRow &row) const {
        QRectF area = box.adjusted(12, 0, -12, 0);
        // The icon is 22 wide, with 12 between it and the texts.
        if (!row.icon.isNull()) area.setLeft(area.left() + 34);
        return area;
    }
    // Lays out a card for sizeHint, paintCard and actionRect alike, so a change here moves the
    // height, the drawing and the tap areas together. The subtitle's line keeps its 30 px even
    // when the text is empty.
    CardLines cardLines(const QRectF &box, const ListRow &row) const {
        const QRectF area = cardArea(box, row);
        CardLines lines;
        const int titleHeight = QFontMetrics(theme::font(cardTitleSize_, QFont::Black)).height();
        lines.first = QRectF(area.left(), box.top() + 10, area.width(), titleHeight);
        const QString subtitle = row.cells.empty() ? QString() : row.cells.front().subtitle;
        // The subtitle's box is only as wide as its text, since the actions follow its right end;
        // a text wider than the card is held to the card's area and cut when drawn.
        const double textWidth = std::min(area.width(), paintedTextWidth(subtitle, theme::font(cardSubtitleSize_)));
        lines.subtitle = QRectF(area.left(), lines.first.bottom() + 5, textWidth, 30);
        const double actionsWidth = double(row.actions.size()) * kActionStep - 2;
        double actionsLeft = lines.subtitle.right() + 8;
        double actionsTop = lines.subtitle.top();
        lines.bottom = lines.subtitle.bottom();
        // Take a card 300 wide without an icon, whose area runs from 12 to 288, and two actions,
        // 66 wide together. After a subtitle 150 wide they start at 170 and end at 236, so they
        // stay on its line. After one 220 wide they would end at 306, so they move to the left
        // edge, 2 below the subtitle.
        if (!row.actions.empty() && actionsLeft + actionsWidth > area.right()) {
            actionsLeft = area.left();
            actionsTop = lines.subtitle.bottom() + 2;
            lines.bottom = actionsTop + 30;
        }
        lines.actionsAt = QPoint(int(actionsLeft), int(actionsTop));
        return lines;
    }

    void paintCard(QPainter *painter, const QRect &itemRect, const ListRow &row) const {
        const QRectF box = boxOf(itemRect);
        const CardLines lines = cardLines(box, row);
        if (!row.icon.isNull())
            row.icon.paint(painter, QRect(int(box.left()) + 12, int(lines.first.center().y()) - 11, 22, 22));
        // Works on a copy without the first cell's subtitle: paintCells would otherwise squeeze it
        // into the title line as a second line, and it is drawn on its own below.
        std::vector<ListCell> cells = row.cells;
        if (!cells.empty()) cells.front().subtitle.clear();
        paintCells(painter, lines.first, cells, theme::font(cardTitleSize_, QFont::Black));
        if (!row.cells.empty()) {
            const QFont small = theme::font(cardSubtitleSize_);
            painter->setFont(small);
            painter->setPen(theme::onSurface);
            painter->drawText(lines.subtitle, int(Qt::AlignLeft | Qt::AlignVCenter),
                              elidedToWidth(row.cells.front().subtitle, small, lines.subtitle.width()));
        }
        for (std::size_t i = 0; i < row.actions.size(); ++i)
            row.actions[i].icon.paint(painter, actionRect(itemRect, row, i).adjusted(7, 6, -8, -7));
    }

    // Each part drawn at an end narrows the area left for the cells: the icon from the left, then
    // the chevron and the action column from the right. The cells come last because they share
    // what remains.
    void paintRow(QPainter *painter, const QRect &itemRect, const ListRow &row) const {
        const QRectF box = boxOf(itemRect);
        QRectF area = box.adjusted(12, 0, -12, 0);
        if (!row.icon.isNull()) {
            row.icon.paint(painter, QRect(int(area.left()), int(area.center().y()) - 11, 22, 22));
            area.setLeft(area.left() + 34);
        }
        if (chevron_) {
            pickerGlyph(PickerGlyph::chevron, theme::mutedText, 18)
                .paint(painter, QRect(int(area.right()) - 18, int(area.center().y()) - 9, 18, 18));
            area.setRight(area.right() - 28);
        }
        // Plain rows draw their actions only once a column width is set. Two actions need 66:
        // without a chevron the cells then end 88 before the box's end (12 + 66 + 10), while the
        // first action starts 74 before it.
        if (actionColumn_ > 0) {
            for (std::size_t i = 0; i < row.actions.size(); ++i)
                row.actions[i].icon.paint(painter, actionRect(itemRect, row, i).adjusted(7, 6, -8, -7));
            area.setRight(area.right() - actionColumn_ - 10);
        }
        paintCells(painter, area, row.cells, {});
    }

    // The cells side by side by their shares; `font`, when given, for every main text instead of the row's own.
    static void paintCells(QPainter *painter, const QRectF &area, const std::vector<ListCell> &cells,
                           const std::optional<QFont> &font) {
        int shares = 0;
        double fixed = 0;
        for (const auto &cell : cells) {
            if (cell.fixedWidth > 0)
                fixed += cell.fixedWidth;
            else
                shares += cell.share;
        }
        double x = area.left();
        const double gap = 10;
        // Fixed widths and the gaps of 10 come off first, and the shares divide the rest. In a
        // width of 400, a fixed cell of 80 beside shares of 2 and 1 leaves 300, so a share is 100
        // and the cells are 80, 200 and 100 wide. With fixed cells alone the divisor stays at 1.
        const double unit = (area.width() - fixed - gap * double(cells.size() - 1)) / std::max(1, shares);
        for (const auto &cell : cells) {
            const double cellWidth = cell.fixedWidth > 0 ? double(cell.fixedWidth) : unit * cell.share;
            const QRectF cellRect(x, area.top(), cellWidth, area.height());
            x += cellWidth + gap;
            // The heaviest flag wins over bold. A font passed in replaces both the cell's size and
            // its weight, but the colour stays the cell's own.
            const QFont::Weight weight = cell.heaviest ? QFont::Black : cell.bold ? QFont::Bold : QFont::Normal;
            const QFont cellFont = font.value_or(theme::font(cell.size, weight));
            painter->setFont(cellFont);
            painter->setPen(cell.colour.isValid() ? cell.colour : theme::onSurface);
            if (cell.subtitle.isEmpty()) {
                painter->drawText(cellRect, int(cell.alignment | Qt::AlignVCenter),
                                  elidedToWidth(cell.text, cellFont, cellRect.width()));
                continue;
            }
            // The two lines meet around the row's middle: the text sits on the bottom of the 20 px
            // above it, the subtitle starts 2 below. In a plain row 58 high they take 9 to 29 and
            // 31 to 49.
            const QRectF upper(cellRect.left(), cellRect.center().y() - 20, cellRect.width(), 20);
            painter->drawText(upper, int(cell.alignment | Qt::AlignBottom),
                              elidedToWidth(cell.text, cellFont, cellRect.width()));
            const QFont small = theme::font(12);
            painter->setFont(small);
            painter->setPen(theme::mutedText);
            painter->drawText(QRectF(cellRect.left(), cellRect.center().y() + 2, cellRect.width(), 18),
                              int(cell.alignment | Qt::AlignTop),
                              elidedToWidth(cell.subtitle, small, cellRect.width()));
        }
    }

    const std::vector<ListRow> &rows_;
    bool chevron_;
    bool framed_;
    QListView *view_;
    int actionColumn_ = 0;
    bool card_ = false;
    double cardTitleSize_ = 12;
    double cardSubtitleSize_ = 11.5;
};

namespace {

// Taps and tooltips of the rows' actions.
class ActionFilter : public QObject {
public:
    ActionFilter(RowList *list) : QObject(list), list_(list) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::ToolTip) return false;
        // Both positions are relative to the viewport the filter is installed on, which is what
        // indexAt and actionRect work in.
        const QPoint at = event->type() == QEvent::ToolTip ? static_cast<QHelpEvent *>(event)->pos()
                                                           : static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = list_->view()->indexAt(at);
        if (!index.isValid()) return false;
        const auto &actions = list_->rows()[std::size_t(index.row())].actions;
        if (actions.empty()) return false;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (!list_->actionRect(index.row(), int(i)).contains(at)) continue;
            if (event->type() == QEvent::ToolTip) {
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(actions[i].tip),
                                   list_->view());
            } else if (list_->onAction) {
                // The handler may call setRows, which replaces the vector that actions refers to,
                // so nothing may read actions after this call.
                list_->onAction(index.row(), int(i));
            }
            // Taking the release keeps it from the view, which then emits no clicked signal, so
            // onPicked is not called for a tap on an action.
            return true;
        }
        // Between the actions of a row an open tip is closed and the event ends here. Releases
        // there go on to the view and count as picking the row.
        if (event->type() == QEvent::ToolTip) QToolTip::hideText();
        return event->type() == QEvent::ToolTip;
    }

private:
    RowList *list_;
};

}  // namespace

RowList::RowList(QString emptyText, bool chevron, bool framedRows, QWidget *parent) : QWidget(parent) {
    // The model and the painter take a reference to the still empty rows_; setRows fills that same
    // vector later.
    model_ = new RowListModel(rows_, this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("stockRowView"));
    view_->setModel(model_);
    painter_ = new RowPainter(rows_, chevron, framedRows, view_);
    view_->setItemDelegate(painter_);
    view_->viewport()->installEventFilter(new ActionFilter(this));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The view may then measure one row and use its height for the others, which keeps long lists
    // quick but requires rows of equal height.
    view_->setUniformItemSizes(true);
    view_->setStyleSheet(QStringLiteral("QListView#stockRowView { background: transparent; }"));
    QObject::connect(view_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (onPicked) onPicked(index.row());
    });
    empty_ = new kit::PlainLabel(emptyText);
    empty_->setObjectName(QStringLiteral("stockRowEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    QPalette muted = empty_->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    empty_->setPalette(muted);
    stack_ = new QStackedLayout(this);
    // The order sets the indexes setRows switches between: 0 for the list, 1 for the empty text.
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
    // Comes last because it needs the model and the stack; the empty text shows until rows are
    // given.
    setRows({});
}

void RowList::setActionColumn(int width) {
    painter_->setActionColumn(width);
    // A repaint is enough, as the column changes only how the width is shared and not a row's
    // height.
    view_->viewport()->update();
}

void RowList::setCardLayout(double titleSize, double subtitleSize) {
    painter_->setCardLayout(titleSize, subtitleSize);
    // A card's height follows its width: the actions wrap under the subtitle on a narrow one.
    view_->setUniformItemSizes(false);
    // Has the items laid out again when the view is resized, so sizeHint measures the cards at the
    // new width.
    view_->setResizeMode(QListView::Adjust);
    view_->doItemsLayout();
}

// Gives the painter's place for the item where the view currently has it, so the result moves with
// scrolling. A row or action out of range gives an empty rectangle, which contains no point.
QRect RowList::actionRect(int row, int action) const {
    if (row < 0 || std::size_t(row) >= rows_.size()) return {};
    const auto &actions = rows_[std::size_t(row)].actions;
    if (action < 0 || std::size_t(action) >= actions.size()) return {};
    const QRect item = view_->visualRect(model_->index(row, 0));
    if (!item.isValid()) return {};
    return painter_->actionRect(item, rows_[std::size_t(row)], std::size_t(action));
}

void RowList::setRows(std::vector<ListRow> rows) {
    // The new rows must be in place before the reset, because the view asks for the count and
    // sizes again once it is told.
    rows_ = std::move(rows);
    model_->reset();
    stack_->setCurrentIndex(rows_.empty() ? 1 : 0);
}

}  // namespace kit
