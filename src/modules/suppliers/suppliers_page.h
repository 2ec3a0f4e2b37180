#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/records/stock.h"
#include "core/store/app_store_suppliers.h"
#include "core/store/store_face.h"
#include "shared/list_page.h"

class QVBoxLayout;

// The suppliers as cards with their balances, the debt and credit over the active ones, a supplier search and
// the inactive switch, pages of ten. The starting point of the supplier views: the editor, the history, the
// purchase, the payment and the invoices; with suppliersManage the page adds, edits, switches, buys and pays.
// The suppliers are a RecordRowsModel on the list page kit; only the shown page is built as widgets.
class AreaRegistry;

class SuppliersPage : public QWidget {
public:
    SuppliersPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    void setSearchText(const QString &text);  // shows page 1
    void setShowInactive(bool show);          // shows page 1
    void setPage(int page);
    QString searchText() const { return searchText_; }
    bool showInactive() const { return showInactive_; }
    int shownPage() const;
    bool mayManage() const;

    // Every supplier the search and the switch keep: those owed first, then by name.
    std::vector<std::shared_ptr<SupplierAccount>> listedSuppliers() const;
    std::vector<std::shared_ptr<SupplierAccount>> shownSuppliers() const;

    QCoro::Task<> showSupplierDialog(std::shared_ptr<SupplierAccount> supplier = nullptr);
    QCoro::Task<> showSupplierSearch();
    QCoro::Task<> showHistory(std::shared_ptr<SupplierAccount> supplier);
    QCoro::Task<> showPurchaseDialog(std::shared_ptr<SupplierAccount> supplier);
    QCoro::Task<> showPaymentDialog(std::shared_ptr<SupplierAccount> supplier);
    QCoro::Task<> showInvoices();

    void rebuild();

private:
    void applyFilter();
    void computeFigures();
    void build();
    int layoutBand() const;
    QWidget *buildHeader(int width);
    QWidget *buildFigures(int width);
    QWidget *buildSearch(int width);
    QWidget *buildCard(const std::shared_ptr<SupplierAccount> &supplier, bool manage);

    AppStore &store_;
    AreaRegistry &areas_;
    QString searchText_;
    bool showInactive_ = false;
    // Every supplier's sums, summed once per change of the ledger; the order and the cards read them.
    std::shared_ptr<QHash<QString, SupplierTotals>> totals_;
    SupplierDebtAndCredit debtAndCredit_;
    int activeCount_ = 0;
    RecordRowsModel<SupplierAccount> *model_;
    kit::ListPage *list_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> figures_;
};
