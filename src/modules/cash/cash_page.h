#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "core/records/finance.h"
#include "shared/area_registry.h"
#include "shared/list_page.h"

class QScrollArea;
class QVBoxLayout;

// The cash book of the current branch: the entries of a day range, newest first, the payments of one ticket
// merged into one row, ten rows a page, with the range's income, expense and net. The base list (branch and
// range) is a RecordRowsModel on the list page kit; only the shown page is built as widgets. With cashManage
// the page adds, edits and deletes manual entries and opens the category manager.
class CashPage : public QWidget {
public:
    // From this width the figures and the filters stand in one line.
    static constexpr int kWide = 760;

    CashPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    // The page state; each change shows page 1, a change of type also clears the category.
    void setRange(const LocalDateTime &start, const LocalDateTime &end);
    void setType(std::optional<CashType> type);
    void setCategoryId(std::optional<QString> id);
    void showToday();
    void clearFilters();
    void setPage(int page);
    LocalDateTime rangeStart() const { return rangeStart_; }
    LocalDateTime rangeEnd() const { return rangeEnd_; }
    std::optional<CashType> typeFilter() const { return type_; }
    std::optional<QString> categoryFilter() const { return categoryId_; }
    bool isClear() const;
    int shownPage() const;

    // The rows of every page (filtered and merged) and those of the shown page.
    const std::vector<std::shared_ptr<CashEntry>> &rows() const { return rows_; }
    std::vector<std::shared_ptr<CashEntry>> shownRows() const;
    // The range's figures, whatever the type and category filters.
    double income() const { return income_; }
    double expense() const { return expense_; }
    // The categories the category filter offers.
    std::vector<std::shared_ptr<CashCategoryDefinition>> visibleCategories() const;
    ExportDocumentData exportDocument() const;

    QCoro::Task<> selectRange();
    // A tap on a row: the ticket, the appointment, the stock or suppliers page, else the entry's detail.
    void openEntryOrDetail(const std::shared_ptr<CashEntry> &entry);
    QCoro::Task<> showEntryEditor(std::shared_ptr<CashEntry> existing);
    QCoro::Task<> confirmDeleteEntry(std::shared_ptr<CashEntry> entry);
    QCoro::Task<> showCategoryManager();

    // Builds the rows now; changes build them once the current event is handled.
    void rebuild();

protected:
private:
    void applyFilter();
    // The entries of the chosen days.
    std::function<bool(const CashEntry &)> rangeKeep() const;
    void computeRows();
    void build();
    void refreshFigures();
    QWidget *buildRowCount();
    QWidget *buildHeader(bool manage, bool wide);
    QWidget *buildFigures(bool wide);
    QWidget *buildFilters(bool wide);
    QWidget *buildRow(const std::shared_ptr<CashEntry> &entry, bool manage);
    bool mayManage() const;

    AppStore &store_;
    AreaRegistry &areas_;
    RecordRowsModel<CashEntry> *model_;
    kit::ListPage *list_;
    LocalDateTime rangeStart_;
    LocalDateTime rangeEnd_;
    std::optional<CashType> type_;
    std::optional<QString> categoryId_;
    std::vector<std::shared_ptr<CashEntry>> rows_;
    double income_ = 0.0;
    double expense_ = 0.0;

    QScrollArea *scroll_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> figures_;
    QPointer<QWidget> rowCount_;
};
