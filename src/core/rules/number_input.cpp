#include "core/rules/number_input.h"

#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>

std::optional<double> parseDecimalInput(const QString &text) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    QString plain = text.trimmed();
    plain.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!decimal.match(plain).hasMatch()) return std::nullopt;
    const QByteArray latin = plain.toLatin1();
    const double value = std::strtod(latin.constData(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}
