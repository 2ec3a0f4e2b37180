#pragma once

#include <QStringView>

// Whether a text can stand as a record's id: not empty, no "/" or "\" (a cloud key is "collection/id", and a stored
// path reads "\" as "/"), nothing blank or invisible at either end (Unicode spaces, zero-width, format and control
// characters: a trimmed copy would be another id), and neither "." nor "..".
bool usableRecordId(QStringView id);

// Whether a character is blank or invisible: a space of any kind, a control or format character (zero-width space
// and joiners, the byte order mark, …) or half of a surrogate pair standing alone.
bool blankOrInvisible(char32_t c);

// Whether a text, trimmed as a key's or a path's segment is, would be "." or "..".
bool trimsToPathStep(QStringView text);
