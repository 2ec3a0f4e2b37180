#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "core/records/finance.h"

class AppStore;
class StoreFace;
struct SalesTicket;

// One ticket of the tickets page: the customer, the creation time and the status in the header; the number of
// lines, what was collected or when it closed, and the total in the footer. Framed in the ticket's tone with an
// accent stripe at the left; a click calls onTap.
class TicketCard : public QWidget {
public:
    TicketCard(AppStore &store, std::shared_ptr<SalesTicket> ticket, std::function<void()> onTap,
               QWidget *parent = nullptr);

    const std::shared_ptr<SalesTicket> &ticket() const { return ticket_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<SalesTicket> ticket_;
    std::function<void()> onTap_;
};
