#pragma once

#include <functional>
#include <initializer_list>

// The steps the tests of the clinical pages share: letting the event loop run, finding the page or dialog on
// top, and pressing and answering by object name.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "picker_test_support.h"
#include "shared/clinical_page.h"

namespace clinicaltest {

inline void settle(int ms = 30) {
    QTest::qWait(ms);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QWidget *topDialog(const char *name) {
    for (int i = 0; i < 20; ++i) {
        if (QWidget *dialog = pickertest::openDialog(QLatin1String(name))) return dialog;
        settle(20);
    }
    return nullptr;
}

inline ClinicalPage *topPage() {
    settle();
    const auto pages = openClinicalPages();
    return pages.isEmpty() ? nullptr : pages.last();
}

template <class T = QWidget>
inline T *part(QWidget *root, const char *name) {
    for (T *w : root->findChildren<T *>(QLatin1String(name)))
        if (w->isVisibleTo(root->window())) return w;
    return nullptr;
}

// The text of a label found by name ("<none>" when there is none).
inline QString text(QWidget *root, const char *name) {
    auto *label = part<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("<none>");
}

// The snack bar's text while it is shown, else empty.
inline QString snackText(QWidget *any) {
    auto *label = any->window()->findChild<QLabel *>(QStringLiteral("snackBar"));
    return label && label->isVisible() ? label->text() : QString();
}

inline void press(QWidget *root, const char *name) {
    auto *button = part<QAbstractButton>(root, name);
    ASSERT_TRUE(button) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
    settle();
}

inline void answer(const char *dialogName, const char *buttonName) {
    QWidget *dialog = topDialog(dialogName);
    ASSERT_TRUE(dialog) << dialogName;
    press(dialog, buttonName);
    settle(400);
}

// Pictures of a page at each width: `open` shows it over `window`, the picture is "<folder>/<name>_<width>.png".
inline void shootPage(QWidget &window, const QString &folder, const QString &name, const std::function<void()> &open,
                      std::initializer_list<int> widths = {800, 1400}) {
    for (int width : widths) {
        window.resize(width, 900);
        settle();
        open();
        ClinicalPage *page = topPage();
        ASSERT_TRUE(page) << name.toStdString();
        page->rebuild();
        settle(80);
        page->window()->grab().save(QStringLiteral("%1/%2_%3.png").arg(folder, name).arg(width));
        page->leave();
        settle();
    }
}

}  // namespace clinicaltest
