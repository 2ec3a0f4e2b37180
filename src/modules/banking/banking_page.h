#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/records/finance.h"
#include "shared/area_registry.h"
#include "shared/list_page.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

// The bank and card accounts: the totals of the active ones, a searched list of them ten a page (a
// RecordRowsModel on the list page kit), the inactive ones apart, and each account's detail. The dialogs of
// accounts, transfers and the movement history open from here.
class BankingPage : public QWidget {
public:
    static constexpr int kTwoColumns = 760;

    BankingPage(AppStore &store, AreaRegistry &areas, QWidget *parent = nullptr);

    void setSearchText(const QString &text);
    void setPage(int page);
    QString searchText() const { return searchText_; }
    int shownPage() const;
    // The account a new transfer goes to: the last one opened from the list, else the first active one.
    std::optional<QString> selectedAccountId() const { return selected_; }
    const std::vector<std::shared_ptr<FinancialAccount>> &matchingAccounts() const { return model_->records(); }
    std::vector<std::shared_ptr<FinancialAccount>> shownAccounts() const;
    double balanceOf(const QString &accountId) const { return balances_.value(accountId); }

    QCoro::Task<> showAccountDialog(std::shared_ptr<FinancialAccount> account, QWidget *context = nullptr);
    QCoro::Task<> showAccountDetailDialog(std::shared_ptr<FinancialAccount> account);
    QCoro::Task<> showTransferDialog(QWidget *context = nullptr);
    QCoro::Task<> showMovementHistory(std::shared_ptr<FinancialAccount> account, QWidget *context = nullptr);

    void rebuild();

private:
    void applyFilter();
    void build();
    void computeFigures();
    int layoutBand() const;
    void ensureSelection();
    QWidget *buildTiles();
    void buildSearch();
    QWidget *accountCard(const std::shared_ptr<FinancialAccount> &account);
    bool mayManage() const;

    AppStore &store_;
    AreaRegistry &areas_;
    RecordRowsModel<FinancialAccount> *model_;
    kit::ListPage *kit_;
    QString searchText_;
    std::optional<QString> selected_;
    // Every account's balance, summed once per build; the tiles and the cards read them.
    QHash<QString, double> balances_;
    std::vector<std::shared_ptr<FinancialAccount>> active_;
    bool inactiveOpen_ = false;

    QScrollArea *scroll_;
    QVBoxLayout *topSlot_;
    QWidget *top_ = nullptr;
    QPointer<QWidget> tiles_;
    QWidget *searchRow_ = nullptr;
    QLineEdit *search_ = nullptr;
    class QPushButton *allMovements_ = nullptr;
    QVBoxLayout *listSlot_;
    QWidget *list_ = nullptr;
};
