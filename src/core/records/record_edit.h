#pragma once

// What an editor keeps of the record it edits, so that its save puts onto the record as it stands then only
// what the user changed (edit_merge.h).

#include <QString>
#include <QStringList>

template <class R>
struct OpenedRecord {
    R opened;               // the record as the editor opened it
    QStringList agreed;     // fields another desk changed meanwhile whose value the user agreed to replace
    QStringList conflicts;  // after a save refused with kEditConflictText: the fields not agreed to yet
};

// The conflict of a record merged as a whole.
inline const QString kWholeRecord = QStringLiteral("*");
inline const QString kEditConflictText = QStringLiteral("Bu kayıt siz düzenlerken başka bir cihazda değiştirildi.");
