#include "core/cloud/row_pages.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// A value in a logic tree: a number as it is, a text in double quotes with a backslash before a quote or a
// backslash, so that no character of it (",", ".", ":", "(", ")") is read as the tree's own.
QString treeValue(const RowKeyColumn &column, const QString &value) {
    if (column.number) return value;
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// The rows after `last` on the key's columns from `from` on, as a condition of a logic tree.
QString afterFrom(const std::vector<RowKeyColumn> &key, const QStringList &last, std::size_t from) {
    const RowKeyColumn &column = key[from];
    const QString value = treeValue(column, last[qsizetype(from)]);
    const QString greater = column.name + QStringLiteral(".gt.") + value;
    if (from + 1 == key.size()) return greater;
    return QStringLiteral("or(%1,and(%2.eq.%3,%4))").arg(greater, column.name, value, afterFrom(key, last, from + 1));
}

const QString kUnreadableRange = QStringLiteral(
    "Bulut sunucusunun yanıtı hangi satırları taşıdığını doğru söylemiyor; eksik olabilecek liste alınmadı. "
    "Kayıtlar bir sonraki eşitlemede yeniden okunacak.");

}  // namespace

QString rowKeyOrder(const std::vector<RowKeyColumn> &key) {
    QStringList terms;
    for (const RowKeyColumn &column : key) terms << column.name + QStringLiteral(".asc");
    return terms.join(QLatin1Char(','));
}

std::vector<std::pair<QString, QString>> rowsAfter(const std::vector<RowKeyColumn> &key, const QStringList &last) {
    std::vector<std::pair<QString, QString>> filters;
    if (key.empty() || last.size() != qsizetype(key.size())) return filters;
    if (key.size() == 1) {
        // A filter of its own takes its value as it is.
        filters.emplace_back(key.front().name, QStringLiteral("gt.") + last.front());
        return filters;
    }
    if (key.front().number) filters.emplace_back(key.front().name, QStringLiteral("gte.") + last.front());
    const QString tree = afterFrom(key, last, 0);
    // The outer "or(…)" is the filter's own.
    filters.emplace_back(QStringLiteral("or"), tree.mid(2));
    return filters;
}

std::optional<QString> pageRefusal(const QByteArray &contentRange, qsizetype rows, qsizetype pageSize) {
    static const QRegularExpression kRange(QStringLiteral(R"(^(?:\*|(\d{1,18})-(\d{1,18}))/(\*|\d{1,18})$)"));
    const QRegularExpressionMatch match = kRange.match(QString::fromLatin1(contentRange.trimmed()));
    if (!match.hasMatch()) return kUnreadableRange;
    if (rows == 0) {
        if (match.hasCaptured(1)) return kUnreadableRange;
    } else if (!match.hasCaptured(1) || match.captured(1).toLongLong() != 0 ||
               match.captured(2).toLongLong() != qint64(rows) - 1) {
        return kUnreadableRange;
    }
    if (match.captured(3) == QLatin1String("*")) return std::nullopt;
    const qint64 total = match.captured(3).toLongLong();
    if (total < rows) return kUnreadableRange;
    // A short page ends the read: it must be all there is.
    if (rows < pageSize && total > rows)
        return QStringLiteral(
                   "Bulut sunucusu bir okumada en fazla %1 satır veriyor; kayıtların tamamı alınamadı. Sunucunun API "
                   "ayarlarında satır sınırı (max rows) en az %2 olmalı.")
            .arg(QString::number(rows), QLocale(QLocale::Turkish).toString(kRowsPerPage));
    return std::nullopt;
}

bool pageEndsRead(const QByteArray &contentRange, qsizetype rows, qsizetype pageSize) {
    if (rows == 0) return true;
    if (rows >= pageSize) return false;
    return !contentRange.trimmed().endsWith("/*");
}
