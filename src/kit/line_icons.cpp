/*
 * Draws small outline icons in code and hands them out as QIcon objects, so an icon can take a
 * chosen colour and size without image files. lineIcon settles the colour and wraps an engine in a
 * QIcon; from then on Qt asks that engine either to paint straight into a rectangle or to supply a
 * pixmap. The pixmap path looks in the application-wide pixmap cache first and, on a miss, runs
 * the same paint routine on an empty pixmap. Painting sets up a 24-unit grid, a pen and no brush,
 * and the per-kind drawing relies on that setup being in place.
 */
#include "kit/line_icons.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmapCache>
#include <cmath>
#include <numbers>

namespace {

// Every glyph is drawn on a 24 × 24 grid and scaled to the requested size.
class LineIconEngine : public QIconEngine {
public:
    LineIconEngine(LineIcon kind, QColor colour) : kind_(kind), colour_(colour) {}

    // Fits the grid into the largest centred square of the rectangle, so a glyph is not stretched.
    // The icon state has no name here because on and off look the same. The save and restore pair
    // gives the caller's painter back unchanged, which also undoes whatever pen, font or transform
    // a glyph leaves behind.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = colour_;
        // Scales the alpha instead of setting it, so a colour that is already translucent fades
        // further: 1.0 becomes 0.38 and 0.5 becomes 0.19. Modes other than Disabled keep the
        // colour as it is.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height());
        // The shorter side decides the square and the spare length is split evenly: a 40 × 24
        // rectangle gives side 24 and moves the origin 8 to the right and 0 down.
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // The width is in grid units and grows with the icon: 1.8 at 24 px, 3.6 at 48 px. It has
        // to be set for the scaled painter, and its round caps are what turn single points into
        // visible dots.
        painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without a brush, closed shapes stay outlines. Glyphs that need a solid part go through
        // dot or filledRect, which set a brush for that part alone.
        painter->setBrush(Qt::NoBrush);
        draw(*painter, colour);
        painter->restore();
    }

    // Returns the cached picture when there is one, else paints and stores it. The state is left
    // out of the key because paint ignores it; anything new that changes the look must be added to
    // the key, or icons would be served a stale picture.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        // Lists draw the same few icons on every row: each kind, colour, size and mode is drawn once.
        const QString key = QStringLiteral("lineIcon:%1:%2:%3x%4:%5")
                                .arg(int(kind_))
                                .arg(colour_.rgba())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap pixmap;
        // The cache may drop entries at any time, so a miss is normal and just leads to drawing
        // again.
        if (QPixmapCache::find(key, &pixmap)) return pixmap;
        pixmap = QPixmap(size);
        // A new pixmap starts with undefined content, so it has to be cleared before a glyph that
        // covers only part of it is drawn.
        pixmap.fill(Qt::transparent);
        {
            // The inner block destroys the painter, and so ends painting, before the pixmap is put
            // into the cache and returned.
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        // The result is not checked: if the cache refuses the pixmap, for instance because it is
        // too large, the caller still gets it and the next request draws it again.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // The caller owns the new engine. Kind and colour are its whole state, so the copy builds the
    // same cache keys and shares the pictures already drawn.
    QIconEngine *clone() const override { return new LineIconEngine(kind_, colour_); }

private:
    // Fills a circle with no outline, so the radius is the true size: the default gives a dot 2.2
    // units across, a little wider than the 1.8 stroke. The outline pen and empty brush come back
    // afterwards for the rest of the glyph.
    static void dot(QPainter &p, const QColor &colour, QPointF centre, qreal radius = 1.1) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(centre, radius, radius);
        p.restore();
    }
    // Has no outline either, so a 4 × 4 rectangle covers exactly that much of the grid and the
    // stroke width adds nothing to it.
    static void filledRect(QPainter &p, const QColor &colour, QRectF r) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(r, 0.8, 0.8);
        p.restore();
    }
    // Joins the points in order and leaves the line open. A caller that wants a closed shape
    // repeats the first point at the end.
    static void polyline(QPainter &p, std::initializer_list<QPointF> points) {
        p.drawPolyline(QPolygonF(QList<QPointF>(points)));
    }
    // Frame shared by the glyphs that put a mark on a calendar page; marks belong below the rule
    // at y = 10 and above the lower edge at y = 21. LineIcon::calendar draws the same lines
    // itself, so a change here does not reach it.
    static void calendar(QPainter &p) {
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
    }
    static void drawBell(QPainter &p) {
        QPainterPath bell;
        bell.moveTo(4.5, 17.5);
        bell.lineTo(19.5, 17.5);
        bell.moveTo(6.5, 17.5);
        bell.lineTo(6.5, 11);
        // The arc starts at the left middle of its box, (6.5, 11), where the line before it ends,
        // so no stray joining segment appears. The negative sweep runs clockwise over the top to
        // (17.5, 11), from where the right side goes down.
        bell.arcTo(QRectF(6.5, 4.5, 11, 13), 180, -180);
        bell.lineTo(17.5, 17.5);
        p.drawPath(bell);
        // drawArc counts in sixteenths of a degree, unlike arcTo above, hence the factor 16.
        // Starting at 180 and sweeping 180 counter-clockwise gives the lower half of the ellipse,
        // hanging under the base line.
        p.drawArc(QRectF(10, 18, 4, 3.5), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 2.5), QPointF(12, 4.5));
    }
    // Builds the outline without drawing it, and the callers add their own sign inside. The two
    // curves mirror each other about x = 12, as the control points 16.2 and 7.8 show, so an edit
    // to one side needs its counterpart on the other.
    static QPainterPath shield() {
        QPainterPath path;
        path.moveTo(12, 2.5);
        path.lineTo(19.5, 5.5);
        path.lineTo(19.5, 11);
        path.cubicTo(19.5, 16, 16.2, 19.8, 12, 21.5);
        path.cubicTo(7.8, 19.8, 4.5, 16, 4.5, 11);
        path.lineTo(4.5, 5.5);
        path.closeSubpath();
        return path;
    }

    // Expects the painter as paint leaves it: grid coordinates, outline pen, no brush. The colour
    // is passed along for filled parts and for a pen that must be rebuilt. There is no default
    // case, so a kind without its own case gives an empty picture, and that picture is cached too.
    void draw(QPainter &p, const QColor &c) const {
        switch (kind_) {
            case LineIcon::calendarDay:
                calendar(p);
                filledRect(p, c, QRectF(7, 13, 4, 4));
                break;
            case LineIcon::calendarCheck:
                calendar(p);
                polyline(p, {{8, 15.5}, {11, 18}, {16, 13}});
                break;
            case LineIcon::event:
                calendar(p);
                // Sits at the lower right, while calendarDay has its square at the lower left; the
                // position is what tells the two glyphs apart.
                filledRect(p, c, QRectF(13, 14, 4, 4));
                break;
            case LineIcon::eventRepeat:
                calendar(p);
                // Starts at the top of the circle and runs 270 degrees counter-clockwise to its
                // right side, leaving the upper right quarter open. The arrow head sits at the
                // start, (12, 12), and points into that gap.
                p.drawArc(QRectF(8.5, 12, 7, 7), 90 * 16, 270 * 16);
                polyline(p, {{12, 10.8}, {13.4, 12}, {12, 13.2}});
                break;
            case LineIcon::hourglass: {
                p.drawLine(QPointF(6, 3), QPointF(18, 3));
                p.drawLine(QPointF(6, 21), QPointF(18, 21));
                // Each side is one line that bends in to the centre at (12, 12); the second is the
                // first mirrored about x = 12, so 7.5 becomes 16.5.
                polyline(p, {{7.5, 3}, {7.5, 6.5}, {12, 12}, {7.5, 17.5}, {7.5, 21}});
                polyline(p, {{16.5, 3}, {16.5, 6.5}, {12, 12}, {16.5, 17.5}, {16.5, 21}});
                break;
            }
            case LineIcon::personOff: {
                p.drawEllipse(QPointF(12, 8), 3.5, 3.5);
                QPainterPath body;
                body.moveTo(5, 20);
                // The control point pulls the curve but does not lie on it: with ends at y = 20
                // and control at 11.5 the top is at 0.5 × 20 + 0.5 × 11.5 = 15.75, clear of the
                // head, which ends at 11.5.
                body.quadTo(12, 11.5, 19, 20);
                p.drawPath(body);
                p.drawLine(QPointF(4, 4), QPointF(20, 20));
                break;
            }
            case LineIcon::warning: {
                QPainterPath triangle;
                triangle.moveTo(12, 3);
                triangle.lineTo(22, 20.5);
                triangle.lineTo(2, 20.5);
                triangle.closeSubpath();
                p.drawPath(triangle);
                p.drawLine(QPointF(12, 9.5), QPointF(12, 14));
                // Covers y from 16.2 to 18.4, which keeps a gap to the stroke above and to the
                // lower side of the triangle.
                dot(p, c, {12, 17.3});
                break;
            }
            case LineIcon::bellRinging:
                // The two side arcs mirror each other about x = 12: the left one sweeps 80 degrees
                // counter-clockwise from 110, the right one 80 degrees clockwise from 70.
                p.drawArc(QRectF(1.8, 5.5, 8, 10), 110 * 16, 80 * 16);
                p.drawArc(QRectF(14.2, 5.5, 8, 10), 70 * 16, -80 * 16);
                p.save();
                // Shrinks the bell about the grid centre to make room for the arcs. Moving the
                // centre to the origin and back keeps (12, 12) in place, while the right end of
                // the base goes from 19.5 to 18.3.
                p.translate(12, 12);
                p.scale(0.84, 0.84);
                p.translate(-12, -12);
                // The scale would thin the stroke as well, so the pen is widened to match: 1.8 /
                // 0.84 is about 2.14, which comes out as 1.8 again.
                p.setPen(QPen(c, 1.8 / 0.84, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                drawBell(p);
                p.restore();
                break;
            case LineIcon::bell:
                drawBell(p);
                break;
            case LineIcon::checkCircle:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                polyline(p, {{8, 12.5}, {11, 15.5}, {16.5, 9.5}});
                break;
            case LineIcon::send: {
                QPainterPath plane;
                plane.moveTo(3, 4);
                plane.lineTo(21, 12);
                plane.lineTo(3, 20);
                plane.lineTo(6, 12);
                plane.closeSubpath();
                p.drawPath(plane);
                p.drawLine(QPointF(6, 12), QPointF(13, 12));
                break;
            }
            case LineIcon::personCard: {
                p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
                p.drawEllipse(QPointF(8, 10.5), 2.2, 2.2);
                QPainterPath shoulders;
                shoulders.moveTo(4.5, 16.5);
                shoulders.quadTo(8, 12.5, 11.5, 16.5);
                p.drawPath(shoulders);
                p.drawLine(QPointF(14, 10), QPointF(19, 10));
                p.drawLine(QPointF(14, 14), QPointF(18, 14));
                break;
            }
            case LineIcon::note:
                p.drawRoundedRect(QRectF(5, 3, 14, 18), 1.5, 1.5);
                p.drawLine(QPointF(8, 8), QPointF(16, 8));
                p.drawLine(QPointF(8, 12), QPointF(16, 12));
                p.drawLine(QPointF(8, 16), QPointF(12, 16));
                break;
            case LineIcon::vaccine:
                p.drawLine(QPointF(9, 2.5), QPointF(15, 2.5));
                p.drawLine(QPointF(12, 2.5), QPointF(12, 5));
                p.drawRoundedRect(QRectF(9, 5, 6, 11), 1, 1);
                p.drawLine(QPointF(12, 16), QPointF(12, 21.5));
                p.drawLine(QPointF(9, 9), QPointF(11, 9));
                p.drawLine(QPointF(9, 12), QPointF(11, 12));
                break;
            case LineIcon::medicine:
                p.drawRoundedRect(QRectF(8, 2.5, 8, 3.5), 1, 1);
                p.drawRoundedRect(QRectF(6, 6, 12, 15.5), 2, 2);
                p.drawLine(QPointF(12, 10.5), QPointF(12, 17));
                p.drawLine(QPointF(8.8, 13.8), QPointF(15.2, 13.8));
                break;
            case LineIcon::bug:
                p.drawEllipse(QRectF(8, 8, 8, 12));
                p.drawEllipse(QPointF(12, 5.5), 2, 2);
                p.drawLine(QPointF(8, 11.5), QPointF(4, 9.5));
                p.drawLine(QPointF(8, 14.5), QPointF(4, 14.5));
                p.drawLine(QPointF(8.5, 17.5), QPointF(4.5, 20));
                p.drawLine(QPointF(16, 11.5), QPointF(20, 9.5));
                p.drawLine(QPointF(16, 14.5), QPointF(20, 14.5));
                p.drawLine(QPointF(15.5, 17.5), QPointF(19.5, 20));
                break;
            case LineIcon::healing: {
                // Two plasters crossed; the dots mark the pad.
                p.save();
                p.translate(12, 12);
                p.rotate(45);
                p.drawRoundedRect(QRectF(-9.5, -3.5, 19, 7), 3.5, 3.5);
                // Rotations add up, so turning back by 90 from 45 gives -45 and the second strip
                // crosses the first at a right angle.
                p.rotate(-90);
                p.drawRoundedRect(QRectF(-9.5, -3.5, 19, 7), 3.5, 3.5);
                p.restore();
                // Drawn after the restore, so these are plain grid coordinates again. With the
                // round pen cap each point shows as a dot 1.8 units across.
                p.drawPoint(QPointF(11, 11));
                p.drawPoint(QPointF(13, 13));
                break;
            }
            case LineIcon::pdfFile: {
                // One stroke makes the page and its folded corner: the outline returns to (14, 3),
                // then goes down and across to (18, 7).
                polyline(p, {{14, 3}, {6, 3}, {6, 21}, {18, 21}, {18, 7}, {14, 3}, {14, 7}, {18, 7}});
                QFont letters = p.font();
                // The pixel size is measured in grid units here, so the letters scale with the
                // icon: 6 at 24 px, 12 at 48 px. The font is not put back in this case; the
                // restore in paint does it.
                letters.setPixelSize(6);
                letters.setBold(true);
                p.setFont(letters);
                p.drawText(QRectF(4, 11, 16, 8), Qt::AlignCenter, QStringLiteral("PDF"));
                break;
            }
            case LineIcon::tableFile:
                p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
                p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
                p.drawLine(QPointF(3.5, 14.5), QPointF(20.5, 14.5));
                p.drawLine(QPointF(9.5, 4.5), QPointF(9.5, 19.5));
                p.drawLine(QPointF(15, 4.5), QPointF(15, 19.5));
                break;
            case LineIcon::imageFile:
                p.drawRoundedRect(QRectF(3.5, 4.5, 17, 15), 1.5, 1.5);
                polyline(p, {{5.5, 17.5}, {10, 12}, {13, 15}, {15, 13}, {18.5, 17.5}});
                p.drawEllipse(QPointF(15.5, 8.8), 1.5, 1.5);
                break;
            case LineIcon::healthShield:
                p.drawPath(shield());
                p.drawLine(QPointF(12, 8.5), QPointF(12, 15.5));
                p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
                break;
            case LineIcon::book: {
                QPainterPath book;
                book.moveTo(12, 6);
                book.quadTo(7, 3.5, 2.5, 5);
                book.lineTo(2.5, 19);
                book.quadTo(7, 17.5, 12, 20);
                book.quadTo(17, 17.5, 21.5, 19);
                book.lineTo(21.5, 5);
                book.quadTo(17, 3.5, 12, 6);
                // The outline is already closed at the top of the spine; this last segment draws
                // the spine itself down to where the pages meet.
                book.lineTo(12, 20);
                p.drawPath(book);
                break;
            }
            case LineIcon::privacy:
                p.drawPath(shield());
                p.drawEllipse(QPointF(12, 10.2), 1.8, 1.8);
                // Starts at y = 12, the lowest point of the circle (10.2 + 1.8), so both strokes
                // join into one keyhole.
                p.drawLine(QPointF(12, 12), QPointF(12, 15.5));
                break;
            case LineIcon::security:
                p.drawPath(shield());
                polyline(p, {{8.5, 12}, {11, 14.5}, {15.5, 9.5}});
                break;
            case LineIcon::gavel:
                p.save();
                p.translate(9.5, 9.5);
                // A negative angle turns counter-clockwise, so the handle, drawn straight down in
                // turned coordinates, points to the lower right and ends near (19, 19). The ground
                // line follows after the restore because it must stay level.
                p.rotate(-45);
                p.drawRoundedRect(QRectF(-5.5, -3, 11, 6), 1, 1);
                p.drawLine(QPointF(0, 3), QPointF(0, 13.5));
                p.restore();
                p.drawLine(QPointF(3, 21), QPointF(12, 21));
                break;
            case LineIcon::backup: {
                QPainterPath left, middle, right, base;
                left.addEllipse(QPointF(7, 14.5), 4.2, 4.2);
                middle.addEllipse(QPointF(12.5, 10.5), 5.5, 5.5);
                right.addEllipse(QPointF(17.3, 14.8), 3.9, 3.9);
                base.addRect(QRectF(7, 13, 10.3, 5.7));
                // Uniting the parts leaves a single outer contour; drawn one by one, the circles
                // would show their arcs inside the cloud. The rectangle fills the bottom between
                // the side circles, and all three end at y = 18.7 (14.5 + 4.2, 14.8 + 3.9, 13 +
                // 5.7), which makes the base flat.
                p.drawPath(left.united(middle).united(right).united(base).simplified());
                p.drawLine(QPointF(12.2, 17), QPointF(12.2, 11));
                polyline(p, {{9.8, 13.3}, {12.2, 10.9}, {14.6, 13.3}});
                break;
            }
            case LineIcon::support: {
                // Upper half of a circle, ending at (4, 12) and (20, 12), level with the tops of
                // the two ear pieces.
                p.drawArc(QRectF(4, 4, 16, 16), 0, 180 * 16);
                p.drawRoundedRect(QRectF(3, 12, 4, 6.5), 1.5, 1.5);
                p.drawRoundedRect(QRectF(17, 12, 4, 6.5), 1.5, 1.5);
                QPainterPath mic;
                mic.moveTo(19, 18.5);
                mic.quadTo(19, 21, 15, 21);
                mic.lineTo(13, 21);
                p.drawPath(mic);
                break;
            }
            case LineIcon::copy:
                p.drawRoundedRect(QRectF(8.5, 8, 11.5, 13), 2, 2);
                // The rear sheet is an open line showing just its visible edges. Nothing is
                // filled, so a full rectangle would show through the front sheet.
                polyline(p, {{5, 16}, {5, 5}, {6, 4}, {15, 4}});
                break;
            case LineIcon::code:
                polyline(p, {{8, 7}, {3, 12}, {8, 17}});
                polyline(p, {{16, 7}, {21, 12}, {16, 17}});
                p.drawLine(QPointF(14, 5), QPointF(10, 19));
                break;
            case LineIcon::source: {
                QPainterPath page;
                page.moveTo(6, 3);
                page.lineTo(14, 3);
                page.lineTo(19, 8);
                page.lineTo(19, 21);
                page.lineTo(6, 21);
                page.closeSubpath();
                p.drawPath(page);
                polyline(p, {{14, 3}, {14, 8}, {19, 8}});
                p.drawLine(QPointF(9, 13), QPointF(16, 13));
                p.drawLine(QPointF(9, 17), QPointF(14, 17));
                break;
            }
            case LineIcon::info:
                p.drawEllipse(QRectF(3, 3, 18, 18));
                p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
                dot(p, c, {12, 7.8});
                break;
            case LineIcon::payments:
                p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 1.5, 1.5);
                p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
                dot(p, c, {6, 12}, 0.9);
                dot(p, c, {18, 12}, 0.9);
                break;
            case LineIcon::group:
                p.drawEllipse(QPointF(9, 8.5), 3, 3);
                p.drawEllipse(QPointF(16.5, 9.5), 2.4, 2.4);
                {
                    // The extra braces keep the path out of the scope of the next case label; C++
                    // does not allow a jump past its initialisation. The second moveTo starts a
                    // separate curve, so the two figures are not connected.
                    QPainterPath bodies;
                    bodies.moveTo(3, 19.5);
                    bodies.quadTo(9, 11.5, 15, 19.5);
                    bodies.moveTo(15.5, 14.2);
                    bodies.quadTo(19.5, 14, 21.5, 18.5);
                    p.drawPath(bodies);
                }
                break;
            case LineIcon::barcodeScanner:
                polyline(p, {{3, 8}, {3, 4}, {7, 4}});
                polyline(p, {{17, 4}, {21, 4}, {21, 8}});
                polyline(p, {{21, 16}, {21, 20}, {17, 20}});
                polyline(p, {{7, 20}, {3, 20}, {3, 16}});
                // The gaps are 3, 3.5 and 3.5 units, and the bars stay inside the four corner
                // brackets.
                for (qreal x : {7.0, 10.0, 13.5, 17.0}) p.drawLine(QPointF(x, 8), QPointF(x, 16));
                break;
            // In this and the next two arrow glyphs the head is a line whose middle point equals
            // the end of the shaft; move both together or the tip comes apart.
            case LineIcon::arrowIn:
                polyline(p, {{18, 6}, {6, 18}});
                polyline(p, {{6, 9}, {6, 18}, {15, 18}});
                break;
            case LineIcon::arrowOut:
                polyline(p, {{6, 18}, {18, 6}});
                polyline(p, {{9, 6}, {18, 6}, {18, 15}});
                break;
            case LineIcon::arrowDownRight:
                polyline(p, {{6, 6}, {18, 18}});
                polyline(p, {{18, 9}, {18, 18}, {9, 18}});
                break;
            case LineIcon::trendingDown:
                polyline(p, {{3, 7}, {9.5, 13.5}, {13.5, 9.5}, {21, 17}});
                polyline(p, {{15, 17}, {21, 17}, {21, 11}});
                break;
            case LineIcon::wallet:
                p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
                polyline(p, {{5, 6}, {16, 3}, {17, 6}});
                p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1, 1);
                dot(p, c, {16.5, 13}, 0.9);
                break;
            case LineIcon::add:
                polyline(p, {{12, 5}, {12, 19}});
                polyline(p, {{5, 12}, {19, 12}});
                break;
            case LineIcon::addBox:
                p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
                polyline(p, {{12, 8}, {12, 16}});
                polyline(p, {{8, 12}, {16, 12}});
                break;
            case LineIcon::minus:
                polyline(p, {{5, 12}, {19, 12}});
                break;
            case LineIcon::edit: {
                QPainterPath pen;
                pen.moveTo(4, 20);
                pen.lineTo(4.5, 16);
                pen.lineTo(15.5, 5);
                pen.lineTo(19, 8.5);
                pen.lineTo(8, 19.5);
                pen.closeSubpath();
                p.drawPath(pen);
                polyline(p, {{13.5, 7}, {17, 10.5}});
                break;
            }
            case LineIcon::remove:
                polyline(p, {{4, 6.5}, {20, 6.5}});
                polyline(p, {{9, 6.5}, {9.5, 3.8}, {14.5, 3.8}, {15, 6.5}});
                polyline(p, {{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}});
                polyline(p, {{10, 10}, {10, 16.5}});
                polyline(p, {{14, 10}, {14, 16.5}});
                break;
            case LineIcon::link:
                // The corner radius is half the height, which turns the rectangle into a capsule.
                // The two capsules overlap by one unit, from x = 11.5 to 12.5.
                p.drawRoundedRect(QRectF(2.5, 8.5, 10, 7), 3.5, 3.5);
                p.drawRoundedRect(QRectF(11.5, 8.5, 10, 7), 3.5, 3.5);
                break;
            case LineIcon::openInNew:
                polyline(p, {{11, 4}, {4, 4}, {4, 20}, {20, 20}, {20, 13}});
                polyline(p, {{14, 4}, {20, 4}, {20, 10}});
                polyline(p, {{20, 4}, {11, 13}});
                break;
            case LineIcon::history:
                // Runs 290 degrees clockwise from 200 and stops at the bottom of the circle,
                // leaving a 70-degree gap at the lower left.
                p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, -290 * 16);
                polyline(p, {{3, 8}, {4.6, 11.6}, {8, 10}});
                polyline(p, {{12, 8}, {12, 12}, {15, 14}});
                break;
            case LineIcon::chevronRight:
                polyline(p, {{9, 5}, {16, 12}, {9, 19}});
                break;
            case LineIcon::chevronLeft:
                polyline(p, {{15, 5}, {8, 12}, {15, 19}});
                break;
            case LineIcon::creditCard:
                p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
                polyline(p, {{2.5, 9.5}, {21.5, 9.5}});
                polyline(p, {{6, 15}, {10, 15}});
                break;
            case LineIcon::shoppingBag:
                p.drawRoundedRect(QRectF(4, 7, 16, 14), 1.5, 1.5);
                // The half circle ends at (8, 7) and (16, 7), exactly on the upper edge of the
                // bag.
                p.drawArc(QRectF(8, 3, 8, 8), 0, 180 * 16);
                break;
            case LineIcon::addCard:
                // The card outline is left open at the lower right, between (15, 19) and (21.5,
                // 12), to make room for the plus. Its corners are short slants because a polyline
                // has no rounding.
                polyline(p, {{15, 19}, {4.5, 19}, {2.5, 17}, {2.5, 7}, {4.5, 5}, {19.5, 5}, {21.5, 7}, {21.5, 12}});
                polyline(p, {{2.5, 9.5}, {21.5, 9.5}});
                polyline(p, {{19, 14}, {19, 21}});
                polyline(p, {{15.5, 17.5}, {22.5, 17.5}});
                break;
            case LineIcon::homeWork:
                polyline(p, {{3, 11}, {9, 6}, {15, 11}, {15, 20}, {3, 20}, {3, 11}});
                polyline(p, {{7.5, 20}, {7.5, 15}, {10.5, 15}, {10.5, 20}});
                // Begins and ends where the house in front would hide it; the last point, (15,
                // 20), is the house's lower right corner.
                polyline(p, {{12, 4}, {21, 4}, {21, 20}, {15, 20}});
                break;
            case LineIcon::bolt: {
                QPainterPath bolt;
                bolt.moveTo(13.5, 2.5);
                bolt.lineTo(5, 13.5);
                bolt.lineTo(11, 13.5);
                bolt.lineTo(10, 21.5);
                bolt.lineTo(19, 10);
                bolt.lineTo(13, 10);
                bolt.closeSubpath();
                p.drawPath(bolt);
                break;
            }
            case LineIcon::cleaning:
                polyline(p, {{14, 3}, {14, 10}});
                p.drawRoundedRect(QRectF(8, 10, 12, 4), 1, 1);
                polyline(p, {{9, 14}, {7, 21}, {21, 21}, {19, 14}});
                polyline(p, {{12, 17}, {11.5, 21}});
                polyline(p, {{16, 17}, {16.5, 21}});
                break;
            case LineIcon::restaurant:
                polyline(p, {{6, 3}, {6, 9}, {8, 11}, {10, 9}, {10, 3}});
                polyline(p, {{8, 3}, {8, 21}});
                polyline(p, {{17, 21}, {17, 3}, {14.5, 6}, {14.5, 13}, {17, 13}});
                break;
            case LineIcon::campaign:
                polyline(p, {{3, 9}, {3, 15}, {8, 15}, {15, 19}, {15, 5}, {8, 9}, {3, 9}});
                polyline(p, {{6, 15}, {7.5, 20.5}, {10, 20.5}, {9.5, 16.4}});
                polyline(p, {{18, 12}, {21.5, 12}});
                polyline(p, {{18, 8}, {20.5, 6.5}});
                polyline(p, {{18, 16}, {20.5, 17.5}});
                break;
            case LineIcon::handyman:
                polyline(p, {{4, 20}, {13, 11}});
                // Sweeps 300 degrees from 120, which leaves the 60 degrees around the top of the
                // circle open.
                p.drawArc(QRectF(12, 3, 9, 9), 120 * 16, 300 * 16);
                polyline(p, {{20, 20}, {11.5, 11.5}});
                polyline(p, {{3, 5}, {6, 3}, {10.5, 7.5}, {8, 10}});
                break;
            case LineIcon::accountBalance:
                polyline(p, {{3, 9}, {12, 4}, {21, 9}, {3, 9}});
                polyline(p, {{6, 11.5}, {6, 17}});
                polyline(p, {{10, 11.5}, {10, 17}});
                polyline(p, {{14, 11.5}, {14, 17}});
                polyline(p, {{18, 11.5}, {18, 17}});
                polyline(p, {{3, 20}, {21, 20}});
                break;
            case LineIcon::receipt:
                polyline(p, {{5, 3},
                             {5, 21},
                             {7.5, 19.5},
                             {10, 21},
                             {12.5, 19.5},
                             {15, 21},
                             {17.5, 19.5},
                             {19, 21},
                             {19, 3},
                             {5, 3}});
                polyline(p, {{8.5, 8}, {15.5, 8}});
                polyline(p, {{8.5, 12}, {15.5, 12}});
                polyline(p, {{8.5, 16}, {12.5, 16}});
                break;
            case LineIcon::swap:
                polyline(p, {{4, 8}, {19, 8}});
                polyline(p, {{15, 4}, {19, 8}, {15, 12}});
                polyline(p, {{20, 16}, {5, 16}});
                polyline(p, {{9, 12}, {5, 16}, {9, 20}});
                break;
            case LineIcon::calendar:
                p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
                polyline(p, {{3, 10}, {21, 10}});
                polyline(p, {{8, 3}, {8, 7}});
                polyline(p, {{16, 3}, {16, 7}});
                break;
            case LineIcon::star: {
                QPolygonF star;
                for (int i = 0; i < 10; ++i) {
                    // Ten corners stand 36 degrees apart, starting at -90, which is straight up
                    // because y grows downwards. Corner 0 lands on (12, 3) and corner 1, on the
                    // inner radius, on about (14.5, 9.1).
                    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
                    // Even corners are tips and odd ones notches; the count in the loop must stay
                    // even or two corners of the same sort would meet where the star closes.
                    const double radius = i % 2 ? 4.2 : 9.5;
                    star << QPointF(12 + radius * std::cos(angle), 12.5 + radius * std::sin(angle));
                }
                p.drawPolygon(star);
                break;
            }
            case LineIcon::chat: {
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
                p.drawPath(bubble);
                polyline(p, {{8, 17}, {6, 21}, {12, 17}});
                polyline(p, {{7, 9}, {17, 9}});
                polyline(p, {{7, 13}, {14, 13}});
                break;
            }
            case LineIcon::pause:
                polyline(p, {{9, 5}, {9, 19}});
                polyline(p, {{15, 5}, {15, 19}});
                break;
            case LineIcon::play:
                // drawPolygon joins the last point to the first by itself, so the start is not
                // repeated as it is for polyline.
                p.drawPolygon(QPolygonF({QPointF(7, 4), QPointF(19, 12), QPointF(7, 20)}));
                break;
            case LineIcon::tune:
                polyline(p, {{3, 6}, {21, 6}});
                polyline(p, {{3, 12}, {21, 12}});
                polyline(p, {{3, 18}, {21, 18}});
                // Each knob is centred on its own line. With no fill, the line stays visible
                // through the ring.
                p.drawEllipse(QPointF(15, 6), 2, 2);
                p.drawEllipse(QPointF(8, 12), 2, 2);
                p.drawEllipse(QPointF(17, 18), 2, 2);
                break;
            case LineIcon::premium:
                p.drawEllipse(QPointF(12, 9), 6, 6);
                // The ribbon starts and ends at y = 14, about where the circle's rim lies at x =
                // 8.5 and 15.5, so it seems to hang from behind the medal.
                polyline(p, {{8.5, 14}, {7, 21}, {12, 18.5}, {17, 21}, {15.5, 14}});
                p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
                break;
            case LineIcon::savings:
                p.drawEllipse(QRectF(4, 7, 15, 12));
                polyline(p, {{8, 18}, {8, 21}});
                polyline(p, {{15, 18}, {15, 21}});
                polyline(p, {{19, 12}, {21, 12}});
                polyline(p, {{10, 10}, {14, 10}});
                p.drawEllipse(QPointF(11.5, 4.5), 1.5, 1.5);
                break;
            case LineIcon::search:
                p.drawEllipse(QPointF(10, 10), 6, 6);
                // Starts about 6.4 units from the lens centre, just past its radius of 6, so the
                // stroke touches the rim without entering the glass.
                polyline(p, {{14.5, 14.5}, {20, 20}});
                break;
        }
    }

    LineIcon kind_;
    // Holds the undimmed colour; paint fades a copy for disabled icons, and the mode in the cache
    // key keeps the two apart.
    QColor colour_;
};

}  // namespace

// An invalid colour, such as a default-built QColor, means the palette's button text colour. It is
// read once, here, so an icon made earlier keeps its colour when the palette changes and has to be
// created again to follow it.
QIcon lineIcon(LineIcon kind, const QColor &colour) {
    const QColor used = colour.isValid() ? colour : QGuiApplication::palette().color(QPalette::ButtonText);
    // The QIcon takes ownership of the engine and deletes it, so it must not be kept or freed
    // elsewhere.
    return QIcon(new LineIconEngine(kind, used));
}
