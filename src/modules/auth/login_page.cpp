#include "modules/auth/login_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/store/app_store.h"

LoginPage::LoginPage(AppStore &store, QWidget *parent) : QWidget(parent), store_(store) {
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *title = new QLabel(QStringLiteral("Vorla Ridudizud"), this);
    title->setObjectName(QStringLiteral("loginTitle"));
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.8);
    font.setBold(true);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    auto *note = new QLabel(QStringLiteral("İşletmenizin bulut hesabıyla giriş yapın."), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addStretch();
}
