#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "core/export/export_document.h"

class BusyIndicator;
class QLabel;
class PdfPagesView;
class QPdfView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
struct PdfBuildProgress;

// Builds the PDF of one document on a worker, showing the pages done with "İptal" meanwhile, shows its pages at an
// adjustable zoom and offers saving into the default folder, saving where the user chooses and printing.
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
    // The build was cancelled ("İptal"): nothing was made, and the page asked to be closed.
    bool cancelled() const { return _cancelled; }
    // The text of the snack bar on show, empty when none is.
    QString snackText() const;

    QCoro::Task<> _buildDocument();
    // Stops the build in progress; the page then asks to be closed.
    void _cancelBuild();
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
    void showBuildProgress();
    void showSnack(const QString &text);
    void retry();

    ExportDocumentData document_;
    std::optional<QByteArray> _pdfBytes;
    std::optional<QString> _error;
    bool _saving = false;
    bool _printing = false;
    bool _loading = true;
    bool _cancelled = false;
    int _zoomPercent = 100;
    std::shared_ptr<PdfBuildProgress> build_;  // the build in progress, shared with its worker

    QStackedWidget *stack_ = nullptr;
    QWidget *loadingView_ = nullptr;
    QWidget *builtView_ = nullptr;
    QWidget *failedView_ = nullptr;
    QLabel *buildProgressText_ = nullptr;
    QProgressBar *buildProgressBar_ = nullptr;
    QPushButton *cancelBuildButton_ = nullptr;
    QTimer *buildProgressTimer_ = nullptr;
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
// closed; a build cancelled there is told on context's window.
QCoro::Task<> openExportPdfPreview(QWidget *context, ExportDocumentData document);
