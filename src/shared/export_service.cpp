#include "shared/export_service.h"

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include "core/export/export_text.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/local_date_time.h"
#include "core/rules/formatters.h"
#include "kit/file_dialogs.h"
#include "kit/theme.h"

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

void trace(const QString &line) { qDebug().noquote() << line; }

// The error line of a failed step; C++ exceptions carry no stack trace, so the text stands alone.
void traceError(const char *tag, const QString &subject, std::exception_ptr error) {
    trace(QLatin1String(tag) + subject + QStringLiteral(": ") + describeException(error));
}

// --- Font load: once per run, shared by every caller ---

struct FontFileResult {
    // Three outcomes: bytes set means a file was read, an error text means one exists but could
    // not be opened, and both empty means no candidate exists, which is not a failure.
    std::optional<QByteArray> bytes;
    QString error;
};

// Two caches in sequence: pending holds the file read, family the name registered from its bytes.
// familyKnown is separate from family because "no font found" is also a final answer worth
// remembering.
struct FontState {
    QStringList candidatesOverride;
    std::optional<QFuture<FontFileResult>> pending;
    int generation = 0;  // tells a retried load from the one a failing caller awaited
    bool familyKnown = false;
    std::optional<QString> family;
};

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals.
FontState &fontState() {
    static FontState state;
    return state;
}

// Runs on a worker, so it works only on the list it is given and never on the shared font state.
// The first path that exists decides the result: if it cannot be opened, the search ends with an
// error and later candidates are not tried.
FontFileResult readFirstFontFile(const QStringList &candidates) {
    for (const QString &path : candidates) {
        if (!QFileInfo::exists(path)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {std::nullopt,
                    QStringLiteral("Yazı tipi okunamadı: ") + path + QStringLiteral(" (") + file.errorString() + u')'};
        return {file.readAll(), {}};
    }
    return {std::nullopt, {}};
}

// --- Saving ---

ExportService::SaveDialog &saveDialogOverride() {
    // An empty function means that the real save dialog is used; _saveBytes tests for this on each
    // call.
    static ExportService::SaveDialog dialog;
    return dialog;
}

ExportService::PrintDialog &printDialogOverride() {
    static ExportService::PrintDialog dialog;
    return dialog;
}

// A short write and a failed write (-1) both differ from the expected size. The flush matters
// because QFile buffers: a full disk may only show once the buffer is handed to the system.
void writeAll(QFile &file, const QByteArray &bytes) {
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Dosya yazılamadı: ") + file.fileName() + QStringLiteral(" (") +
                       file.errorString() + u')');
}

// Asks the system to push its own cached data for the file to the device. It works on the raw
// descriptor and knows nothing of QFile's buffer, so writeAll must have flushed first.
void syncToDisk(QFile &file) {
#if defined(Q_OS_WIN)
    const int result = _commit(file.handle());
#else
    const int result = ::fsync(file.handle());
#endif
    if (result != 0) throw AppError(QStringLiteral("Dosya diske yazılamadı: ") + file.fileName());
}

// Null when no window of the application is active; the dialog then simply has no parent.
QWidget *dialogParent() { return QApplication::activeWindow(); }

// --- Printing ---

// Draws every page of the PDF onto the printer, scaled to fit its printable area.
void printPdf(QPrinter &printer, const QByteArray &bytes) {
    // QBuffer needs a non-const array, hence the local copy. The document reads through the buffer
    // and the buffer through the array, so they are declared in this order to be destroyed in
    // reverse.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&buffer);
    if (pdf.status() != QPdfDocument::Status::Ready) throw AppError(QStringLiteral("PDF okunamadı."));
    const int pages = pdf.pageCount();
    int from = 0;
    int to = pages - 1;
    // The printer counts pages from 1 and the PDF from 0, and fromPage is 0 when no range was set.
    // For a three-page PDF and a chosen range of 2 to 4, from becomes 1 and to becomes min(2, 3) =
    // 2, so the second and third pages are printed.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(pages - 1, printer.toPage() - 1);
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw AppError(QStringLiteral("Yazıcı başlatılamadı."));
    // The printable area in the printer's own pixels, the same unit the painter draws in.
    const QRectF target = printer.pageLayout().paintRectPixels(printer.resolution());
    // Caps the raster, not the printed size. At 1200 dpi a page of 595 x 842 points would need
    // about 9917 x 14033 pixels; at 300 dpi it needs about 2479 x 3508, and drawImage stretches
    // that to the target.
    const int dpi = std::min(printer.resolution(), 300);
    for (int page = from; page <= to; ++page) {
        // Beginning the painter has already opened the first sheet, so a new page is asked for
        // only from the second one on.
        if (page > from) printer.newPage();
        const QSizeF points = pdf.pagePointSize(page);
        const QImage image = pdf.render(page, (points * dpi / 72.0).toSize());
        QSizeF size = points * printer.resolution() / 72.0;
        // The scale replaces the size with the largest one of the same proportions that fits the
        // printable area, so small pages grow and large ones shrink. A landscape page on portrait
        // paper is therefore limited by its width.
        size.scale(target.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    }
    painter.end();
}

}  // namespace

// ===== Font =====

QStringList ExportService::fontCandidates() {
    // An empty override falls through to the built-in list, which is how a test restores the
    // normal candidates.
    if (!fontState().candidatesOverride.isEmpty()) return fontState().candidatesOverride;
    // DejaVu Sans after the Windows fonts: a built-in PDF face would have no Turkish letters.
    return {QStringLiteral("C:\\Windows\\Fonts\\arial.ttf"), QStringLiteral("C:\\Windows\\Fonts\\segoeui.ttf"),
            QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
}

void ExportService::setFontCandidatesForTesting(const QStringList &candidates) {
    FontState &state = fontState();
    state.candidatesOverride = candidates;
    state.pending.reset();
    // A caller may still be waiting for the old read. The new number keeps its failure from
    // clearing a read that was started with the new candidates.
    ++state.generation;
    state.familyKnown = false;
    state.family.reset();
}

// The first caller starts the read, and callers arriving before or after it ends await the same
// future. An empty result means that no candidate file exists; a read error is thrown to everyone
// who awaited that read.
QCoro::Task<std::optional<QByteArray>> ExportService::_loadSystemFontBytes() {
    FontState &state = fontState();
    if (!state.pending) {
        const QStringList candidates = fontCandidates();
        // The list is captured by value because the worker may run it after this block has ended.
        state.pending = QtConcurrent::run(&platform::workers(), [candidates] { return readFirstFontFile(candidates); });
        ++state.generation;
    }
    const int generation = state.generation;
    // A copy of the future, since state.pending can be reset or replaced while this coroutine is
    // suspended.
    QFuture<FontFileResult> pending = *state.pending;
    const FontFileResult result = co_await pending;
    if (!result.error.isEmpty()) {
        // A failed read is tried again by the next build.
        if (fontState().generation == generation) fontState().pending.reset();
        throw AppError(result.error);
    }
    co_return result.bytes;
}

// Registers the font bytes with Qt and returns the family name, or nothing when there was no font
// file. The check of familyKnown comes after the wait on purpose: several callers can wait
// together, and only the first to resume should register the font.
QCoro::Task<std::optional<QString>> ExportService::_loadSystemFont() {
    const std::optional<QByteArray> bytes = co_await _loadSystemFontBytes();
    FontState &state = fontState();
    // A copy: the task promise moves from any non-const lvalue given to co_return, which would
    // empty the cache.
    std::optional<QString> family;
    if (state.familyKnown) {
        family = state.family;
        co_return family;
    }
    if (bytes) {
        // A negative id means that Qt rejected the data. The throw below leaves familyKnown false,
        // so the next build tries to register the cached bytes again.
        const int id = QFontDatabase::addApplicationFontFromData(*bytes);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) throw AppError(QStringLiteral("Yazı tipi yüklenemedi."));
        state.family = families.first();
    }
    // Reached with or without bytes, so a missing font is remembered as well and later builds go
    // straight to the fallback family.
    state.familyKnown = true;
    family = state.family;
    co_return family;
}

// ===== Kinds and text =====

bool ExportService::_isVeterinaryDocument(const ExportDocumentData &document) {
    return isVeterinaryExportTitle(document.title);
}

bool ExportService::_isStockDocument(const ExportDocumentData &document) { return isStockExportTitle(document.title); }

QString ExportService::_sanitizePdfText(const QString &text) { return exporttext::sanitizePdfText(text); }

QStringList ExportService::_splitPdfText(const QString &text, int maxLength) {
    return exporttext::splitPdfText(text, maxLength);
}

// Sanitizes before splitting, so that the length limit counts the text as it will be drawn. Each
// piece becomes a block of its own.
std::vector<pdf::Block> ExportService::_pdfTextChunks(const QString &text, int maxLength, const pdf::TextStyle &style) {
    std::vector<pdf::Block> blocks;
    for (const QString &line : _splitPdfText(_sanitizePdfText(text), maxLength))
        blocks.push_back(pdf::text(line, style));
    return blocks;
}

// One field as a bold label with its value below. The fallbacks are tested after cleaning and
// trimming, so a label of only spaces prints as "Bilgi" and such a value as a dash.
std::vector<pdf::Block> ExportService::_pdfLabeledValue(const QString &label, const QString &value) {
    std::vector<pdf::Block> blocks;
    const QString cleanLabel = _sanitizePdfText(label).trimmed();
    blocks.push_back(pdf::text(cleanLabel.isEmpty() ? QStringLiteral("Bilgi") : cleanLabel, {8.2, true}));
    blocks.push_back(pdf::gap(1.5));
    const QString cleanValue = _sanitizePdfText(value).trimmed();
    pdf::BoxStyle spaced;
    spaced.padding.bottom = 2;
    // A value of 700 characters needs at least three pieces at this limit; each gets its own box,
    // so the space of 2 below is repeated after every piece.
    for (const QString &line : _splitPdfText(cleanValue.isEmpty() ? QStringLiteral("—") : cleanValue, 340))
        blocks.push_back(pdf::box(spaced, {pdf::text(line, {8.5})}));
    blocks.push_back(pdf::gap(4));
    return blocks;
}

// ===== Layouts =====

std::vector<pdf::Block> ExportService::_generalPdfWidgets(const ExportDocumentData &document) {
    std::vector<pdf::Block> body;
    auto append = [&body](std::vector<pdf::Block> blocks) {
        for (pdf::Block &block : blocks) body.push_back(std::move(block));
    };
    append(_pdfTextChunks(document.title, 140, {20, true}));
    if (!document.subtitle.trimmed().isEmpty()) {
        body.push_back(pdf::gap(4));
        append(_pdfTextChunks(document.subtitle, 260, {10, false, theme::printMutedText}));
    }
    if (!document.summary.isEmpty()) {
        body.push_back(pdf::gap(14));
        body.push_back(pdf::text(QStringLiteral("Özet"), {13, true}));
        body.push_back(pdf::gap(5));
        for (const ExportField &field : document.summary) append(_pdfLabeledValue(field.label, field.value));
    }
    pdf::BoxStyle bar;
    bar.fill = theme::printBarFill;
    bar.padding = pdf::Insets::symmetric(7, 4);
    for (const ExportSection &section : document.sections) {
        body.push_back(pdf::gap(14));
        body.push_back(pdf::text(section.title, {13, true}));
        body.push_back(pdf::gap(5));
        if (section.rows.isEmpty()) {
            body.push_back(pdf::text(QStringLiteral("Kayıt bulunmuyor."), {9, false, theme::printMutedText}));
            continue;
        }
        const qsizetype count = section.rows.size();
        for (qsizetype r = 0; r < count; ++r) {
            const QStringList &row = section.rows[r];
            // The numbered bar helps only to tell records apart, so a section with a single row
            // goes without it.
            if (count > 1) {
                body.push_back(
                    pdf::box(bar, {pdf::text(QStringLiteral("Kayıt ") + QString::number(r + 1), {8.5, true})}));
                body.push_back(pdf::gap(3));
            }
            // The headers decide how many fields are drawn. With four headers and a row of three
            // cells, the fourth field gets an empty string, which _pdfLabeledValue prints as a
            // dash; cells past the last header are not drawn.
            for (qsizetype c = 0; c < section.headers.size(); ++c)
                append(_pdfLabeledValue(section.headers[c], c < row.size() ? row[c] : QString()));
            // The rule goes between records only: three rows give two rules, and nothing trails
            // the last one.
            if (r + 1 < count) {
                body.push_back(pdf::gap(3));
                body.push_back(pdf::rule(0.45, theme::printRule));
                body.push_back(pdf::gap(4));
            }
        }
    }
    return body;
}

// Draws the summary as one line of tiles and each section as a real table, for the landscape page
// that renderPdf sets up for this layout.
std::vector<pdf::Block> ExportService::_stockPdfWidgets(const ExportDocumentData &document) {
    std::vector<pdf::Block> body;
    body.push_back(pdf::text(document.title, {18, true}));
    if (!document.subtitle.trimmed().isEmpty()) {
        body.push_back(pdf::gap(2));
        body.push_back(pdf::text(_sanitizePdfText(document.subtitle), {8.5, false, theme::printMutedText}));
    }
    if (!document.summary.isEmpty()) {
        body.push_back(pdf::gap(8));
        pdf::BoxStyle tile;
        tile.fill = theme::printStockBoxFill;
        tile.borderWidth = 0.35;
        tile.borderColor = theme::printStockLine;
        tile.padding = pdf::Insets::symmetric(7, 5);
        std::vector<pdf::RowItem> items;
        for (qsizetype i = 0; i < document.summary.size(); ++i) {
            const ExportField &field = document.summary[i];
            // Spacers stand between the tiles and not at the ends: four summary fields give four
            // flexible tiles and three fixed gaps of 5.
            if (i > 0) items.push_back(pdf::RowItem::fixed(5, pdf::gap(5)));
            items.push_back(pdf::RowItem::flex(
                pdf::box(tile, {pdf::text(_sanitizePdfText(field.label), {7.5, false, theme::printMutedText}),
                                pdf::gap(1.5), pdf::text(_sanitizePdfText(field.value), {10, true})})));
        }
        body.push_back(pdf::row(std::move(items), pdf::CrossAlign::Center));
    }
    // One weight for each of ten columns, matched by position and not by header text. Reordering
    // the columns of a stock document means reordering this list too.
    static const double weights[] = {2.2, 1.55, 1.25, 1.25, 1.1, 1.5, 1.55, 1.55, 1.55, 1.05};
    // Blankness is judged on the trimmed text, but a cell that has content keeps its outer spaces.
    auto cellText = [](const QString &text) {
        const QString clean = _sanitizePdfText(text);
        return clean.trimmed().isEmpty() ? QStringLiteral("—") : clean;
    };
    const pdf::Insets padding = {3.5, 3.2, 3.5, 3.2};
    for (const ExportSection &section : document.sections) {
        body.push_back(pdf::gap(10));
        body.push_back(pdf::text(section.title, {11, true}));
        body.push_back(pdf::gap(4));
        if (section.rows.isEmpty()) {
            body.push_back(pdf::text(QStringLiteral("Kayıt bulunmuyor."), {8}));
            continue;
        }
        // The header row fixes the width of the table: each body row below is padded or cut to
        // this count, so the rows stay rectangular even when the source rows are uneven. The bound
        // check on weights gives 0 from the eleventh column on instead of reading past the array.
        const qsizetype columnCount = section.headers.size();
        std::vector<pdf::TableColumn> columns;
        for (qsizetype c = 0; c < columnCount; ++c)
            columns.push_back({c < static_cast<qsizetype>(std::size(weights)) ? weights[c] : 0.0});
        std::vector<std::vector<pdf::TableCell>> rows;
        // One more than the data rows, for the header row that goes in first.
        rows.reserve(static_cast<std::size_t>(section.rows.size()) + 1);
        std::vector<pdf::TableCell> header;
        for (const QString &title : section.headers)
            header.push_back({{pdf::text(cellText(title), {7.2, true})}, theme::printBarFill, padding});
        rows.push_back(std::move(header));
        for (const QStringList &source : section.rows) {
            std::vector<pdf::TableCell> cells;
            cells.reserve(static_cast<std::size_t>(columnCount));
            for (qsizetype c = 0; c < columnCount; ++c)
                cells.push_back(
                    {{pdf::text(cellText(c < source.size() ? source[c] : QString()), {6.8})}, std::nullopt, padding});
            rows.push_back(std::move(cells));
        }
        body.push_back(pdf::table(std::move(columns), 0.3, theme::printStockLine, std::move(rows), 1));
    }
    return body;
}

// ===== Building =====

namespace {

// The layout's blocks and the PDF, away from the window's thread: nothing here touches a widget or the platform's
// theme.
QByteArray renderPdf(const ExportDocumentData &document, const QString &fontFamily, const QString &date,
                     PdfBuildProgress &progress) {
    // The title alone picks the layout, and with it the margins, the orientation and the footer
    // text.
    const ExportPdfLayout kind = exportPdfLayoutForTitle(document.title);
    pdf::PageFormat format;
    std::vector<pdf::Block> body;
    switch (kind) {
        case ExportPdfLayout::Veterinary:
            format.margins = QMarginsF(18, 16, 18, 20);
            body = ExportService::_veterinaryPdfWidgets(document);
            break;
        case ExportPdfLayout::Stock:
            format.landscape = true;
            format.margins = QMarginsF(22, 18, 22, 24);
            body = ExportService::_stockPdfWidgets(document);
            break;
        case ExportPdfLayout::General:
            format.margins = QMarginsF(30, 28, 30, 34);
            body = ExportService::_generalPdfWidgets(document);
            break;
    }
    const bool veterinary = kind == ExportPdfLayout::Veterinary;
    // Called with both the page number and the total, so page 2 of 7 ends in "2/7" after the date.
    // The captures are references, which is fine because pdf::render is called within this
    // function.
    auto footer = [&](int page, int pages) {
        const QString text = date + QStringLiteral(" • ") + QString::number(page) + u'/' + QString::number(pages);
        if (veterinary) return pdf::text(text, {8.5, false, theme::printMutedText, pdf::TextAlign::Right});
        return pdf::text(QStringLiteral("Vorla • ") + text, {8, false, theme::printMutedText, pdf::TextAlign::Right});
    };
    pdf::RenderWatch watch;
    // The renderer gets a pointer into the caller's progress object, so that object has to outlive
    // the render; the worker's lambda in _buildPdf ensures this by holding a shared pointer to it.
    watch.cancel = &progress.cancel;
    // The pages before the count: a reader that takes the count first never sees pages laid out as written.
    watch.progress = [&progress](int done, int count) {
        progress.pagesDone.store(done);
        progress.pageCount.store(count);
    };
    return pdf::render(fontFamily, format, body, footer, watch);
}

}  // namespace

// Everything that needs the calling thread (font registration, system font, current date) is
// settled before the worker starts, and the worker receives plain values.
QCoro::Task<QByteArray> ExportService::_buildPdf(ExportDocumentData document,
                                                 std::shared_ptr<PdfBuildProgress> progress) {
    const std::optional<QString> family = co_await _loadSystemFont();
    // Asked here: the system font comes from the platform's theme, which belongs to this thread.
    const QString fontFamily = family ? *family : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QString date = formatDate(LocalDateTime::now());
    // renderPdf takes a reference, so a caller that passed no progress still needs an object
    // behind it.
    if (!progress) progress = std::make_shared<PdfBuildProgress>();
    // Carries the exception across the future by hand. QtConcurrent would deliver one that is not
    // a QException as QUnhandledException, and the handler for pdf::Cancelled in buildPdfBytes
    // would then no longer match.
    struct Built {
        QByteArray bytes;
        std::exception_ptr failure;
    };
    // On a worker: a list of thousands of pages takes seconds to lay out and write.
    auto make = [document = std::move(document), fontFamily, date, progress] {
        Built built;
        try {
            built.bytes = renderPdf(document, fontFamily, date, *progress);
        } catch (...) {
            built.failure = std::current_exception();
        }
        return built;
    };
    QFuture<Built> making = QtConcurrent::run(&platform::workers(), std::move(make));
    Built built = co_await making;
    // Thrown again on the awaiting side with its original type.
    if (built.failure) std::rethrow_exception(built.failure);
    co_return built.bytes;
}

QCoro::Task<QByteArray> ExportService::buildPdfBytes(ExportDocumentData document,
                                                     std::shared_ptr<PdfBuildProgress> progress) {
    // Copied now because the document is moved into _buildPdf, while the trace lines after it
    // still need the name.
    const QString fileName = document.fileName;
    QElapsedTimer stopwatch;
    stopwatch.start();
    trace(QStringLiteral("[PDF] BUILD_START ") + fileName);
    try {
        QByteArray bytes = co_await _buildPdf(std::move(document), std::move(progress));
        trace(QStringLiteral("[PDF] BUILD_OK ") + fileName + QStringLiteral(" bytes=") + QString::number(bytes.size()) +
              QStringLiteral(" ms=") + QString::number(stopwatch.elapsed()));
        co_return bytes;
    } catch (const pdf::Cancelled &) {
        // A requested stop gets a trace line of its own and is not reported as an error. This
        // handler has to stay ahead of the general one, which would otherwise catch it.
        trace(QStringLiteral("[PDF] BUILD_CANCELLED ") + fileName);
        throw;
    } catch (...) {
        traceError("[PDF] BUILD_ERROR ", fileName, std::current_exception());
        throw;
    }
}

// ===== Saving =====

QString ExportService::_safeFileName(const QString &name) { return exporttext::safeFileName(name); }

QString ExportService::pdfFileName(const ExportDocumentData &document) {
    return _safeFileName(document.fileName) + QStringLiteral(".pdf");
}

QString ExportService::_nextAvailablePath(const QString &folder, const QString &fileName) {
    return exporttext::nextAvailablePath(folder, fileName);
}

void ExportService::setSaveDialogForTesting(SaveDialog dialog) { saveDialogOverride() = std::move(dialog); }
void ExportService::setPrintDialogForTesting(PrintDialog dialog) { printDialogOverride() = std::move(dialog); }

// Nothing is touched on disk until a path has been chosen, so cancelling leaves no file behind.
// The extension serves twice: "pdf" gives the label "PDF" and the filter "PDF (*.pdf)".
QCoro::Task<std::optional<QString>> ExportService::_saveBytes(QByteArray bytes, QString extension,
                                                              QString suggestedName) {
    const QString label = extension.toUpper();
    std::optional<QString> path;
    if (saveDialogOverride()) {
        path = saveDialogOverride()(suggestedName, label, extension);
    } else {
        QString filter = label + QStringLiteral(" (*.") + extension + u')';
        path = co_await kit::chooseSaveFile(dialogParent(), suggestedName, std::move(filter));
    }
    if (!path) co_return std::nullopt;
    QFile file(*path);
    // An existing file at the chosen path is emptied and overwritten; unlike the default-folder
    // save, no other name is looked for.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(QStringLiteral("Dosya açılamadı: ") + *path + QStringLiteral(" (") + file.errorString() + u')');
    writeAll(file, bytes);
    file.close();
    co_return path;
}

// Wraps _saveBytes with the trace. Cancelling is a normal result here: it is traced as such and
// returned as an empty optional, not thrown.
QCoro::Task<std::optional<QString>> ExportService::savePdfBytes(ExportDocumentData document, QByteArray bytes) {
    const QString fileName = document.fileName;
    trace(QStringLiteral("[PDF] SAVE_DIALOG_START ") + fileName);
    try {
        const std::optional<QString> path =
            co_await _saveBytes(std::move(bytes), QStringLiteral("pdf"), pdfFileName(document));
        if (!path) {
            trace(QStringLiteral("[PDF] SAVE_DIALOG_CANCEL ") + fileName);
            co_return std::nullopt;
        }
        trace(QStringLiteral("[PDF] FILE_WRITE_OK ") + *path);
        co_return path;
    } catch (...) {
        traceError("[PDF] SAVE_ERROR ", fileName, std::current_exception());
        throw;
    }
}

// Saves without asking and never overwrites. It picks a free name, creates the file only if that
// name is still unused, and otherwise goes round again with the name marked as taken.
QCoro::Task<QString> ExportService::_saveBytesToDefaultFolder(QByteArray bytes, QString fileName) {
    const QString documents = platform::documentsDirectory();
    if (documents.isEmpty()) throw AppError(QStringLiteral("Belgeler klasörü bulunamadı."));
    const QString folder = QDir(documents).filePath(QStringLiteral("Vorla/Ciktilar"));
    if (!QDir().mkpath(folder)) throw AppError(QStringLiteral("Klasör oluşturulamadı: ") + folder);
    // The file is created only where no file exists, so a save running at the same time can never
    // be replaced; a name that turns out to be taken when creating is skipped for the next one.
    QSet<QString> clashed;
    // The link check is separate because exists() follows links: a link whose target is gone
    // reports false, yet it still occupies the name and NewOnly would fail on it.
    auto taken = [&clashed](const QString &path) {
        return clashed.contains(path) || QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    // The limit ends the search with an error if names keep being taken between the check and the
    // creation.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = exporttext::nextAvailablePath(folder, fileName, taken);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            writeAll(file, bytes);
            // Comes after writeAll's flush and before the close, which would give up the
            // descriptor.
            syncToDisk(file);
            file.close();
            co_return path;
        }
        // Tells the two reasons for a failed open apart. If nothing stands at the path, the cause
        // lies elsewhere, such as missing rights on the folder, and another name would not help.
        // If something does, another save got there first and the loop goes on.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            throw AppError(QStringLiteral("Dosya açılamadı: ") + path + QStringLiteral(" (") + file.errorString() +
                           u')');
        clashed.insert(path);
    }
    throw AppError(QStringLiteral("Boş dosya adı bulunamadı: ") + QDir(folder).filePath(fileName));
}

QCoro::Task<QString> ExportService::savePdfToDefaultFolder(ExportDocumentData document, QByteArray bytes) {
    const QString fileName = document.fileName;
    trace(QStringLiteral("[PDF] DEFAULT_SAVE_START ") + fileName);
    try {
        const QString path = co_await _saveBytesToDefaultFolder(std::move(bytes), pdfFileName(document));
        trace(QStringLiteral("[PDF] DEFAULT_FILE_WRITE_OK ") + path);
        co_return path;
    } catch (...) {
        traceError("[PDF] DEFAULT_SAVE_ERROR ", fileName, std::current_exception());
        throw;
    }
}

// ===== Printing =====

QCoro::Task<> ExportService::printPdfBytes(ExportDocumentData document, QByteArray bytes) {
    const QString fileName = document.fileName;
    trace(QStringLiteral("[PDF] PRINT_START ") + fileName);
    try {
        if (printDialogOverride()) {
            printDialogOverride()(document.title, bytes);
        } else {
            // The dialog is deleted here, before the printer it points at.
            auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
            printer->setDocName(document.title);
            printer->setPageSize(QPageSize(QPageSize::A4));
            printer->setPageOrientation(QPageLayout::Portrait);
            // The dialog's parent window may be destroyed during the wait and take the dialog with
            // it. The guarded pointer then turns null, and the delete below does nothing instead
            // of freeing it twice.
            QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), dialogParent());
            const int result = co_await showDialogAndWait(dialog.data());
            delete dialog.data();
            if (result == QDialog::Accepted) printPdf(*printer, bytes);
        }
        // Also reached after the user cancels, so the line says that the dialog was closed without
        // an error, not that pages were printed.
        trace(QStringLiteral("[PDF] PRINT_DIALOG_OK ") + fileName);
    } catch (...) {
        traceError("[PDF] PRINT_ERROR ", fileName, std::current_exception());
        throw;
    }
    co_return;
}
