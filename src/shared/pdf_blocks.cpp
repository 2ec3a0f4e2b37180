/*
 * Turns a tree of layout blocks into the bytes of an A4 PDF. Nodes work in points: asked for a
 * natural width and then laid out in a given one, a node returns a flat list of fills and texts.
 * Rendering has two passes, first cutting the body into slices and assigning them to pages, then
 * painting page by page, because the footer needs the final page count. One context serves both
 * passes with the fonts, the device they are measured on and the cancel flag. Points become device
 * units when the operations are painted.
 */
#include "shared/pdf_blocks.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/platform/app_error.h"

namespace pdf {
namespace {

// Device resolution: fine enough that glyph metrics are not rounded to visible steps.
constexpr int kResolution = 1200;
// 1200 / 72 gives about 16.67 units per point. Font metrics come back in device units and are
// divided by this; painting multiplies by it.
constexpr double kScale = kResolution / 72.0;  // device units per point

// A drawing operation, in points relative to the origin of the laid-out block.
struct Op {
    enum class Kind { Fill, Text };
    Kind kind;
    QRectF rect;  // Fill: the area; Text: x and the baseline in rect.topLeft()
    QColor color;
    // Index into the fonts of the Context that laid out the text; painting must use that same
    // Context.
    int font = 0;
    QString text;
};

// The result of a layout: a size in points and the operations, with the origin at the top left and
// y growing downwards. Operations are painted in list order, so later ones cover earlier ones.
struct Laid {
    double width = 0;
    double height = 0;
    std::vector<Op> ops;

    // Copies the child's operations, moved by the offset. The size of this block is left alone, so
    // a caller that stacks children has to add up the height itself.
    void append(const Laid &child, double dx, double dy) {
        ops.reserve(ops.size() + child.ops.size());
        for (const Op &op : child.ops) {
            Op moved = op;
            moved.rect.translate(dx, dy);
            ops.push_back(std::move(moved));
        }
    }
    void fill(const QRectF &rect, const QColor &color) {
        // Empty or negative areas are dropped here, so callers can pass computed sizes without
        // testing them.
        if (rect.width() > 0 && rect.height() > 0) ops.push_back({Op::Kind::Fill, rect, color, 0, {}});
    }
};

// Fonts of the document, one per size and weight, measured on the PDF device.
class Context {
public:
    // The device and the cancel flag are borrowed and must outlive the context. A null flag means
    // the build cannot be cancelled.
    Context(const QString &family, QPaintDevice *device, const std::atomic<bool> *cancel)
        : family_(family), device_(device), cancel_(cancel) {}

    // Between the parts of a long block too: one table can hold a whole list.
    void stopIfCancelled() const {
        // Relaxed order is enough because no other data is read on the strength of the flag. The
        // exception unwinds through the layout or painting up to the caller of render.
        if (cancel_ && cancel_->load(std::memory_order_relaxed)) throw Cancelled();
    }

    // Returns the index of the font for a size and weight, making it on first use. The key holds
    // the size to three decimals, such as "9.000b" for 9 points bold, so sizes that differ less
    // than that share a font.
    int fontIndex(double size, bool bold) {
        const QString key = QString::number(size, 'f', 3) + (bold ? u'b' : u'r');
        auto it = index_.constFind(key);
        if (it != index_.constEnd()) return *it;
        QFont font(family_);
        font.setPointSizeF(size);
        font.setBold(bold);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setKerning(true);
        // Binding the font to the device makes its metrics follow the PDF resolution instead of
        // the screen's, so the measured widths match the painted text.
        fonts_.emplace_back(QFont(font, device_));
        metrics_.emplace_back(fonts_.back(), device_);
        const int index = static_cast<int>(fonts_.size()) - 1;
        index_.insert(key, index);
        return index;
    }
    // The index stays good for the life of the context, but the reference does not: a later
    // fontIndex call that adds a font may move the vectors. Fetch the index first, then the
    // references.
    const QFont &font(int index) const { return fonts_[static_cast<std::size_t>(index)]; }
    const QFontMetricsF &metrics(int index) const { return metrics_[static_cast<std::size_t>(index)]; }
    QPaintDevice *device() const { return device_; }

private:
    QString family_;
    QPaintDevice *device_;
    const std::atomic<bool> *cancel_;
    QHash<QString, int> index_;
    std::vector<QFont> fonts_;
    std::vector<QFontMetricsF> metrics_;
};

}  // namespace

// Base of the layout blocks. A parent asks for the natural width where it must choose a width,
// then calls layout with the choice. Both are const and may run more than once for the same node,
// so a node keeps no layout state.
class Node {
public:
    virtual ~Node() = default;
    // The width the block takes when nothing limits it.
    virtual double naturalWidth(Context &ctx) const = 0;
    // The given width is a limit in points, not always the result's width: a box with its own
    // width returns a narrower block.
    virtual Laid layout(Context &ctx, double width) const = 0;
    // The pieces the page flow may place on different pages, top to bottom.
    virtual std::vector<Laid> slices(Context &ctx, double width) const {
        // By default a block is one piece that is not split between pages. Wraps and tables
        // override this, but only when they stand directly in the body: inside a box, row or cell
        // they are asked for layout, which joins their slices.
        std::vector<Laid> out;
        out.push_back(layout(ctx, width));
        return out;
    }
};

namespace {

// Stacks the children from the top, offering the full width to each one. Boxes and table cells
// both lay out their content through this.
Laid layoutColumn(Context &ctx, const Blocks &children, double width) {
    Laid out;
    out.width = width;
    double y = 0;
    for (const Block &child : children) {
        Laid laid = child.node().layout(ctx, width);
        out.append(laid, 0, y);
        y += laid.height;
    }
    out.height = y;
    return out;
}

double naturalColumnWidth(Context &ctx, const Blocks &children) {
    double w = 0;
    for (const Block &child : children) w = std::max(w, child.node().naturalWidth(ctx));
    return w;
}

class TextNode final : public Node {
public:
    TextNode(QString text, TextStyle style) : text_(std::move(text)), style_(std::move(style)) {}

    double naturalWidth(Context &ctx) const override {
        const QFontMetricsF &fm = ctx.metrics(ctx.fontIndex(style_.size, style_.bold));
        double w = 0;
        // The widest of the lines given by the text's own breaks; no wrapping is assumed.
        for (const QString &line : text_.split(u'\n')) w = std::max(w, fm.horizontalAdvance(line) / kScale);
        return w;
    }

    Laid layout(Context &ctx, double width) const override {
        const int font = ctx.fontIndex(style_.size, style_.bold);
        const QFontMetricsF &fm = ctx.metrics(font);
        const double lineHeight = fm.height() / kScale;
        const double ascent = fm.ascent() / kScale;
        Laid out;
        out.width = width;
        // Adds one line below those already placed. The stored y is the baseline, so the ascent is
        // added to the line's top; an empty line takes up height but draws nothing.
        auto addLine = [&](const QString &line, double lineWidth) {
            double x = 0;
            if (style_.align == TextAlign::Right)
                x = width - lineWidth;
            else if (style_.align == TextAlign::Center)
                x = (width - lineWidth) / 2;
            const double y = out.height;
            out.height += lineHeight;
            if (!line.isEmpty())
                out.ops.push_back({Op::Kind::Text, QRectF(x, y + ascent, 0, 0), style_.color, font, line});
        };
        // Most texts are short: measure them whole and skip the line breaker.
        if (!text_.contains(u'\n')) {
            const double w = fm.horizontalAdvance(text_) / kScale;
            if (w <= width) {
                addLine(text_, w);
                return out;
            }
        }
        QString prepared = text_;
        // QTextLayout does not break at a newline character but does at the Unicode line
        // separator. The replacement is one character for one, so line positions still index the
        // prepared string.
        prepared.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(prepared, ctx.font(font), ctx.device());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The text layout measures in device units, so the width is scaled up here and the
            // resulting line width scaled down below. A negative width from narrow cells is raised
            // to 0.
            line.setLineWidth(std::max(0.0, width) * kScale);
            // The line's range includes the blanks and the separator it broke at; they are cut so
            // that they are not drawn as text.
            QString part = prepared.mid(line.textStart(), line.textLength());
            while (!part.isEmpty() && (part.back().isSpace() || part.back() == QChar::LineSeparator)) part.chop(1);
            addLine(part, line.naturalTextWidth() / kScale);
        }
        layout.endLayout();
        // If the breaker yields no height, the block still takes one line, so the blocks below do
        // not move up.
        if (out.height == 0) out.height = lineHeight;
        return out;
    }

private:
    QString text_;
    TextStyle style_;
};

class GapNode final : public Node {
public:
    explicit GapNode(double size) : size_(size) {}
    // The size serves in both directions: it is the height in a column and the natural width as an
    // intrinsic item of a row.
    double naturalWidth(Context &) const override { return size_; }
    Laid layout(Context &, double width) const override { return {width, size_, {}}; }

private:
    double size_;
};

class RuleNode final : public Node {
public:
    RuleNode(double thickness, QColor color) : thickness_(thickness), color_(color) {}
    // A rule asks for no width and fills what it is given, so it never widens a box sized by its
    // content. As an intrinsic item of a row it gets width 0 and draws nothing.
    double naturalWidth(Context &) const override { return 0; }
    Laid layout(Context &, double width) const override {
        Laid out{width, thickness_, {}};
        out.fill(QRectF(0, 0, width, thickness_), color_);
        return out;
    }

private:
    double thickness_;
    QColor color_;
};

// Draws the chosen sides as strips inside the rectangle: with a thickness of 1 on a block 100
// wide, the right strip runs from 99 to 100. The border takes no layout space, so the padding must
// leave room for it.
void drawBorder(Laid &out, const QRectF &rect, double thickness, const QColor &color, unsigned sides) {
    if (thickness <= 0) return;
    if (sides & Side::Left) out.fill(QRectF(rect.left(), rect.top(), thickness, rect.height()), color);
    if (sides & Side::Right) out.fill(QRectF(rect.right() - thickness, rect.top(), thickness, rect.height()), color);
    if (sides & Side::Top) out.fill(QRectF(rect.left(), rect.top(), rect.width(), thickness), color);
    if (sides & Side::Bottom) out.fill(QRectF(rect.left(), rect.bottom() - thickness, rect.width(), thickness), color);
}

class BoxNode final : public Node {
public:
    BoxNode(BoxStyle style, Blocks children) : style_(std::move(style)), children_(std::move(children)) {}

    double naturalWidth(Context &ctx) const override {
        // A fixed width already includes the padding, so none is added.
        if (style_.width) return *style_.width;
        return naturalColumnWidth(ctx, children_) + style_.padding.left + style_.padding.right;
    }

    Laid layout(Context &ctx, double width) const override {
        // A fixed width gives way when less is offered: 200 in a space of 150 becomes 150. Without
        // one the box takes the full width, even if its content is narrower.
        const double w = style_.width ? std::min(*style_.width, width) : width;
        const Insets &p = style_.padding;
        Laid content = layoutColumn(ctx, children_, std::max(0.0, w - p.left - p.right));
        const double h = style_.height ? *style_.height : content.height + p.top + p.bottom;
        Laid out{w, h, {}};
        // The order sets what covers what: the background first, then the content, then the border
        // on top.
        if (style_.fill) out.fill(QRectF(0, 0, w, h), *style_.fill);
        out.append(content, p.left, p.top);
        drawBorder(out, QRectF(0, 0, w, h), style_.borderWidth, style_.borderColor, style_.borderSides);
        return out;
    }

private:
    BoxStyle style_;
    Blocks children_;
};

class RowNode final : public Node {
public:
    RowNode(std::vector<RowItem> items, CrossAlign align) : items_(std::move(items)), align_(align) {}

    double naturalWidth(Context &ctx) const override {
        double w = 0;
        for (const RowItem &item : items_)
            w += item.kind == RowItem::Kind::Fixed ? item.value : item.block.node().naturalWidth(ctx);
        return w;
    }

    // Shares the width in three steps: fixed items first, then intrinsic ones, then flexible ones
    // by weight. In a width of 450 with a fixed 50, an intrinsic 100 and flex values 1 and 2, the
    // rest is 300 and the flexible items get 100 and 200.
    Laid layout(Context &ctx, double width) const override {
        std::vector<double> widths(items_.size(), 0);
        double used = 0;
        double flexTotal = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const RowItem &item = items_[i];
            if (item.kind == RowItem::Kind::Fixed) {
                widths[i] = item.value;
                used += item.value;
            } else if (item.kind == RowItem::Kind::Flex) {
                flexTotal += item.value;
            }
        }
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i].kind != RowItem::Kind::Intrinsic) continue;
            // Intrinsic items are served in list order, so when space runs short the earlier ones
            // keep their natural width and the later ones get the remainder, down to 0.
            widths[i] = std::min(items_[i].block.node().naturalWidth(ctx), std::max(0.0, width - used));
            used += widths[i];
        }
        const double rest = std::max(0.0, width - used);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].kind == RowItem::Kind::Flex && flexTotal > 0) widths[i] = rest * items_[i].value / flexTotal;

        std::vector<Laid> laid;
        laid.reserve(items_.size());
        double height = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            laid.push_back(items_[i].block.node().layout(ctx, widths[i]));
            height = std::max(height, laid.back().height);
        }
        Laid out{width, height, {}};
        double x = 0;
        for (std::size_t i = 0; i < laid.size(); ++i) {
            // Needs the height of the tallest item, which is why all items are laid out before the
            // first is placed.
            const double dy = align_ == CrossAlign::Center ? (height - laid[i].height) / 2 : 0;
            out.append(laid[i], x, dy);
            x += widths[i];
        }
        return out;
    }

private:
    std::vector<RowItem> items_;
    CrossAlign align_;
};

class WrapNode final : public Node {
public:
    WrapNode(Blocks children, double spacing, double runSpacing)
        : children_(std::move(children)), spacing_(spacing), runSpacing_(runSpacing) {}

    // The width with all children on one line, with spacing between them but not at the ends.
    double naturalWidth(Context &ctx) const override {
        double w = 0;
        for (const Block &child : children_) w += child.node().naturalWidth(ctx);
        return w + spacing_ * std::max<double>(0, static_cast<double>(children_.size()) - 1);
    }

    // Joins the runs for callers that need a single block. The space between runs is already
    // inside their heights, so adding these up is enough.
    Laid layout(Context &ctx, double width) const override {
        Laid out{width, 0, {}};
        for (const Laid &run : slices(ctx, width)) {
            out.append(run, 0, out.height);
            out.height += run.height;
        }
        return out;
    }

    // Fills runs from the left and returns each as its own slice, so a page can break between
    // them. In a width of 100 with spacing 10 and three children 40 wide, two reach 40 + 10 + 40 =
    // 90; the third would need 140 and starts a new run.
    std::vector<Laid> slices(Context &ctx, double width) const override {
        std::vector<Laid> runs;
        Laid run{width, 0, {}};
        double x = 0;
        bool empty = true;
        auto close = [&]() {
            // An unused run is not stored, so a wrap without children gives no slices and no
            // height.
            if (empty) return;
            runs.push_back(std::move(run));
            run = Laid{width, 0, {}};
            x = 0;
            empty = true;
        };
        for (const Block &child : children_) {
            // A child wider than the block is cut down to the full width and gets a run to itself.
            const double w = std::min(child.node().naturalWidth(ctx), width);
            // The small tolerance keeps rounding in the summed widths from pushing out a child
            // that fits exactly.
            if (!empty && x + spacing_ + w > width + 1e-6) close();
            // Must come after the possible close above: only then does the first child of a second
            // run see a stored run and get the space above it. That space is part of the run, so
            // it stays even when the run starts a page.
            const double top = runs.empty() ? 0 : runSpacing_;
            if (!empty) x += spacing_;
            Laid laid = child.node().layout(ctx, w);
            run.append(laid, x, top);
            run.height = std::max(run.height, top + laid.height);
            x += w;
            empty = false;
        }
        close();
        return runs;
    }

private:
    Blocks children_;
    double spacing_;
    double runSpacing_;
};

class TableNode final : public Node {
public:
    TableNode(std::vector<TableColumn> columns, double lineWidth, QColor lineColor,
              std::vector<std::vector<TableCell>> rows, int headerRows)
        : columns_(std::move(columns)),
          lineWidth_(lineWidth),
          lineColor_(lineColor),
          rows_(std::move(rows)),
          headerRows_(headerRows) {}

    double naturalWidth(Context &) const override { return 1e9; }

    Laid layout(Context &ctx, double width) const override {
        Laid out{width, 0, {}};
        for (const Laid &slice : slices(ctx, width)) {
            out.append(slice, 0, out.height);
            out.height += slice.height;
        }
        return out;
    }

    std::vector<Laid> slices(Context &ctx, double width) const override {
        // The widths are worked out once from all rows, so the columns line up across pages.
        const std::vector<double> widths = columnWidths(ctx, width);
        std::vector<Laid> out;
        const int headers = std::clamp<int>(headerRows_, 0, static_cast<int>(rows_.size()));
        Laid pending{width, 0, {}};  // the header rows travel with the first data row
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            ctx.stopIfCancelled();
            Laid row = layoutRow(ctx, rows_[r], widths, width);
            pending.append(row, 0, pending.height);
            pending.height += row.height;
            if (static_cast<int>(r) + 1 >= headers) {
                out.push_back(std::move(pending));
                pending = Laid{width, 0, {}};
            }
        }
        if (pending.height > 0) out.push_back(std::move(pending));
        return out;
    }

private:
    // Columns without a weight are as wide as their widest cell, padding included; the others
    // share the rest. In a width of 500, a column that needs 100 beside weights 1 and 3 leaves
    // 400, split into 100 and 300.
    std::vector<double> columnWidths(Context &ctx, double width) const {
        std::vector<double> widths(columns_.size(), 0);
        double used = 0;
        double weights = 0;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (columns_[c].weight > 0) {
                weights += columns_[c].weight;
                continue;
            }
            double w = 0;
            for (const auto &row : rows_) {
                // A row may have fewer cells than there are columns; the absent ones do not count
                // towards the width.
                if (c >= row.size()) continue;
                const TableCell &cell = row[c];
                w = std::max(w, naturalColumnWidth(ctx, cell.content) + cell.padding.left + cell.padding.right);
            }
            widths[c] = w;
            used += w;
        }
        const double rest = std::max(0.0, width - used);
        for (std::size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c].weight > 0) widths[c] = rest * columns_[c].weight / weights;
        return widths;
    }

    // Works in two passes, because a cell's fill covers the height of the whole row, known only
    // after every cell is laid out. Columns without a cell are drawn as empty ones, and cells
    // beyond the last column are ignored.
    Laid layoutRow(Context &ctx, const std::vector<TableCell> &cells, const std::vector<double> &widths,
                   double width) const {
        static const TableCell emptyCell;
        std::vector<Laid> laid;
        laid.reserve(widths.size());
        double height = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const TableCell &cell = c < cells.size() ? cells[c] : emptyCell;
            laid.push_back(
                layoutColumn(ctx, cell.content, std::max(0.0, widths[c] - cell.padding.left - cell.padding.right)));
            height = std::max(height, laid.back().height + cell.padding.top + cell.padding.bottom);
        }
        Laid out{width, height, {}};
        double x = 0;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const TableCell &cell = c < cells.size() ? cells[c] : emptyCell;
            if (cell.fill) out.fill(QRectF(x, 0, widths[c], height), *cell.fill);
            out.append(laid[c], x + cell.padding.left, cell.padding.top);
            x += widths[c];
        }
        // Every row draws its own frame, so a row that starts a page is closed at the top.
        const double t = lineWidth_;
        if (t > 0) {
            // Lines are centred on the cell edges and add nothing to the row's height. With a
            // thickness of 1, the bottom line covers half a point on each side of the edge,
            // exactly where the next row on the page draws its top line, so the two look like one.
            const double half = t / 2;
            out.fill(QRectF(-half, -half, width + t, t), lineColor_);
            out.fill(QRectF(-half, height - half, width + t, t), lineColor_);
            double edge = 0;
            // Runs one step past the last column, since n columns have n + 1 edges.
            for (std::size_t c = 0; c <= widths.size(); ++c) {
                out.fill(QRectF(edge - half, -half, t, height + t), lineColor_);
                if (c < widths.size()) edge += widths[c];
            }
        }
        return out;
    }

    std::vector<TableColumn> columns_;
    double lineWidth_;
    QColor lineColor_;
    std::vector<std::vector<TableCell>> rows_;
    int headerRows_;
};

// Where a slice goes on its page: the index into the list of pieces, the top in points from the
// start of the content area, and whether it must be cut at the end of the body.
struct Placement {
    std::size_t piece;
    double y;
    bool clip;
};

// Paints the operations in order, moved by an offset in points and then scaled to device units.
// The font and pen are set only when they change between texts; fills carry their own colour and
// leave both as they are.
void paintOps(QPainter &painter, const Context &ctx, const std::vector<Op> &ops, double dx, double dy) {
    int currentFont = -1;
    QColor currentColor;
    for (const Op &op : ops) {
        if (op.kind == Op::Kind::Fill) {
            const QRectF r = op.rect.translated(dx, dy);
            painter.fillRect(QRectF(r.x() * kScale, r.y() * kScale, r.width() * kScale, r.height() * kScale), op.color);
            continue;
        }
        if (op.font != currentFont) {
            painter.setFont(ctx.font(op.font));
            currentFont = op.font;
        }
        // The first text must set the pen even if its colour equals the initial, invalid one; the
        // second test covers that.
        if (op.color != currentColor || currentColor == QColor()) {
            painter.setPen(op.color);
            currentColor = op.color;
        }
        painter.drawText(QPointF((op.rect.x() + dx) * kScale, (op.rect.y() + dy) * kScale), op.text);
    }
}

// The writer rounds the page box to whole points (595 × 842); A4 is 595.28 × 841.89. It writes the box with six
// decimals, so the exact one has the same length: written over each page's box, no offset of the file moves.
QByteArray withExactA4MediaBox(QByteArray pdf, bool landscape) {
    const QByteArray rounded = landscape ? QByteArrayLiteral("/MediaBox [0 0 842.000000 595.000000]")
                                         : QByteArrayLiteral("/MediaBox [0 0 595.000000 842.000000]");
    const QByteArray exact = landscape ? QByteArrayLiteral("/MediaBox [0 0 841.890000 595.280000]")
                                       : QByteArrayLiteral("/MediaBox [0 0 595.280000 841.890000]");
    static_assert(sizeof("/MediaBox [0 0 842.000000 595.000000]") == sizeof("/MediaBox [0 0 841.890000 595.280000]"));
    // Each search starts behind the last replacement. If the writer's text for the box does not
    // match, nothing is found and the bytes come back unchanged.
    for (qsizetype at = pdf.indexOf(rounded); at >= 0; at = pdf.indexOf(rounded, at + exact.size()))
        pdf.replace(at, rounded.size(), exact);
    return pdf;
}

}  // namespace

Block text(const QString &text, const TextStyle &style) { return Block(std::make_shared<TextNode>(text, style)); }
Block gap(double size) { return Block(std::make_shared<GapNode>(size)); }
Block rule(double thickness, const QColor &color) { return Block(std::make_shared<RuleNode>(thickness, color)); }
Block box(const BoxStyle &style, Blocks children) {
    return Block(std::make_shared<BoxNode>(style, std::move(children)));
}
// A column is a box, so it is placed as one piece. Content that should flow over pages belongs
// directly in the body.
Block column(Blocks children) { return box(BoxStyle{}, std::move(children)); }
Block row(std::vector<RowItem> items, CrossAlign align) {
    return Block(std::make_shared<RowNode>(std::move(items), align));
}
Block wrap(Blocks children, double spacing, double runSpacing) {
    return Block(std::make_shared<WrapNode>(std::move(children), spacing, runSpacing));
}
Block table(std::vector<TableColumn> columns, double lineWidth, const QColor &lineColor,
            std::vector<std::vector<TableCell>> rows, int headerRows) {
    return Block(std::make_shared<TableNode>(std::move(columns), lineWidth, lineColor, std::move(rows), headerRows));
}

// Being an AppError, it is also caught by handlers for that type; code that treats cancelling
// differently must catch this type first.
Cancelled::Cancelled() : AppError(QStringLiteral("PDF oluşturma iptal edildi.")) {}

// Lays out the whole body before painting anything. It throws Cancelled when the flag is set and
// AppError when the page or the file cannot be written, so no partial PDF is returned. The footer
// callback runs once for measuring and once for each page, so it must give the same height each
// time.
QByteArray render(const QString &fontFamily, const PageFormat &format, const Blocks &body,
                  const std::function<Block(int page, int pageCount)> &footer, const RenderWatch &watch) {
    const auto report = [&watch](int done, int count) {
        if (watch.progress) watch.progress(done, count);
    };
    // The order of declaration matters: the writer writes to the buffer and the buffer to the
    // bytes. The painter, declared further down, is destroyed before them when an exception leaves
    // the function.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Set before any font is made, because the fonts and their metrics take the resolution from
    // the writer.
    writer.setResolution(kResolution);
    const QPageLayout pageLayout(QPageSize(QPageSize::A4),
                                 format.landscape ? QPageLayout::Landscape : QPageLayout::Portrait, format.margins,
                                 QPageLayout::Point, QMarginsF(0, 0, 0, 0));
    if (!writer.setPageLayout(pageLayout)) throw AppError(QStringLiteral("PDF sayfa düzeni ayarlanamadı."));

    Context ctx(fontFamily, &writer, watch.cancel);
    // Only the size of this area is used: the painter's origin already lies inside the margins, so
    // drawing starts at 0, 0.
    const QRectF content = pageLayout.paintRect(QPageLayout::Point);
    const double width = content.width();

    // The footer's height does not depend on the numbers in it: measure it once.
    const double footerHeight = footer(1, 1).node().layout(ctx, width).height;
    const double bodyHeight = content.height() - footerHeight;

    std::vector<Laid> pieces;
    // Starts with one page, so an empty body still gives a page with its footer.
    std::vector<std::vector<Placement>> pages(1);
    double y = 0;
    for (const Block &block : body) {
        ctx.stopIfCancelled();
        for (Laid &slice : block.node().slices(ctx, width)) {
            // With a body height of 700 and y at 650, a slice of 60 goes to a new page. The test
            // for y above 0 keeps a slice that is too tall from leaving an empty page before it.
            if (y > 0 && y + slice.height > bodyHeight + 1e-6) {
                // A count of 0 tells the watcher that the total is not known yet; painting reports
                // the real one.
                report(static_cast<int>(pages.size()), 0);
                pages.emplace_back();
                y = 0;
            }
            // A block taller than a page is clipped at the page's end rather than failing the build.
            pages.back().push_back({pieces.size(), y, slice.height > bodyHeight + 1e-6});
            y += slice.height;
            pieces.push_back(std::move(slice));
        }
    }

    QPainter painter;
    if (!painter.begin(&writer)) throw AppError(QStringLiteral("PDF yazılamadı."));
    const int pageCount = static_cast<int>(pages.size());
    for (int i = 0; i < pageCount; ++i) {
        ctx.stopIfCancelled();
        // Starting the painter already opens the first page, so a new one is asked for only from
        // the second on.
        if (i > 0 && !writer.newPage()) throw AppError(QStringLiteral("PDF sayfası eklenemedi."));
        for (const Placement &placement : pages[static_cast<std::size_t>(i)]) {
            Laid &piece = pieces[placement.piece];
            // The clip is in device units and ends where the footer begins, so an oversized piece
            // cannot run into it. It is lifted again before the next piece.
            if (placement.clip) painter.setClipRect(QRectF(0, 0, width * kScale, bodyHeight * kScale));
            paintOps(painter, ctx, piece.ops, 0, placement.y);
            if (placement.clip) painter.setClipping(false);
            // Written: its drawing gives way to the PDF that grows.
            piece = Laid{};
        }
        // Laid out again with the real numbers and placed by its own height, so its lower edge
        // meets the end of the content area.
        const Laid foot = footer(i + 1, pageCount).node().layout(ctx, width);
        paintOps(painter, ctx, foot.ops, 0, content.height() - foot.height);
        report(i + 1, pageCount);
    }
    // Ending the painter writes the closing parts of the PDF into the buffer, so it must come
    // before the bytes are taken.
    if (!painter.end()) throw AppError(QStringLiteral("PDF yazılamadı."));
    buffer.close();
    return withExactA4MediaBox(std::move(bytes), format.landscape);
}

}  // namespace pdf
