#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "core/export/export_document.h"
#include "core/records/stock.h"
#include "modules/stock/stock_lists.h"
#include "shared/list_page.h"

class AreaRegistry;
class QScrollArea;
class QVBoxLayout;

// The stock cards of one branch (the current one when the user may see its stock, else the first branch he may)
// with four figures, the low-stock banner, a search, two filters and pages of ten. The cards are a
// RecordRowsModel on the list page kit; only the shown page is built as widgets. With stockManage in the
// current branch the page creates, edits, moves and archives cards; with more than one branch it opens the
// transfers.
class StockPage : public QWidget {
public:
    // Windows at least this wide show the rows as a table.
    static constexpr int kTableRows = 980;

    StockPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    void setSearchText(const QString &text);  // keeps the page number
    void setShowInactive(bool show);          // keeps the page number
    void setSellableOnly(bool only);          // shows page 1
    void setPage(int page);
    QString searchText() const { return searchText_; }
    bool showInactive() const { return showInactive_; }
    bool sellableOnly() const { return sellableOnly_; }
    int shownPage() const;

    QString pageBranchId() const;
    bool mayManage() const;
    bool mayTransfer() const;
    // Every listed card of every page, low ones first.
    const RecordRowsModel<StockItem> &listed() const { return *model_; }
    std::vector<std::shared_ptr<StockItem>> shownItems() const;
    struct Figures {
        int active = 0;
        int low = 0;
        int out = 0;
        double value = 0.0;
    };
    // Over every card, whatever the search and the filters, as of the last build.
    Figures figures() const;
    // The active cards at or below their minimum in the page's branch, in the store's order, as of the last build.
    std::vector<std::shared_ptr<StockItem>> lowItems() const;
    ExportDocumentData exportDocument() const;

    // The page's search button: a picked card's name becomes the search text.
    QCoro::Task<std::shared_ptr<StockItem>> showStockSearchDialog(bool applySelectionToSearch = true,
                                                                  QString title = QStringLiteral("Stok ara / seç"));
    QCoro::Task<> showHistoryDialog(std::shared_ptr<StockItem> item);
    QCoro::Task<> showStockItemDialog(std::shared_ptr<StockItem> item = nullptr);
    QCoro::Task<> showMovementDialog(std::shared_ptr<StockItem> item);
    // Archiving asks first; reactivating does not.
    QCoro::Task<> confirmArchiveStock(std::shared_ptr<StockItem> item);
    QCoro::Task<> openStockMovementFlow();
    QCoro::Task<> openTransferDialog();

    void rebuild();

private:
    void applyFilter();
    void build();
    void computeFigures();
    void refreshFigures();
    int layoutBand() const;
    QWidget *buildToolbar(bool wide);
    QWidget *buildFigures(int width);
    QWidget *buildBanner(const std::vector<std::shared_ptr<StockItem>> &low);
    QWidget *buildFilters(bool wide);
    QWidget *buildTableRow(const std::shared_ptr<StockItem> &item, bool manage);
    QWidget *buildCardRow(const std::shared_ptr<StockItem> &item, bool manage);

    AppStore &store_;
    AreaRegistry &areas_;
    // The levels of the page's branch, read again before the model takes a change of the balances.
    std::shared_ptr<BranchLevels> levels_;
    RecordRowsModel<StockItem> *model_;
    kit::ListPage *list_;
    QString searchText_;
    bool showInactive_ = false;
    bool sellableOnly_ = false;
    // Summed once per build; the figures, the banner and the export read them.
    Figures figures_;
    std::vector<std::shared_ptr<StockItem>> low_;

    QScrollArea *scroll_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
    QPointer<QWidget> figuresBox_;
    QPointer<QWidget> banner_;
};
