#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QStackedWidget>

class QLabel;
class QPdfDocument;
class QPdfView;

// The pages of a PDF held in memory, one under the other, or "PDF önizleme hatası: " and the reason when the
// bytes do not open as a PDF.
class PdfPagesView : public QStackedWidget {
public:
    explicit PdfPagesView(QWidget *parent = nullptr);
    ~PdfPagesView() override;

    // Shows the document of these bytes; false (and the error text) when it cannot be opened.
    bool showPdf(const QByteArray &bytes);
    QPdfView *view() const { return view_; }
    QPdfDocument *document() const { return pdf_; }
    bool failed() const;
    QString errorText() const;

private:
    QPdfDocument *pdf_;
    QPdfView *view_;
    QLabel *error_;
    QBuffer buffer_;
    QByteArray data_;
};
