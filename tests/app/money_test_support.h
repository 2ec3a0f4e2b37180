#pragma once

// Helpers of the cash book and banking tests: screenshots, widgets by name and label texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/picker_test_support.h"
#include "core/access_support.h"
#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_cash.h"
#include "shared/area_registry.h"
#include "support/test_environment.h"

namespace moneytest {

inline void shot(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral("/tmp/shots24"));
    QApplication::processEvents();
    widget.grab().save(QStringLiteral("/tmp/shots24/%1.png").arg(name));
}

// Most pieces carry no meta-object of their own: found as widgets by name and cast. A rebuilt part leaves its
// old widgets hidden until they are deleted: a visible one is taken first.
template <class T = QWidget>
T *named(QWidget *root, const char *name) {
    const auto found = root->findChildren<QWidget *>(QLatin1String(name));
    for (QWidget *w : found)
        if (w->isVisible()) return static_cast<T *>(w);
    return found.isEmpty() ? nullptr : static_cast<T *>(found.first());
}

inline QString labelText(QWidget *root, const char *name) {
    auto *label = named<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// A page of the current branch of an empty clinic with its cash categories, signed in as its owner.
template <class Page>
struct MoneyFixture : ::testing::Test {
    TestEnvironment env;
    pickertest::ThemeScope theme;  // the screenshots show the program's look
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    Page *page = nullptr;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true);
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner, normalizePermissions({}, roles::owner));
        accesstest::signIn(store, QStringLiteral("owner"));
        ensureDefaultCashCategories(store);
    }
    void TearDown() override {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    }
    void signInAs(UserPermissionSet permissions) {
        accesstest::addUser(store, QStringLiteral("clerk"), roles::staff, std::move(permissions));
        accesstest::signIn(store, QStringLiteral("clerk"));
    }
    void open(int width = 1100, int height = 800) {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new Page(store, areas, &window);
        layout->addWidget(page);
        window.resize(width, height);
        window.show();
        settle();
    }
    // Builds now and lets the new widgets show (a layout shows them from the event loop).
    void settle() {
        QApplication::processEvents();
        page->rebuild();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

}  // namespace moneytest
