#pragma once

#include <QToolButton>

// "Kapat" in the top bar of full-screen pages: asks the page's window to close (which may refuse).
class PageCloseAction : public QToolButton {
public:
    explicit PageCloseAction(const QString &label = QStringLiteral("Kapat"), QWidget *parent = nullptr);
};
