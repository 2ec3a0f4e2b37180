#pragma once

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/app_error.h"

// A small block-flow PDF writer: an ordered list of blocks flows down A4 pages, breaking between
// blocks, between the rows of a table and between the lines of a wrap; a single block never
// splits. All sizes are PDF points.
namespace pdf {

enum class TextAlign { Left, Right, Center };

struct TextStyle {
    double size = 10;
    bool bold = false;
    QColor color = QColor(0, 0, 0);
    TextAlign align = TextAlign::Left;
};

struct Insets {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    static Insets symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }
    static Insets all(double value) { return {value, value, value, value}; }
};

enum Side : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8, AllSides = 15 };

struct BoxStyle {
    std::optional<QColor> fill;
    double borderWidth = 0;
    QColor borderColor = QColor(0, 0, 0);
    unsigned borderSides = AllSides;
    Insets padding;
    std::optional<double> width;   // otherwise as wide as the space it gets
    std::optional<double> height;  // otherwise as tall as its content
};

class Node;

// An immutable block; cheap to copy (shared).
class Block {
public:
    explicit Block(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    const Node &node() const { return *node_; }

private:
    std::shared_ptr<const Node> node_;
};
using Blocks = std::vector<Block>;

// A paragraph in one style, wrapped to the width it gets; "\n" starts a new line.
Block text(const QString &text, const TextStyle &style);
// Empty space: this high in a column, this wide in a row.
Block gap(double size);
// A full-width horizontal line.
Block rule(double thickness, const QColor &color);
// Children stacked top to bottom, left-aligned, inside optional fill, border and padding.
Block box(const BoxStyle &style, Blocks children);
Block column(Blocks children);

enum class CrossAlign { Start, Center };

struct RowItem {
    enum class Kind { Fixed, Flex, Intrinsic };
    Block block;
    Kind kind = Kind::Flex;
    double value = 1;  // the width (Fixed) or the share of the rest (Flex)
    static RowItem fixed(double width, Block block) { return {std::move(block), Kind::Fixed, width}; }
    static RowItem flex(Block block, double weight = 1) { return {std::move(block), Kind::Flex, weight}; }
    static RowItem intrinsic(Block block) { return {std::move(block), Kind::Intrinsic, 0}; }
};
// Items side by side across the full width; flexible items share what the others leave.
Block row(std::vector<RowItem> items, CrossAlign align = CrossAlign::Start);

// Children at their own widths, left to right and onto further lines as the width runs out.
Block wrap(Blocks children, double spacing, double runSpacing);

struct TableColumn {
    double weight = 1;  // 0: as wide as its widest cell
};
struct TableCell {
    Blocks content;
    std::optional<QColor> fill;
    Insets padding;
};
// A full-width table with lines of one thickness around and between all cells; the first
// headerRows rows are printed once, at the top. Rows shorter than the columns get empty cells.
Block table(std::vector<TableColumn> columns, double lineWidth, const QColor &lineColor,
            std::vector<std::vector<TableCell>> rows, int headerRows = 1);

struct PageFormat {
    bool landscape = false;
    QMarginsF margins;  // left, top, right, bottom
};

// A render followed from another thread. The render looks at cancel between blocks, table rows and pages, and calls
// progress on its own thread: pageCount 0 while the body is laid out (pagesDone the pages laid out so far), then
// the count while the pages are written (pagesDone those written).
struct RenderWatch {
    const std::atomic<bool> *cancel = nullptr;
    std::function<void(int pagesDone, int pageCount)> progress;
};

// What render throws when its cancel was set: no PDF was made.
class Cancelled : public AppError {
public:
    Cancelled();
};

// Lays the body out over A4 pages with the footer at the bottom of every page and gives the PDF
// bytes. fontFamily is the document font (a family known to the font database). Throws AppError
// when the PDF cannot be written. Touches no widget: it may run on any thread.
QByteArray render(const QString &fontFamily, const PageFormat &format, const Blocks &body,
                  const std::function<Block(int page, int pageCount)> &footer, const RenderWatch &watch = {});

}  // namespace pdf
