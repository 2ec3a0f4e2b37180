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

class QAction;
class QLabel;
class QLineEdit;

// One row of the record search, prepared by the caller.
template <class T>
struct RecordSearchEntry {
    T value;             // answered when the row is picked
    QString title;       // first line
    QString subtitle;    // second line
    QString searchText;  // everything the query should find: names, phone, dates, status words, ids
    QIcon icon;          // shown in the row's circle
};

// The content of the record search: header, search field with its clear button, the count bar and the list.
class RecordSearchPanel : public QWidget {
public:
    RecordSearchPanel(const QString &title, std::vector<PickerRow> rows, const QStringList &searchTexts,
                      const QString &countNoun, const QString &emptyText, const QString &hintText,
                      const QString &searchLabel, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {700, 620}; }
    // A box of fixed height, as tall as the dialog lets it be; the wrapped title does not change it.
    bool hasHeightForWidth() const override { return false; }
    QLineEdit *searchField() const { return field_; }
    QAction *clearAction() const { return clear_; }
    QLabel *countBar() const { return count_; }
    PickerList *list() const { return list_; }
    std::optional<int> picked() const { return picked_; }
    std::function<void()> onPicked;
    std::function<void()> onClose;

private:
    void applyQuery();

    QStringList folded_;
    QString countNoun_;
    QLineEdit *field_;
    QAction *clear_;
    QLabel *count_;
    PickerList *list_;
    std::optional<int> picked_;
};

// The row picked, by position in the given rows, or none when the dialog was closed.
QCoro::Task<std::optional<int>> showRecordSearchDialogRows(QWidget *context, QString countNoun, QString emptyText,
                                                           std::vector<PickerRow> rows, QStringList searchTexts,
                                                           QString hintText, QString searchLabel, QString title);

// The larger search over entries the caller prepared: the query and each entry's search text are folded
// (Turkish marks ignored), the entries keep their given order, and a count bar tells how many are shown.
// Answers the picked entry's value, or none when the dialog is closed.
template <class T>
QCoro::Task<std::optional<T>> showRecordSearchDialog(QWidget *context, QString countNoun, QString emptyText,
                                                     std::vector<RecordSearchEntry<T>> entries, QString hintText,
                                                     QString searchLabel, QString title) {
    std::vector<PickerRow> rows;
    QStringList searchTexts;
    rows.reserve(entries.size());
    for (const RecordSearchEntry<T> &entry : entries) {
        rows.push_back({entry.title, entry.subtitle, entry.icon});
        searchTexts << entry.searchText;
    }
    const std::optional<int> picked = co_await showRecordSearchDialogRows(
        context, countNoun, emptyText, std::move(rows), std::move(searchTexts), hintText, searchLabel, title);
    if (!picked) co_return std::nullopt;
    co_return entries[static_cast<std::size_t>(*picked)].value;
}
