/*
 * Builds ready-made form widgets for the account dialogs. Each function returns a widget without a
 * parent, so the caller takes it over by placing it in a layout or under a parent.
 */
#include "kit/account_fields.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace accountui {

QLineEdit *passwordField(const char *objectName) {
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(objectName));
    makePasswordField(edit);
    auto *eye = edit->addAction(appIcon(AppIcon::visibility, theme::mutedText), QLineEdit::TrailingPosition);
    eye->setToolTip(QStringLiteral("Şifreyi göster"));
    QObject::connect(eye, &QAction::triggered, edit, [edit, eye] {
        // The echo mode is the only record of whether the text is hidden, so icon and tooltip are
        // set from it on each click; the tooltip names what the next click will do.
        const bool hidden = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(appIcon(hidden ? AppIcon::visibilityOff : AppIcon::visibility, theme::mutedText));
        eye->setToolTip(hidden ? QStringLiteral("Şifreyi gizle") : QStringLiteral("Şifreyi göster"));
    });
    return edit;
}

QWidget *fieldPair(QWidget *first, QWidget *second, bool wide) {
    auto *box = new QWidget;
    // The cast gives both branches one type, as the two layout classes do not convert to each
    // other.
    QBoxLayout *layout = wide ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Equal stretch shares the width evenly; top alignment keeps a shorter field level with a
    // taller neighbour.
    layout->addWidget(first, 1, Qt::AlignTop);
    layout->addWidget(second, 1, Qt::AlignTop);
    return box;
}

QWidget *helpedField(const QString &label, QWidget *field, const QString &help, QLabel **helpLine) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    column->addWidget(kit::labelled(label, field));
    auto *text = kit::paragraph(help, 11, theme::mutedText);
    column->addWidget(text);
    if (helpLine) *helpLine = text;
    return box;
}

}  // namespace accountui
