#pragma once

// Helpers of the picker and dialog tests: open dialogs, their answers, rows and screenshots.

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QListView>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>

#include "kit/picker_list.h"
#include "kit/theme.h"
#include "support/test_environment.h"

namespace pickertest {

// The program's look for the screenshots, put back afterwards for the other tests.
class ThemeScope {
public:
    ThemeScope()
        : palette_(QApplication::palette()),
          font_(QApplication::font()),
          sheet_(qApp->styleSheet()),
          style_(QApplication::style()->name()) {
        applyAppTheme(*qApp);
    }
    ~ThemeScope() {
        qApp->setStyleSheet(sheet_);
        QApplication::setStyle(style_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }

private:
    QPalette palette_;
    QFont font_;
    QString sheet_;
    QString style_;
};

inline void saveShot(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral("/work/shots"));
    QApplication::processEvents();
    widget.grab().save(QStringLiteral("/work/shots/%1.png").arg(name));
}

inline QWidget *openDialog(const QString &key) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == key && w->isVisible()) return w;
    return nullptr;
}

// The panels carry no meta-object of their own: found by name.
template <class T>
T *part(QWidget *dialog, const char *name) {
    return static_cast<T *>(dialog->findChild<QWidget *>(QLatin1String(name)));
}

// Runs the interaction once the dialog is open, then waits for its answer; a dialog still open afterwards
// is rejected so that a failed check never leaves the test waiting.
template <class T>
T answerAfter(QCoro::Task<T> task, std::function<void()> interact) {
    QTimer::singleShot(0, [interact] {
        interact();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    });
    return runTask(std::move(task));
}

inline void clickShownRow(PickerList *list, int position) {
    QListView *view = list->view();
    const QModelIndex index = view->model()->index(position, 0);
    for (int i = 0; i < 20 && !view->visualRect(index).isValid(); ++i) QApplication::processEvents();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

}  // namespace pickertest
