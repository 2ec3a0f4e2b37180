/*
 * Decides which lab measurements outlast a read and turns an attachment's stored path into a file
 * path under a local folder. attachmentLocalFilePath puts the stored path through
 * isSafeRelativeAttachmentPath before QDir joins anything, and that check splits the path at "/"
 * and hands the pieces to isSafeSegment, so one bad piece rejects the whole path.
 */
#include "core/records/veterinary_diagnostics.h"

#include <QDir>
#include <QStringList>

bool VeterinaryLabMeasurement::keepAfterRead() const {
    // The visit falls back to NaN for value, so a measurement without a readable number fails here
    // instead of showing as 0.
    if (id.trimmed().isEmpty() || name.trimmed().isEmpty() || !std::isfinite(value)) return false;
    if (referenceMin && !std::isfinite(*referenceMin)) return false;
    if (referenceMax && !std::isfinite(*referenceMax)) return false;
    // Equal bounds pass: 5 to 5 is kept, 7 to 5 is dropped.
    return !(referenceMin && referenceMax && *referenceMin > *referenceMax);
}

namespace {

// Names Windows opens as devices whatever the folder or extension.
bool isWindowsDeviceName(const QString &segment) {
    // The part before the first dot decides, so "nul.tar.gz" is matched as NUL.
    const QString base = segment.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList kNames = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                       QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (kNames.contains(base)) return true;
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           (base[3].isDigit() || base[3] == QChar(0x00B9) || base[3] == QChar(0x00B2) || base[3] == QChar(0x00B3));
}

bool isSafeSegment(const QString &segment) {
    if (segment.isEmpty() || segment == QLatin1String("..")) return false;
    const QChar last = segment.back();
    if (last == QLatin1Char('.') || last.isSpace()) return false;
    for (QChar c : segment)
        if (c == QLatin1Char(':') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return !isWindowsDeviceName(segment);
}

}  // namespace

bool isSafeRelativeAttachmentPath(const QString &relativePath) {
    if (relativePath.isEmpty()) return false;
    // Empty pieces are kept by split, so "/a" and "a//b" fail on their empty segment.
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    return std::all_of(segments.begin(), segments.end(), isSafeSegment);
}

QString attachmentLocalFilePath(const QString &folder, const QString &relativePath) {
    if (folder.isEmpty() || !isSafeRelativeAttachmentPath(relativePath)) return QString();
    return QDir(folder).filePath(relativePath);
}
