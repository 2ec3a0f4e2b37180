#pragma once

#include <QString>

// Lower-casing that gives the same result on every machine whatever its locale: one character
// for one ("İ" becomes "i", where QString::toLower would add a combining dot).
QString simpleLower(const QString &text);

// The search form of a text: trimmed, lower-cased as above, and the Turkish letters ı, ş, ğ, ü, ö, ç
// folded to i, s, g, u, o, c, so that "Çağrı" is found by "cagri".
QString searchFold(const QString &text);

// Upper-casing as Turkish writes it: "i" becomes "İ" and "ı" becomes "I" (QString::toUpper gives "I" for both),
// everything else as Unicode says.
QString turkishUpper(const QString &text);
