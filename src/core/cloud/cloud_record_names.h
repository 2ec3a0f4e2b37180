#pragma once

#include <QString>
#include <string>

struct StoreState;

// A synchronised record as a message names it: its kind and its name, description or id, as in
// Müşteri “Ayşe Yılmaz”. `key` is the cloud record key ("customers/c1"), `payload` the record's JSON.
QString cloudRecordName(const QString &key, const std::string &payload);
// The same; a record without words of its own for itself is named, where the state holds them, by what it belongs
// to (its stock item, its pet and the pet's owner, its customer) before its id.
QString cloudRecordName(const QString &key, const std::string &payload, const StoreState &state);

// The status of a run that left nothing to name.
inline QString cloudAllCurrentText() {
    return QStringLiteral("Tüm kayıtlar, kullanıcı yetkileri, tahlil ve görüntüleme dosyaları güncel.");
}
