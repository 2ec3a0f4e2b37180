#pragma once

#include <QString>
#include <QStringList>
#include <string>

struct StoreState;

// A synchronised record as a message names it, as the user knows it and never by its id: its kind, its own name
// or description, and, with the state to look them up in, whose it is and its date, as in Müşteri “Ayşe Yılmaz”
// or Yatış kaydı (Pamuk · Ayşe Yılmaz · 07.03.2026). `key` is the cloud record key ("customers/c1"), `payload`
// the record's JSON.
QString cloudRecordName(const QString &key, const std::string &payload, const StoreState *state = nullptr);

// The text cut to at most `longest` characters, the last "…" when cut (never half a character).
QString shortenedText(const QString &text, qsizetype longest);

// The first `shown` of the names, then how many more ("… ve 12 kayıt daha", `unit` naming what is counted):
// a notice about many records stays short.
QString firstNamed(const QStringList &all, const QString &unit, qsizetype shown = 5);

// The status of a run that left nothing to name.
inline QString cloudAllCurrentText() {
    return QStringLiteral("Tüm kayıtlar, kullanıcı yetkileri, tahlil ve görüntüleme dosyaları güncel.");
}
