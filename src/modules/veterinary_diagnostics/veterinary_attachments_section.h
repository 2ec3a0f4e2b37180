#pragma once

// The files attached to a laboratory result or an imaging study: the list of rows with their state on this
// device and in the cloud, adding, previewing, saving elsewhere and deleting. A section outlives the rebuilds
// of the page that shows it (the page keeps it and places it again), so an operation in progress keeps its
// busy state and its message.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/records/veterinary_diagnostics.h"

class AppStore;
class QVBoxLayout;

// A row's status line by where its file is; a file that could not be uploaded says why instead of waiting.
QString attachmentStatusText(bool onDevice, bool synced, const std::optional<QString> &uploadProblem);

// The files of a stored laboratory result; `canManage` is the detail page's right to change the result.
class LabAttachmentsSection : public QWidget {
public:
    LabAttachmentsSection(AppStore &store, QString resultId, QWidget *parent = nullptr);
    void setCanManage(bool canManage);

    // One operation at a time: adding, previewing, saving or deleting.
    bool busy() const { return busy_; }
    QCoro::Task<> add();
    QCoro::Task<> preview(QString attachmentId);
    QCoro::Task<> saveAs(QString attachmentId);
    QCoro::Task<> remove(QString attachmentId);

private:
    std::shared_ptr<VeterinaryLabResult> result() const;
    // A preview (`preview`) or a save elsewhere, with the section busy meanwhile.
    QCoro::Task<> fileOperation(bool preview, QString attachmentId);
    void redraw();
    void setBusy(bool busy);

    AppStore &store_;
    QString resultId_;
    bool canManage_ = false;
    bool busy_ = false;
    QVBoxLayout *column_ = nullptr;
    QPointer<QWidget> body_;
};

// The files of a stored imaging study (detail page), or of the editor's unsaved draft (`draft` given): then the
// store is never told, the files are kept on the draft's list.
class ImagingAttachmentsSection : public QWidget {
public:
    ImagingAttachmentsSection(AppStore &store, QString recordId, QWidget *parent = nullptr);
    ImagingAttachmentsSection(AppStore &store, std::shared_ptr<VeterinaryImagingRecord> draft,
                              QWidget *parent = nullptr);

    // Not archived and the right to manage appointments.
    bool canManage() const;
    bool adding() const { return adding_; }
    // The attachment a preview, save or deletion works on.
    const std::optional<QString> &workingId() const { return workingId_; }
    QCoro::Task<> add();
    QCoro::Task<> preview(QString attachmentId);
    QCoro::Task<> saveAs(QString attachmentId);
    QCoro::Task<> remove(QString attachmentId);

private:
    void setUp();
    std::shared_ptr<VeterinaryImagingRecord> record() const;
    // A preview (`preview`) or a save elsewhere, with this attachment worked on meanwhile.
    QCoro::Task<> fileOperation(bool preview, QString attachmentId);
    void redraw();
    void setWorking(std::optional<QString> id);

    AppStore &store_;
    QString recordId_;
    std::shared_ptr<VeterinaryImagingRecord> draft_;
    bool adding_ = false;
    std::optional<QString> workingId_;
    QVBoxLayout *column_ = nullptr;
    QPointer<QWidget> body_;
};
