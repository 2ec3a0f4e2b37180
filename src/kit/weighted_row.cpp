/*
 * Lays out child widgets in weighted lines without a QLayout. Measuring and placing share the one
 * routine place(), so the height reported for a width is the height its lines take when the row is
 * resized to it. The lines come from the first arrangement that fits, or from alone_, which the
 * constructor fills with one line per cell.
 */
#include "kit/weighted_row.h"

#include <algorithm>

// Without narrow lines there is a single arrangement, and widths below the threshold fall through
// to alone_. Given narrow lines start at 0 and so cover that range instead.
WeightedRow::WeightedRow(std::vector<std::pair<QWidget *, int>> wide, int threshold, std::vector<Line> narrow, int gap,
                         QWidget *parent)
    : WeightedRow(narrow.empty() ? std::vector<Arrangement>{{threshold, {{std::move(wide)}}}}
                                 : std::vector<Arrangement>{{threshold, {{std::move(wide)}}}, {0, std::move(narrow)}},
                  gap, parent) {}

WeightedRow::WeightedRow(std::vector<Arrangement> arrangements, int gap, QWidget *parent)
    : QWidget(parent), arrangements_(std::move(arrangements)), gap_(gap) {
    // Every cell once, in the order first given, for the lines below every arrangement.
    for (const Arrangement &arrangement : arrangements_)
        for (const Line &line : arrangement.lines)
            for (const auto &[cell, weight] : line.cells) {
                // A cell usually appears in several arrangements but must be stacked only once.
                // Each line in alone_ holds exactly one cell, so front() is enough to compare.
                const bool known = std::any_of(alone_.begin(), alone_.end(),
                                               [cell](const Line &l) { return l.cells.front().first == cell; });
                if (known) continue;
                alone_.push_back({{{cell, 1}}});
                cell->setParent(this);
            }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WeightedRow::resizeEvent(QResizeEvent *) { place(width(), true); }

const std::vector<WeightedRow::Line> &WeightedRow::linesAt(int width) const {
    // The first match wins, so arrangements must be given from the widest fromWidth down; one
    // starting at 0 hides those after it.
    for (const Arrangement &arrangement : arrangements_)
        if (width >= arrangement.fromWidth) return arrangement.lines;
    return alone_;
}

int WeightedRow::place(int width, bool apply) const {
    const std::vector<Line> &lines = linesAt(width);
    int y = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto &cells = lines[l].cells;
        int fixedWidth = 0, weights = 0, height = 0;
        for (const auto &[cell, weight] : cells) {
            if (weight == 0) fixedWidth += cell->sizeHint().width();
            weights += weight;
        }
        // One weight's share of what fixed cells and gaps leave. At 616 px with gap 8, a fixed
        // cell of 100 px and weights 2 and 3, it is (616 - 100 - 16) / 5 = 100, so those cells get
        // 200 and 300 px.
        const double unit = weights > 0 ? (width - fixedWidth - gap_ * double(cells.size() - 1)) / weights : 0;
        for (const auto &[cell, weight] : cells) {
            const int w = weight == 0 ? cell->sizeHint().width() : std::max(0, int(unit * weight));
            // The line's height must be known before any cell is placed, because wrapped text
            // grows taller as its share narrows.
            height = std::max(height, cell->hasHeightForWidth() ? cell->heightForWidth(w) : cell->sizeHint().height());
        }
        double x = 0;
        for (const auto &[cell, weight] : cells) {
            const double w = weight == 0 ? cell->sizeHint().width() : unit * weight;
            if (apply) {
                // A cell of its own width stands at the foot of the line, level with the fields.
                const int h =
                    weight == 0 ? std::min(height, std::max(cell->sizeHint().height(), cell->minimumHeight())) : height;
                // Both edges are rounded from the running x and the width is their difference, so
                // fractions do not add up along the line.
                cell->setGeometry(qRound(x), y + height - h, qRound(x + w) - qRound(x), h);
            }
            x += w + gap_;
        }
        y += height + (l + 1 < lines.size() ? gap_ : 0);
    }
    return y;
}
