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
};
struct ListRow {
    QIcon icon{};
    std::vector<ListCell> cells;
};

class RowList : public QWidget {
public:
    RowList(QString emptyText, bool chevron, bool framedRows, QWidget *parent = nullptr);
    void setRows(std::vector<ListRow> rows);
    const std::vector<ListRow> &rows() const { return rows_; }
    std::function<void(int row)> onPicked;
    QListView *view() const { return view_; }
    QLabel *emptyLabel() const { return empty_; }

private:
    std::vector<ListRow> rows_;
    class RowListModel *model_;
    QListView *view_;
    QLabel *empty_;
    QStackedLayout *stack_;
};

}  // namespace kit
