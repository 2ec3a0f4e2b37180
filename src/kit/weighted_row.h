#pragma once

#include <QWidget>
#include <utility>
#include <vector>

// Cells in lines by their weights, the lines chosen by the available width: from `threshold` px the wide line,
// below it the narrow lines (by default every cell on its own line). A cell of weight 0 keeps its own width and
// stands at the foot of its line; the others fill the height of the line's tallest cell.
class WeightedRow : public QWidget {
public:
    struct Line {
        std::vector<std::pair<QWidget *, int>> cells;  // cell and weight
    };
    // The lines used from `fromWidth` px of available width.
    struct Arrangement {
        int fromWidth;
        std::vector<Line> lines;
    };

    WeightedRow(std::vector<std::pair<QWidget *, int>> wide, int threshold, std::vector<Line> narrow = {}, int gap = 8,
                QWidget *parent = nullptr);
    // The first arrangement whose width is reached is used; below every one, each cell on its own line.
    explicit WeightedRow(std::vector<Arrangement> arrangements, int gap = 8, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {600, heightForWidth(600)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 600)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    const std::vector<Line> &linesAt(int width) const;
    int place(int width, bool apply) const;

    std::vector<Arrangement> arrangements_;
    std::vector<Line> alone_;
    int gap_;
};
