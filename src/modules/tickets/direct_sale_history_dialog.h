#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/records/finance.h"
#include "core/store/store_face.h"

class QLineEdit;
class QVBoxLayout;

// "Satış geçmişi": the direct sales of the current branch, newest first, each a card that opens to its lines,
// payments, note and refund, with "Tam iade" on a sale that may still be refunded. Follows the store.
class DirectSaleHistoryPanel : public QWidget {
public:
    explicit DirectSaleHistoryPanel(AppStore &store, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return search_; }
    // The sales the query finds (directSaleHistory).
    RecordList<SalesTicket> sales() const;
    // Opens or closes a sale's card.
    void setExpanded(const QString &saleId, bool expanded);
    // "Tam iade" of one sale: the refund dialog, then the snack bar.
    QCoro::Task<> refund(std::shared_ptr<SalesTicket> sale);

    std::function<void()> onClose;

    void rebuild();

private:
    QWidget *saleCard(const std::shared_ptr<SalesTicket> &sale);

    AppStore &store_;
    QLineEdit *search_;
    QVBoxLayout *listSlot_;
    QWidget *list_ = nullptr;
    QSet<QString> expanded_;
    bool rebuildPending_ = false;
};

// The sale's header line: "<total> • <customer>", and "<time> • <status>[ • staff]".
QString directSaleCardTitle(const StoreFace &store, const SalesTicket &sale);
QString directSaleCardSubtitle(const StoreFace &store, const SalesTicket &sale);

QCoro::Task<> showDirectSaleHistoryDialog(QWidget *context, AppStore &store);

// Asks for the refund method, the account where the method needs one and a reason, then refunds the whole
// sale; true when the refund was recorded. A refusal of the store shows in a snack bar.
QCoro::Task<bool> showDirectSaleRefundDialog(QWidget *context, std::shared_ptr<SalesTicket> sale, AppStore &store);
