#pragma once

// A full page that shows one attached file inside the program: a PDF as its pages, a picture with pan and zoom,
// and for any other type a notice that points to saving the file elsewhere. It reads only the file on this
// device; the sections make sure the file is there before they open it.

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QGraphicsView>
#include <QPointer>
#include <functional>
#include <optional>

#include "core/records/veterinary_diagnostics.h"
#include "shared/clinical_page.h"

class AppStore;
class StoreFace;
class BusyButton;
class QGraphicsPixmapItem;

// Whether a file has a view in the program: a PDF or a picture by its media type or its name.
bool attachmentHasPreview(const QString &mimeType, const QString &fileName);
template <class Kind>
bool veterinaryImagingAttachmentCanPreview(const VeterinaryAttachmentFields<Kind> &attachment) {
    return attachmentHasPreview(attachment.mimeType, attachment.fileName);
}

// A picture that fits the view at first and is dragged to pan and zoomed with the wheel between half size and
// `maxZoom` times that.
class ZoomablePicture : public QGraphicsView {
public:
    ZoomablePicture(const QImage &image, double maxZoom, QWidget *parent = nullptr);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyScale();

    QGraphicsPixmapItem *item_;
    double maxZoom_;
    double zoom_ = 1.0;
};

class AttachmentPreviewPage : public ClinicalPage {
public:
    enum class Content { pdf, picture, notice };
    // What the page shows and how it reaches the file; the kinds differ only in these.
    struct Subject {
        QString fileName;
        QString mimeType;
        qint64 sizeBytes = 0;
        std::function<QByteArray()> read;
        std::function<QCoro::Task<std::optional<QString>>(QWidget *)> saveAs;
        QString notice;
        double maxZoom = 5.0;
        bool imaging = false;
    };

    AttachmentPreviewPage(AppStore &store, Subject subject, QWidget *parent = nullptr);

    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    const std::optional<QString> &failure() const { return failure_; }
    Content content() const;
    QCoro::Task<> _load();
    QCoro::Task<> _saveAs();

protected:
    void build() override;

private:
    QWidget *contentView();

    Subject subject_;
    std::optional<QByteArray> bytes_;
    std::optional<QString> failure_;
    bool loading_ = true;
    bool saving_ = false;
    // Made once from the loaded content and put back into every build.
    QPointer<QWidget> content_;
    QPointer<BusyButton> saveButton_;
};

// Push the page of the kind over the window and complete when it is closed.
QCoro::Task<> openVeterinaryLabAttachmentPreview(QWidget *context, AppStore &store, VeterinaryLabAttachment attachment);
QCoro::Task<> openVeterinaryImagingAttachmentPreview(QWidget *context, AppStore &store,
                                                     VeterinaryImagingAttachment attachment);
