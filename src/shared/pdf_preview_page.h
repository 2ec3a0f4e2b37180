#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/export/export_document.h"

class BusyIndicator;
class QLabel;
class PdfPagesView;
class QPdfView;
class QPushButton;
class QStackedWidget;
class QToolButton;

// Builds the PDF of one document, shows its pages at an adjustable zoom and offers saving into
// the default folder, saving where the user chooses and printing.
class ExportPdfPreviewPage : public QWidget {
    Q_OBJECT

public:
    explicit ExportPdfPreviewPage(ExportDocumentData document, QWidget *parent = nullptr);
    ~ExportPdfPreviewPage() override;

    const ExportDocumentData &document() const { return document_; }

    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool printing() const { return _printing; }
    int zoomPercent() const { return _zoomPercent; }
    const std::optional<QByteArray> &pdfBytes() const { return _pdfBytes; }
    const std::optional<QString> &error() const { return _error; }
    // The text of the snack bar on show, empty when none is.
    QString snackText() const;

    QCoro::Task<> _buildDocument();
    QCoro::Task<> _saveDefault();
    QCoro::Task<> _saveAs();
    // Saves into the default folder, or where the user chooses.
    QCoro::Task<> _save(bool chooseFolder);
    QCoro::Task<> _print();
    void _zoomIn() { _setZoom(_zoomPercent + 25); }
    void _zoomOut() { _setZoom(_zoomPercent - 25); }
    void _resetZoom() { _setZoom(100); }
    void _setZoom(int percent);

Q_SIGNALS:
    // The close action was pressed.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildLoadingView();
    QWidget *buildBuiltView();
    QWidget *buildFailedView();
    void refresh();
    void showSnack(const QString &text);
    void retry();

    ExportDocumentData document_;
    std::optional<QByteArray> _pdfBytes;
    std::optional<QString> _error;
    bool _saving = false;
    bool _printing = false;
    bool _loading = true;
    int _zoomPercent = 100;

    QStackedWidget *stack_ = nullptr;
    QWidget *loadingView_ = nullptr;
    QWidget *builtView_ = nullptr;
    QWidget *failedView_ = nullptr;
    QLabel *errorText_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *saveAsButton_ = nullptr;
    QPushButton *printButton_ = nullptr;
    BusyIndicator *saveBusy_ = nullptr;
    BusyIndicator *printBusy_ = nullptr;
    QToolButton *zoomOutButton_ = nullptr;
    QToolButton *zoomResetButton_ = nullptr;
    QToolButton *zoomInButton_ = nullptr;
    PdfPagesView *pages_ = nullptr;
    QPdfView *view_ = nullptr;
    QLabel *snack_ = nullptr;
};

// Shows the preview page over the window of context, filling it, and completes when the page is
// closed.
QCoro::Task<> openExportPdfPreview(QWidget *context, ExportDocumentData document);
