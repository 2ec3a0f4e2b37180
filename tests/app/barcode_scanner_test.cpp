/*
 * Checks that barcodes are read out of pictures, that one value is picked from a detection, and
 * that the scanner dialog hands its code to a text field. The pictures are written by ZXing and
 * read back through decodeImageBarcodes. A dialog test starts a coroutine, finds the dialog it
 * opened among the top-level widgets, acts on it, and then calls settled(), which runs the event
 * loop until the coroutine ends or time runs out. The field is checked after that, because the
 * waiting coroutine fills it. Dialog tests are skipped when a camera is attached.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCameraDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// A macro reaches only the headers read after it, so this stays above the ZXing includes.
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "kit/theme.h"
#include "shared/barcode_scanner_dialog.h"

// Readable failure messages; the same text wherever a test file defines them.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
// Both overloads stay in the global namespace, where the Qt string types live: GoogleTest finds
// PrintTo by argument-dependent lookup and would miss them inside the unnamed namespace below.
inline void PrintTo(const QStringList &list, std::ostream *out) {
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace {

// A printed barcode as the camera would see it: black modules on white, with a quiet zone.
QImage barcodeImage(ZXing::BarcodeFormat format, const std::string &text, int width, int height) {
    ZXing::MultiFormatWriter writer(format);
    // UTF-8 is needed for the QR text below, since ş and ı are not in Latin-1.
    writer.setMargin(10).setEncoding(ZXing::CharacterSet::UTF8);
    const ZXing::BitMatrix matrix = writer.encode(text, width, height);
    // The sizes passed to the writer are a request; a code that needs more room gives a larger
    // matrix, so the picture takes its size from the matrix.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < matrix.width(); ++x) line[x] = matrix.get(x, y) ? 0 : 255;
    }
    return image;
}

// Two pictures of 300 by 100 and 160 by 160 make a 500 by 200 canvas: the left one starts at x 20,
// the right one at x 320, and 20 white pixels remain on the outer sides. Nothing but their own
// margins separates the two.
QImage sideBySide(const QImage &left, const QImage &right) {
    QImage both(left.width() + right.width() + 40, std::max(left.height(), right.height()) + 40, QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(20, 20, left);
    painter.drawImage(left.width() + 20, 20, right);
    return both;
}

QStringList values(const BarcodeDetection &detection) {
    QStringList texts;
    for (const auto &barcode : detection) texts << barcode.value.value_or(QStringLiteral("<missing>"));
    return texts;
}

DetectedBarcode code(const char *text) { return DetectedBarcode{QString::fromUtf8(text)}; }
DetectedBarcode missing() { return DetectedBarcode{}; }

// A closed dialog may still exist until it is deleted, so hidden ones are passed over; null means
// that no scanner is open.
BarcodeScannerDialog *openScanner() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<BarcodeScannerDialog *>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

bool hasCamera() { return !QMediaDevices::defaultVideoInput().isNull(); }

// The answer reaches the waiting task through the event loop.
bool settled(const QCoro::Task<> &task) {
    // The 3000 ms limit turns a dialog that does not answer into a failed check instead of a hang.
    QElapsedTimer clock;
    clock.start();
    while (!task.isReady() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return task.isReady();
}

}  // namespace

TEST(BarcodeDecoding, ReadsCodesItMadeItself) {
    struct Case {
        ZXing::BarcodeFormat format;
        std::string text;
        int width, height;
    };
    // EAN-13 needs a matching last digit: 8 + 3×6 + 9 + 3×1 = 38, and 2 more reach 40, so this
    // text ends in 2.
    const Case cases[] = {
        {ZXing::BarcodeFormat::EAN13, "8690000000012", 300, 120},
        {ZXing::BarcodeFormat::Code128, "STK-0042/A", 360, 120},
        {ZXing::BarcodeFormat::QRCode, "Aşı kartı 2026", 200, 200},
    };
    for (const Case &c : cases) {
        const BarcodeDetection detection = decodeImageBarcodes(barcodeImage(c.format, c.text, c.width, c.height));
        EXPECT_EQ(values(detection), QStringList{QString::fromStdString(c.text)}) << c.text;
    }
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(decodeImageBarcodes(blank).empty());
}

TEST(BarcodeDecoding, TwoCodesInOnePicture) {
    const QImage picture = sideBySide(barcodeImage(ZXing::BarcodeFormat::Code128, "LEFT-1", 300, 100),
                                      barcodeImage(ZXing::BarcodeFormat::QRCode, "RIGHT-2", 160, 160));
    QStringList found = values(decodeImageBarcodes(picture));
    // Sorting makes the check independent of which code the decoder reports first.
    found.sort();
    EXPECT_EQ(found, (QStringList{"LEFT-1", "RIGHT-2"}));
}

TEST(BarcodeScanGate, TakesTheFirstNonBlankValueOnce) {
    struct Case {
        BarcodeDetection detection;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{code("  8690000000011 \n"), code("second")}, QStringLiteral("8690000000011")},
        {{missing(), code("   "), code("\tB-2 ")}, QStringLiteral("B-2")},
        {{missing(), code(" ")}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case &c : cases) {
        BarcodeScanGate gate;
        EXPECT_EQ(gate.accept(c.detection), c.expected);
        EXPECT_EQ(gate.handled(), c.expected.has_value());
    }
    BarcodeScanGate gate;
    ASSERT_TRUE(gate.accept({code("first")}));
    EXPECT_FALSE(gate.accept({code("later")}));
    gate.reset();
    EXPECT_EQ(gate.accept({code("again")}), QStringLiteral("again"));
}

struct ScannerDialog : ::testing::Test {
    QWidget window;
    QLineEdit *field = nullptr;
    int scanned = 0;

    void SetUp() override {
        // GTEST_SKIP in SetUp also skips the test body, so field may stay null here.
        if (hasCamera()) GTEST_SKIP() << "a camera is attached";
        window.resize(1000, 800);
        field = new QLineEdit(QStringLiteral("eski kod"), &window);
        window.show();
        field->setFocus();
        QApplication::processEvents();
    }

    // A QCoro task starts running when it is called, which is why the tests find the dialog
    // straight afterwards without running the event loop. The callback captures the fixture, and
    // the returned task must be kept for settled().
    QCoro::Task<> scanIntoField() {
        return scanBarcodeIntoController(&window, field, QStringLiteral("Ürün barkodu"), [this] { ++scanned; });
    }
};

TEST_F(ScannerDialog, WithoutACameraTheCodeCanBeTyped) {
    auto scanning = scanIntoField();
    BarcodeScannerDialog *dialog = openScanner();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ürün barkodu"));
    EXPECT_LE(dialog->width(), 560);
    EXPECT_LE(dialog->height(), 680);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("barcodeScannerHint"))->text(),
              QStringLiteral("Barkodu çerçevenin içine getirin. Okunduğunda alan otomatik doldurulur."));
    auto *message = dialog->findChild<QLabel *>(QStringLiteral("barcodeCameraMessage"));
    EXPECT_TRUE(message->isVisible());
    EXPECT_EQ(message->text(), QStringLiteral("Kamera bulunamadı. Barkodu aşağıya yazabilirsiniz."));

    auto *typed = dialog->findChild<QLineEdit *>(QStringLiteral("barcodeManualCode"));
    typed->setText(QStringLiteral("   "));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("barcodeManualUse")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());  // a blank code is no code
    typed->setText(QStringLiteral("  8690000000028 "));
    QTest::keyClick(typed, Qt::Key_Return);
    EXPECT_TRUE(settled(scanning));
    EXPECT_EQ(field->text(), QStringLiteral("8690000000028"));
    // The cursor stands behind the 13 digits with nothing selected, so further typing would add to
    // the code instead of replacing it.
    EXPECT_EQ(field->cursorPosition(), 13);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(scanned, 1);
}

TEST_F(ScannerDialog, PictureDetectionsCloseWithTheFirstCode) {
    auto scanning = scanIntoField();
    BarcodeScannerDialog *dialog = openScanner();
    ASSERT_TRUE(dialog);
    // Only blank values: the dialog stays open and keeps scanning.
    dialog->handleDetection({missing(), code("  ")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->handled());
    // A picture as the camera would give it.
    dialog->scannerView()->scanImage(sideBySide(barcodeImage(ZXing::BarcodeFormat::EAN13, "8690000000012", 300, 120),
                                                QImage(1, 1, QImage::Format_RGB32)));
    // Both checks come before the event loop runs again: the decoded picture sets the code and
    // hides the dialog within the call itself.
    EXPECT_EQ(dialog->code(), QStringLiteral("8690000000012"));
    EXPECT_FALSE(dialog->isVisible());
    // A detection arriving while the dialog closes changes nothing.
    dialog->handleDetection({code("later")});
    EXPECT_EQ(dialog->code(), QStringLiteral("8690000000012"));
    EXPECT_TRUE(settled(scanning));
    EXPECT_EQ(field->text(), QStringLiteral("8690000000012"));
    EXPECT_EQ(scanned, 1);
}

TEST_F(ScannerDialog, ClosingWithoutACodeLeavesTheField) {
    // By the close button …
    auto first = scanIntoField();
    BarcodeScannerDialog *dialog = openScanner();
    ASSERT_TRUE(dialog);
    auto *close = dialog->findChild<QToolButton *>(QStringLiteral("barcodeScannerClose"));
    EXPECT_EQ(close->toolTip(), QStringLiteral("Kapat"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(settled(first));

    // … and by a click outside the dialog.
    auto second = scanIntoField();
    ASSERT_TRUE(openScanner());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(settled(second));
    EXPECT_EQ(field->text(), QStringLiteral("eski kod"));
    EXPECT_EQ(scanned, 0);
}

TEST_F(ScannerDialog, AnswersTheCodeItself) {
    // A start text that is not nullopt tells an empty answer apart from no answer at all.
    std::optional<QString> answer = QStringLiteral("<none yet>");
    // The lambda has a name because its coroutine reaches the captures through the closure object,
    // which must live until the task ends.
    auto asking = [&]() -> QCoro::Task<> {
        answer = co_await showBarcodeScannerDialog(&window, QStringLiteral("Barkod okut"));
    };
    auto task = asking();
    BarcodeScannerDialog *dialog = openScanner();
    ASSERT_TRUE(dialog);
    const AppTheme look = buildAppTheme();  // on this dialog only, for the picture
    dialog->setPalette(look.palette);
    dialog->setFont(look.font);
    dialog->setStyleSheet(look.styleSheet);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    QApplication::processEvents();
    dialog->grab().save(QStringLiteral("/tmp/shots/barcode_scanner.png"));
    // The missing value is skipped, QR-7 is trimmed and taken, and QR-8 comes too late.
    dialog->handleDetection({missing(), code(" QR-7 "), code("QR-8")});
    EXPECT_TRUE(settled(task));
    EXPECT_EQ(answer, QStringLiteral("QR-7"));
}
