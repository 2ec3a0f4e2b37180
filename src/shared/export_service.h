#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/export/export_document.h"
#include "shared/pdf_blocks.h"

// One PDF build's pages and its cancel, shared by the worker that makes the PDF and whoever shows the build; safe
// from any thread.
struct PdfBuildProgress {
    std::atomic<bool> cancel{false};  // set: the build stops at the next block or page and throws pdf::Cancelled
    std::atomic<int> pagesDone{0};
    std::atomic<int> pageCount{0};  // 0 while the body is laid out, pagesDone then the pages laid out; read it first
};

// Renders, saves and prints export documents. Static operations only; the one state it keeps is
// the font load of the run.
class ExportService {
public:
    ExportService() = delete;

    // --- PDF (export_service.cpp) ---

    // The PDF of the document, with the build trace on the debug output. It is laid out and written on a worker,
    // which reports to progress and stops when its cancel is set.
    static QCoro::Task<QByteArray> buildPdfBytes(ExportDocumentData document,
                                                 std::shared_ptr<PdfBuildProgress> progress = nullptr);
    // The same without the trace.
    static QCoro::Task<QByteArray> _buildPdf(ExportDocumentData document,
                                             std::shared_ptr<PdfBuildProgress> progress = nullptr);

    // The document font: the family registered from the first candidate font file that exists,
    // or nothing. Loaded once per run; every caller shares the one load.
    static QCoro::Task<std::optional<QString>> _loadSystemFont();
    static QCoro::Task<std::optional<QByteArray>> _loadSystemFontBytes();
    // The candidate font files in the order they are tried.
    static QStringList fontCandidates();

    static bool _isVeterinaryDocument(const ExportDocumentData &document);
    static bool _isStockDocument(const ExportDocumentData &document);

    // Text operations shared by the layouts.
    static QString _sanitizePdfText(const QString &text);
    static QStringList _splitPdfText(const QString &text, int maxLength);
    static std::vector<pdf::Block> _pdfTextChunks(const QString &text, int maxLength, const pdf::TextStyle &style);
    static std::vector<pdf::Block> _pdfLabeledValue(const QString &label, const QString &value);

    // Body blocks of the layouts.
    static std::vector<pdf::Block> _generalPdfWidgets(const ExportDocumentData &document);
    static std::vector<pdf::Block> _stockPdfWidgets(const ExportDocumentData &document);
    // The clinical layout (export_service_veterinary.cpp): each section drawn by the kind that its title and
    // headers give it (veterinarySectionKind).
    static std::vector<pdf::Block> _veterinaryPdfWidgets(const ExportDocumentData &document);
    static std::vector<pdf::Block> _veterinarySectionWidgets(const ExportSection &section);
    static pdf::Block _veterinarySectionTitle(const QString &title);
    static pdf::Block _veterinarySummaryTile(const QString &label, const QString &value);
    static std::vector<pdf::Block> _veterinaryRecord(const ExportSection &section, const QStringList &row);
    static std::vector<pdf::Block> _veterinaryLongField(const QString &label, const QString &value);
    static std::vector<pdf::Block> _veterinaryFieldValue(const QString &label, const QString &value);
    static std::vector<pdf::Block> _veterinaryParagraph(const QString &text);
    static std::vector<pdf::Block> _veterinaryMedicationRecord(const QStringList &row);
    static std::vector<pdf::Block> _veterinaryHealthTimelineRecord(const QStringList &row);
    static pdf::Block _veterinarySurgeryUsedItemsTable(const ExportSection &section);
    static pdf::Block _veterinarySurgerySafetyChecklistTable(const ExportSection &section);
    static pdf::Block _veterinaryApprovalBlock();
    static pdf::Block _veterinaryApprovalCard(const QString &label);
    static pdf::Block _veterinaryCompactApprovalBlock(const ExportSection &section);
    static pdf::Block _veterinaryInlineApprovalField(const QString &label, const QString &value);

    // --- Saving and printing (export_service.cpp) ---

    static QString pdfFileName(const ExportDocumentData &document);
    static QString _safeFileName(const QString &name);
    // Opens the save dialog and writes the bytes to the chosen path; nothing when cancelled.
    static QCoro::Task<std::optional<QString>> _saveBytes(QByteArray bytes, QString extension, QString suggestedName);
    static QCoro::Task<std::optional<QString>> savePdfBytes(ExportDocumentData document, QByteArray bytes);
    static QCoro::Task<QString> savePdfToDefaultFolder(ExportDocumentData document, QByteArray bytes);
    static QCoro::Task<QString> _saveBytesToDefaultFolder(QByteArray bytes, QString fileName);
    static QString _nextAvailablePath(const QString &folder, const QString &fileName);
    // Completes when the print dialog has been closed, printed or not.
    static QCoro::Task<> printPdfBytes(ExportDocumentData document, QByteArray bytes);

    // --- Workbook (export_service_xlsx.cpp) ---

    // Writes the document as an XLSX workbook and saves it through the save dialog; the chosen
    // path, or nothing when the user cancels.
    static QCoro::Task<std::optional<QString>> exportExcel(ExportDocumentData document);

    // --- Test seams: pass an empty function / list to restore the real behaviour ---

    // Stands in for the save dialog: gets the suggested name, the type label ("PDF") and the
    // extension ("pdf"); answers the chosen path or nothing.
    using SaveDialog = std::function<std::optional<QString>(const QString &suggestedName, const QString &label,
                                                            const QString &extension)>;
    static void setSaveDialogForTesting(SaveDialog dialog);
    // Stands in for the print dialog: gets the job name and the PDF bytes.
    using PrintDialog = std::function<void(const QString &jobName, const QByteArray &bytes)>;
    static void setPrintDialogForTesting(PrintDialog dialog);
    // Replaces the font candidates and forgets the font loaded so far.
    static void setFontCandidatesForTesting(const QStringList &candidates);
};
