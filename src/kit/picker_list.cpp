/*
 * Shows a scrolling list of rows to tap, or a centred text when no row is shown, and builds the
 * small parts that stand around such a list. The list holds the full set of rows, while its model
 * holds only the indexes of those to show. Picks, icons, pictures and painting all go through that
 * index, so a pick reports a position in the full set whatever subset is on screen. The row
 * delegate takes both the size and the painting from one layout calculation, which keeps them in
 * agreement.
 */
#include "kit/picker_list.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "kit/plain_label.h"

namespace {

// The role under which the model gives a shown row's index in the full set; the view's own row
// number differs from it once only some rows are shown.
constexpr int kSourceRowRole = Qt::UserRole + 1;
constexpr int kChevronSize = 18;
constexpr int kChevronGap = 8;

// Works in a 24 by 24 space, so the painter must be scaled to it beforehand. The pen and brush are
// left changed.
void drawGlyph(QPainter &p, PickerGlyph kind, const QColor &colour) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case PickerGlyph::search:
            p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
            p.drawLine(QPointF(15, 15), QPointF(20, 20));
            break;
        case PickerGlyph::chevron:
            p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
            break;
        case PickerGlyph::close:
            p.drawLine(QPointF(6, 6), QPointF(18, 18));
            p.drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        case PickerGlyph::truck:
            p.drawRect(QRectF(2.5, 6.5, 11, 9));
            p.drawPolyline(QPolygonF(
                {QPointF(13.5, 9.5), QPointF(18, 9.5), QPointF(21.5, 13), QPointF(21.5, 15.5), QPointF(13.5, 15.5)}));
            // The brush is set after the outlines, so that the wheels alone are filled.
            p.setBrush(colour);
            p.drawEllipse(QPointF(7, 17.5), 1.8, 1.8);
            p.drawEllipse(QPointF(17.5, 17.5), 1.8, 1.8);
            break;
        case PickerGlyph::person:
            p.drawEllipse(QPointF(12, 8), 3.8, 3.8);
            // Arc angles count in sixteenths of a degree, so this draws the upper half of the
            // ellipse, from y 14 down to y 20.
            p.drawArc(QRectF(5, 14, 14, 12), 0, 180 * 16);
            break;
        case PickerGlyph::phone: {
            QPainterPath handset;
            handset.moveTo(7, 3.5);
            handset.lineTo(10, 7.5);
            handset.lineTo(8.5, 10);
            handset.cubicTo(9.5, 12.5, 11.5, 14.5, 14, 15.5);
            handset.lineTo(16.5, 14);
            handset.lineTo(20.5, 17);
            handset.lineTo(18.5, 20.5);
            handset.cubicTo(10.5, 20.5, 3.5, 13.5, 3.5, 5.5);
            handset.closeSubpath();
            p.drawPath(handset);
            break;
        }
        case PickerGlyph::calendar:
            p.drawRoundedRect(QRectF(3.5, 5.5, 17, 15), 1.5, 1.5);
            p.drawLine(QPointF(3.5, 10), QPointF(20.5, 10));
            p.drawLine(QPointF(8, 3), QPointF(8, 7));
            p.drawLine(QPointF(16, 3), QPointF(16, 7));
            break;
        case PickerGlyph::bank:
            p.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(12, 3.5), QPointF(21, 9)}));
            for (double x : {6.0, 10.0, 14.0, 18.0}) p.drawLine(QPointF(x, 11), QPointF(x, 17));
            p.drawLine(QPointF(3, 20), QPointF(21, 20));
            break;
        case PickerGlyph::check:
            p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
            break;
    }
}

// A text wrapped into at most maxLines lines of the width; the last line takes the rest, cut with an ellipsis.
QStringList wrappedLines(QString text, const QFont &font, int width, int maxLines) {
    // An empty text gives no lines at all, which is how layoutFor knows to leave out the second
    // line and its gap.
    if (text.isEmpty() || width <= 0 || maxLines <= 0) return {};
    text.replace(u'\n', u' ');
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) <= width) return {text};
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words, and inside a word only when that word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what the layout put on it,
        // so the ellipsis shows that something was cut. With maxLines 2 this happens on the second
        // pass, when lines holds one entry; with maxLines 1 it happens on the first.
        if (lines.size() == maxLines - 1) {
            lines << metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// SourceIn keeps the alpha of the icon and replaces its colour, so the shape survives and takes
// the given tint. The icon must not be null, since a null pixmap cannot be painted on.
QPixmap tintedPixmap(const QIcon &icon, int size, const QColor &colour, qreal dpr) {
    QPixmap pixmap = icon.pixmap(QSize(size, size), dpr);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

}  // namespace

QIcon pickerGlyph(PickerGlyph kind, const QColor &colour, int size) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // At a ratio of 2 a glyph of size 18 gets 36 by 36 real pixels but still measures 18 by 18 to
    // painters, which keeps its strokes sharp.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // The content of a new pixmap is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 24.0, size / 24.0);  // drawn on a 24 x 24 grid
    drawGlyph(painter, kind, colour);
    painter.end();
    return QIcon(pixmap);
}

// Holds the source indexes in display order and reads the titles from the list when asked. Each
// index handed in must lie within the list's rows, because data looks it up unchecked.
class PickerListModel : public QAbstractListModel {
public:
    explicit PickerListModel(PickerList *list) : QAbstractListModel(list), list_(list) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const int source = shown_[static_cast<std::size_t>(index.row())];
        if (role == kSourceRowRole) return source;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return list_->rows()[static_cast<std::size_t>(source)].title;
        return {};
    }
    // The reset makes the view drop its old indexes and measure the rows afresh, as any number of
    // them may have changed.
    void setShown(std::vector<int> rows) {
        beginResetModel();
        shown_ = std::move(rows);
        endResetModel();
    }
    const std::vector<int> &shown() const { return shown_; }

private:
    PickerList *list_;
    std::vector<int> shown_;
};

namespace {

// Paints one row: leading icon or picture, bold title, the second line and a chevron, with a divider
// under every row but the last.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    PickerRowDelegate(PickerList *list, QListView *view) : QStyledItemDelegate(view), list_(list), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        // Wrapping depends on the width, so the height is worked out for the viewport as it is
        // now.
        const Layout l = layoutFor(index, view_->viewport()->width());
        return {view_->viewport()->width(), l.height};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const PickerList::Look &look = list_->look();
        const QRect r = option.rect;
        const Layout l = layoutFor(index, r.width());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = option.palette.color(QPalette::Highlight);
            // Alpha runs to 255, so 18 is a tint of about 7 %.
            hover.setAlpha(18);
            painter->fillRect(r, hover);
        }

        const int pad = padding();
        const int size = look.leadingSize;
        const QRect leading(r.left() + pad, r.top() + (r.height() - size) / 2, size, size);
        const int source = index.data(kSourceRowRole).toInt();
        switch (look.leading) {
            case PickerLeading::plainIcon:
                list_->iconFor(source).paint(painter, leading);
                break;
            case PickerLeading::circledIcon: {
                painter->setPen(Qt::NoPen);
                painter->setBrush(list_->circleColor());
                painter->drawEllipse(leading);
                const int iconSize = size / 2;
                // QRect::center rounds down for even sizes, hence the 1 added back. A circle of 40
                // starting at 0 has its centre at 19, so an icon of 20 starts at 19 − 10 + 1 = 10
                // and leaves 10 px on both sides.
                const QRect iconRect(leading.center().x() - iconSize / 2 + 1, leading.center().y() - iconSize / 2 + 1,
                                     iconSize, iconSize);
                if (const QIcon &icon = list_->iconFor(source); !icon.isNull())
                    painter->drawPixmap(iconRect, tintedPixmap(icon, iconSize, list_->circleIconColor(),
                                                               painter->device()->devicePixelRatioF()));
                break;
            }
            case PickerLeading::picture: {
                // Painting is what first asks for a picture, so rows that never come into view
                // cost nothing. Without a picture the space stays empty and the texts still line
                // up.
                const QPixmap picture = list_->pictureFor(source);
                if (!picture.isNull()) painter->drawPixmap(leading, picture);
                break;
            }
        }

        // Title and second line are centred as one block, using their joint height.
        int y = r.top() + (r.height() - l.textHeight) / 2;
        const int x = leading.right() + 1 + gap();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(titleFont());
        const QFontMetrics titleMetrics(titleFont());
        for (const QString &line : l.title) {
            painter->drawText(QRect(x, y, l.textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += titleMetrics.height();
        }
        if (!l.subtitle.isEmpty()) {
            // The same 2 px that layoutFor counts between title and second line; change both
            // together.
            y += 2;
            painter->setPen(list_->subtitleColor());
            painter->setFont(subtitleFont());
            const QFontMetrics subtitleMetrics(subtitleFont());
            for (const QString &line : l.subtitle) {
                painter->drawText(QRect(x, y, l.textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                                  line);
                y += subtitleMetrics.height();
            }
        }

        // QRect::right is the last pixel inside, hence the + 1. With a right of 299 and a pad of
        // 16 the arrow covers 266 to 283, leaving 16 px free.
        const QRect chevron(r.right() - pad - kChevronSize + 1, r.top() + (r.height() - kChevronSize) / 2, kChevronSize,
                            kChevronSize);
        pickerGlyph(PickerGlyph::chevron, list_->subtitleColor(), kChevronSize).paint(painter, chevron);

        if (index.row() < index.model()->rowCount() - 1) {
            painter->setPen(QPen(list_->dividerColor(), 1));
            // Half a pixel down is the middle of the bottom pixel row, so antialiasing does not
            // spread the line over two rows.
            painter->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right() + 1, r.bottom() + 0.5));
        }
        painter->restore();
    }

private:
    // The measurements of one row, its texts already broken into lines. textHeight is the text
    // alone; height is the whole row with its vertical padding.
    struct Layout {
        QStringList title;
        QStringList subtitle;
        int textWidth = 0;
        int textHeight = 0;
        int height = 0;
    };

    int padding() const { return list_->look().dense ? 12 : 16; }
    int gap() const { return list_->look().dense ? 12 : 16; }
    QFont titleFont() const {
        QFont font = view_->font();
        font.setBold(true);
        return font;
    }
    QFont subtitleFont() const {
        QFont font = view_->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        return font;
    }

    Layout layoutFor(const QModelIndex &index, int width) const {
        const PickerList::Look &look = list_->look();
        const PickerRow &row = list_->rows()[static_cast<std::size_t>(index.data(kSourceRowRole).toInt())];
        Layout l;
        // The width left between the leading picture and the chevron, with a floor of 40 for very
        // narrow lists. At 360 wide, not dense, with a leading size of 40, it is 360 − 32 − 40 −
        // 16 − 8 − 18 = 246.
        l.textWidth = std::max(40, width - 2 * padding() - look.leadingSize - gap() - kChevronGap - kChevronSize);
        l.title = wrappedLines(row.title, titleFont(), l.textWidth, look.titleLines);
        // An empty title still takes one line, so the second line keeps its usual place.
        if (l.title.isEmpty()) l.title << QString();
        l.subtitle = wrappedLines(row.subtitle, subtitleFont(), l.textWidth, look.subtitleLines);
        l.textHeight = static_cast<int>(l.title.size()) * QFontMetrics(titleFont()).height();
        if (!l.subtitle.isEmpty())
            l.textHeight += 2 + static_cast<int>(l.subtitle.size()) * QFontMetrics(subtitleFont()).height();
        const int vertical = look.dense ? 6 : 10;
        // The largest need wins. A dense row with a leading size of 24 and 30 px of text compares
        // 40, 36 and 42, and becomes 42 high.
        l.height = std::max({look.dense ? 40 : 48, look.leadingSize + 2 * vertical, l.textHeight + 2 * vertical});
        return l;
    }

    PickerList *list_;
    QListView *view_;
};

// The list view with its viewport margin open to the list.
class PickerListView : public QListView {
public:
    using QListView::setViewportMargins;
};

}  // namespace

// The picture slots are sized from rows_, since the parameter has been moved from by then; rows_
// must therefore stay declared ahead of them.
PickerList::PickerList(std::vector<PickerRow> rows, Look look, const QString &emptyText, QWidget *parent)
    : QWidget(parent),
      rows_(std::move(rows)),
      look_(look),
      pictures_(rows_.size()),
      pictureAsked_(rows_.size(), false),
      model_(new PickerListModel(this)) {
    setObjectName(QStringLiteral("pickerList"));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    view_ = new PickerListView;
    view_->setObjectName(QStringLiteral("pickerRows"));
    view_->setModel(model_);
    // A view does not take ownership of its delegate; this one is deleted with the view because it
    // is created as its child.
    view_->setItemDelegate(new PickerRowDelegate(this, view_));
    view_->setFrameShape(QFrame::NoFrame);
    // Heights vary with the wrapped text, and uniform sizes would give all rows the height of one.
    view_->setUniformItemSizes(false);
    // Lays the rows out again when the width changes, since their wrapping and heights depend on
    // it.
    view_->setResizeMode(QListView::Adjust);
    // Lays out one batch at a time and returns to the event loop in between, so a long list does
    // not hold up the window.
    view_->setLayoutMode(QListView::Batched);
    view_->setBatchSize(200);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setMouseTracking(true);
    view_->viewport()->setCursor(Qt::PointingHandCursor);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (onPicked && index.isValid()) onPicked(index.data(kSourceRowRole).toInt());
    });
    stack_->addWidget(view_);

    empty_ = new kit::PlainLabel(emptyText);
    empty_->setObjectName(QStringLiteral("emptyText"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    stack_->addWidget(empty_);

    // Begins with all rows in their given order. This comes last because setShownRows needs the
    // model, the stack and both of its widgets.
    std::vector<int> all(rows_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    setShownRows(std::move(all));
}

PickerList::~PickerList() = default;

// Changes only the rows without an icon of their own, as iconFor prefers that one.
void PickerList::setIcon(const QIcon &icon) {
    icon_ = icon;
    view_->viewport()->update();
}

void PickerList::setPictureSource(std::function<QPixmap(int)> source) {
    pictureSource_ = std::move(source);
    // Forgets what was asked, so each row fetches from the new source at its next painting and
    // overwrites its old picture.
    std::fill(pictureAsked_.begin(), pictureAsked_.end(), false);
    view_->viewport()->update();
}

const QIcon &PickerList::iconFor(int row) const {
    const PickerRow &own = rows_[static_cast<std::size_t>(row)];
    return own.icon.isNull() ? icon_ : own.icon;
}

QPixmap PickerList::pictureFor(int row) {
    const auto i = static_cast<std::size_t>(row);
    // A negative row becomes a huge unsigned number and fails the bound too.
    if (i >= pictures_.size() || !pictureSource_) return {};
    if (!pictureAsked_[i]) {
        // Marked before the call, so a source that answers with a null pixmap is not asked again
        // on every repaint.
        pictureAsked_[i] = true;
        pictures_[i] = pictureSource_(row);
    }
    return pictures_[i];
}

// Takes indexes into the full set, in the order to show them; an empty vector brings up the empty
// text.
void PickerList::setShownRows(std::vector<int> rows) {
    model_->setShown(std::move(rows));
    stack_->setCurrentWidget(model_->shown().empty() ? static_cast<QWidget *>(empty_) : view_);
}

const std::vector<int> &PickerList::shownRows() const { return model_->shown(); }

void PickerList::setBottomPadding(int pixels) {
    // The cast holds only while the constructor creates the view as a PickerListView, which opens
    // this otherwise protected method.
    static_cast<PickerListView *>(view_)->setViewportMargins(0, 0, 0, pixels);
}

QStringList PickerList::shownTitles() const {
    QStringList titles;
    for (int row : model_->shown()) titles << rows_[static_cast<std::size_t>(row)].title;
    return titles;
}

// The box is returned without a parent, for the caller to place, and takes over the field as its
// child.
QWidget *labelledField(const QString &label, QLineEdit *field, const QIcon &leading, const QString &hint) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("labelledField"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *caption = new kit::PlainLabel(label);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    caption->setBuddy(field);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.95);
    caption->setFont(small);
    layout->addWidget(caption);
    if (!leading.isNull()) field->addAction(leading, QLineEdit::LeadingPosition);
    if (!hint.isEmpty()) field->setPlaceholderText(hint);
    field->setMinimumHeight(36);
    layout->addWidget(field);
    // A widget is hidden when it changes parent. By now the box is its parent, so this does not
    // open the field as a window.
    field->show();
    return box;
}

QWidget *pickerHeader(const QString &title, const std::function<void()> &onClose) {
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("pickerHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 10, 10);
    auto *text = new kit::PlainLabel(title);
    text->setObjectName(QStringLiteral("dialogTitle"));
    theme::applyTextStyle(text, theme::TextStyle::titleLarge);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    close->setIcon(pickerGlyph(PickerGlyph::close, header->palette().color(QPalette::WindowText), 20));
    close->setIconSize(QSize(20, 20));
    // The callback is copied into the connection and so outlives the reference passed in. It must
    // not be empty, because calling an empty std::function throws.
    QObject::connect(close, &QToolButton::clicked, header, [onClose] { onClose(); });
    // Keeps the button beside the first line when a long title wraps.
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

QLabel *pickerCountLine(bool bold) {
    auto *line = new kit::PlainLabel;
    line->setObjectName(QStringLiteral("countLine"));
    // The selector goes by the object name, so the name set above must match it for the style to
    // apply.
    line->setStyleSheet(QStringLiteral("QLabel#countLine { background: %1; border-radius: 2px; padding: 6px 10px; }")
                            .arg(theme::surfaceHighest.name()));
    if (bold) {
        QFont font = line->font();
        font.setBold(true);
        line->setFont(font);
    }
    return line;
}

// Falls back from the context's window to the free area of the primary screen and then to a fixed
// size, so a null context is allowed. A context without a parent counts as its own window.
QSize dialogWindowSize(const QWidget *context) {
    if (context && context->window()) return context->window()->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) return screen->availableSize();
    return {1024, 768};
}
