/*
 * Builds a tree of PDF blocks from the document and draws nothing itself, so it can run on the
 * worker that renders the PDF. Control goes from the document to its sections, and from each
 * section, by its kind, to a builder for records, timelines, medications, tables or approvals.
 * Those builders share the small helpers at the top, which clean text, fill in missing cells and
 * cut long passages. Input rows may be shorter than expected: cells are read by position with a
 * bounds check, and gaps become a dash, a default word or nothing, depending on the builder.
 */
#include "core/export/veterinary_sections.h"
#include "core/rules/text_folding.h"
#include "kit/theme.h"
#include "shared/export_service.h"

// The clinical layout: the body of every document whose title marks it as clinical. Each section is drawn in
// the form its kind asks for; long free texts are cut into pieces so that pages can break between them.

namespace {

using Blocks = std::vector<pdf::Block>;

const QColor kDark{0x21, 0x21, 0x21};
const QColor kStrong{0x42, 0x42, 0x42};
const QColor kTitleRule{0x9E, 0x9E, 0x9E};
// Bound as references and not copied, so that no theme colour is read during static
// initialisation, whose order across source files is not fixed.
const QColor &kMuted = theme::printMutedText;
const QColor &kLines = theme::printStockLine;
const QColor &kSeparator = theme::printRule;
const QColor &kFill = theme::printBarFill;
const QColor &kStrip = theme::printStockBoxFill;

const QString kDash = QStringLiteral("—");

// Takes the list by value and moves each block out of it, so callers pass a temporary or a list
// they have finished with.
void append(Blocks &to, Blocks blocks) {
    for (pdf::Block &block : blocks) to.push_back(std::move(block));
}

// Trims after sanitizing, so text that is left with nothing but spaces counts as empty in the
// tests that follow.
QString cleaned(const QString &text) { return ExportService::_sanitizePdfText(text).trimmed(); }

// Tests for a truly empty string only; text that may hold spaces has to go through cleaned first,
// or the fallback is not used.
QString orDefault(const QString &text, const QString &fallback) { return text.isEmpty() ? fallback : text; }

// Lets builders ask for fixed positions in rows of any length. Only the upper bound is checked, so
// the index must not be negative.
QString cellAt(const QStringList &row, qsizetype index) { return index < row.size() ? row[index] : QString(); }

// A paragraph with room below it.
pdf::Block spaced(const QString &text, const pdf::TextStyle &style, double below) {
    pdf::BoxStyle box;
    box.padding.bottom = below;
    return pdf::box(box, {pdf::text(text, style)});
}

// Pieces of at most 360 characters, each a paragraph of its own.
void appendPieces(Blocks &to, const QString &text, double below) {
    // With no space asked for below, the piece stays a bare text block and is not wrapped in a
    // box.
    for (const QString &piece : ExportService::_splitPdfText(text, 360))
        to.push_back(below > 0 ? spaced(piece, {10.5}, below) : pdf::text(piece, {10.5}));
}

void appendSeparator(Blocks &to) {
    to.push_back(pdf::gap(1));
    to.push_back(pdf::rule(0.3, kSeparator));
    to.push_back(pdf::gap(1));
}

// Expects a label that is already cleaned, and puts "Bilgi" where it is empty.
pdf::Block labelText(const QString &label) {
    return pdf::text(orDefault(label, QStringLiteral("Bilgi")), {9, true, kMuted});
}

}  // namespace

// Puts the title and a rule first, then the summary as wrapped tiles, then the sections in
// document order. The summary heading is left out together with the tiles when there are no
// summary fields.
std::vector<pdf::Block> ExportService::_veterinaryPdfWidgets(const ExportDocumentData &document) {
    Blocks body = _pdfTextChunks(document.title, 170, {17, true});
    body.push_back(pdf::gap(3));
    body.push_back(pdf::rule(0.55, kTitleRule));
    if (!document.summary.isEmpty()) {
        body.push_back(pdf::gap(4));
        body.push_back(_veterinarySectionTitle(QStringLiteral("Hasta ve Kayıt Bilgileri")));
        body.push_back(pdf::gap(2));
        Blocks tiles;
        for (const ExportField &field : document.summary)
            tiles.push_back(_veterinarySummaryTile(field.label, field.value));
        body.push_back(pdf::wrap(std::move(tiles), 5, 2.5));
    }
    for (const ExportSection &section : document.sections) append(body, _veterinarySectionWidgets(section));
    return body;
}

// Starts each section with a gap and, for the kinds that go on past the two approval checks, a
// title band. The section's kind then picks the builder for its rows.
std::vector<pdf::Block> ExportService::_veterinarySectionWidgets(const ExportSection &section) {
    Blocks out{pdf::gap(5)};
    const VeterinarySectionKind kind = veterinarySectionKind(section);
    // Both approval kinds leave before the shared title is added: the compact block brings its own
    // title band, and the plain one is drawn without any.
    if (kind == VeterinarySectionKind::compactApproval) {
        out.push_back(_veterinaryCompactApprovalBlock(section));
        return out;
    }
    if (kind == VeterinarySectionKind::approval) {
        out.push_back(_veterinaryApprovalBlock());
        return out;
    }
    out.push_back(_veterinarySectionTitle(section.title));
    out.push_back(pdf::gap(2));
    // Draws rows one after another with a separator before each but the first, so three rows get
    // two separators.
    auto entries = [&](auto entry) {
        for (qsizetype r = 0; r < section.rows.size(); ++r) {
            if (r > 0) appendSeparator(out);
            append(out, entry(section.rows[r]));
        }
    };
    switch (kind) {
        case VeterinarySectionKind::noRows:
            out.push_back(pdf::text(QStringLiteral("Kayıt bulunmuyor."), {9.5, false, kMuted}));
            break;
        // Reads the first two cells of each row as label and value; further cells are not drawn.
        case VeterinarySectionKind::fieldValue:
            for (const QStringList &row : section.rows)
                append(out, _veterinaryFieldValue(cellAt(row, 0), cellAt(row, 1)));
            break;
        case VeterinarySectionKind::paragraph:
            for (const QStringList &row : section.rows) append(out, _veterinaryParagraph(cellAt(row, 0)));
            break;
        case VeterinarySectionKind::healthTimeline:
            entries([](const QStringList &row) { return _veterinaryHealthTimelineRecord(row); });
            break;
        case VeterinarySectionKind::medicationPlan:
            entries([](const QStringList &row) { return _veterinaryMedicationRecord(row); });
            break;
        case VeterinarySectionKind::safetyChecklist:
            out.push_back(_veterinarySurgerySafetyChecklistTable(section));
            break;
        case VeterinarySectionKind::usedItems:
            out.push_back(_veterinarySurgeryUsedItemsTable(section));
            break;
        // The two approval kinds have already returned above. They are listed here so that the
        // switch names them without a default branch, which lets the compiler warn about a kind
        // added later.
        case VeterinarySectionKind::record:
        case VeterinarySectionKind::compactApproval:
        case VeterinarySectionKind::approval:
            entries([&section](const QStringList &row) { return _veterinaryRecord(section, row); });
            break;
    }
    return out;
}

pdf::Block ExportService::_veterinarySectionTitle(const QString &title) {
    pdf::BoxStyle band;
    band.fill = kFill;
    band.borderWidth = 1.5;
    band.borderColor = kMuted;
    band.borderSides = pdf::Side::Left;
    band.padding = pdf::Insets::symmetric(5, 2);
    return pdf::box(band, {pdf::text(title, {12.5, true})});
}

// The fixed width is what lets the tiles line up in rows. On a page 595 points wide with side
// margins of 18, 559 points remain: three tiles take 540, and a fourth goes to the next line.
pdf::Block ExportService::_veterinarySummaryTile(const QString &label, const QString &value) {
    pdf::BoxStyle tile;
    tile.width = 180;
    tile.borderWidth = 0.35;
    tile.borderColor = kLines;
    tile.padding = pdf::Insets::symmetric(4, 2);
    return pdf::box(tile,
                    {labelText(cleaned(label)), pdf::gap(1), pdf::text(orDefault(cleaned(value), kDash), {10.5})});
}

// Draws one table row as a heading, then its short values as tiles, then its long values at full
// width. Columns used in the heading are not repeated below.
std::vector<pdf::Block> ExportService::_veterinaryRecord(const ExportSection &section, const QStringList &row) {
    const QStringList &headers = section.headers;
    const qsizetype n = headers.size();
    Blocks out;
    QString heading;
    // The index of the first column not yet used by the heading. For an empty row it stays 0,
    // there is no heading, and each header is drawn with a dash as its value.
    qsizetype first = 0;
    if (n > 0 && !row.isEmpty()) {
        // A record that starts with a date takes its first two cells as the heading without their
        // header names: "12.05" and "Kontrol" give "12.05 • Kontrol", and the fields start at
        // column 2. Otherwise the heading is the first header with its value, or the header alone
        // if the value is blank, and the fields start at column 1.
        if (n >= 2 && row.size() >= 2 && normalizedVeterinaryText(headers[0]) == u"tarih") {
            heading = row[0] + QStringLiteral(" • ") + row[1];
            first = 2;
        } else {
            const QString value = cleaned(row[0]);
            heading = value.isEmpty() ? headers[0] : headers[0] + QStringLiteral(": ") + value;
            first = 1;
        }
    }
    if (!heading.trimmed().isEmpty()) {
        out.push_back(pdf::text(heading, {10.5, true}));
        out.push_back(pdf::gap(1.2));
    }
    // Two lists, because tiles flow side by side while long text needs the full width. This
    // changes the order: if the second of four fields is long, the others come first as tiles and
    // it follows below them.
    Blocks tiles;
    Blocks longFields;
    for (qsizetype i = first; i < n; ++i) {
        const QString value = cellAt(row, i);
        if (isLongVeterinaryField(headers[i], value))
            append(longFields, _veterinaryLongField(headers[i], value));
        else
            tiles.push_back(_veterinarySummaryTile(headers[i], value));
    }
    if (!tiles.empty()) {
        out.push_back(pdf::wrap(std::move(tiles), 5, 2.5));
        out.push_back(pdf::gap(1.2));
    }
    append(out, std::move(longFields));
    return out;
}

// Label above, text below in pieces. A value of 900 characters becomes at least three paragraphs,
// and an empty one becomes a single dash.
std::vector<pdf::Block> ExportService::_veterinaryLongField(const QString &label, const QString &value) {
    Blocks out{labelText(cleaned(label)), pdf::gap(1)};
    appendPieces(out, orDefault(cleaned(value), kDash), 0.8);
    out.push_back(pdf::gap(1.5));
    return out;
}

std::vector<pdf::Block> ExportService::_veterinaryFieldValue(const QString &label, const QString &value) {
    const QString cleanLabel = cleaned(label);
    const QString cleanValue = orDefault(cleaned(value), kDash);
    // Exactly 210 characters still fit the side-by-side form; 211, or a line break at any length,
    // switch to the stacked form, whose pieces can be spread over pages.
    if (cleanValue.size() > 210 || cleanValue.contains(u'\n')) return _veterinaryLongField(cleanLabel, cleanValue);
    pdf::BoxStyle padded;
    padded.padding.top = 0.8;
    padded.padding.bottom = 0.8;
    // The label column has a fixed width, so the values of successive rows start at the same
    // position. The thin rule after the box closes each row.
    return {pdf::box(padded,
                     {pdf::row({pdf::RowItem::fixed(112, labelText(cleanLabel)), pdf::RowItem::fixed(5, pdf::gap(5)),
                                pdf::RowItem::flex(pdf::text(cleanValue, {10.5}))})}),
            pdf::rule(0.25, kFill)};
}

std::vector<pdf::Block> ExportService::_veterinaryParagraph(const QString &text) {
    Blocks out;
    appendPieces(out, orDefault(cleaned(text), kDash), 0.8);
    out.push_back(pdf::gap(1.2));
    return out;
}

// Cells are read by position: name, dose, frequency, duration, application, instructions. Only the
// name has a fallback; the other parts are left out when blank.
std::vector<pdf::Block> ExportService::_veterinaryMedicationRecord(const QStringList &row) {
    Blocks out{pdf::text(orDefault(cleaned(cellAt(row, 0)), QStringLiteral("İlaç")), {10.5, true})};
    QStringList details;
    const QString labels[] = {QStringLiteral("Doz: "), QStringLiteral("Sıklık: "), QStringLiteral("Süre: "),
                              QStringLiteral("Uygulama: ")};
    // Label i belongs to cell i + 1, since cell 0 is the name. With a dose of "5 mg", no frequency
    // and a duration of "7 gün", the line reads "Doz: 5 mg • Süre: 7 gün". The limit of 4 has to
    // match the length of labels.
    for (qsizetype i = 0; i < 4; ++i) {
        const QString value = cleaned(cellAt(row, i + 1));
        if (!value.isEmpty()) details.append(labels[i] + value);
    }
    if (!details.isEmpty()) {
        out.push_back(pdf::gap(1));
        out.push_back(pdf::text(details.join(QStringLiteral(" • ")), {9.5}));
    }
    const QString instructions = cleaned(cellAt(row, 5));
    if (!instructions.isEmpty()) {
        out.push_back(pdf::gap(1));
        appendPieces(out, instructions, 0);
    }
    return out;
}

// Expects date, kind, title, detail and clinician in this order. Each part brings its own gap and
// is skipped when blank, so a row of blank cells yields no blocks at all.
std::vector<pdf::Block> ExportService::_veterinaryHealthTimelineRecord(const QStringList &row) {
    const QString date = cleaned(cellAt(row, 0));
    const QString kind = cleaned(cellAt(row, 1));
    const QString title = cleaned(cellAt(row, 2));
    const QString detail = cleaned(cellAt(row, 3));
    const QString clinician = cleaned(cellAt(row, 4));
    Blocks out;
    // Joined from a list so that the dot appears only when both date and kind are present.
    QStringList head;
    if (!date.isEmpty()) head.append(date);
    if (!kind.isEmpty()) head.append(kind);
    if (!head.isEmpty()) out.push_back(pdf::text(head.join(QStringLiteral(" • ")), {9.5, true}));
    if (!title.isEmpty()) {
        out.push_back(pdf::gap(1));
        out.push_back(pdf::text(title, {10.5, true}));
    }
    if (!detail.isEmpty()) {
        out.push_back(pdf::gap(1));
        appendPieces(out, detail, 0);
    }
    if (!clinician.isEmpty()) {
        out.push_back(pdf::gap(1));
        out.push_back(pdf::text(QStringLiteral("Hekim: ") + clinician, {9, false, kMuted}));
    }
    return out;
}

// ===== Tables and approval blocks =====

pdf::Block ExportService::_veterinarySurgeryUsedItemsTable(const ExportSection &section) {
    // A missing cell, a blank one and a lone "-" all count as no value. The caller chooses what
    // stands in for it: a dash by default, a general product word for the name, and an empty
    // string for the kind so that its line can be dropped.
    auto valueAt = [](const QStringList &row, qsizetype index, const QString &empty = kDash) {
        if (index >= row.size()) return empty;
        const QString value = cleaned(row[index]);
        return value.isEmpty() || value == u"-" ? empty : value;
    };
    auto productCell = [&](const QStringList &row) {
        Blocks content{pdf::text(valueAt(row, 1, QStringLiteral("İlaç / malzeme")), {10.5, true})};
        const QString kind = valueAt(row, 0, QString());
        if (!kind.isEmpty()) content.push_back(pdf::text(kind, {9, false, kMuted}));
        return content;
    };
    const pdf::Insets headerPadding = pdf::Insets::symmetric(3.5, 2.5);
    const pdf::Insets cellPadding = pdf::Insets::symmetric(3.5, 2.6);
    std::vector<std::vector<pdf::TableCell>> rows;
    rows.reserve(static_cast<std::size_t>(section.rows.size()) + 1);
    std::vector<pdf::TableCell> header;
    for (const QString &title : {QStringLiteral("Ürün / İlaç"), QStringLiteral("Miktar"), QStringLiteral("Uygulama"),
                                 QStringLiteral("Lot / Seri"), QStringLiteral("Not")})
        header.push_back({{pdf::text(title, {9, true, kStrong})}, kFill, headerPadding});
    rows.push_back(std::move(header));
    for (const QStringList &row : section.rows) {
        // The order of these cells has to follow the header titles above and the five column
        // widths passed to the table.
        rows.push_back({
            {productCell(row), std::nullopt, cellPadding},
            {{pdf::text(valueAt(row, 2), {9.5, true, kDark})}, std::nullopt, cellPadding},
            {{pdf::text(valueAt(row, 3), {9.5, false, kDark})}, std::nullopt, cellPadding},
            {{pdf::text(valueAt(row, 4), {9.5, false, kDark})}, std::nullopt, cellPadding},
            {{pdf::text(valueAt(row, 5), {9.5, false, kDark})}, std::nullopt, cellPadding},
        });
    }
    return pdf::table({{2.6}, {0.95}, {1.05}, {1.25}, {1.65}}, 0.3, kLines, std::move(rows), 1);
}

// Each row holds two pairs of check and status side by side. A row labelled as the control note is
// taken out of the table and printed under it.
pdf::Block ExportService::_veterinarySurgerySafetyChecklistTable(const ExportSection &section) {
    auto cell = [](const QString &text, bool header, bool status) {
        const QString value = orDefault(cleaned(text), kDash);
        pdf::TextStyle style{10.5, false, kDark};
        if (header) {
            style = {9, true, kDark};
        } else if (status) {
            style.bold = true;
            // Statuses are all bold; one that is not the completed word, compared in lower case,
            // is muted. That includes a missing status, which has already become a dash at this
            // point.
            if (simpleLower(value) != u"tamamlandı") style.color = kMuted;
        }
        return pdf::TableCell{{pdf::text(value, style)},
                              header ? std::optional<QColor>(kFill) : std::nullopt,
                              pdf::Insets::symmetric(4, 2.5)};
    };
    QString note;
    std::vector<std::vector<pdf::TableCell>> rows;
    std::vector<pdf::TableCell> header;
    for (const QString &title :
         {QStringLiteral("Kontrol"), QStringLiteral("Durum"), QStringLiteral("Kontrol"), QStringLiteral("Durum")})
        header.push_back(cell(title, true, false));
    rows.push_back(std::move(header));
    for (const QStringList &row : section.rows) {
        // The label is compared in normalized form. If several such rows occur, the last one
        // supplies the note, and a blank last one means that none is printed.
        if (normalizedVeterinaryText(cellAt(row, 0)) == u"kontrol notu") {
            note = cellAt(row, 1).trimmed();
            continue;
        }
        rows.push_back({cell(cellAt(row, 0), false, false), cell(cellAt(row, 1), false, true),
                        cell(cellAt(row, 2), false, false), cell(cellAt(row, 3), false, true)});
    }
    Blocks stack{pdf::table({{3.0}, {1.45}, {3.0}, {1.45}}, 0.35, kLines, std::move(rows), 1)};
    if (!note.isEmpty()) {
        stack.push_back(pdf::gap(2.5));
        stack.push_back(
            pdf::row({pdf::RowItem::fixed(82, pdf::text(QStringLiteral("Kontrol notu:"), {9, true, kMuted})),
                      pdf::RowItem::flex(pdf::text(_sanitizePdfText(note), {10.5}))}));
    }
    // Without a note the table is returned on its own, with no column wrapped around it.
    if (stack.size() == 1) return stack.front();
    return pdf::column(std::move(stack));
}

// Two cards that share the width equally around a gap of 6. The block takes no section, so the
// rows and headers of an approval section have no effect on it.
pdf::Block ExportService::_veterinaryApprovalBlock() {
    return pdf::row({pdf::RowItem::flex(_veterinaryApprovalCard(QStringLiteral("Ridudizud Hekim"))),
                     pdf::RowItem::fixed(6, pdf::gap(6)),
                     pdf::RowItem::flex(_veterinaryApprovalCard(QStringLiteral("Kaşe / İmza")))});
}

// The height is fixed while the label strip takes only what its text and padding need; the rest of
// the frame stays empty for a handwritten entry.
pdf::Block ExportService::_veterinaryApprovalCard(const QString &label) {
    pdf::BoxStyle card;
    card.height = 32;
    card.borderWidth = 0.35;
    card.borderColor = kSeparator;
    pdf::BoxStyle strip;
    strip.fill = kStrip;
    strip.padding = pdf::Insets::symmetric(5, 2.6);
    return pdf::box(card, {pdf::box(strip, {pdf::text(label, {9, true, kStrong})})});
}

// A one-line form of the approval: name on the left, signature line on the right, in one frame.
// The headers replace the default labels one by one, so a section with a single header still gets
// the default on the right.
pdf::Block ExportService::_veterinaryCompactApprovalBlock(const ExportSection &section) {
    const QString left = section.headers.isEmpty() ? QStringLiteral("Ridudizud Hekim") : section.headers[0];
    const QString right = section.headers.size() < 2 ? QStringLiteral("Kaşe / İmza") : section.headers[1];
    // Only the first cell of the first row is used. With no rows or a blank cell, the text below
    // falls back to "Belirtilmedi".
    const QString value = section.rows.isEmpty() ? QString() : cleaned(cellAt(section.rows.front(), 0));

    // An empty box with only its bottom border drawn serves as the line to sign on. Having no
    // content, it needs the explicit height.
    pdf::BoxStyle line;
    line.height = 12.5;
    line.borderWidth = 0.6;
    line.borderColor = kMuted;
    line.borderSides = pdf::Side::Bottom;
    // The label takes its own width and the line gets what is left, so a longer header shortens
    // the line instead of running into it.
    const pdf::Block signature =
        pdf::row({pdf::RowItem::intrinsic(pdf::text(right + QStringLiteral(": "), {9, true, kMuted})),
                  pdf::RowItem::fixed(4, pdf::gap(4)), pdf::RowItem::flex(pdf::box(line, {}))});

    pdf::BoxStyle frame;
    frame.borderWidth = 0.35;
    frame.borderColor = kSeparator;
    frame.padding = pdf::Insets::symmetric(5, 2);
    const pdf::Block inner = pdf::row(
        {pdf::RowItem::flex(_veterinaryInlineApprovalField(left, orDefault(value, QStringLiteral("Belirtilmedi")))),
         pdf::RowItem::fixed(10, pdf::gap(10)), pdf::RowItem::flex(signature)},
        pdf::CrossAlign::Center);
    return pdf::column({_veterinarySectionTitle(section.title), pdf::gap(2), pdf::box(frame, {inner})});
}

// Label and value on one line, built like the signature half so that both sides of the frame
// match. The value is printed as given; the caller has already cleaned it and filled in a default.
pdf::Block ExportService::_veterinaryInlineApprovalField(const QString &label, const QString &value) {
    return pdf::row({pdf::RowItem::intrinsic(pdf::text(label + QStringLiteral(": "), {9, true, kMuted})),
                     pdf::RowItem::fixed(3, pdf::gap(3)), pdf::RowItem::flex(pdf::text(value, {10.5}))});
}
