#pragma once

// The files attached to a laboratory result or an imaging study: the list of rows with their state on this
// device and in the cloud, adding, previewing, saving elsewhere and deleting. A section outlives the rebuilds
// of the page that shows it (the page keeps it and places it again), so an operation in progress keeps its
// busy state and its message.

#include <QWidget>
#include <memory>

#include "core/records/veterinary_diagnostics.h"

class AppStore;

// The files of a stored laboratory result; `canManage` is the detail page's right to change the result.
class LabAttachmentsSection : public QWidget {
public:
    LabAttachmentsSection(AppStore &store, QString resultId, QWidget *parent = nullptr);
    void setCanManage(bool canManage);

private:
    AppStore &store_;
    QString resultId_;
    bool canManage_ = false;
};

// The files of a stored imaging study (detail page), or of the editor's unsaved draft (`draft` given): then the
// store is never told, the files are kept on the draft's list.
class ImagingAttachmentsSection : public QWidget {
public:
    ImagingAttachmentsSection(AppStore &store, QString recordId, QWidget *parent = nullptr);
    ImagingAttachmentsSection(AppStore &store, std::shared_ptr<VeterinaryImagingRecord> draft,
                              QWidget *parent = nullptr);

private:
    AppStore &store_;
    QString recordId_;
    std::shared_ptr<VeterinaryImagingRecord> draft_;
};
