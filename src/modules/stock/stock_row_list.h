#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QStackedLayout;

// One painted row of the stock dialogs' lists: texts in columns by shares of the width, an optional icon in
// front and a chevron at the end. Rows are painted, never built as widgets, so a long list stays cheap.
struct StockListCell {
    QString text;
    int share = 1;
    bool bold = false;
    QColor colour{};  // none: the text colour
    Qt::Alignment alignment = Qt::AlignLeft;
    QString subtitle{};  // a second, grey line under the text
};
struct StockListRow {
    QIcon icon{};
    std::vector<StockListCell> cells;
};

class StockRowList : public QWidget {
public:
    StockRowList(QString emptyText, bool chevron, bool framedRows, QWidget *parent = nullptr);
    void setRows(std::vector<StockListRow> rows);
    const std::vector<StockListRow> &rows() const { return rows_; }
    std::function<void(int row)> onPicked;
    QListView *view() const { return view_; }
    QLabel *emptyLabel() const { return empty_; }

private:
    std::vector<StockListRow> rows_;
    class StockRowModel *model_;
    QListView *view_;
    QLabel *empty_;
    QStackedLayout *stack_;
};
