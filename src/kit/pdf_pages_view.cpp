/*
 * Loads a PDF from bytes in memory and shows either its pages or an error text, the two widgets of
 * a stack. showPdf detaches the view and closes the old document before loading the new bytes,
 * then chooses the widget to show. failed and errorText keep no state of their own: they go by
 * which widget is current.
 */
#include "kit/pdf_pages_view.h"

#include <QLabel>
#include <QMetaEnum>
#include <QPdfDocument>
#include <QPdfView>

#include "kit/plain_label.h"

PdfPagesView::PdfPagesView(QWidget *parent) : QStackedWidget(parent) {
    pdf_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("pdfView"));
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::Custom);
    view_->setPageSpacing(16);
    view_->setDocumentMargins(QMargins(24, 16, 24, 24));
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    error_ = new kit::PlainLabel(this);
    error_->setObjectName(QStringLiteral("previewError"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    addWidget(view_);
    addWidget(error_);
}

PdfPagesView::~PdfPagesView() {
    // The view must let go of the document before it goes.
    view_->setDocument(nullptr);
}

bool PdfPagesView::showPdf(const QByteArray &bytes) {
    // The view reads the document from this buffer for as long as it shows it.
    view_->setDocument(nullptr);
    pdf_->close();
    buffer_.close();
    // QBuffer keeps only a pointer to its array and must be closed while that changes, so the
    // bytes are held in a member and replaced after the close.
    data_ = bytes;
    buffer_.setBuffer(&data_);
    buffer_.open(QIODevice::ReadOnly);
    pdf_->load(&buffer_);
    if (pdf_->status() == QPdfDocument::Status::Error) {
        error_->setText(QStringLiteral("PDF önizleme hatası: ") +
                        QString::fromLatin1(
                            QMetaEnum::fromType<QPdfDocument::Error>().valueToKey(static_cast<int>(pdf_->error()))));
        setCurrentWidget(error_);
        return false;
    }
    view_->setDocument(pdf_);
    setCurrentWidget(view_);
    return true;
}

QString PdfPagesView::errorText() const { return failed() ? error_->text() : QString(); }
bool PdfPagesView::failed() const { return currentWidget() == error_; }
