#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The program's own line icons, drawn in code so they look the same on every system and at every size.
enum class AppIcon {
    dashboard,
    calendarMonth,
    receiptLong,
    eventAvailable,
    monitorHeart,
    people,
    briefcase,
    scissors,
    paw,
    medicalBag,
    menuCard,
    psychology,
    loyalty,
    badge,
    inventory,
    calculator,
    truck,
    pointOfSale,
    bank,
    barChart,
    manageAccounts,
    settings,
    help,
    logout,
    menu,
    storefront,
    storefrontFilled,  // the same shop front, its awning and walls filled: an active branch
    computer,
    cloudQueue,
    cloudUpload,
    cloudDone,
    sync,
    syncProblem,
    cloudOff,
    alternateEmail,
    lock,
    lockReset,
    visibility,
    visibilityOff,
    rocket,
    mail,
    megaphone,
    city,
    category,
    phone,
    arrowDropDown,
    arrowBack,
    check,
    close,
    // the document actions of the PDF preview
    pdf,
    saveAs,
    print,
    refresh,
    error,
    globe,
};

// Paints the icon into the rectangle (drawn on a 24 × 24 grid and scaled).
void paintAppIcon(QPainter &painter, AppIcon icon, const QRectF &rect, const QColor &colour);
// An icon that draws itself sharply at any size; the disabled form is paler.
QIcon appIcon(AppIcon icon, const QColor &colour);
QPixmap appIconPixmap(AppIcon icon, const QColor &colour, int size, qreal devicePixelRatio = 2.0);

// The brand emblem: a gold paw on a dark rounded square.
void paintBrandEmblem(QPainter &painter, const QRectF &rect);
QPixmap brandEmblemPixmap(int size, qreal devicePixelRatio = 2.0);
// The logo on light ground: the emblem above the word mark, as wide as given.
QPixmap brandLogoPixmap(int width, qreal devicePixelRatio = 2.0);
