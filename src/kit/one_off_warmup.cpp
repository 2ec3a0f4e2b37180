#include "kit/one_off_warmup.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>

#include "kit/theme.h"

namespace {

constexpr theme::TextStyle kStyles[] = {
    theme::TextStyle::headlineLarge, theme::TextStyle::headlineMedium, theme::TextStyle::headlineSmall,
    theme::TextStyle::titleLarge,    theme::TextStyle::titleMedium,    theme::TextStyle::bodyLarge,
    theme::TextStyle::bodyMedium,    theme::TextStyle::bodySmall,      theme::TextStyle::labelLarge,
    theme::TextStyle::dialogTitle,
};

void warmFonts() {
    // Each face is opened and each size's glyphs are rendered at their first use: drawing a line of the
    // letters the pages use does both.
    const QString sample = QStringLiteral("Randevu Müşteri ÇĞİÖŞÜ çğıöşü 0123456789 ₺%:.,-/");
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    const auto draw = [&](const QFont &font) {
        painter.setFont(font);
        painter.drawText(0, 6, sample);
    };
    for (const theme::TextStyle style : kStyles) draw(theme::textFont(style));
    for (const double size : {11.0, 11.5, 12.0, 12.5, 13.0, 14.0})
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold, QFont::ExtraBold})
            draw(theme::font(size, weight));
}

void warmImageReaders() {
    // A photo is stored as JPEG and read without naming its format, as the avatars read it: the readers are
    // found and loaded here.
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "jpeg").write(dot);
    QPixmap read;
    read.loadFromData(bytes);
}

}  // namespace

void warmOneOffCosts() {
    warmFonts();
    warmImageReaders();
}
