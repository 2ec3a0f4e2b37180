#include "modules/customers/customer_photo_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>
#include <vector>

namespace {

struct PhotoFormat {
    const char *format;
    const char *name;
    const char *patterns;
};
constexpr PhotoFormat kPhotoFormats[] = {
    {"png", "PNG", "*.png"}, {"jpeg", "JPG", "*.jpg *.jpeg"}, {"bmp", "BMP", "*.bmp"}, {"webp", "WEBP", "*.webp"}};

// Only what the image plug-ins of this system read (WEBP needs one of its own).
std::vector<PhotoFormat> readableFormats() {
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    std::vector<PhotoFormat> formats;
    for (const PhotoFormat &f : kPhotoFormats)
        if (supported.contains(QByteArray(f.format))) formats.push_back(f);
    return formats;
}

QString notAPhoto() {
    QStringList names;
    for (const PhotoFormat &f : readableFormats()) names << QString::fromLatin1(f.name);
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    const QString listed = names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" veya ") + last;
    return QStringLiteral("Seçilen dosya açılabilen bir fotoğraf değil. %1 biçiminde bir resim seçin.").arg(listed);
}

}  // namespace

QString photoFileFilter() {
    QStringList patterns;
    for (const PhotoFormat &f : readableFormats()) patterns << QString::fromLatin1(f.patterns);
    return QStringLiteral("Resimler (%1)").arg(patterns.join(QLatin1Char(' ')));
}

StoredPhoto photoForStorage(const QByteArray &fileBytes) {
    QByteArray input = fileBytes;
    QBuffer source(&input);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // A phone's picture stands as its EXIF orientation says; the written copy keeps no EXIF.
    reader.setAutoTransform(true);
    if (!reader.canRead()) return {{}, notAPhoto()};
    // Decoding at the reduced size keeps a very large picture within the reader's memory bound. The box is a
    // square, so a turned picture fits it the same way.
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > kStoredPhotoMaxSide || full.height() > kStoredPhotoMaxSide)) {
        QSize fitted = full.scaled(kStoredPhotoMaxSide, kStoredPhotoMaxSide, Qt::KeepAspectRatio);
        reader.setScaledSize(fitted.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return {{}, QStringLiteral("Fotoğraf açılamadı; dosya bozuk ya da çok büyük olabilir.")};
    if (image.width() > kStoredPhotoMaxSide || image.height() > kStoredPhotoMaxSide)
        image = image.scaled(kStoredPhotoMaxSide, kStoredPhotoMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // JPEG has no transparency: a transparent part turns white rather than black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer target(&out);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, "jpeg");
    writer.setQuality(kStoredPhotoQuality);
    if (!writer.write(flat)) return {{}, QStringLiteral("Fotoğraf kaydedilemedi; resim dönüştürülemedi.")};
    return {out, {}};
}
