/*
 * Checks how photoForStorage turns a picked file's bytes into the stored photo. Test pictures are
 * drawn and encoded in memory, passed in, and the result is decoded again to compare size or
 * pixels. A result holds either JPEG bytes or a refusal text for the user, with the other left
 * empty.
 */
#include "modules/customers/customer_photo_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {

QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

QByteArray picture(QSize size, const char *format = "png") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    return encoded(image, format);
}

QImage decoded(const QByteArray &bytes) { return QImage::fromData(bytes); }

}  // namespace

// Every picture ends up as a JPEG that fits 1600 × 1600, never enlarged, its aspect kept.
TEST(CustomerPhotoFile, FitsThePictureIntoTheBoxWithoutEnlargingIt) {
    const struct {
        const char *name;
        QSize size;
        const char *format;
        QSize stored;
    } cases[] = {
        {"small", {300, 200}, "png", {300, 200}},
        {"exactly the box", {1600, 1600}, "png", {1600, 1600}},
        {"one side at the bound", {1600, 900}, "jpeg", {1600, 900}},
        {"wide", {4000, 1000}, "png", {1600, 400}},
        {"tall", {1000, 4000}, "jpeg", {400, 1600}},
        {"just past the bound", {1601, 1601}, "bmp", {1600, 1600}},
        {"huge camera picture", {6000, 4500}, "jpeg", {1600, 1200}},
    };
    // The longer side sets the scale: 4000 × 1000 shrinks by 1600 / 4000 = 0.4 to 1600 × 400, and
    // 6000 × 4500 becomes 1600 × 1200.
    for (const auto &c : cases) {
        const StoredPhoto photo = photoForStorage(picture(c.size, c.format));
        EXPECT_TRUE(photo.refusal.isEmpty()) << c.name << ": " << photo.refusal.toStdString();
        EXPECT_TRUE(photo.bytes.startsWith(QByteArray::fromHex("ffd8"))) << c.name << " is stored as JPEG";
        EXPECT_EQ(decoded(photo.bytes).size(), c.stored) << c.name;
    }
}

TEST(CustomerPhotoFile, StoresAtQuality82AndTurnsTransparencyWhite) {
    QImage image(QSize(64, 48), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The right half is opaque, as the third argument is blue and alpha defaults to 255. At x =
    // 40, y = 30 the colour is (24, 74, 90), from 280 % 256 and 330 % 256.
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 11) % 256, 90));
    const StoredPhoto photo = photoForStorage(encoded(image, "png"));
    ASSERT_TRUE(photo.refusal.isEmpty());

    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    for (int y = 0; y < 48; ++y)
        for (int x = 32; x < 64; ++x) flat.setPixelColor(x, y, image.pixelColor(x, y));
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(82);
    ASSERT_TRUE(writer.write(flat));
    // Equal pixels through the same encoder at the same quality give equal bytes, so another
    // quality or background would show here.
    EXPECT_EQ(photo.bytes, expected);
    EXPECT_GT(QColor(decoded(photo.bytes).pixel(4, 4)).lightness(), 245) << "not black where it was transparent";
}

TEST(CustomerPhotoFile, RefusesWhatIsNoPicture) {
    QByteArray cutShort = picture({800, 600}, "png");
    // The remaining third still begins like a PNG, so recognising the header is not enough;
    // decoding has to fail.
    cutShort.truncate(cutShort.size() / 3);
    for (const QByteArray &bytes : {QByteArray(), QByteArray("%PDF-1.7 not a picture"), cutShort}) {
        const StoredPhoto photo = photoForStorage(bytes);
        EXPECT_TRUE(photo.bytes.isEmpty());
        EXPECT_FALSE(photo.refusal.isEmpty());
    }
    // The types named are those this system reads (WEBP only with its plug-in).
    const QString refusal = photoForStorage(QByteArray("%PDF-1.7")).refusal;
    // Only the start and end are compared, because the formats named in between depend on the
    // installed plug-ins.
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Seçilen dosya açılabilen bir fotoğraf değil. PNG, JPG")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.endsWith(QStringLiteral(" biçiminde bir resim seçin.")));
    EXPECT_TRUE(photoFileFilter().startsWith(QStringLiteral("Resimler (*.png *.jpg *.jpeg *.bmp")));
}
