#pragma once

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/records/customer.h"
#include "core/records/finance.h"
#include "kit/plain_label.h"
#include "kit/theme.h"

struct Customer;
struct SalesTicket;
struct TicketLine;
class AppStore;
class StoreFace;

// Small views of a ticket's state and money, shared by the tickets page and the ticket dialogs. They keep no
// state: the owner builds them anew when the ticket changes.
namespace ticketui {

// The tone of a ticket: partly paid first, whatever its status; then its status.
const theme::Tone &ticketTone(const SalesTicket &ticket);
// "Kısmi tahsilat", "Açık", "Ödendi" or "İptal".
QString ticketStatusText(const SalesTicket &ticket);

// The ticket's status as a small bordered label in its tone.
class StatusPill : public kit::PlainLabel {
public:
    explicit StatusPill(const SalesTicket &ticket, QWidget *parent = nullptr);
};

// Items side by side from `threshold` px of its own width, one under another below it.
class WidthSwitch : public QWidget {
public:
    WidthSwitch(int threshold, int spacing, QWidget *parent = nullptr);
    QBoxLayout *box() const { return box_; }
    bool isRow() const { return box_->direction() == QBoxLayout::LeftToRight; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int threshold_;
    QBoxLayout *box_;
};

// A label above an amount; highlighted in the debt tone, plain on white.
class DebtAmountChip : public QFrame {
public:
    DebtAmountChip(const QString &label, const QString &value, bool highlighted, bool compact,
                   QWidget *parent = nullptr);
    QString valueText() const;
    bool highlighted() const { return highlighted_; }

private:
    QLabel *value_;
    bool highlighted_;
};

// A label above an amount in the tone's colours, as wide as it is given.
class AmountBadgeCard : public QFrame {
public:
    AmountBadgeCard(const QString &label, const QString &value, const theme::Tone &tone, QWidget *parent = nullptr);
    QString valueText() const;

private:
    QLabel *value_;
};

// The customer still owes money on other tickets; the button opens the oldest of them.
class OtherDebtNotice : public QFrame {
public:
    OtherDebtNotice(const std::vector<std::shared_ptr<SalesTicket>> &tickets,
                    std::function<void(std::shared_ptr<SalesTicket>)> open, QWidget *parent = nullptr);
};

// An open ticket on which money was already collected: its figures and what is still owed.
class OldDebtBanner : public QFrame {
public:
    explicit OldDebtBanner(const SalesTicket &ticket, QWidget *parent = nullptr);
};

// The joined "TL" and "%" segments of a discount field; pressing one reports it, chosen or not.
class DiscountModeToggle : public QWidget {
public:
    DiscountModeToggle(bool percent, std::function<void(bool percent)> changed, QWidget *parent = nullptr);
};

// The money state of a ticket in its dialog: figures, what is left and the payment history.
class TicketPaymentSummary : public QFrame {
public:
    TicketPaymentSummary(AppStore &store, const SalesTicket &ticket, double customerBalance, double discount,
                         QWidget *parent = nullptr);
};

// The ticket's customer (a transient one for a guest); a stand-in named "-" when the card is gone.
std::shared_ptr<Customer> ticketCustomer(const StoreFace &store, const SalesTicket &ticket);
// The customer's other open tickets with money collected and a balance left, newest first.
std::vector<std::shared_ptr<SalesTicket>> otherDebtTickets(const StoreFace &store, const SalesTicket &ticket);
// The names of the lines' staff members, each once in order; "Personel yok" when none.
QString ticketStaffSummary(const StoreFace &store, const SalesTicket &ticket);
// The line's staff member's name, or "Personel belirtilmedi".
QString ticketLineStaffName(const StoreFace &store, const TicketLine &line);

}  // namespace ticketui
