/*
 * Draws the program's line icons and its brand emblem and logo with QPainter calls, so no image
 * files are read here. An icon is described on a 24 by 24 grid; one function moves and scales that
 * grid onto the target rectangle, then a switch picks the strokes. Both the icon engine, which Qt
 * asks for a size and mode, and the cached pixmap function go through that one function. The
 * drawing helpers share the painter's current pen and brush, so each shape depends on whether
 * outline or solid mode was set last. The emblem reuses the paw shape, and the logo places the
 * emblem above two lines of text.
 */
#include "kit/theme_icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QtMath>

#include "kit/theme.h"

namespace {

constexpr qreal kStroke = 1.9;

// Drawing helpers on the 24 × 24 grid.
struct Pen {
    // Held by reference, so the pen and brush set through this helper are the painter's own:
    // shapes drawn directly on the painter pick them up as well.
    QPainter &p;
    QColor colour;

    // Switches to outline mode: round caps and joins, and no brush, so closed shapes drawn
    // afterwards stay hollow. The mode holds until the next stroke() or fill().
    void stroke(qreal width = kStroke) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    // Switches to solid mode. Without a pen the shape keeps its exact size, as an outline would
    // add half its width on each side.
    void fill() {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }
    // An open line through the points; the last one is not joined to the first, so a closed
    // outline has to repeat its start or use closed().
    void poly(std::initializer_list<QPointF> points) { p.drawPolyline(points.begin(), int(points.size())); }
    // Joins the last point to the first and takes the current brush too: hollow after stroke(),
    // solid after fill().
    void closed(std::initializer_list<QPointF> points) { p.drawPolygon(points.begin(), int(points.size())); }
    void rect(qreal x, qreal y, qreal w, qreal h, qreal r = 2) { p.drawRoundedRect(QRectF(x, y, w, h), r, r); }
    void circle(qreal cx, qreal cy, qreal r) { p.drawEllipse(QPointF(cx, cy), r, r); }
    // A solid spot in the middle of outline work. It always ends in outline mode at the default
    // width, so a special width set before it is lost and must be set again for what follows.
    void dot(qreal cx, qreal cy, qreal r = 1.15) {
        fill();
        circle(cx, cy, r);
        stroke();
    }
    // An arc of a circle, angles in degrees counter-clockwise from three o'clock.
    void arc(qreal cx, qreal cy, qreal r, qreal start, qreal span) {
        // Qt counts arc angles in sixteenths of a degree, so a span of 150 is passed as 2400. The
        // rectangle is the circle's bounding box.
        p.drawArc(QRectF(cx - r, cy - r, 2 * r, 2 * r), int(start * 16), int(span * 16));
    }
};

// Unites three circles and a rectangle into one outline, as stroking them one by one would show
// their edges inside the cloud. The base is flat because the outer circles and the rectangle all
// end at 19: 14.6 + 4.4, 14.9 + 4.1 and 13 + 6.
QPainterPath cloudPath() {
    QPainterPath left, middle, right, base;
    left.addEllipse(QPointF(7.2, 14.6), 4.4, 4.4);
    middle.addEllipse(QPointF(12.6, 10.8), 5.6, 5.6);
    right.addEllipse(QPointF(17.4, 14.9), 4.1, 4.1);
    base.addRect(QRectF(7.2, 13.0, 10.2, 6.0));
    return left.united(middle).united(right).united(base).simplified();
}

// The empty calendar page shared by the calendar icons. Its header rule is at 10, so a caller's
// own marks belong between there and the bottom edge at 20.5.
void calendarFrame(Pen &d) {
    d.rect(3.5, 5, 17, 15.5, 2);
    d.line(3.5, 10, 20.5, 10);
    d.line(8, 3, 8, 6.5);
    d.line(16, 3, 16, 6.5);
}

// Two arcs of 150 degrees, from 20 to 170 and from 200 to 350, which leave two gaps of 30 degrees.
// The middle stays free, and syncProblem puts its exclamation mark there.
void syncArrows(Pen &d) {
    d.arc(12, 12, 7.5, 20, 150);
    d.arc(12, 12, 7.5, 200, 150);
    // Heads at the ends of the two arcs.
    const qreal r = 7.5;
    // Turns an angle into a point of the circle. The sine is subtracted because y grows downwards
    // while arc angles run counter-clockwise; at(170) gives about (4.6, 10.7).
    auto at = [&](qreal deg) {
        return QPointF(12 + r * qCos(qDegreesToRadians(deg)), 12 - r * qSin(qDegreesToRadians(deg)));
    };
    const QPointF a = at(170), b = at(350);
    d.poly({a + QPointF(-2.6, -1.2), a, a + QPointF(0.4, -2.8)});
    // The same head turned by half a circle: its offsets are those of the first with the signs
    // reversed. Change both together to keep the icon symmetrical.
    d.poly({b + QPointF(2.6, 1.2), b, b + QPointF(-0.4, 2.8)});
}

// A head above a shoulder curve that is left open at the bottom. The curve does not reach its
// control points: it rises to three quarters of their height, so a half width of 6 and a bottom of
// 20 put its top near 15.7.
void personBust(Pen &d, qreal cx, qreal headY, qreal headR, qreal shoulderHalf, qreal bottom) {
    d.circle(cx, headY, headR);
    QPainterPath body;
    body.moveTo(cx - shoulderHalf, bottom);
    body.cubicTo(cx - shoulderHalf, bottom - shoulderHalf * 0.95, cx + shoulderHalf, bottom - shoulderHalf * 0.95,
                 cx + shoulderHalf, bottom);
    d.p.drawPath(body);
}

// Walks once around the circle with four points for each tooth: two on the outer radius make the
// tip, two on the inner one the valley, and the lines between them the flanks. Eight teeth give 32
// steps of 11.25 degrees. The centre hole is a separate outline, so the gear is meant for outline
// mode.
void gear(Pen &d, qreal cx, qreal cy, qreal outer, qreal inner, int teeth, qreal hole) {
    QPainterPath path;
    const int steps = teeth * 4;
    // The last step comes back to the starting angle. As the number of steps is a multiple of
    // four, it lands on the outer radius again and meets the first point.
    for (int i = 0; i <= steps; ++i) {
        const qreal angle = 2 * M_PI * i / steps;
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? outer : inner;
        const QPointF point(cx + radius * qCos(angle), cy + radius * qSin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    d.p.drawPath(path);
    d.circle(cx, cy, hole);
}

// Fills the main pad and four toes, and leaves the painter in solid mode. Scale and offset are
// worked into each point, in grid units, so a caller can place a smaller paw on the same grid:
// with 0.72 and an offset of 3.4 the middle, x = 12, lands at 12.04.
void paw(Pen &d, qreal scale = 1.0, QPointF offset = {}) {
    d.fill();
    auto pad = [&](qreal cx, qreal cy, qreal rx, qreal ry, qreal rotate) {
        // Each toe turns around its own centre. Without the save and restore, the shift and
        // rotation of one toe would carry over to the next.
        d.p.save();
        d.p.translate(offset + QPointF(cx, cy) * scale);
        d.p.rotate(rotate);
        d.p.drawEllipse(QPointF(0, 0), rx * scale, ry * scale);
        d.p.restore();
    };
    // The outline mirrors itself about x = 12, as 15.6 does 8.4 and 18.6 does 5.4; a point moved
    // on one side needs its partner moved too. The toes below are paired in the same way.
    QPainterPath main;
    main.moveTo(offset + QPointF(12, 12.2) * scale);
    main.cubicTo(offset + QPointF(15.6, 12.2) * scale, offset + QPointF(18.6, 16.6) * scale,
                 offset + QPointF(17.6, 18.8) * scale);
    main.cubicTo(offset + QPointF(16.8, 20.7) * scale, offset + QPointF(14.2, 19.8) * scale,
                 offset + QPointF(12, 19.8) * scale);
    main.cubicTo(offset + QPointF(9.8, 19.8) * scale, offset + QPointF(7.2, 20.7) * scale,
                 offset + QPointF(6.4, 18.8) * scale);
    main.cubicTo(offset + QPointF(5.4, 16.6) * scale, offset + QPointF(8.4, 12.2) * scale,
                 offset + QPointF(12, 12.2) * scale);
    d.p.drawPath(main);
    pad(5.4, 10.4, 1.9, 2.4, -20);
    pad(9.3, 6.4, 2.0, 2.6, -8);
    pad(14.7, 6.4, 2.0, 2.6, 8);
    pad(18.6, 10.4, 1.9, 2.4, 20);
}

// Draws one icon in grid units at the painter's current transform. It starts in outline mode, and
// a case may end in another mode, width or brush; paintAppIcon's save and restore keeps that from
// the caller. There is no default branch, so a new icon needs its own case or nothing is drawn.
void drawIcon(QPainter &p, AppIcon icon, const QColor &colour) {
    Pen d{p, colour};
    d.stroke();
    switch (icon) {
        case AppIcon::dashboard:
            d.rect(3.5, 3.5, 7.5, 9, 1.5);
            d.rect(13, 3.5, 7.5, 5.5, 1.5);
            d.rect(13, 11, 7.5, 9.5, 1.5);
            d.rect(3.5, 14.5, 7.5, 6, 1.5);
            break;
        case AppIcon::calendarMonth:
            calendarFrame(d);
            for (qreal y : {13.6, 17.2})
                for (qreal x : {8.0, 12.0, 16.0}) d.dot(x, y, 1.0);
            break;
        case AppIcon::receiptLong:
            d.closed(
                {{5, 3}, {19, 3}, {19, 21}, {17, 19.6}, {15, 21}, {13, 19.6}, {11, 21}, {9, 19.6}, {7, 21}, {5, 19.6}});
            d.line(8.5, 8, 15.5, 8);
            d.line(8.5, 11.5, 15.5, 11.5);
            d.line(8.5, 15, 12.5, 15);
            break;
        case AppIcon::eventAvailable:
            calendarFrame(d);
            d.poly({{8.6, 15.2}, {11, 17.5}, {15.6, 12.9}});
            break;
        case AppIcon::monitorHeart:
            d.rect(3, 5, 18, 14, 2);
            d.poly({{3, 12.5}, {7.5, 12.5}, {9.5, 9}, {12.5, 16}, {14.8, 11}, {16, 12.5}, {21, 12.5}});
            break;
        case AppIcon::people:
            personBust(d, 9, 8, 3.2, 6, 20);
            // The second head is an open arc from -60 to 140 degrees. Its gap faces the person in
            // front, so that the figure seems to stand behind.
            d.arc(16.5, 8.8, 2.7, -60, 200);
            {
                QPainterPath path;
                path.moveTo(16.4, 14.1);
                path.cubicTo(19.2, 14.4, 21, 16.6, 21, 20);
                p.drawPath(path);
            }
            break;
        case AppIcon::briefcase:
            d.rect(3, 7.5, 18, 12.5, 2);
            d.poly({{9, 7.5}, {9, 5}, {15, 5}, {15, 7.5}});
            d.line(3, 12.5, 21, 12.5);
            break;
        case AppIcon::scissors:
            d.circle(6.2, 6.4, 2.6);
            d.circle(6.2, 17.6, 2.6);
            d.line(8.4, 7.8, 20, 17.5);
            d.line(8.4, 16.2, 20, 6.5);
            break;
        case AppIcon::paw:
            paw(d);
            break;
        case AppIcon::medicalBag:
            d.rect(3, 7.5, 18, 12.5, 2);
            d.poly({{9, 7.5}, {9, 5}, {15, 5}, {15, 7.5}});
            d.line(12, 10.8, 12, 16.8);
            d.line(9, 13.8, 15, 13.8);
            break;
        case AppIcon::menuCard:
            d.rect(5, 3, 14, 18, 2);
            d.line(8.5, 8, 15.5, 8);
            d.line(8.5, 12, 15.5, 12);
            d.line(8.5, 16, 12.5, 16);
            break;
        case AppIcon::psychology: {
            QPainterPath head;
            head.moveTo(9, 21);
            head.lineTo(9, 17.4);
            head.cubicTo(6, 16, 4, 13.4, 4, 10.2);
            head.cubicTo(4, 5.9, 7.6, 3, 12, 3);
            head.cubicTo(16.2, 3, 19, 5.9, 19, 9.4);
            head.lineTo(20.8, 12.8);
            head.lineTo(19, 12.8);
            head.lineTo(19, 15.6);
            head.cubicTo(19, 16.7, 18.1, 17.6, 17, 17.6);
            head.lineTo(15, 17.6);
            head.lineTo(15, 21);
            p.drawPath(head);
            d.circle(11.4, 9.8, 2.2);
            break;
        }
        case AppIcon::loyalty:
            d.closed({{3.5, 11.5}, {3.5, 3.5}, {11.5, 3.5}, {20.5, 12.5}, {12.5, 20.5}});
            d.dot(7.6, 7.6, 1.3);
            break;
        case AppIcon::badge:
            d.rect(3, 6.5, 18, 14, 2);
            d.rect(10, 3.5, 4, 4.5, 1);
            d.circle(8.8, 13, 2.1);
            d.line(13.5, 12, 18, 12);
            d.line(13.5, 15.5, 16.5, 15.5);
            break;
        case AppIcon::inventory:
            d.rect(3, 4, 18, 5, 1);
            d.poly({{4.5, 9}, {4.5, 20}, {19.5, 20}, {19.5, 9}});
            d.line(10, 13, 14, 13);
            break;
        case AppIcon::calculator:
            d.rect(5, 3, 14, 18, 2);
            d.rect(8, 6, 8, 3.5, 0.8);
            for (qreal y : {13.0, 17.0})
                for (qreal x : {8.8, 12.0, 15.2}) d.dot(x, y, 1.0);
            break;
        case AppIcon::truck:
            d.rect(2.5, 6, 11.5, 10.5, 1);
            d.poly({{14, 9}, {17.8, 9}, {21, 12.6}, {21, 16.5}, {14, 16.5}});
            d.circle(6.8, 17.8, 1.9);
            d.circle(17, 17.8, 1.9);
            break;
        case AppIcon::pointOfSale:
            d.rect(7, 3, 10, 5.5, 1);
            d.line(12, 8.5, 12, 10.5);
            d.rect(3.5, 10.5, 17, 10, 1.5);
            d.dot(8, 14, 0.95);
            d.dot(12, 14, 0.95);
            d.dot(16, 14, 0.95);
            d.line(7.5, 17.5, 16.5, 17.5);
            break;
        case AppIcon::bank:
            d.closed({{3, 9}, {12, 4}, {21, 9}});
            for (qreal x : {6.5, 10.2, 13.8, 17.5}) d.line(x, 11.5, x, 17);
            d.line(3, 20, 21, 20);
            d.line(4.5, 9.2, 19.5, 9.2);
            break;
        case AppIcon::barChart:
            // The three bars share the base line at 20 (12 + 8, 5 + 15, 9 + 11): a change of a
            // bar's top needs the opposite change of its height.
            d.rect(4.5, 12, 3.6, 8, 0.8);
            d.rect(10.2, 5, 3.6, 15, 0.8);
            d.rect(15.9, 9, 3.6, 11, 0.8);
            break;
        case AppIcon::manageAccounts:
            personBust(d, 9.5, 7.8, 3.4, 6.2, 20);
            d.p.save();
            // A thinner line keeps the teeth of this small gear apart. The save and restore around
            // it bring the normal width back.
            d.stroke(1.5);
            gear(d, 18, 17, 3.2, 2.4, 6, 0.9);
            d.p.restore();
            break;
        case AppIcon::settings:
            gear(d, 12, 12, 8.6, 6.6, 8, 2.8);
            break;
        case AppIcon::help:
            d.circle(12, 12, 9);
            {
                QPainterPath q;
                q.moveTo(9.4, 9.6);
                q.cubicTo(9.4, 7.9, 10.6, 6.9, 12.1, 6.9);
                q.cubicTo(13.7, 6.9, 14.8, 8, 14.8, 9.4);
                q.cubicTo(14.8, 11.6, 12, 11.6, 12, 14);
                p.drawPath(q);
            }
            d.dot(12, 17.2, 1.2);
            break;
        case AppIcon::logout:
            d.poly({{10, 4}, {5, 4}, {5, 20}, {10, 20}});
            d.line(9.5, 12, 20, 12);
            d.poly({{16, 8}, {20, 12}, {16, 16}});
            break;
        case AppIcon::menu:
            d.line(4, 7, 20, 7);
            d.line(4, 12, 20, 12);
            d.line(4, 17, 20, 17);
            break;
        case AppIcon::storefront:
            d.poly({{3, 9}, {5, 4}, {19, 4}, {21, 9}});
            d.line(3, 9, 21, 9);
            // Three lower half circles of radius 3, centred at 6, 12 and 18, fill the width from 3
            // to 21 exactly and form the awning's scalloped edge.
            d.arc(6, 9, 3, 180, 180);
            d.arc(12, 9, 3, 180, 180);
            d.arc(18, 9, 3, 180, 180);
            d.poly({{4.5, 12}, {4.5, 20.5}, {19.5, 20.5}, {19.5, 12}});
            d.poly({{10, 20.5}, {10, 15.5}, {14, 15.5}, {14, 20.5}});
            break;
        case AppIcon::storefrontFilled: {
            // The awning and the walls filled; the door stays open ground.
            d.fill();
            QPainterPath awning;
            awning.moveTo(5, 4);
            awning.lineTo(19, 4);
            awning.lineTo(21, 9);
            // A negative sweep from three o'clock runs clockwise on screen, through the bottom.
            // The arc goes from (21, 9) to (15, 9), where the next begins, so the three scallops
            // join without extra lines and end at (3, 9).
            awning.arcTo(QRectF(15, 6, 6, 6), 0, -180);
            awning.arcTo(QRectF(9, 6, 6, 6), 0, -180);
            awning.arcTo(QRectF(3, 6, 6, 6), 0, -180);
            awning.closeSubpath();
            p.drawPath(awning);
            QPainterPath walls;
            // The walls begin at 12.5 and the scallops end at 12, which leaves a thin gap between
            // the two filled parts.
            walls.addRoundedRect(QRectF(4, 12.5, 16, 9), 1, 1);
            QPainterPath door;
            door.addRect(QRectF(10, 15.5, 4, 6));
            // The door is cut out of the path rather than painted over, so whatever lies behind
            // the icon shows through. Both shapes end at 21.5, which leaves the door open at the
            // foot.
            p.drawPath(walls.subtracted(door));
            d.stroke();
            break;
        }
        case AppIcon::computer:
            d.rect(3, 4, 18, 12.5, 1.5);
            d.line(12, 16.5, 12, 20);
            d.line(8, 20, 16, 20);
            break;
        case AppIcon::cloudQueue:
            p.drawPath(cloudPath());
            d.line(9.5, 15.5, 15.5, 15.5);
            break;
        case AppIcon::cloudUpload:
            p.drawPath(cloudPath());
            d.line(12, 17.5, 12, 11.5);
            d.poly({{9.6, 13.9}, {12, 11.5}, {14.4, 13.9}});
            break;
        case AppIcon::cloudDone:
            p.drawPath(cloudPath());
            d.poly({{9.2, 14.6}, {11.3, 16.7}, {15.2, 12.8}});
            break;
        case AppIcon::cloudOff:
            p.drawPath(cloudPath());
            d.line(3.5, 3.5, 20.5, 20.5);
            break;
        case AppIcon::sync:
            syncArrows(d);
            break;
        case AppIcon::syncProblem:
            syncArrows(d);
            d.line(12, 8.6, 12, 12.6);
            d.dot(12, 15.4, 1.1);
            break;
        case AppIcon::alternateEmail: {
            d.circle(12, 12, 3.6);
            QPainterPath at;
            at.moveTo(15.6, 8.6);
            at.lineTo(15.6, 13.4);
            at.cubicTo(15.6, 15.1, 16.6, 16, 17.8, 16);
            at.cubicTo(19.4, 16, 20.5, 14.6, 20.5, 12);
            at.cubicTo(20.5, 7.3, 16.7, 3.5, 12, 3.5);
            at.cubicTo(7.3, 3.5, 3.5, 7.3, 3.5, 12);
            at.cubicTo(3.5, 16.7, 7.3, 20.5, 12, 20.5);
            at.cubicTo(13.8, 20.5, 15.4, 20, 16.7, 19.1);
            p.drawPath(at);
            break;
        }
        case AppIcon::lock:
            d.rect(5, 10.5, 14, 10.5, 2);
            {
                QPainterPath shackle;
                shackle.moveTo(8, 10.5);
                shackle.lineTo(8, 7.5);
                // Half a circle over the top, from (8, 7.5) to (16, 7.5). It starts just where the
                // left side ends; if the box moves, arcTo adds a joining line.
                shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
                shackle.lineTo(16, 10.5);
                p.drawPath(shackle);
            }
            d.dot(12, 15.8, 1.3);
            break;
        case AppIcon::lockReset: {
            d.arc(12, 12, 8.5, 120, 300);
            // The arrow head sits where the arc starts, at 120 degrees, about (7.75, 4.64). The
            // arc covers 300 degrees and leaves its gap at the top, between 60 and 120.
            const QPointF end(12 + 8.5 * qCos(qDegreesToRadians(120.0)), 12 - 8.5 * qSin(qDegreesToRadians(120.0)));
            d.poly({end + QPointF(-3.2, 0.2), end, end + QPointF(-0.8, 3.0)});
            d.rect(9, 11.5, 6, 5, 1);
            QPainterPath shackle;
            shackle.moveTo(10.2, 11.5);
            shackle.lineTo(10.2, 10.2);
            shackle.arcTo(QRectF(10.2, 8.4, 3.6, 3.6), 180, -180);
            shackle.lineTo(13.8, 11.5);
            // The thinner line is for the small shackle only; the ring, the arrow head and the
            // lock's body above are drawn at the normal width.
            d.stroke(1.5);
            p.drawPath(shackle);
            break;
        }
        // Both states share one eye, so they keep the same outline when a button swaps them; only
        // the slash differs.
        case AppIcon::visibility:
        case AppIcon::visibilityOff: {
            QPainterPath eye;
            eye.moveTo(2.5, 12);
            eye.cubicTo(5, 7.4, 8.4, 5.2, 12, 5.2);
            eye.cubicTo(15.6, 5.2, 19, 7.4, 21.5, 12);
            eye.cubicTo(19, 16.6, 15.6, 18.8, 12, 18.8);
            eye.cubicTo(8.4, 18.8, 5, 16.6, 2.5, 12);
            p.drawPath(eye);
            d.circle(12, 12, 3.1);
            if (icon == AppIcon::visibilityOff) d.line(4, 3.5, 20, 20.5);
            break;
        }
        case AppIcon::rocket: {
            QPainterPath body;
            body.moveTo(12, 2.5);
            body.cubicTo(15, 4.6, 16.5, 8, 16.5, 12);
            body.lineTo(16.5, 16);
            body.lineTo(7.5, 16);
            body.lineTo(7.5, 12);
            body.cubicTo(7.5, 8, 9, 4.6, 12, 2.5);
            p.drawPath(body);
            d.circle(12, 9.5, 1.7);
            d.poly({{7.5, 12.5}, {4.8, 15.3}, {4.8, 18.4}, {7.5, 16.8}});
            d.poly({{16.5, 12.5}, {19.2, 15.3}, {19.2, 18.4}, {16.5, 16.8}});
            d.poly({{10.4, 18.6}, {12, 21.6}, {13.6, 18.6}});
            break;
        }
        case AppIcon::mail:
            d.rect(3, 5, 18, 14, 2);
            d.poly({{3.8, 6.8}, {12, 13}, {20.2, 6.8}});
            break;
        case AppIcon::megaphone:
            d.closed({{3.5, 9.5}, {7.5, 9.5}, {15, 5}, {15, 19}, {7.5, 14.5}, {3.5, 14.5}});
            d.poly({{6.5, 14.5}, {8, 20}, {10.5, 20}, {9.6, 15.9}});
            d.line(18, 12, 21, 12);
            d.line(17.8, 8, 20.3, 6.4);
            d.line(17.8, 16, 20.3, 17.6);
            break;
        case AppIcon::city:
            d.poly({{3.5, 20.5}, {3.5, 9}, {9.5, 9}});
            d.poly({{9.5, 20.5}, {9.5, 3.5}, {20.5, 3.5}, {20.5, 20.5}});
            d.line(2.5, 20.5, 21.5, 20.5);
            for (qreal y : {7.5, 11.5, 15.5}) {
                d.dot(13, y, 0.95);
                d.dot(17, y, 0.95);
            }
            d.dot(6.5, 13, 0.95);
            d.dot(6.5, 16.8, 0.95);
            break;
        case AppIcon::category:
            d.closed({{12, 3}, {16.6, 10.5}, {7.4, 10.5}});
            d.circle(7.3, 17, 3.6);
            d.rect(13.4, 13.4, 7.2, 7.2, 1);
            break;
        case AppIcon::phone: {
            QPainterPath handset;
            handset.moveTo(6.7, 3.5);
            handset.lineTo(9.6, 3.5);
            handset.lineTo(11, 7.6);
            handset.lineTo(8.9, 9.2);
            handset.cubicTo(10.1, 11.7, 12.3, 13.9, 14.8, 15.1);
            handset.lineTo(16.4, 13);
            handset.lineTo(20.5, 14.4);
            handset.lineTo(20.5, 17.3);
            handset.cubicTo(20.5, 18.6, 19.4, 19.6, 18.1, 19.5);
            handset.cubicTo(10.7, 18.9, 5.1, 13.3, 4.5, 5.9);
            handset.cubicTo(4.4, 4.6, 5.4, 3.5, 6.7, 3.5);
            p.drawPath(handset);
            break;
        }
        case AppIcon::arrowDropDown:
            d.fill();
            d.closed({{7, 10}, {17, 10}, {12, 15}});
            break;
        case AppIcon::arrowBack:
            d.line(20, 12, 4.5, 12);
            d.poly({{11, 5.5}, {4.5, 12}, {11, 18.5}});
            break;
        case AppIcon::check:
            d.poly({{5, 12.5}, {10, 17.5}, {19, 7.5}});
            break;
        case AppIcon::close:
            d.line(6, 6, 18, 18);
            d.line(18, 6, 6, 18);
            break;
        case AppIcon::pdf: {
            // A page with a folded corner and a bar across it that carries the word.
            d.poly({{14, 2.5}, {6, 2.5}, {4.5, 4}, {4.5, 20}, {6, 21.5}, {18, 21.5}, {19.5, 20}, {19.5, 8}, {14, 2.5}});
            d.poly({{14, 2.5}, {14, 8}, {19.5, 8}});
            // The word is cut out of the bar, so the ground shows through it on any background.
            QPainterPath bar;
            bar.addRoundedRect(QRectF(2, 11, 17.5, 7.5), 1.2, 1.2);
            QFont word = theme::font(6, QFont::Black);
            // The size in pixels makes the letters' outlines 6 grid units high to the em. A size
            // in points would make them depend on the resolution.
            word.setPixelSize(6);
            QPainterPath text;
            text.addText(QPointF(0, 0), word, QStringLiteral("PDF"));
            const QRectF box = text.boundingRect();
            // addText places the baseline at the origin, so the word is moved by the centre of its
            // real outline. The target is the middle of the bar: 2 + 17.5 / 2 = 10.75 and 11 + 7.5
            // / 2 = 14.75.
            text.translate(QPointF(10.75, 14.75) - box.center());
            d.fill();
            p.drawPath(bar.subtracted(text));
            d.stroke();
            break;
        }
        case AppIcon::saveAs:
            // A disk with its label, and a pencil over its corner.
            d.poly({{12, 20.5}, {5, 20.5}, {3.5, 19}, {3.5, 5}, {5, 3.5}, {16, 3.5}, {20.5, 8}, {20.5, 10.5}});
            d.poly({{7.5, 3.5}, {7.5, 8}, {14.5, 8}, {14.5, 3.5}});
            d.circle(10.5, 14.5, 2.2);
            d.closed({{14, 21}, {14.4, 18.6}, {19.6, 13.4}, {21.6, 15.4}, {16.4, 20.6}});
            break;
        case AppIcon::print:
            d.poly({{7, 8}, {7, 3.5}, {17, 3.5}, {17, 8}});
            // The body's outline stays open between x = 7 and x = 17 at the bottom, where the
            // sheet drawn next covers the gap.
            d.poly({{7, 17.5},
                    {4.5, 17.5},
                    {3, 16},
                    {3, 9.5},
                    {4.5, 8},
                    {19.5, 8},
                    {21, 9.5},
                    {21, 16},
                    {19.5, 17.5},
                    {17, 17.5}});
            d.rect(7, 13.5, 10, 7, 0.6);
            d.dot(17.6, 11.2, 1.0);
            break;
        case AppIcon::refresh: {
            d.arc(12, 12, 7.5, 60, 290);
            const qreal r = 7.5;
            // The point at 60 degrees, where the arc begins: about (15.75, 5.5). It must use the
            // arc's own centre, radius and start angle, or the head comes loose from the line.
            const QPointF end(12 + r * qCos(qDegreesToRadians(60.0)), 12 - r * qSin(qDegreesToRadians(60.0)));
            d.poly({end + QPointF(-3.6, -0.9), end, end + QPointF(0.6, 3.4)});
            break;
        }
        case AppIcon::error:
            d.circle(12, 12, 9);
            d.line(12, 7, 12, 13.2);
            d.dot(12, 16.6, 1.2);
            break;
        case AppIcon::globe:
            d.circle(12, 12, 9);
            d.line(3, 12, 21, 12);
            p.drawEllipse(QPointF(12, 12), 4, 9);
            // Two flat arcs stand for the parallels. Their centres lie 9.5 below and above the
            // middle, so they mirror each other and come nearest to it at 9.3 and 14.7.
            d.arc(12, 21.5, 12.2, 61, 58);
            d.arc(12, 2.5, 12.2, 241, 58);
            break;
    }
}

// Lets a QIcon draw itself at whatever size is asked for, instead of enlarging a stored picture.
// It keeps just the icon and its colour, and every request paints afresh.
class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(AppIcon icon, QColor colour) : icon_(icon), colour_(colour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = colour_;
        // A disabled icon keeps 38 % of its opacity; a colour that is already translucent is
        // dimmed further in proportion. The other modes and both states look alike.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.38f);
        const qreal side = std::min(rect.width(), rect.height());
        // The largest centred square, so that the icon is not stretched: a rectangle of 30 by 20
        // gives a side of 20, moved 5 to the right.
        const QRectF square(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0, side,
                            side);
        paintAppIcon(*painter, icon_, square, colour);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Takes the size in logical pixels and multiplies it by the scale: 24 by 24 at scale 2 makes a
    // pixmap of 48 by 48 that still counts as 24 wide.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned. The
            // painting is in real pixels, so the ratio is set only afterwards; set earlier, it
            // would enlarge the drawing a second time.
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), size * scale), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QIconEngine *clone() const override { return new PaintedIconEngine(icon_, colour_); }

private:
    AppIcon icon_;
    // The full colour; paint() dims a copy, so one engine serves the enabled and the disabled
    // look.
    QColor colour_;
};

}  // namespace

// Maps the 24 unit grid onto the rectangle and hands the painter back as it was. Width and height
// are scaled separately, so a rectangle that is not square distorts the icon and its line widths;
// callers pass a square to avoid that.
void paintAppIcon(QPainter &painter, AppIcon icon, const QRectF &rect, const QColor &colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    drawIcon(painter, icon, colour);
    painter.restore();
}

// The QIcon takes ownership of the engine and deletes it.
QIcon appIcon(AppIcon icon, const QColor &colour) { return QIcon(new PaintedIconEngine(icon, colour)); }

// Returns a finished pixmap of the given logical size, from Qt's shared pixmap cache when it is
// still there. An evicted entry is simply drawn again. QPixmapCache belongs to the GUI thread, so
// call this from there.
QPixmap appIconPixmap(AppIcon icon, const QColor &colour, int size, qreal devicePixelRatio) {
    // Some icons are drawn from united paths: made once, as the status pill asks for them again at every change.
    const QString key =
        QStringLiteral("appIcon/%1/%2/%3/%4").arg(int(icon)).arg(colour.rgba()).arg(size).arg(devicePixelRatio);
    if (QPixmap kept; QPixmapCache::find(key, &kept)) return kept;
    // QSize rounds to whole pixels while the painted rectangle keeps the fraction: 15 at a ratio
    // of 1.5 gives a pixmap of 23 and a drawing 22.5 wide.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    {
        QPainter painter(&pm);
        paintAppIcon(painter, icon, QRectF(0, 0, size * devicePixelRatio, size * devicePixelRatio), colour);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pm);
    return pm;
}

void paintBrandEmblem(QPainter &painter, const QRectF &rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(rect.topLeft(), rect.bottomRight());
    ground.setColorAt(0, theme::brandEmblemTop);
    ground.setColorAt(1, theme::onPrimaryContainer);
    const qreal radius = rect.width() * 0.24;
    // The border grows with the emblem but never gets thinner than 1: a width of 80 gives 2, and a
    // width of 20 gives 1 instead of 0.5.
    painter.setPen(QPen(theme::withAlpha(theme::gold, 0.55), std::max<qreal>(1.0, rect.width() / 40.0)));
    painter.setBrush(ground);
    // A line is drawn half on each side of its path. Moving the path in by half the width keeps
    // the whole border inside the rectangle, where a pixmap's edge would otherwise cut it.
    const qreal inset = painter.pen().widthF() / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    // The grid's transform comes after the ground: the gradient, radius and border above are
    // measured in the painter's own units and would be scaled again.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    Pen d{painter, theme::gold};
    paw(d, 0.72, QPointF(3.4, 2.9));
    painter.restore();
}

QPixmap brandEmblemPixmap(int size, qreal devicePixelRatio) {
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.fill(Qt::transparent);
    {
        QPainter painter(&pm);
        paintBrandEmblem(painter, QRectF(0, 0, size * devicePixelRatio, size * devicePixelRatio));
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

// All measures follow from the width: 200 gives an emblem of 80 and a height of 80 + 72 = 152. The
// texts end at 1.88 times the emblem's size, just inside the 1.9 reserved, so a taller text line
// needs more height here.
QPixmap brandLogoPixmap(int width, qreal devicePixelRatio) {
    const int emblem = width * 2 / 5;
    const int height = emblem + emblem * 9 / 10;
    QPixmap pm(QSize(width, height) * devicePixelRatio);
    pm.fill(Qt::transparent);
    // Set before the painter is opened, unlike in the pixmap functions above, so everything below
    // is laid out in logical pixels and the painter applies the ratio.
    pm.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintBrandEmblem(painter, QRectF((width - emblem) / 2.0, 0, emblem, emblem));
    QFont word = theme::font(emblem * 0.42, QFont::ExtraBold);
    word.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    painter.setFont(word);
    painter.setPen(theme::primary);
    const QRectF wordRect(0, emblem + emblem * 0.08, width, emblem * 0.5);
    painter.drawText(wordRect, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Vorla"));
    QFont product = theme::font(emblem * 0.16, QFont::Bold);
    product.setLetterSpacing(QFont::AbsoluteSpacing, emblem * 0.035);
    painter.setFont(product);
    painter.setPen(theme::secondary);
    // Starts right where the first line's box ends, as a QRectF's bottom is exactly its top plus
    // its height. With an emblem of 80 the boxes run from 86.4 to 126.4 and from there to 150.4.
    painter.drawText(QRectF(0, wordRect.bottom(), width, emblem * 0.3), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("RIDUDIZUD"));
    return pm;
}
