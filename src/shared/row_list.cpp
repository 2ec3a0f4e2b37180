#include "shared/row_list.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyledItemDelegate>

#include "shared/picker_list.h"
#include "shared/theme.h"

namespace kit {

class RowListModel : public QAbstractListModel {
public:
    explicit RowListModel(const std::vector<ListRow> &rows, QObject *parent)
        : QAbstractListModel(parent), rows_(rows) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex &index, int role) const override {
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

namespace {

class RowPainter : public QStyledItemDelegate {
public:
    RowPainter(const std::vector<ListRow> &rows, bool chevron, bool framed, QObject *parent)
        : QStyledItemDelegate(parent), rows_(rows), chevron_(chevron), framed_(framed) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        const auto &row = rows_[std::size_t(index.row())];
        const bool twoLines =
            std::any_of(row.cells.begin(), row.cells.end(), [](const auto &c) { return !c.subtitle.isEmpty(); });
        return QSize(200, (twoLines ? 58 : 46) + (framed_ ? 6 : 0));
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const auto &row = rows_[std::size_t(index.row())];
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QRectF box = option.rect;
        if (framed_) {
            box = box.adjusted(0.5, 0.5, -0.5, -6.5);
            painter->setPen(QPen(theme::outline, 1));
            painter->setBrush(option.state & QStyle::State_MouseOver ? theme::chipBackground : theme::surface);
            painter->drawRoundedRect(box, 8, 8);
        } else {
            if (option.state & QStyle::State_MouseOver) painter->fillRect(box, theme::chipBackground);
            painter->setPen(QPen(theme::divider, 1));
            painter->drawLine(box.bottomLeft(), box.bottomRight());
        }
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
        int shares = 0;
        for (const auto &cell : row.cells) shares += cell.share;
        double x = area.left();
        const double gap = 10;
        const double unit = (area.width() - gap * double(row.cells.size() - 1)) / std::max(1, shares);
        for (const auto &cell : row.cells) {
            const QRectF cellRect(x, area.top(), unit * cell.share, area.height());
            x += unit * cell.share + gap;
            const QFont font = theme::font(13, cell.bold ? QFont::Bold : QFont::Normal);
            painter->setFont(font);
            painter->setPen(cell.colour.isValid() ? cell.colour : theme::onSurface);
            const QFontMetrics metrics(font);
            if (cell.subtitle.isEmpty()) {
                painter->drawText(cellRect, int(cell.alignment | Qt::AlignVCenter),
                                  metrics.elidedText(cell.text, Qt::ElideRight, int(cellRect.width())));
                continue;
            }
            const QRectF upper(cellRect.left(), cellRect.center().y() - 20, cellRect.width(), 20);
            painter->drawText(upper, int(cell.alignment | Qt::AlignBottom),
                              metrics.elidedText(cell.text, Qt::ElideRight, int(cellRect.width())));
            const QFont small = theme::font(12);
            painter->setFont(small);
            painter->setPen(theme::mutedText);
            painter->drawText(QRectF(cellRect.left(), cellRect.center().y() + 2, cellRect.width(), 18),
                              int(cell.alignment | Qt::AlignTop),
                              QFontMetrics(small).elidedText(cell.subtitle, Qt::ElideRight, int(cellRect.width())));
        }
        painter->restore();
    }

private:
    const std::vector<ListRow> &rows_;
    bool chevron_;
    bool framed_;
};

}  // namespace

RowList::RowList(QString emptyText, bool chevron, bool framedRows, QWidget *parent) : QWidget(parent) {
    model_ = new RowListModel(rows_, this);
    view_ = new QListView;
    view_->setObjectName(QStringLiteral("stockRowView"));
    view_->setModel(model_);
    view_->setItemDelegate(new RowPainter(rows_, chevron, framedRows, view_));
    view_->setFrameShape(QFrame::NoFrame);
    view_->setMouseTracking(true);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setUniformItemSizes(true);
    view_->setStyleSheet(QStringLiteral("QListView#stockRowView { background: transparent; }"));
    QObject::connect(view_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (onPicked) onPicked(index.row());
    });
    empty_ = new QLabel(emptyText);
    empty_->setObjectName(QStringLiteral("stockRowEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    QPalette muted = empty_->palette();
    muted.setColor(QPalette::WindowText, theme::mutedText);
    empty_->setPalette(muted);
    stack_ = new QStackedLayout(this);
    stack_->addWidget(view_);
    stack_->addWidget(empty_);
    setRows({});
}

void RowList::setRows(std::vector<ListRow> rows) {
    rows_ = std::move(rows);
    model_->reset();
    stack_->setCurrentIndex(rows_.empty() ? 1 : 0);
}

}  // namespace kit
