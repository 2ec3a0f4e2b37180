#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/export/export_document.h"
#include "core/records/customer.h"
#include "core/rules/customer_figures.h"
#include "shared/area_registry.h"
#include "shared/list_page.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class PaginationBar;

// The customers of the current branch, active or archived, by group and a picked name, ten a page.
// The rows are a RecordRowsModel on the list page kit; only the shown page is built as widgets, and a change
// of one customer remakes that row alone. With customersManage the page adds, archives, restores and deletes.
class CustomersPage : public QWidget {
public:
    // Windows at least this wide show the figures in a column at the row's right.
    static constexpr int kWideRows = 820;
    static constexpr int kWideHeader = 700;

    CustomersPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    // The page state; each change of a filter shows page 1.
    void setSearchText(const QString &text);
    void setGroupFilter(std::optional<CustomerGroup> group);
    void setShowArchived(bool archived);
    void setPage(int page);
    QString searchText() const { return searchText_; }
    std::optional<CustomerGroup> groupFilter() const { return groupFilter_; }
    bool showArchived() const { return showArchived_; }
    // The page shown: the requested one kept within the page count.
    int shownPage() const;

    // Every listed customer of every page, in list order.
    const RecordRowsModel<Customer> &listed() const { return *model_; }
    // The customers of the shown page.
    std::vector<std::shared_ptr<Customer>> shownCustomers() const;
    ExportDocumentData exportDocument() const;

    // The search field's picker; the picked customer's name becomes the search.
    QCoro::Task<> openSearch();
    // "archive", "restore" or "delete" of a row's menu.
    QCoro::Task<> handleCustomerAction(std::shared_ptr<Customer> customer, QString action);
    QCoro::Task<> showAddCustomer();
    void openProfile(const std::shared_ptr<Customer> &customer);

    // Builds the rows now; changes build them once the current event is handled.
    void rebuild();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyFilter();
    // The customers the search, the group, the archive switch and the branch's access let through.
    std::function<bool(const Customer &)> filterKeep() const;
    void build();
    void computeFigures();
    void refreshCount();
    void rebuildHeader();
    void rebuildChips();
    QWidget *buildRow(const std::shared_ptr<Customer> &customer, bool wide, bool mayManage, QWidget *parent);
    bool mayManage() const;
    bool branchOpen() const;

    AppStore &store_;
    AreaRegistry &areas_;
    RecordRowsModel<Customer> *model_;
    kit::ListPage *list_;
    // Whether the signed-in user may see the current branch; set before the model takes a change.
    std::shared_ptr<bool> open_;
    QString searchText_;
    std::optional<CustomerGroup> groupFilter_;
    bool showArchived_ = false;
    int builtHeaderWide_ = -1;
    // The shown page's figures, summed once per build.
    QHash<QString, CustomerFigures> figures_;

    QScrollArea *scroll_;
    QVBoxLayout *headerSlot_;
    QWidget *header_ = nullptr;
    QLineEdit *search_ = nullptr;
    QWidget *chips_ = nullptr;
    QVBoxLayout *chipSlot_;
    QVBoxLayout *rowsSlot_;
    QWidget *rows_ = nullptr;
};
