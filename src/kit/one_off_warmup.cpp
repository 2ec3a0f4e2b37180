#include "kit/one_off_warmup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "kit/theme.h"

namespace {

constexpr theme::TextStyle kStyles[] = {
    theme::TextStyle::headlineLarge, theme::TextStyle::headlineMedium, theme::TextStyle::headlineSmall,
    theme::TextStyle::titleLarge,    theme::TextStyle::titleMedium,    theme::TextStyle::bodyLarge,
    theme::TextStyle::bodyMedium,    theme::TextStyle::bodySmall,      theme::TextStyle::labelLarge,
    theme::TextStyle::dialogTitle,
};

// Each face is opened and each size's glyphs are rendered at their first use: drawing a line of the letters the
// pages use does both.
void drawSample(const QFont &font) {
    static const QString sample = QStringLiteral("Randevu Müşteri ÇĞİÖŞÜ çğıöşü 0123456789 ₺%:.,-/");
    QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.drawText(0, 6, sample);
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

// The pieces, each a few milliseconds: a style's face, a size's weights, the image readers.
std::vector<std::function<void()>> warmUpPieces() {
    std::vector<std::function<void()>> pieces;
    for (const theme::TextStyle style : kStyles) pieces.emplace_back([style] { drawSample(theme::textFont(style)); });
    for (const double size : {11.0, 11.5, 12.0, 12.5, 13.0, 14.0})
        pieces.emplace_back([size] {
            for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold, QFont::ExtraBold})
                drawSample(theme::font(size, weight));
        });
    pieces.emplace_back(warmImageReaders);
    return pieces;
}

void warmFrom(std::shared_ptr<const std::vector<std::function<void()>>> pieces, std::size_t next) {
    if (next >= pieces->size()) return;
    (*pieces)[next]();
    QTimer::singleShot(0, QCoreApplication::instance(), [pieces, next] { warmFrom(pieces, next + 1); });
}

}  // namespace

void warmOneOffCosts() {
    for (const auto &piece : warmUpPieces()) piece();
}

void warmOneOffCostsInTurns() {
    warmFrom(std::make_shared<const std::vector<std::function<void()>>>(warmUpPieces()), 0);
}
