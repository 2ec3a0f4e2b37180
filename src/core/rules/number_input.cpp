#include "core/rules/number_input.h"

#include <QRegularExpression>

#include "core/rules/formatters.h"

TypedNumber readTypedNumber(const QString &text, std::optional<double> blank) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {.value = blank};
    // 1: sign; 2: grouped or plain digits, 3: their decimals after a comma; 4: decimals of a lone comma;
    // 5 and 6: digits and one or two decimals after a point. ASCII digits only: \d would take other scripts'.
    static const QRegularExpression form(QStringLiteral(
        R"(^([+-]?)(?:([1-9][0-9]{0,2}(?:[. \x{00A0}\x{202F}][0-9]{3})+|[0-9]+)(?:,([0-9]+))?|,([0-9]+)|([0-9]+)\.([0-9]{1,2}))$)"));
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch()) return {};
    QString plain = match.captured(1);
    if (match.hasCaptured(2)) {
        for (const QChar c : match.capturedView(2))
            if (c >= u'0' && c <= u'9') plain += c;
        if (match.hasCaptured(3)) plain += QLatin1Char('.') + match.captured(3);
    } else if (match.hasCaptured(4)) {
        plain += QStringLiteral("0.") + match.captured(4);
    } else {
        plain += match.captured(5) + QLatin1Char('.') + match.captured(6);
    }
    // Not the C library's reading: that one follows the process's locale.
    bool read = false;
    const double value = plain.toDouble(&read);
    // Only a number of more digits than a double holds fails here.
    if (!read || !std::isfinite(value) || std::abs(value) > kMaxAmount)
        return {.value = std::nullopt, .tooLarge = true};
    return {.value = value};
}

QString amountFieldText(double amount) { return formatDecimal(amount, 2); }

QString quantityFieldText(double quantity) { return quantityText(quantity); }

std::optional<QString> amountRefusal(double value) {
    if (!std::isfinite(value)) return kInvalidNumberText;
    if (std::abs(value) > kMaxAmount) return kAmountTooLargeText;
    return std::nullopt;
}

std::optional<QString> amountRefusal(std::initializer_list<double> values) {
    for (const double value : values)
        if (auto refusal = amountRefusal(value)) return refusal;
    return std::nullopt;
}
