#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QTabBar;
class QToolButton;
class QVBoxLayout;

// The pieces the pages are built from; colours come from the theme's roles.
namespace kit {

// A label in the program's family at a size in logical pixels, a weight and a colour (the palette's when invalid).
QLabel *textLabel(const QString &text, double pixelSize, QFont::Weight weight = QFont::Normal,
                  const QColor &colour = {}, const char *objectName = nullptr);
// The same label wrapping its words.
QLabel *paragraph(const QString &text, double pixelSize = 13, const QColor &colour = {},
                  QFont::Weight weight = QFont::Normal);
// A fixed square showing the icon at that size.
QLabel *iconLabel(const QIcon &icon, int size);

// A one pixel line in the theme's divider colour.
QFrame *divider(const char *objectName = "rowDivider");

// Opens the menu under the anchor, `gap` px below it, kept inside the anchor's window: moved to end at the
// anchor's right edge (or the window's) when it would pass the right side, above the anchor when it would pass
// the bottom.
void popupWithinWindow(QMenu *menu, QWidget *anchor, int gap = 0);

// A label on one line that ends with "…" when its text does not fit; the whole text is its tooltip then.
// A page's scrolling body: a frameless scroll area filling the page and the column of its content, named
// `scrollName` and `contentName` (tests and style sheets find them so).
struct ScrollBody {
    QScrollArea *scroll;
    QVBoxLayout *column;
};
ScrollBody scrollingBody(QWidget *page, const char *scrollName, const char *contentName, const QMargins &margins,
                         int spacing);

// Gives a label room above its font's ascent for the marks of Ü, Ö and İ, which small sizes draw there.
void keepMarksVisible(QLabel *label);

class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QString fullText() const { return full_; }
    // Replaces the whole text (QLabel::setText would show it uncut).
    void setFullText(const QString &text);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString full_;
};

// A frame drawn with a fill and a border of any width (style sheets round borders to whole pixels).
class PaintedBox : public QFrame {
public:
    PaintedBox(const QColor &fill, const QColor &border, qreal borderWidth, const char *objectName, qreal radius = 2);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill_;
    QColor border_;
    qreal width_;
    qreal radius_;
};

// The white card with the theme's outline that sections of a page stand in.
PaintedBox *cardBox(const char *objectName);
// A list's empty state: its text centred in a white outlined card (`objectName`; the text `textName`), 28 px
// above and below and `sideMargin` at the sides; `wrap` lets a long text take several lines.
PaintedBox *emptyCard(const QString &text, const char *objectName, const char *textName, int sideMargin = 18,
                      bool wrap = false);

// The stat cards of a page: 4 a line from 760 wide with gaps of 8, else 2 (from 300) or 1 with gaps of 6;
// lines 6 apart; each card (W − (n − 1) × gap) / n wide.
class FigureGrid : public QWidget {
public:
    // A page's own arrangement: cards a line and the gap between them by the grid's width, lines `lineGap`
    // apart, each card `cellHeight` tall (its own height when 0).
    struct Rule {
        std::function<int(int width)> perLine;
        int gap = 12;
        int lineGap = 12;
        int cellHeight = 0;
    };

    explicit FigureGrid(std::vector<QWidget *> cards, QWidget *parent = nullptr);
    FigureGrid(std::vector<QWidget *> cards, Rule rule, QWidget *parent = nullptr);

    static int perLine(int width) { return width >= 760 ? 4 : width >= 300 ? 2 : 1; }
    static int gap(int width) { return width >= 760 ? 8 : 6; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {760, heightForWidth(760)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 760)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    template <class F>
    void forEachLine(int width, F f) const;
    int columns(int width) const;

    std::vector<QWidget *> cards_;
    std::optional<Rule> rule_;
};

// A status pill button: the colour at 10 % fill and 35 % border, a dot, the label and, when it can be
// pressed, a drop-down arrow; a lock in place of the arrow when the status is locked.
class StatusChip : public QPushButton {
public:
    StatusChip(const QString &label, const QColor &colour, bool enabled, bool locked, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor colour_;
    QString label_;
    bool locked_;
    bool arrow_;
};

// A small label on a tinted ground: the colour at 8 % fill and 35 % border.
QLabel *toneChip(const QString &text, const QColor &colour, const char *objectName);

// A form dialog's frame: a scrolling white body that starts with the window title, above a row of actions.
// The caller fills the column and adds its buttons to the actions (right-aligned).
// Its body's margins left and right together: the content is the dialog's width less these.
inline constexpr int kFormDialogSideMargins = 48;
struct FormDialogFrame {
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *column = nullptr;
    QHBoxLayout *actions = nullptr;
};
FormDialogFrame formDialogFrame(QDialog *dialog, const char *bodyName, int spacing, int actionsTop);

// Shows (or, with none, hides) a refusal in its label where the user looks: a scroll area around it scrolls
// it into view, and a dialog that grows to make room for it moves up by as much, so that its buttons stay
// under the pointer for the next click. `box`, when given, is the frame around the label that shows and
// hides with it. Nothing moves when the same text is already shown.
void showRefusal(QLabel *label, const std::optional<QString> &text, QWidget *box = nullptr);

// A field under its small muted label, with a grey note under it when given (wrapping, or on one line).
enum class NoteLines { wrapped, single };
QWidget *labelled(const QString &label, QWidget *field, const QString &note = {}, NoteLines lines = NoteLines::wrapped);
// Makes a row or card tappable: the pointing hand, and `tap` on a left click released inside it (a click on one
// of its buttons stays with the button). The one way the lists open what a row shows.
void onTap(QWidget *widget, std::function<void()> tap);
// The "⋮" button of a row that opens its menu of actions at once.
QToolButton *moreButton(const QString &toolTip, const char *objectName);
// A tab bar that scrolls sideways, its tabs plain text underlined in the primary colour when selected.
QTabBar *underlineTabBar(const char *objectName);

// A card of rows separated by one-pixel dividers; a centred text (`emptyRows`) when there are none.
QWidget *rowsCard(const std::vector<QWidget *> &rows, const QString &emptyText, const char *objectName);

}  // namespace kit
