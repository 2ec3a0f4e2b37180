#pragma once

#include <QBoxLayout>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/records/finance.h"
#include "core/records/tax.h"

class StoreFace;
class QLabel;
class QLineEdit;

// Pieces the sales ticket dialog and the correction dialog build alike.
namespace ticketparts {

inline const QString kDiscountCheckText = QStringLiteral("İndirim tutarını/oranını kontrol edin.");

// Replaces what a layout shows by the widget (the old ones go at the next turn of the event loop).
void replaceIn(QBoxLayout *slot, QWidget *widget);

// The typed discount of a ticket's dialog and the totals it previews.
struct DiscountFigures {
    double typed = 0;
    double amount = 0;   // in TL, as typed
    double preview = 0;  // clamped to the gross subtotal
    bool valid = true;
    TaxTotals totals;
};
DiscountFigures discountFigures(const SalesTicket &ticket, const QString &text, bool percent);

// Holds a layout it fills through `fill`: again whenever its width crosses `threshold`, and on refill().
class WidthRebuild : public QWidget {
public:
    using Fill = std::function<void(QBoxLayout *layout, bool wide)>;
    WidthRebuild(int threshold, Fill fill, QWidget *parent = nullptr);
    void refill();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int threshold_;
    Fill fill_;
    bool wide_ = true;
    QWidget *inner_ = nullptr;
};

// A card of the ticket's lines; with `editable` each price opens `price` and each row has a remove button.
struct LineActions {
    std::function<void(const QString &lineId)> price;
    std::function<void(const QString &lineId)> remove;
};
QWidget *lineCard(const StoreFace &store, const SalesTicket &ticket, bool editable, LineActions actions,
                  const QString &emptyText = QStringLiteral("Adisyonda henüz işlem veya ürün yok."));

// The TL / % toggle beside (from 520 px) or above the discount field; the label and suffix follow the mode.
struct DiscountEditor {
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    QLabel *suffix = nullptr;
    QLabel *error = nullptr;
};
DiscountEditor discountEditor(QLineEdit *field, bool percent, std::function<void(bool percent)> switchMode);

// "Ara toplam", the discount, "Matrah" and "KDV" (or the missing tax note) and "GENEL TOPLAM".
QWidget *totalsBox(const SalesTicket &ticket, const DiscountFigures &figures);

}  // namespace ticketparts
