#include "core/export/workbook_export.h"

#include <xlsxwriter.h>

#include <QFile>
#include <QTemporaryDir>
#include <deque>

#include "core/rules/text_folding.h"

namespace {

const QString kSummarySheet = QStringLiteral("Özet");
constexpr qsizetype kSheetNameMax = 31;
// Excel refuses longer cell texts (libxlsxwriter counts them in code points).
constexpr qsizetype kCellTextMax = 32767;

// Cuts text to at most max UTF-16 units without splitting a surrogate pair.
QString leftWhole(const QString &text, qsizetype max) {
    if (text.size() <= max) return text;
    qsizetype cut = max;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

QByteArray nativePath(const QString &path) {
#ifdef Q_OS_WIN
    return path.toUtf8();  // libxlsxwriter opens UTF-8 paths on Windows
#else
    return QFile::encodeName(path);
#endif
}

// Upper-casing first brings "ı" and "i" to "I"; the simple lower-casing then brings "I" and "İ" to "i".
QString sheetKey(const QString &name) { return simpleLower(name.toUpper()); }

struct Sheet {
    QString key;
    lxw_worksheet *worksheet;
    lxw_row_t nextRow;
};

class WorkbookWriter {
public:
    WorkbookWriter(const QString &path, const QString &tempFolder) {
        tempFolder_ = nativePath(tempFolder);
        lxw_workbook_options options{};
        options.tmpdir = tempFolder_.isEmpty() ? nullptr : tempFolder_.data();
        workbook_ = workbook_new_opt(nativePath(path).constData(), &options);
    }
    ~WorkbookWriter() {
        // A workbook is only released by closing it, which also writes the file.
        if (workbook_) workbook_close(workbook_);
    }

    bool ok() const { return workbook_ && ok_; }

    // The sheet of that name, created at the end of the list when missing. Excel cannot open a
    // workbook with two sheet names that differ only in case, so names that match without regard
    // to case (Turkish dotted and dotless i included) share a sheet.
    Sheet *sheet(const QString &name) {
        const QString key = sheetKey(name);
        for (auto &s : sheets_)
            if (s.key == key) return &s;
        lxw_worksheet *ws = workbook_add_worksheet(workbook_, name.toUtf8().constData());
        if (!ws) {
            ok_ = false;
            return nullptr;
        }
        sheets_.push_back(Sheet{key, ws, 0});
        return &sheets_.back();
    }

    void writeRow(Sheet &sheet, lxw_row_t row, const QStringList &cells) {
        qsizetype col = 0;
        for (const QString &text : cells) {
            // An empty text is no cell at all in a workbook.
            if (!text.isEmpty()) {
                const QByteArray utf8 = leftWhole(text, kCellTextMax).toUtf8();
                if (col >= LXW_COL_MAX || worksheet_write_string(sheet.worksheet, row, static_cast<lxw_col_t>(col),
                                                                 utf8.constData(), nullptr) != LXW_NO_ERROR) {
                    ok_ = false;
                    return;
                }
            }
            ++col;
        }
        sheet.nextRow = row + 1;
    }

    void appendRow(Sheet &sheet, const QStringList &cells) { writeRow(sheet, sheet.nextRow, cells); }

    bool close() {
        if (!workbook_) return false;
        const lxw_error error = workbook_close(workbook_);
        workbook_ = nullptr;
        return ok_ && error == LXW_NO_ERROR;
    }

private:
    QByteArray tempFolder_;
    lxw_workbook *workbook_ = nullptr;
    std::deque<Sheet> sheets_;  // a deque keeps the handed-out pointers valid
    bool ok_ = true;
};

bool fillWorkbook(const ExportDocumentData &document, const QString &path, const QString &tempFolder) {
    WorkbookWriter writer(path, tempFolder);
    if (!writer.ok()) return false;

    Sheet *summary = writer.sheet(kSummarySheet);
    if (!summary) return false;
    writer.writeRow(*summary, 0, {document.title, document.subtitle});
    // Row 2 stays empty; the summary fields start in row 3.
    summary->nextRow = 2;
    for (const ExportField &field : document.summary) writer.appendRow(*summary, {field.label, field.value});

    for (const ExportSection &section : document.sections) {
        Sheet *sheet = writer.sheet(workbookSheetName(section.title));
        if (!sheet) return false;
        writer.appendRow(*sheet, section.headers);
        for (const QStringList &row : section.rows) {
            if (!writer.ok()) break;
            writer.appendRow(*sheet, row);
        }
        if (!writer.ok()) break;
    }
    return writer.close();
}

bool writeWorkbook(const ExportDocumentData &document, const QString &path, const QString &tempFolder) {
    if (fillWorkbook(document, path, tempFolder)) return true;
    QFile::remove(path);  // the writer leaves what it had so far
    return false;
}

}  // namespace

QString workbookSheetName(const QString &sectionTitle) {
    QString name = sectionTitle;
    for (QChar &c : name) {
        switch (c.unicode()) {
            case u'\\':
            case u'/':
            case u'*':
            case u'?':
            case u':':
            case u'[':
            case u']':
                c = u' ';
                break;
            default:
                break;
        }
    }
    name = name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Veriler");
    name = leftWhole(name, kSheetNameMax);
    // Excel refuses a sheet name that begins or ends with an apostrophe.
    while (name.startsWith(u'\'') || name.endsWith(u'\'')) {
        if (name.startsWith(u'\'')) name.remove(0, 1);
        if (name.endsWith(u'\'')) name.chop(1);
        name = name.trimmed();
    }
    return name.isEmpty() ? QStringLiteral("Veriler") : name;
}

bool writeWorkbookFile(const ExportDocumentData &document, const QString &path) {
    QTemporaryDir temp;
    return writeWorkbook(document, path, temp.isValid() ? temp.path() : QString());
}

std::optional<QByteArray> buildWorkbookBytes(const ExportDocumentData &document) {
    QTemporaryDir temp;
    if (!temp.isValid()) return std::nullopt;
    const QString path = temp.filePath(QStringLiteral("workbook.xlsx"));
    if (!writeWorkbook(document, path, temp.path())) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}
