#pragma once

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "kit/picker_list.h"

class QLineEdit;

// The content of the plain search picker: the search field over the list of items it finds.
class SearchPickerPanel : public QWidget {
public:
    SearchPickerPanel(std::vector<PickerRow> rows, const QStringList &searchTexts, const QIcon &icon,
                      const QString &searchLabel, const QString &emptyText, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return field_; }
    PickerList *list() const { return list_; }
    std::optional<int> picked() const { return picked_; }
    std::function<void()> onPicked;

private:
    void applyQuery();

    QStringList lowered_;
    QLineEdit *field_;
    PickerList *list_;
    std::optional<int> picked_;
};

// The row picked, by position in the given rows, or none when the dialog was closed.
QCoro::Task<std::optional<int>> showSearchPickerRows(QWidget *context, std::vector<PickerRow> rows,
                                                     QStringList searchTexts, QIcon icon, QString title,
                                                     QString searchLabel, QString emptyText);

// A plain search-and-pick dialog over any list: the query is only trimmed and lower-cased (no folding of the
// Turkish letters), and an item is shown when its lower-cased search text contains it. Answers the item
// picked, or none when the dialog is closed ("Vazgeç", Escape).
template <class T>
QCoro::Task<std::optional<T>> showSearchPicker(QWidget *context, std::vector<T> items, QIcon icon,
                                               std::function<QString(const T &)> searchTextOf,
                                               std::function<QString(const T &)> subtitleOf, QString title,
                                               std::function<QString(const T &)> titleOf,
                                               QString searchLabel = QStringLiteral("Ara"),
                                               QString emptyText = QStringLiteral("Kayıt bulunamadı.")) {
    std::vector<PickerRow> rows;
    QStringList searchTexts;
    rows.reserve(items.size());
    for (const T &item : items) {
        rows.push_back({titleOf(item), subtitleOf(item), {}});
        searchTexts << searchTextOf(item);
    }
    const std::optional<int> picked = co_await showSearchPickerRows(context, std::move(rows), std::move(searchTexts),
                                                                    icon, title, searchLabel, emptyText);
    if (!picked) co_return std::nullopt;
    co_return items[static_cast<std::size_t>(*picked)];
}
