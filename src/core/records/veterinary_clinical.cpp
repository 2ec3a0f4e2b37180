#include "core/records/veterinary_clinical.h"

#include <QStringList>
#include <algorithm>
#include <climits>

#include "core/records/veterinary_surgery.h"

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isAsciiAlnum(QChar c) {
    return isAsciiDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

template <class Pred>
QString keepOnly(const QString &text, Pred keep) {
    QString out;
    for (QChar c : text)
        if (keep(c)) out += c;
    return out;
}

// The last `width` characters, or the whole text padded on the left with zeros.
QString lastPadded(const QString &text, qsizetype width) {
    return text.size() >= width ? text.right(width) : text.rightJustified(width, QLatin1Char('0'));
}

// A decimal integer with an optional plus sign; none when it does not fit 64 bits.
std::optional<std::int64_t> parseDecimal(const QString &text) {
    qsizetype i = text.startsWith(QLatin1Char('+')) ? 1 : 0;
    if (i == text.size()) return std::nullopt;
    std::int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (!isAsciiDigit(text[i])) return std::nullopt;
        const int digit = text[i].unicode() - '0';
        if (n > (INT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// The widest span of instants a stored date may hold: 100 000 000 days either side of the epoch.
constexpr std::int64_t kMaxInstantMicros = 8'640'000'000'000'000'000;

}  // namespace

QString VeterinaryPrescription::clinicPrescriptionNumber() const {
    const QStringList pieces = id.trimmed().split(QLatin1Char('-'));
    if (pieces.size() >= 5 && pieces[0].compare(QLatin1String("vet"), Qt::CaseInsensitive) == 0 &&
        pieces[1].compare(QLatin1String("rx"), Qt::CaseInsensitive) == 0) {
        // Ids of the form prefix-micros-sequence-random: the sequence goes before the time part.
        int year = createdAt.year();
        QString timePart = QStringLiteral("000");
        if (const auto micros = parseDecimal(pieces[2])) {
            if (*micros <= kMaxInstantMicros) year = LocalDateTime::fromEpochMicros(*micros).year();
            timePart = lastPadded(QString::number(*micros), 3);
        }
        const QString sequencePart = lastPadded(keepOnly(pieces[3], isAsciiDigit), 4);
        const QString randomPart = lastPadded(keepOnly(pieces[4], isAsciiAlnum).toUpper(), 6);
        return QStringLiteral("RX-%1-%2-%3-%4").arg(year).arg(sequencePart, timePart, randomPart);
    }
    return QStringLiteral("RX-%1-0000-000-%2")
        .arg(createdAt.year())
        .arg(lastPadded(keepOnly(id, isAsciiAlnum).toUpper(), 6));
}
