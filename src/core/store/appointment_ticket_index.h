#pragma once

// The ticket of each appointment, kept between views: a page of appointments looks its rows' tickets up instead
// of reading every ticket of the book.

#include <QHash>
#include <QObject>
#include <memory>

struct SalesTicket;
class AppStore;

// The first ticket in the store's order that is not cancelled and names the appointment (on itself, else on one
// of its lines), as a scan of the tickets finds it. Built at the first question and again after a change of the
// tickets (or when their number changed unannounced).
class AppointmentTicketIndex : public QObject {
    Q_OBJECT

public:
    static AppointmentTicketIndex &of(AppStore &store);

    std::shared_ptr<SalesTicket> ticketOf(const QString &appointmentId);
    // Built between the event loop's turns now, so that a page's first question finds it built; a later change of
    // the tickets is brought at the next question, as without this.
    void keepReady();
    bool isReady() const;

private:
    explicit AppointmentTicketIndex(AppStore &store);
    void bring();
    void queueBuild();

    AppStore &store_;
    QHash<QString, std::shared_ptr<SalesTicket>> byAppointment_;
    std::size_t builtOver_ = 0;  // the number of tickets
    bool stale_ = true;
    bool keepReady_ = false;
    bool buildQueued_ = false;
};
