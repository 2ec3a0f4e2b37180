#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Text preparation for the PDF layouts and the output file names. Lengths count UTF-16 units.
namespace exporttext {

// Line breaks unified to "\n"; other control characters (tabs and line feeds stay) become blanks.
QString sanitizePdfText(const QString &text);
// Cuts a text at its line breaks and between words into lines of at most maxLength characters;
// longer words are cut hard. An empty text gives the one line "—"; an empty paragraph gives " ".
QStringList splitPdfText(const QString &text, int maxLength);

inline constexpr char16_t kDefaultFileName[] = u"Vorla_Cikti";

// Characters that no file name may hold become "_", runs of blanks and "_" one "_", and an
// edge "_" goes; an empty result becomes "Vorla_Cikti".
QString safeFileName(const QString &name);
// The first of folder/name, folder/base_2.ext … folder/base_9999.ext at which no file exists,
// else folder/base_<milliseconds since the epoch>.ext. taken tells whether a path is in use; by
// default, whether a file exists there.
QString nextAvailablePath(const QString &folder, const QString &fileName,
                          const std::function<bool(const QString &path)> &taken = {});

}  // namespace exporttext
