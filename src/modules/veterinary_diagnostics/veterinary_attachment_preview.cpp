/*
 * Shows one attachment on a page of its own. The page first draws a progress indicator, reads the
 * bytes after a short wait and then rebuilds itself with either the failure text or a bar with the
 * save button above the content. The content widget is chosen from the media type and the name,
 * made from the bytes when first needed and reused by later builds. Both openers turn their kind
 * of attachment into the same subject, whose callbacks read and save the file, so the page itself
 * knows nothing of the kinds.
 */
#include "modules/veterinary_diagnostics/veterinary_attachment_preview.h"

#include <qcoro/qcorotimer.h>

#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPdfView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/cloud/veterinary_attachment_files.h"
#include "core/platform/app_error.h"
#include "core/store/store_face.h"
#include "kit/busy_indicator.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/pdf_pages_view.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "modules/veterinary_diagnostics/veterinary_attachment_dialogs.h"

namespace {

// Either sign is enough, so a file named "a.pdf" counts as a PDF even with a general media type.
// The extension is compared with its leading dot.
bool isPdf(const QString &mimeType, const QString &fileName) {
    return mimeType == QLatin1String("application/pdf") || vetfiles::fileExtension(fileName) == QLatin1String(".pdf");
}

// A media type such as "image/tiff" passes although its extension is not in the list; whether the
// bytes can be decoded is found out in contentView().
bool isPicture(const QString &mimeType, const QString &fileName) {
    static const QStringList kPictures = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                          QStringLiteral(".webp")};
    return mimeType.startsWith(QLatin1String("image/")) || kPictures.contains(vetfiles::fileExtension(fileName));
}

// An icon over centred lines: the failure and the notice views.
QWidget *centredMessage(LineIcon icon, const QString &heading, const QString &text) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch();
    auto *picture = new kit::PlainLabel;
    picture->setPixmap(lineIcon(icon, theme::mutedText).pixmap(44, 44));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    for (const auto &[line, bold] : {std::pair{heading, true}, std::pair{text, false}}) {
        // An empty heading takes no room; the message for an undecodable picture passes one.
        if (line.isEmpty()) continue;
        auto *label = new kit::PlainLabel(line);
        label->setObjectName(bold ? QStringLiteral("previewHeading") : QStringLiteral("previewText"));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        theme::applyTextStyle(label, bold ? theme::TextStyle::titleMedium : theme::TextStyle::bodyMedium);
        if (!bold) label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::mutedText.name()));
        column->addWidget(label);
    }
    column->addStretch();
    return box;
}

}  // namespace

// Uses the same two tests as content(), so a file that passes here never ends in the notice view.
bool attachmentHasPreview(const QString &mimeType, const QString &fileName) {
    return isPdf(mimeType, fileName) || isPicture(mimeType, fileName);
}

ZoomablePicture::ZoomablePicture(const QImage &image, double maxZoom, QWidget *parent)
    : QGraphicsView(parent), maxZoom_(maxZoom) {
    setObjectName(QStringLiteral("previewPicture"));
    // The view is the scene's parent and the scene owns the pixmap item, so item_ stays valid as
    // long as the view keeps this scene. No scale is set here: the first resize event does that,
    // once the viewport has a size.
    setScene(new QGraphicsScene(this));
    item_ = scene()->addPixmap(QPixmap::fromImage(image));
    item_->setTransformationMode(Qt::SmoothTransformation);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(theme::windowBackground);
}

void ZoomablePicture::setZoom(double zoom) {
    // The zoom is relative to the fitted size, not to the picture's pixels. maxZoom_ must not be
    // below 0.5, since std::clamp needs ordered bounds.
    zoom_ = std::clamp(zoom, 0.5, maxZoom_);
    applyScale();
}

// Zoom 1 is the picture fitted into the view, never enlarged past its own size.
void ZoomablePicture::applyScale() {
    const QSizeF size = item_->pixmap().size();
    // An empty picture would lead to a division by zero below, and a viewport without width gives
    // no usable scale.
    if (size.isEmpty() || viewport()->width() <= 0) return;
    // A 2000 x 1000 picture in an 800 x 600 viewport gives min(1, 0.4, 0.6) = 0.4, and at zoom 2
    // the scale is 0.8. A 400 x 300 picture there stays at 1.
    const double fit = std::min({1.0, viewport()->width() / size.width(), viewport()->height() / size.height()});
    // Replaces the whole transform instead of multiplying it, so repeated calls do not add up.
    setTransform(QTransform::fromScale(fit * zoom_, fit * zoom_));
}

void ZoomablePicture::wheelEvent(QWheelEvent *event) {
    // One notch of a common wheel is 120 units. A delta of 240 makes two steps and multiplies the
    // zoom by 1.25 * 1.25 = 1.5625; a delta below 120 rounds to zero and changes nothing.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    setZoom(zoom_ * std::pow(1.25, steps));
    event->accept();
}

void ZoomablePicture::resizeEvent(QResizeEvent *event) {
    QGraphicsView::resizeEvent(event);
    // The fit depends on the viewport, so it is worked out anew while zoom_ keeps its value.
    applyScale();
}

AttachmentPreviewPage::AttachmentPreviewPage(AppStore &store, Subject subject, QWidget *parent)
    : ClinicalPage(store, QStringLiteral("attachmentPreview"), parent), subject_(std::move(subject)) {
    // Runs only up to its first wait here, so the rebuild comes after the constructor has
    // finished.
    _load();
}

AttachmentPreviewPage::Content AttachmentPreviewPage::content() const {
    // The PDF test goes first: a file with an image media type but a name ending in ".pdf" is
    // shown as a PDF.
    if (isPdf(subject_.mimeType, subject_.fileName)) return Content::pdf;
    if (isPicture(subject_.mimeType, subject_.fileName)) return Content::picture;
    return Content::notice;
}

QCoro::Task<> AttachmentPreviewPage::_load() {
    QPointer<AttachmentPreviewPage> self(this);
    // The page shows its progress first; a large file is read after that.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // The page may have been closed during the wait; its members must not be touched then.
    if (!self) co_return;
    try {
        // Exactly one of bytes_ and failure_ is set after this step, and build() relies on that.
        // The read runs on the interface's thread, after the progress had its chance to be drawn.
        bytes_ = subject_.read();
    } catch (...) {
        failure_ = describeException(std::current_exception());
    }
    loading_ = false;
    rebuild();
}

QCoro::Task<> AttachmentPreviewPage::_saveAs() {
    // A second press while a dialog or write is still running is ignored.
    if (saving_) co_return;
    QPointer<AttachmentPreviewPage> self(this);
    saving_ = true;
    if (saveButton_) saveButton_->setBusy(true, QStringLiteral("Farklı kaydet"), 16);
    try {
        // A copy in the coroutine's frame, so that the callback outlives a page closed during the
        // wait.
        const auto save = subject_.saveAs;
        const std::optional<QString> path = co_await save(this);
        if (self && path) showSnackBar(this, QStringLiteral("Dosya kaydedildi: ") + *path);
    } catch (...) {
        const QString text = describeException(std::current_exception());
        // The exception text is taken before this check, but the message needs a living page to
        // appear on.
        if (self) showSnackBar(this, QStringLiteral("Dosya kaydedilemedi: ") + text);
    }
    if (!self) co_return;
    saving_ = false;
    if (saveButton_) saveButton_->setBusy(false);
}

QWidget *AttachmentPreviewPage::contentView() {
    // The pointer turns null if the widget is destroyed, and the content is then made again from
    // bytes_. Otherwise the same widget returns, with its zoom or scroll position.
    if (content_) return content_;
    switch (content()) {
        case Content::pdf: {
            auto *pages = new PdfPagesView;
            // No zoom controls here: the pages follow the page's width.
            pages->view()->setZoomMode(QPdfView::ZoomMode::FitToWidth);
            pages->view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            // bytes_ holds a value here because build() asks for the content only after a load
            // without failure.
            pages->showPdf(*bytes_);
            content_ = pages;
            break;
        }
        case Content::picture: {
            // The format is recognised from the bytes, not from the name or the media type. A null
            // image means that they could not be decoded, which shows a message in place of the
            // picture.
            const QImage image = QImage::fromData(*bytes_);
            if (image.isNull())
                content_ = centredMessage(LineIcon::warning, QString(),
                                          QStringLiteral("Görsel önizleme hatası: dosya bir görsel olarak açılamadı."));
            else
                content_ = new ZoomablePicture(image, subject_.maxZoom);
            break;
        }
        case Content::notice:
            content_ = centredMessage(LineIcon::info, subject_.notice,
                                      QStringLiteral("Dosyayı Farklı kaydet ile dışarı alabilirsiniz."));
            break;
    }
    // Only a nameless widget gets the general name; a picture keeps the "previewPicture" set by
    // its own class.
    content_->setObjectName(content_->objectName().isEmpty() ? QStringLiteral("previewContent")
                                                             : content_->objectName());
    return content_;
}

void AttachmentPreviewPage::build() {
    QVBoxLayout *column = beginBody(subject_.fileName + QStringLiteral(" • Önizleme"));
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The states are tried in order: loading, failed, ready. The first two return early, so the
    // save button and the content appear only once the bytes are there.
    if (loading_) {
        column->addStretch();
        column->addWidget(new BusyIndicator(36), 0, Qt::AlignHCenter);
        column->addStretch();
        return;
    }
    if (failure_) {
        column->addWidget(centredMessage(subject_.imaging ? LineIcon::warning : LineIcon::note,
                                         QStringLiteral("Dosya bu cihazda açılamıyor."), *failure_),
                          1);
        return;
    }
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("previewBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    auto *facts = new kit::ElidedLabel(formatVeterinaryImagingFileSize(subject_.sizeBytes) + QStringLiteral(" • ") +
                                       subject_.mimeType);
    facts->setObjectName(QStringLiteral("previewFacts"));
    row->addWidget(facts, 1);
    // Kept across builds so that a rebuild during a save shows the same button, still busy, and
    // _saveAs() can release it afterwards.
    if (!saveButton_) {
        saveButton_ = new BusyButton(QStringLiteral("Farklı kaydet"), ButtonKind::outlined);
        saveButton_->setObjectName(QStringLiteral("previewSaveAs"));
        QObject::connect(saveButton_, &QPushButton::clicked, this, [this] { _saveAs(); });
    }
    row->addWidget(saveButton_);
    column->addWidget(bar);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(theme::divider.name()));
    column->addWidget(divider);
    column->addWidget(contentView(), 1);
}

namespace {

template <class Kind>
AttachmentPreviewPage::Subject subjectOf(const typename Kind::Attachment &attachment, QString notice, double maxZoom) {
    AttachmentPreviewPage::Subject subject;
    subject.fileName = attachment.fileName;
    subject.mimeType = attachment.mimeType;
    subject.sizeBytes = attachment.sizeBytes;
    // Both callbacks hold their own copy of the attachment, so the page keeps working when the
    // record's list changes or loses the entry.
    subject.read = [attachment] { return VeterinaryAttachmentFiles<Kind>::readBytes(attachment); };
    subject.saveAs = [attachment](QWidget *context) { return saveAttachmentAs<Kind>(context, attachment); };
    subject.notice = std::move(notice);
    subject.maxZoom = maxZoom;
    // Only decides which icon stands over the failure text.
    subject.imaging = std::is_same_v<Kind, vetfiles::ImagingKind>;
    return subject;
}

}  // namespace

QCoro::Task<> openVeterinaryLabAttachmentPreview(QWidget *context, AppStore &store,
                                                 VeterinaryLabAttachment attachment) {
    auto subject =
        subjectOf<vetfiles::LabKind>(attachment, QStringLiteral("Bu dosya türü için uygulama içi önizleme yok."), 5.0);
    auto *page = new AttachmentPreviewPage(store, std::move(subject));
    co_await openClinicalPage(context, page);
}

QCoro::Task<> openVeterinaryImagingAttachmentPreview(QWidget *context, AppStore &store,
                                                     VeterinaryImagingAttachment attachment) {
    auto subject = subjectOf<vetfiles::ImagingKind>(
        attachment, QStringLiteral("DICOM dosyası kayda eklendi ancak uygulama içi DICOM görüntüleyici henüz yok."),
        6.0);
    auto *page = new AttachmentPreviewPage(store, std::move(subject));
    co_await openClinicalPage(context, page);
}
