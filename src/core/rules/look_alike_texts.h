#pragma once

#include <QString>
#include <QStringView>

// Texts that only look like another: logins are told apart by their e-mail and id, and a character that shows
// nothing, or a letter of another alphabet drawn the same, makes one pass for another.

// Whether the text holds a character that shows nothing or only a gap: a control or format character (zero-width
// space and joiners, direction marks, the byte order mark, …), a space or separator of any kind, or half of a
// surrogate pair standing alone.
bool holdsInvisibleCharacter(QStringView text);

// Whether the text holds letters of more than one of the alphabets whose letters look alike: Latin, Greek,
// Cyrillic and Armenian ("user-оwner" with a Cyrillic "о").
bool mixesLookAlikeScripts(QStringView text);

// The text with each character that shows nothing written out as "⟨U+200B⟩", so that two texts that differ only
// there look different.
QString withInvisiblesShown(QStringView text);
