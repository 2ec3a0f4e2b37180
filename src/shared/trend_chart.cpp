#include "shared/trend_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kSide = 5;
constexpr double kTopBottom = 7;

std::int64_t wholeMillis(const LocalDateTime &at) {
    const std::int64_t micros = at.toEpochMicros();
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

}  // namespace

std::optional<TrendGeometry> trendGeometry(const std::vector<TrendPoint> &points, double width, double height) {
    const std::size_t n = points.size();
    if (n < 2 || width <= 0 || height <= 0) return std::nullopt;
    const double plotWidth = width - 2 * kSide;
    const double plotHeight = height - 2 * kTopBottom;
    if (plotWidth <= 0 || plotHeight <= 0) return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(points.begin(), points.end(),
                                                       [](const auto &a, const auto &b) { return a.value < b.value; });
    const double minV = lowest->value;
    const double maxV = highest->value;
    // Equal values still need a finite scale: a little around them, drawn through the middle.
    const double pad = maxV - minV != 0 ? (maxV - minV) * 0.12 : std::clamp(std::abs(maxV) * 0.03, 0.5, 10.0);
    const double low = minV - pad;
    const double span = (maxV + pad) - low;
    const std::int64_t t0 = wholeMillis(points.front().at);
    const std::int64_t total = wholeMillis(points.back().at) - t0;

    TrendGeometry geometry;
    geometry.left = kSide;
    geometry.right = width - kSide;
    for (int i = 0; i < 3; ++i) geometry.gridY[std::size_t(i)] = kTopBottom + i * plotHeight / 2;
    geometry.points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double f =
            total != 0 ? double(wholeMillis(points[i].at) - t0) / double(total) : double(i) / double(n - 1);
        geometry.points.emplace_back(kSide + plotWidth * f,
                                     kTopBottom + plotHeight * (1 - (points[i].value - low) / span));
    }
    return geometry;
}

TrendChart::TrendChart(const QColor &line, const QColor &grid, QWidget *parent)
    : QWidget(parent), line_(line), grid_(grid) {}

void TrendChart::setPoints(std::vector<TrendPoint> points) {
    if (points == points_) return;
    points_ = std::move(points);
    update();
}

void TrendChart::setColours(const QColor &line, const QColor &grid) {
    if (line == line_ && grid == grid_) return;
    line_ = line;
    grid_ = grid;
    update();
}

void TrendChart::paintEvent(QPaintEvent *) {
    ++paints_;
    const auto geometry = trendGeometry(points_, width(), height());
    if (!geometry) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(grid_, 1));
    for (double y : geometry->gridY) painter.drawLine(QPointF(geometry->left, y), QPointF(geometry->right, y));
    QPainterPath path(geometry->points.front());
    for (std::size_t i = 1; i < geometry->points.size(); ++i) path.lineTo(geometry->points[i]);
    painter.setPen(QPen(line_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(line_);
    for (const QPointF &point : geometry->points) painter.drawEllipse(point, 2.8, 2.8);
}
