#include "kit/page_kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "kit/row_list.h"
#include "kit/theme.h"

namespace {

// A stat card stand-in of a given height.
class Card : public QWidget {
public:
    explicit Card(int height) : height_(height) {}
    QSize sizeHint() const override { return {100, height_}; }

private:
    int height_;
};

QWidget *card(int height) { return new Card(height); }

// The colour in the middle of the widget's drawing.
QColor centreColour(QWidget &widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

TEST(PageKitElidedLabel, CutsWithAnEllipsisAndTellsTheWholeTextOnlyWhenCut) {
    const QString text = QStringLiteral("Pamuk • Kontrol randevusu • Ayşe Yılmaz");
    kit::ElidedLabel label(text);
    label.resize(label.sizeHint().width() + 20, 20);
    label.show();
    QApplication::processEvents();
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(80, 20);
    QApplication::processEvents();
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026))) << label.text().toStdString();
    EXPECT_LT(label.fontMetrics().horizontalAdvance(label.text()), 81);
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_EQ(label.property("fullText").toString(), text);

    // Wide again: the tooltip goes with the cut.
    label.resize(label.sizeHint().width() + 20, 20);
    QApplication::processEvents();
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

TEST(PageKitFigureGrid, CardsPerLineFollowTheWidth) {
    struct Case {
        int width;
        int perLine;
        int gap;
    };
    for (const Case c : {Case{1000, 4, 8}, Case{760, 4, 8}, Case{759, 2, 6}, Case{300, 2, 6}, Case{299, 1, 6}}) {
        std::vector<QWidget *> cards = {card(70), card(80), card(70), card(70)};
        kit::FigureGrid grid(cards);
        grid.resize(c.width, grid.heightForWidth(c.width));
        grid.show();
        QApplication::processEvents();
        const int lines = (4 + c.perLine - 1) / c.perLine;
        // Lines take their tallest card, 6 apart.
        const int firstLine = c.perLine >= 2 ? 80 : 70;
        const int expectedHeight = c.perLine == 4 ? 80 : c.perLine == 2 ? 80 + 6 + 70 : 70 + 6 + 80 + 6 + 70 + 6 + 70;
        EXPECT_EQ(grid.heightForWidth(c.width), expectedHeight) << c.width;
        EXPECT_EQ(cards[0]->height(), firstLine) << c.width;
        EXPECT_EQ(cards[c.perLine - 1]->y(), 0) << c.width;
        if (lines > 1) {
            EXPECT_GT(cards[c.perLine]->y(), 0) << c.width;
        }
        // Each line fills the width exactly, with the gaps between the cards.
        const QWidget *last = cards[c.perLine - 1];
        EXPECT_EQ(last->x() + last->width(), c.width) << c.width;
        if (c.perLine > 1) {
            EXPECT_EQ(cards[1]->x() - (cards[0]->x() + cards[0]->width()), c.gap) << c.width;
        }
    }
}

TEST(PageKitStatusChip, ShowsTheArrowOnlyWhenItCanBePressed) {
    kit::StatusChip open(QStringLiteral("Bekliyor"), theme::statusPending, true, false);
    kit::StatusChip shut(QStringLiteral("Bekliyor"), theme::statusPending, false, false);
    kit::StatusChip locked(QStringLiteral("Bekliyor"), theme::statusCompleted, false, true);
    EXPECT_TRUE(open.isEnabled());
    EXPECT_FALSE(shut.isEnabled());
    EXPECT_EQ(open.sizeHint().width(), shut.sizeHint().width() + 20);
    EXPECT_EQ(locked.sizeHint().width(), open.sizeHint().width());
    EXPECT_EQ(locked.property("status").toString(), QStringLiteral("Bekliyor"));
    EXPECT_TRUE(locked.property("locked").toBool());
    EXPECT_EQ(open.cursor().shape(), Qt::PointingHandCursor);
}

TEST(ThemeStyleFrame, PaintsOnlyTheNamedWidget) {
    QWidget window;
    window.resize(200, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("box"));
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *inner = new QLabel(QStringLiteral("x"), frame);
    layout->addWidget(frame);
    theme::styleFrame(frame, theme::syncWaitingTone.fill, theme::syncWaitingTone.border, 8);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(frame->styleSheet(), QStringLiteral("#box { background: #fff7e8; border: 1px solid #e8c981; "
                                                  "border-radius: 8px; }"));
    EXPECT_EQ(centreColour(*frame), theme::syncWaitingTone.fill);
    // Children keep their own look: the sheet names the frame alone.
    EXPECT_TRUE(inner->styleSheet().isEmpty());
    EXPECT_FALSE(inner->testAttribute(Qt::WA_StyleSheetTarget));

    // Without a name: the widget's own sheet; translucent colours as rgba.
    QLabel plain;
    theme::styleFrame(&plain, theme::withAlpha(theme::gold, 0.16), {}, 8);
    EXPECT_EQ(plain.styleSheet(), QStringLiteral("background: rgba(214,176,126,0.160); border-radius: 8px;"));
}

// A refusal shows where the user looks: in a form dialog's scrolling body it scrolls into view, and a dialog
// that grows for it keeps its buttons where they were, so a second click lands on the same button.
TEST(PageKitRefusal, ShowsInViewAndKeepsTheButtonsInPlace) {
    QDialog scrolling;
    scrolling.setWindowTitle(QStringLiteral("Yeni müşteri"));
    const kit::FormDialogFrame frame = kit::formDialogFrame(&scrolling, "refusalBody", 12, 8);
    for (int i = 0; i < 12; ++i) frame.column->addWidget(new Card(60));
    auto *inBody = kit::textLabel(QString(), 13);
    inBody->hide();
    frame.column->addWidget(inBody);
    scrolling.resize(420, 400);
    scrolling.show();
    QApplication::processEvents();
    kit::showRefusal(inBody, QStringLiteral("Ad soyad ve telefon zorunludur."));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QRect seen = frame.scroll->viewport()->rect();
    EXPECT_TRUE(seen.contains(QRect(inBody->mapTo(frame.scroll->viewport(), QPoint()), inBody->size())));

    // A dialog as tall as its content grows for the refusal above its buttons: it moves up by as much.
    QDialog fitted;
    auto *column = new QVBoxLayout(&fitted);
    auto *fields = new Card(80);
    fields->setFixedHeight(80);
    column->addWidget(fields);
    auto *beside = kit::textLabel(QString(), 13);
    beside->setWordWrap(true);
    beside->hide();
    column->addWidget(beside);
    auto *save = new QPushButton(QStringLiteral("Kaydet"));
    column->addWidget(save);
    fitted.move(100, 300);
    fitted.show();
    fitted.adjustSize();
    QApplication::processEvents();
    const QPoint saveAt = save->mapToGlobal(QPoint());
    const int heightBefore = fitted.height();
    kit::showRefusal(beside, QStringLiteral("Kart ile ödeme için bir banka hesabı seçin."));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(beside->isVisible());
    EXPECT_GT(fitted.height(), heightBefore);
    EXPECT_EQ(save->mapToGlobal(QPoint()), saveAt);
    // The same refusal again moves nothing; none hides it.
    kit::showRefusal(beside, QStringLiteral("Kart ile ödeme için bir banka hesabı seçin."));
    EXPECT_EQ(save->mapToGlobal(QPoint()), saveAt);
    kit::showRefusal(beside, std::nullopt);
    EXPECT_FALSE(beside->isVisible());
    EXPECT_TRUE(beside->text().isEmpty());
}

namespace {

// A tap is a left click released inside the row; a click on one of its buttons stays with the button.
TEST(PageKitTap, OnlyALeftClickReleasedInsideTheRowTaps) {
    QWidget row;
    row.resize(200, 60);
    auto *button = new QPushButton(QStringLiteral("Sil"), &row);
    button->setGeometry(150, 10, 40, 40);
    int taps = 0, presses = 0;
    kit::onTap(&row, [&taps] { ++taps; });
    QObject::connect(button, &QPushButton::clicked, [&presses] { ++presses; });
    row.show();

    QTest::mouseClick(&row, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(presses, 1);
    QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(260, 20));  // dragged out before letting go
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace

// A text measured in whole pixels and cut to that width lost its end though it fitted ("Kalan 395,00 …"). Given its
// painted width a text stands whole, at the invoice cards' sizes too; a pixel less cuts it.
TEST(PageKitText, ATextGivenItsPaintedWidthStandsWhole) {
    for (const double size : {11.5, 12.0, 13.0})
        for (const QString &text : {QStringLiteral("Toplam 495,00 TL · Ödenen 100,00 TL · Kalan 395,00 TL"),
                                    QStringLiteral("Toplam 1.000,00 TL · Ödenen 400,00 TL · Kalan 600,00 TL")}) {
            SCOPED_TRACE(size);
            const QFont font = theme::font(size);
            const double width = kit::paintedTextWidth(text, font);
            EXPECT_GE(width, QFontMetricsF(font).horizontalAdvance(text));
            EXPECT_EQ(kit::elidedToWidth(text, font, width), text);
            EXPECT_TRUE(kit::elidedToWidth(text, font, width - 1).endsWith(QChar(0x2026)));
        }
}
