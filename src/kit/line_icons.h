#pragma once

#include <QColor>
#include <QIcon>

// Outline icons of the dashboard, the help page, the scanner and the money pages that the theme's set (theme_icons.h)
// lacks; drawn the same way, on a 24 × 24 grid.
enum class LineIcon {
    // dashboard
    calendarDay,
    calendarCheck,
    event,
    eventRepeat,
    hourglass,
    personOff,
    warning,
    bell,
    bellRinging,  // the bell with the strokes of its ringing: an unread notice
    checkCircle,
    send,
    personCard,
    note,
    vaccine,
    medicine,
    bug,
    healthShield,
    // help
    book,
    privacy,
    gavel,
    backup,
    support,
    security,
    copy,
    code,
    source,
    info,
    payments,
    group,
    // general
    barcodeScanner,
    // cash book and banking
    arrowIn,         // south-west: money in
    arrowOut,        // north-east: money out
    arrowDownRight,  // south-east: what is owed
    trendingDown,
    wallet,
    add,
    addBox,  // a plus in a rounded square: a new card
    minus,
    edit,
    remove,
    link,
    openInNew,
    history,
    chevronRight,
    chevronLeft,
    creditCard,
    shoppingBag,
    addCard,
    homeWork,
    bolt,
    cleaning,
    restaurant,
    campaign,
    handyman,
    accountBalance,
    receipt,
    swap,
    calendar,
    // customer relations
    star,
    chat,
    pause,
    play,
    tune,
    premium,
    savings,
    search,
    healing,  // a crossed bandage: the control after surgery
    // attached files
    pdfFile,
    tableFile,
    imageFile,
};

// The icon in the given colour; without one, in the application palette's button text colour.
// Disabled states are drawn faded.
QIcon lineIcon(LineIcon kind, const QColor &colour = QColor());
