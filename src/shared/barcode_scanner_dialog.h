#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "core/rules/barcode_decoder.h"

class QCamera;
class QLabel;
class QLineEdit;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// Every barcode found anywhere in a picture.
BarcodeDetection decodeImageBarcodes(const QImage &image);

// The camera picture scaled to cover the view; every picture is read whole and each one holding a
// barcode is reported. The camera runs while the view is shown.
class CameraScannerView : public QWidget {
    Q_OBJECT

public:
    enum class CameraState { starting, running, unavailable, failed };

    explicit CameraScannerView(QWidget *parent = nullptr);
    ~CameraScannerView() override;

    CameraState cameraState() const { return state_; }
    // Reads a picture as if the camera had taken it (synchronously).
    void scanImage(const QImage &image);

Q_SIGNALS:
    void detected(const BarcodeDetection &detection);
    void cameraStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startCamera();
    void stopCamera();
    void setCameraState(CameraState state);
    void takeFrame(const QVideoFrame &frame);

    CameraState state_ = CameraState::starting;
    std::unique_ptr<QMediaCaptureSession> session_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QVideoSink> sink_;
    QImage picture_;
    bool decoding_ = false;  // one picture is read at a time; the others are only shown
};

// Reads one barcode with the camera; without a camera the code can be typed.
class BarcodeScannerDialog : public QDialog {
    Q_OBJECT

public:
    explicit BarcodeScannerDialog(const QString &title, QWidget *parent = nullptr);
    ~BarcodeScannerDialog() override;

    // A detection of the scanner: the first value that is not blank, trimmed, closes the dialog with it.
    void handleDetection(const BarcodeDetection &detection);
    // The code accepted; none while open or after closing without one.
    std::optional<QString> code() const { return code_; }
    bool handled() const { return gate_.handled(); }
    CameraScannerView *scannerView() const { return scanner_; }
    bool isDying() const { return dying_; }

    void done(int result) override;

Q_SIGNALS:
    // Once, when the dialog closed or was destroyed: the code, or the empty text for none.
    void answered(const QString &code);

private:
    void showCameraState();
    void announce();

    BarcodeScanGate gate_;
    std::optional<QString> code_;
    CameraScannerView *scanner_;
    QWidget *guideFrame_;
    QWidget *manualPanel_;
    QLabel *manualMessage_;
    QLineEdit *manualCode_;
    bool announced_ = false;
    bool dying_ = false;
};

// Shows the scanner over the context's window; answers the code read, or none when closed without one.
QCoro::Task<std::optional<QString>> showBarcodeScannerDialog(QWidget *context, QString title);

// Scans a code into the field: the trimmed code replaces the field's text, the cursor goes after it, and
// onScanned runs. Closing without a code changes nothing and does not call onScanned.
QCoro::Task<> scanBarcodeIntoController(QWidget *context, QLineEdit *field, QString title,
                                        std::function<void()> onScanned = {});
