#include "core/persistence/record_json.h"

#include <atomic>

#include "core/platform/app_error.h"

namespace recordjson {

void writeTaxSpec(JsonTextWriter &w, const TaxSpec &spec) {
    w.beginObject();
    w.key("rate");
    w.real(spec.rate());
    w.key("priceMode");
    w.asciiString(taxPriceModeName(spec.priceMode()));
    w.key("treatment");
    w.asciiString(taxTreatmentName(spec.treatment()));
    w.endObject();
}

TaxSpec readTaxSpec(const JsonValue &v) {
    if (!v.isObject()) return kDefaultTaxSpec;
    double rate = 0.0;
    std::string_view mode, treatment;
    for (auto field : v.object()) {
        const JsonValue value(field.value);
        // The last of repeated keys counts.
        if (field.key == "rate")
            rate = value.isNumber() ? value.numberAsDouble() : 0.0;
        else if (field.key == "priceMode")
            mode = value.isString() ? value.stringView() : std::string_view();
        else if (field.key == "treatment")
            treatment = value.isString() ? value.stringView() : std::string_view();
    }
    if (!std::isfinite(rate) || rate < 0 || rate > 100) rate = 0.0;
    return TaxSpec(rate, taxPriceModeFromName(mode), taxTreatmentFromName(treatment));
}

std::size_t nextRecordTypeNumber() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

void throwCastError(const char *key) {
    throw StateReadError(std::string("\"") + key + "\" alanı metin ya da null değil.");
}

}  // namespace recordjson

namespace jsonread {
namespace {

void appendTextForm(QString &out, const JsonValue &v) {
    if (v.isNull()) {
        out += QStringLiteral("null");
    } else if (v.isString()) {
        out += v.toQString();
    } else if (v.isBool()) {
        out += v.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (v.isNumber()) {
        if (v.isDoubleNumber())
            out += QString::fromLatin1(JsonTextWriter::realText(v.numberAsDouble()));
        else
            out += QString::number(v.numberAsInt());
    } else if (v.isArray()) {
        out += QLatin1Char('[');
        bool first = true;
        for (auto element : v.array()) {
            if (!first) out += QStringLiteral(", ");
            first = false;
            appendTextForm(out, JsonValue(element));
        }
        out += QLatin1Char(']');
    } else {
        out += QLatin1Char('{');
        bool first = true;
        for (auto field : v.object()) {
            if (!first) out += QStringLiteral(", ");
            first = false;
            out += QString::fromUtf8(field.key.data(), static_cast<qsizetype>(field.key.size()));
            out += QStringLiteral(": ");
            appendTextForm(out, JsonValue(field.value));
        }
        out += QLatin1Char('}');
    }
}

}  // namespace

QString textForm(const JsonValue &v) {
    QString out;
    appendTextForm(out, v);
    return out;
}

}  // namespace jsonread
