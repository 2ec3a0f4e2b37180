#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "core/export/export_document.h"
#include "core/records/stock.h"
#include "shared/record_list_model.h"

class QScrollArea;
class QVBoxLayout;

// The stock cards of one branch (the current one when the user may see its stock, else the first branch he may)
// with four figures, the low-stock banner, a search, two filters and pages of ten. Only the shown page is
// built as widgets; the list is a RecordListModel over all cards. With stockManage in the current branch the
// page creates, edits, moves and archives cards; with more than one branch it opens the transfers.
class StockPage : public QWidget {
public:
    // Windows at least this wide show the rows as a table.
    static constexpr int kTableRows = 980;

    explicit StockPage(AppStore &store, QWidget *parent = nullptr);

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
    const RecordListModel<StockItem> &listed() const { return *model_; }
    std::vector<std::shared_ptr<StockItem>> shownItems() const;
    struct Figures {
        int active = 0;
        int low = 0;
        int out = 0;
        double value = 0.0;
    };
    // Over every card, whatever the search and the filters.
    Figures figures() const;
    // The active cards at or below their minimum in the page's branch, in the store's order.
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFilter();
    void scheduleRebuild();
    QWidget *buildToolbar(bool wide);
    QWidget *buildFigures(int width);
    QWidget *buildBanner(const std::vector<std::shared_ptr<StockItem>> &low);
    QWidget *buildFilters(bool wide);
    QWidget *buildTableRow(const std::shared_ptr<StockItem> &item, bool manage);
    QWidget *buildCardRow(const std::shared_ptr<StockItem> &item, bool manage);

    AppStore &store_;
    RecordListModel<StockItem> *model_;
    QString searchText_;
    bool showInactive_ = false;
    bool sellableOnly_ = false;
    int page_ = 1;
    bool rebuildPending_ = false;
    int builtWidth_ = -1;
    int builtTable_ = -1;

    QScrollArea *scroll_;
    QVBoxLayout *slot_;
    QWidget *content_ = nullptr;
};
