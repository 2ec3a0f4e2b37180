#pragma once

// A small line chart of measurements over time (vital signs, lab values): the points spaced by their time, the
// value scale padded so the extremes keep clear of the edges, three grid lines and a marker on every point.

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "core/records/local_date_time.h"

struct TrendPoint {
    LocalDateTime at;
    double value = 0;
    bool operator==(const TrendPoint &) const = default;
};

// Where the chart draws on a canvas of the given size; none when there is nothing to draw (fewer than two points
// or no room). The points are taken in the order given (oldest first).
struct TrendGeometry {
    double left = 0;  // the grid lines' ends
    double right = 0;
    std::array<double, 3> gridY{};
    std::vector<QPointF> points;
};
std::optional<TrendGeometry> trendGeometry(const std::vector<TrendPoint> &points, double width, double height);

class TrendChart : public QWidget {
public:
    TrendChart(const QColor &line, const QColor &grid, QWidget *parent = nullptr);
    // Repaints only when the points or the colours changed.
    void setPoints(std::vector<TrendPoint> points);
    void setColours(const QColor &line, const QColor &grid);
    const std::vector<TrendPoint> &points() const { return points_; }
    int paintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TrendPoint> points_;
    QColor line_;
    QColor grid_;
    int paints_ = 0;
};
