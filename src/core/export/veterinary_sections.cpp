/*
 * Sorts an export section into one of the clinical layout's drawing kinds and picks out the record
 * fields that need a block of their own. The kind rests only on the title, the headers and whether
 * there are rows. The tests run in a fixed order and the first match wins, with the record kind as
 * the fallback.
 */
#include "core/export/veterinary_sections.h"

#include <QStringList>

#include "core/rules/text_folding.h"

QString normalizedVeterinaryText(const QString &text) { return simpleLower(text.trimmed()); }

namespace {

// Comparing the counts first keeps the index into the headers in range. The expected words must
// already be lower-cased, since only the section's side is normalized.
bool headersAre(const ExportSection &section, std::initializer_list<const char16_t *> expected) {
    if (section.headers.size() != static_cast<qsizetype>(expected.size())) return false;
    qsizetype i = 0;
    for (const char16_t *header : expected)
        if (normalizedVeterinaryText(section.headers[i++]) != QStringView(header)) return false;
    return true;
}

bool isFieldValue(const ExportSection &section) {
    if (section.headers.size() != 2 || normalizedVeterinaryText(section.headers[0]) != u"alan") return false;
    const QString second = normalizedVeterinaryText(section.headers[1]);
    return second == u"bilgi" || second == u"değer";
}

// Only "ilaç" has a fixed place; the other three may stand anywhere among the five or more
// headers.
bool isMedicationPlan(const ExportSection &section) {
    if (section.headers.size() < 5 || normalizedVeterinaryText(section.headers[0]) != u"ilaç") return false;
    QStringList normalized;
    for (const QString &header : section.headers) normalized.append(normalizedVeterinaryText(header));
    return normalized.contains(u"doz") && normalized.contains(u"sıklık") && normalized.contains(u"süre");
}

}  // namespace

VeterinarySectionKind veterinarySectionKind(const ExportSection &section) {
    const QString trimmedTitle = section.title.trimmed();
    if (trimmedTitle == u"Onay / İmza" || trimmedTitle == u"Onay / Imza") return VeterinarySectionKind::compactApproval;
    const QString title = normalizedVeterinaryText(section.title);
    if (title == u"onay") return VeterinarySectionKind::approval;
    // Comes after the approval titles, so those keep their kind even without rows.
    if (section.rows.isEmpty()) return VeterinarySectionKind::noRows;
    if (isFieldValue(section)) return VeterinarySectionKind::fieldValue;
    if (section.headers.size() == 1) return VeterinarySectionKind::paragraph;
    if (headersAre(section, {u"tarih", u"tür", u"başlık", u"detay", u"personel / hekim"}))
        return VeterinarySectionKind::healthTimeline;
    if (isMedicationPlan(section)) return VeterinarySectionKind::medicationPlan;
    // The title must match too: the same four headers under another title end as a plain record.
    if (title == u"cerrahi güvenlik kontrolü" && headersAre(section, {u"kontrol", u"durum", u"kontrol", u"durum"}))
        return VeterinarySectionKind::safetyChecklist;
    if (title == u"kullanılan ilaç / malzeme" &&
        headersAre(section, {u"tür", u"ad", u"miktar", u"uygulama", u"lot / seri", u"not"}))
        return VeterinarySectionKind::usedItems;
    return VeterinarySectionKind::record;
}

bool isLongVeterinaryField(const QString &label, const QString &value) {
    if (value.size() > 180) return true;
    const QString normalized = normalizedVeterinaryText(label);
    // Matches inside the label as well, so "Notlar" counts through "not", even with a value of 180
    // characters or fewer.
    for (const char16_t *word : {u"açıklama", u"detay", u"talimat", u"not", u"yorum"})
        if (normalized.contains(QStringView(word))) return true;
    return false;
}
