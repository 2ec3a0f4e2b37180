#pragma once

#include <QByteArray>
#include <QString>

// A picked photo as the customer record keeps it: scaled down to fit 1600 × 1600 px (never up, the aspect kept)
// and written as JPEG of quality 82, so that a camera's picture does not carry megabytes into the record and
// through the synchronisation.
struct StoredPhoto {
    QByteArray bytes;  // empty when refused
    QString refusal;   // the Turkish reason when the file is no picture that can be read
};

inline constexpr int kStoredPhotoMaxSide = 1600;
inline constexpr int kStoredPhotoQuality = 82;

StoredPhoto photoForStorage(const QByteArray &fileBytes);
// The file dialog's filter: the picture types this system can read, of PNG, JPG, BMP and WEBP.
QString photoFileFilter();
