#pragma once

#include <QDialog>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <optional>

class QScrollArea;

// Inset around a dialog when the caller gives none: roomier on wide windows.
QMargins keyboardSafeDialogInset(int windowWidth);

// Tallest a dialog may be in a window of this height; never below 180.
int keyboardSafeDialogMaxHeight(int windowHeight, int systemTop, int systemBottom, const QMargins &inset);

// Padding for scroll views inside dialogs; the bottom grows with the on-screen keyboard (none on desktop).
QMargins keyboardScrollPadding(const QWidget *context, int horizontal = 18, int top = 18, int bottom = 18);

// A dialog frame that is sized against the window alone, so an on-screen keyboard neither moves nor shrinks it.
class KeyboardSafeDialog : public QDialog {
public:
    KeyboardSafeDialog(QWidget *child, int maxWidth, std::optional<QMargins> insetPadding = std::nullopt,
                       Qt::Alignment alignment = Qt::AlignCenter, QWidget *parent = nullptr);

    QWidget *child() const { return child_; }
    int maxWidth() const { return maxWidth_; }
    QMargins insetPadding() const;
    int maxHeight() const;

    // Re-applies the limits; called when shown and whenever the window changes size.
    void applyLimits();
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize windowSize() const;

    QWidget *child_;
    int maxWidth_;
    std::optional<QMargins> insetPadding_;
    Qt::Alignment alignment_;
};

// The actions row of the alert dialogs: side by side, `spacing` apart and aligned as asked; when they do not
// fit the width, stacked `overflowSpacing` apart and aligned to the end.
class OverflowButtonLayout : public QLayout {
public:
    explicit OverflowButtonLayout(Qt::Alignment alignment = Qt::AlignRight, int spacing = 8, int overflowSpacing = 8,
                                  QWidget *parent = nullptr);
    ~OverflowButtonLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect &rect) override;

    // Whether the actions stand one under another at this width.
    bool stacksAt(int width) const;

private:
    QList<QLayoutItem *> visibleItems() const;
    int rowWidth() const;

    QList<QLayoutItem *> items_;
    Qt::Alignment alignment_;
    int spacing_;
    int overflowSpacing_;
};

struct KeyboardStableAlertOptions {
    QString title;
    QString titleHelp;  // when given, an info icon after the title carries it as its tooltip
    std::optional<QMargins> titlePadding;
    QWidget *content = nullptr;
    std::optional<QMargins> contentPadding;
    QList<QWidget *> actions;
    std::optional<QMargins> actionsPadding;
    std::optional<Qt::Alignment> actionsAlignment;
    std::optional<int> actionsOverflowButtonSpacing;
    std::optional<QMargins> insetPadding;
    bool scrollable = false;       // the title and content scroll together above the actions
    std::optional<QSize> maxSize;  // the constraints' maximum
};

// The plain alert dialog: title, content and the actions row; with `scrollable` the title and content
// scroll inside the window's height.
class StandardAlertDialog : public QDialog {
public:
    explicit StandardAlertDialog(KeyboardStableAlertOptions options, QWidget *parent = nullptr);
    void setVisible(bool visible) override;
};

// An alert dialog that below 700 px of window width turns into a keyboard-safe frame with a scrolling body.
class KeyboardStableAlertDialog : public QDialog {
public:
    explicit KeyboardStableAlertDialog(KeyboardStableAlertOptions options, QWidget *parent = nullptr);

    bool isNarrowForm() const { return narrow_; }
    void setVisible(bool visible) override;

private:
    bool narrow_;
};
