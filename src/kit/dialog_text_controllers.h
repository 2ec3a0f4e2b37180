#pragma once

#include <QList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVBoxLayout;

// The root of a dialog's content that owns a fixed number of text fields (their text and cursor) for as
// long as the dialog is open, and releases them with it. The builder places the fields in the content it
// returns; a rebuild gives it the same fields again.
class DialogTextControllers : public QWidget {
public:
    using Builder = std::function<QWidget *(QWidget *context, const QList<QLineEdit *> &controllers)>;

    DialogTextControllers(int count, Builder builder, QWidget *parent = nullptr);

    const QList<QLineEdit *> &controllers() const { return controllers_; }
    QWidget *content() const { return content_; }
    // Builds the content anew around the same fields; what they hold is kept.
    void rebuild();

private:
    Builder builder_;
    QList<QLineEdit *> controllers_;
    QWidget *content_ = nullptr;
    QVBoxLayout *layout_;
};
