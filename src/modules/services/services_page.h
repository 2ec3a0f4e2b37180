#pragma once

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QWidget>
#include <memory>

#include "core/export/export_document.h"
#include "core/records/business.h"
#include "shared/record_list_model.h"

class QTableView;
class QStackedWidget;

// The whole service catalogue in one table: active services first, then by name. The table stays on the
// column model (a header, column widths and a delegate); a change naming a service remakes its row's widgets. Holders
// of servicesManage add, edit, pause and (when never used) delete services; everyone exports the price list.
class ServicesPage : public QWidget {
public:
    explicit ServicesPage(AppStore &store, QWidget *parent = nullptr);

    const RecordListModel<ServiceItem> &listed() const { return *model_; }
    ExportDocumentData exportDocument() const;
    // Without a service a new one; nothing without servicesManage.
    QCoro::Task<> showServiceDialog(std::shared_ptr<ServiceItem> service = nullptr);
    QCoro::Task<> confirmDelete(std::shared_ptr<ServiceItem> service);

private:
    bool mayManage() const;
    void rebuildHeader();
    void rebuildRows();
    void remakeRows(int first, int last);

    AppStore &store_;
    RecordListModel<ServiceItem> *model_;
    QWidget *header_ = nullptr;
    class QVBoxLayout *headerSlot_;
    QStackedWidget *body_;
    QTableView *table_;
    bool builtManage_ = false;
    QSet<QString> used_;  // the services an appointment or a ticket names, found in one pass per change
};

// The service dialog alone (the page opens it): true when it saved.
QCoro::Task<bool> showServiceDialog(QWidget *context, AppStore &store, std::shared_ptr<ServiceItem> service);
