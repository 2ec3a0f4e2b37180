#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QStackedLayout;

namespace kit {

// One painted row of a dialog's list (the stock and supplier dialogs): texts in columns by shares of the width, an
// optional icon in front and a chevron at the end. Rows are painted, never built as widgets, so a long list stays
// cheap.
struct ListCell {
    QString text;
    int share = 1;
    bool bold = false;
    QColor colour{};  // none: the text colour
    Qt::Alignment alignment = Qt::AlignLeft;
    QString subtitle{};  // a second, grey line under the text
    int fixedWidth = 0;  // above 0: this width instead of a share
    double size = 13;    // the text's size in px
    bool heaviest = false;
};
// A small icon button at a row's end; its text is the tooltip.
struct RowAction {
    QIcon icon;
    QString tip;
};
struct ListRow {
    QIcon icon{};
    std::vector<ListCell> cells;
    std::vector<RowAction> actions{};
};

// A painted text's width: its advance to the fraction of a pixel, rounded up. A text given that width is never cut.
double paintedTextWidth(const QString &text, const QFont &font);
// The text cut with "…" to a width measured to the fraction of a pixel.
QString elidedToWidth(const QString &text, const QFont &font, double width);

class RowList : public QWidget {
public:
    RowList(QString emptyText, bool chevron, bool framedRows, QWidget *parent = nullptr);
    void setRows(std::vector<ListRow> rows);
    const std::vector<ListRow> &rows() const { return rows_; }
    std::function<void(int row)> onPicked;
    // Rows' actions stand in a column of this width at the row's end (right-aligned, 32 × 30 each); a tap on
    // one calls `onAction` instead of `onPicked`.
    void setActionColumn(int width);
    // Rows as cards instead: the cells on a first line, the first cell's subtitle on the next one with the actions
    // right after its text (on a line of their own when the card is too narrow for both). The first line's texts
    // are `titleSize` px in the heaviest weight, the subtitle `subtitleSize` px.
    void setCardLayout(double titleSize, double subtitleSize);
    std::function<void(int row, int action)> onAction;
    // Where an action of a row is drawn, in the view's viewport; empty when it is not in view.
    QRect actionRect(int row, int action) const;
    QListView *view() const { return view_; }
    QLabel *emptyLabel() const { return empty_; }

private:
    std::vector<ListRow> rows_;
    class RowListModel *model_;
    QListView *view_;
    QLabel *empty_;
    QStackedLayout *stack_;
    class RowPainter *painter_;
};

}  // namespace kit
