#pragma once

// Finds the shown buttons and one-line labels whose text is cut: the dots and cedillas of Turkish letters
// (Ö, İ, ç, ş) drawn outside the box the style leaves for the text; and the menus that open past the window.

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace textfit {

// Whether every page of the kind on show under the root has made its last part (the reports make their lower
// sections in steps after their first paint).
template <class Page>
bool shownPagesComplete(const QWidget *root) {
    for (QWidget *widget : root->findChildren<QWidget *>())
        if (const auto *page = dynamic_cast<const Page *>(widget);
            page && page->isVisibleTo(root) && !page->isComplete())
            return false;
    return true;
}

// A pixel either way is rounding: the line's place is worked out in fractions when drawn.
constexpr int kSlack = 1;

// Where the marks of a line of text reach, from the top of its line box.
struct MarkExtent {
    int top;
    int bottom;
};

inline MarkExtent markExtent(const QFont &font, const QString &text) {
    const QFontMetrics metrics(font);
    const QRect tight = metrics.tightBoundingRect(text);
    return {metrics.ascent() + tight.top(), metrics.ascent() + tight.bottom()};
}

// Whether a line centred in `box` keeps its marks inside it.
inline bool fitsCentred(const QRect &box, const QFont &font, const QString &text) {
    const QFontMetrics metrics(font);
    const MarkExtent marks = markExtent(font, text);
    const int lineTop = box.top() + (box.height() - metrics.height()) / 2;
    return lineTop + marks.top >= box.top() - kSlack && lineTop + marks.bottom <= box.bottom() + kSlack;
}

inline QString describe(const QWidget *widget, const QString &text, const QRect &box) {
    return QStringLiteral("%1 \"%2\" (%3, %4 px for the text)")
        .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName(),
             text, QString::number(widget->font().pointSizeF()), QString::number(box.height()));
}

struct Cut {
    QWidget *widget;
    QString description;
};

// The shown push buttons and one-line labels under `root` whose text does not fit its box.
inline QList<Cut> cutTexts(const QWidget *root) {
    QList<Cut> cut;
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty() || button->width() <= 0) continue;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
        const QRect box = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        if (!fitsCentred(box, button->font(), button->text()))
            cut << Cut{button, describe(button, button->text(), box)};
    }
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(root) || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText)
            continue;
        if (label->text().contains(QLatin1Char('\n')) || label->height() <= 0) continue;
        const QRect box =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics metrics(label->font());
        const MarkExtent marks = markExtent(label->font(), label->text());
        int lineTop = box.top();
        if (label->alignment() & Qt::AlignVCenter)
            lineTop += (box.height() - metrics.height()) / 2;
        else if (label->alignment() & Qt::AlignBottom)
            lineTop = box.bottom() + 1 - metrics.height();
        if (lineTop + marks.top < box.top() - kSlack || lineTop + marks.bottom > box.bottom() + kSlack)
            cut << Cut{label, describe(label, label->text(), box)};
    }
    return cut;
}

// The menus shown now that reach outside the window: the part outside is cut off where no window manager
// gives the screen beyond it.
inline QStringList menusOutside(const QWidget *window) {
    QStringList outside;
    const QRect frame = window->geometry();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *menu = qobject_cast<QMenu *>(top);
        if (!menu || !menu->isVisible() || frame.contains(menu->geometry())) continue;
        QStringList items;
        for (const QAction *action : menu->actions()) items << action->text();
        outside << QStringLiteral("menu [%1] at %2,%3 %4×%5 outside the window %6,%7 %8×%9")
                       .arg(items.join(QStringLiteral(", ")))
                       .arg(menu->x())
                       .arg(menu->y())
                       .arg(menu->width())
                       .arg(menu->height())
                       .arg(frame.x())
                       .arg(frame.y())
                       .arg(frame.width())
                       .arg(frame.height());
    }
    return outside;
}

}  // namespace textfit
