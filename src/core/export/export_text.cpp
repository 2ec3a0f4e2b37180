#include "core/export/export_text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/platform/platform.h"

namespace exporttext {

QString sanitizePdfText(const QString &text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F)) c = u' ';
    }
    return out;
}

QStringList splitPdfText(const QString &text, int maxLength) {
    const QString dash = QStringLiteral("—");
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {dash};
    const qsizetype max = std::max(1, maxLength);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList lines;
    for (const QString &rawParagraph : trimmed.split(u'\n')) {
        const QString paragraph = rawParagraph.trimmed();
        if (paragraph.isEmpty()) {
            lines.append(QStringLiteral(" "));
            continue;
        }
        QString current;
        for (QString word : paragraph.split(whitespace, Qt::SkipEmptyParts)) {
            while (word.size() > max) {
                if (!current.isEmpty()) {
                    lines.append(current);
                    current.clear();
                }
                lines.append(word.left(max));
                word = word.mid(max);
            }
            const QString candidate = current.isEmpty() ? word : current + u' ' + word;
            if (candidate.size() > max && !current.isEmpty()) {
                lines.append(current);
                current = word;
            } else {
                current = candidate;
            }
        }
        if (!current.isEmpty()) lines.append(current);
    }
    if (lines.isEmpty()) return {dash};
    return lines;
}

QString safeFileName(const QString &name) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString out = name;
    out.replace(forbidden, QStringLiteral("_"));
    out.replace(blanks, QStringLiteral("_"));
    out.replace(underscores, QStringLiteral("_"));
    if (out.startsWith(u'_')) out.remove(0, 1);
    if (out.endsWith(u'_')) out.chop(1);
    if (out.isEmpty()) return QString::fromUtf16(kDefaultFileName);
    return out;
}

QString nextAvailablePath(const QString &folder, const QString &fileName,
                          const std::function<bool(const QString &path)> &taken) {
    auto isTaken = [&taken](const QString &path) { return taken ? taken(path) : QFileInfo::exists(path); };
    const QDir dir(folder);
    const QString first = dir.filePath(fileName);
    if (!isTaken(first)) return first;
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot);
    for (int n = 2; n <= 9999; ++n) {
        const QString candidate = dir.filePath(base + u'_' + QString::number(n) + extension);
        if (!isTaken(candidate)) return candidate;
    }
    return dir.filePath(base + u'_' + QString::number(platform::nowMicros() / 1000) + extension);
}

}  // namespace exporttext
