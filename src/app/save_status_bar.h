#pragma once

#include <QWidget>

class AppStore;
class QLabel;
class QPushButton;

// The strip above the page that says when the data is not being saved (with the reason, until a
// save succeeds) and when stored data could not be read at start (until the user closes it).
// Hidden while there is nothing to say.
class SaveStatusBar : public QWidget {
    Q_OBJECT

public:
    explicit SaveStatusBar(AppStore &store, QWidget *parent = nullptr);

    QString saveText() const;
    QString noticeText() const;

    // The message of a save failure: the reason without its closing full stop; `retrying` false when no retry of this
    // run can succeed.
    static QString saveFailureMessage(const QString &reason, bool retrying = true);

private:
    void refresh();

    AppStore &store_;
    QWidget *saveRow_;
    QLabel *saveLabel_;
    QWidget *noticeRow_;
    QLabel *noticeLabel_;
    QPushButton *noticeClose_;
};
