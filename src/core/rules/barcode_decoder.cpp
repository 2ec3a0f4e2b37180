/*
 * Reads barcodes out of a grey picture and lets one readable value through per scan.
 * decodeBarcodes makes the list, firstBarcodeValue picks from it, and BarcodeScanGate closes on
 * that pick until reset.
 */
#include "core/rules/barcode_decoder.h"

// The library's text() answers UTF-8 only with this set.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

BarcodeDetection decodeBarcodes(const std::uint8_t *luminance, int width, int height, int rowStride) {
    BarcodeDetection detection;
    if (!luminance || width <= 0 || height <= 0) return detection;
    const ZXing::ImageView view(luminance, width, height, ZXing::ImageFormat::Lum, rowStride);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        DetectedBarcode barcode;
        // A result that is not valid keeps its place without a value; firstBarcodeValue steps over
        // it.
        if (result.isValid()) barcode.value = QString::fromStdString(result.text());
        detection.push_back(std::move(barcode));
    }
    return detection;
}

std::optional<QString> firstBarcodeValue(const BarcodeDetection &detection) {
    for (const DetectedBarcode &barcode : detection) {
        if (!barcode.value) continue;
        const QString value = barcode.value->trimmed();
        if (!value.isEmpty()) return value;
    }
    return std::nullopt;
}

std::optional<QString> BarcodeScanGate::accept(const BarcodeDetection &detection) {
    if (handled_) return std::nullopt;
    auto value = firstBarcodeValue(detection);
    // A detection without a readable value leaves the gate open for the next picture.
    if (value) handled_ = true;
    return value;
}
