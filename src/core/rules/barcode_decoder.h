#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// One barcode of a detection; its value may be missing (a code the reader found but could not read as text).
struct DetectedBarcode {
    std::optional<QString> value;
};

// The barcodes of one camera picture, in the scanner's order.
using BarcodeDetection = std::vector<DetectedBarcode>;

// Every barcode found anywhere in a grey picture (one byte a pixel, rows rowStride bytes apart).
BarcodeDetection decodeBarcodes(const std::uint8_t *luminance, int width, int height, int rowStride);

// The first value that is not blank, trimmed; none when every value is blank or missing.
std::optional<QString> firstBarcodeValue(const BarcodeDetection &detection);

// Accepts one code per scan: once a code is taken, later detections are ignored while the dialog closes.
class BarcodeScanGate {
public:
    void reset() { handled_ = false; }
    bool handled() const { return handled_; }
    // The code to accept from this detection, or none (already handled, or nothing readable in it).
    std::optional<QString> accept(const BarcodeDetection &detection);

private:
    bool handled_ = false;
};
