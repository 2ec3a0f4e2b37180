/*
 * Drives small shared widgets and dialogs with clicks, keys and wheel turns, then checks their
 * text, state, geometry and drawn pixels. The widgets are real, so a live QApplication is needed,
 * and pending events are often processed by hand between an action and its check. The date pickers
 * answer through coroutine tasks: answerAfter queues the user's part, runTask waits for the
 * answer, and the queued part runs against the open dialog. Many tests also write a PNG through
 * saveShot for a person to look at; no check depends on those pictures.
 */
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/picker_test_support.h"
#include "core/records/customer.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/line_icons.h"
#include "kit/page_close_action.h"
#include "kit/stat_card.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "kit/time_of_day_edit.h"
#include "shared/clinical_status_badge.h"
#include "shared/compact_date_picker.h"
#include "shared/customer_avatar.h"
#include "shared/pagination_bar.h"
#include "shared/veterinary_patient_header.h"
#include "support/test_environment.h"

namespace {

// Renders the widget off screen, so it works for widgets that were never shown. The results of
// mkpath and save are ignored: a folder that cannot be written costs the picture, not the test.
// The name comes without its extension, and ".png" also picks the image format.
void saveShot(QWidget &widget, const QString &name) {
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    QApplication::processEvents();  // let scroll areas settle their bars
    widget.grab().save(QStringLiteral("/tmp/shots/%1.png").arg(name));
}

// Holds a pagination bar in a shown window with ten records a page. The bar is a child of window
// and is deleted with it. Its callback captures this, so a Pager must stay where it was built.
struct Pager {
    QWidget window;
    PaginationBar *bar;
    // Pages in the order they were asked for. The callback only records them and does not change
    // the bar, so the bar stays on its page until a test calls setPagination.
    std::vector<int> requested;

    Pager(int page, int total) {
        auto *layout = new QVBoxLayout(&window);
        bar = new PaginationBar(
            page, total, 10, [this](int p) { requested.push_back(p); }, &window);
        layout->addWidget(bar);
        window.resize(500, 120);
        window.show();
    }
    // Reads the "page" property instead of the caption. Previous and next are QToolButtons, not
    // QPushButtons, so they do not get into the list. The order is that of the bar's children,
    // which the tests expect to be ascending.
    std::vector<int> numbers() const {
        std::vector<int> result;
        for (auto *button : bar->findChildren<QPushButton *>()) result.push_back(button->property("page").toInt());
        return result;
    }
    // Gives nullptr for a page without a button. The tests call straight through the result, so
    // ask only for a page the bar currently lists.
    QPushButton *numbered(int page) const {
        for (auto *button : bar->findChildren<QPushButton *>())
            if (button->property("page").toInt() == page) return button;
        return nullptr;
    }
    QToolButton *tool(const char *name) const { return bar->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // An absent label and an empty one both read as an empty string, so this cannot tell them
    // apart.
    QString line() const {
        auto *label = bar->findChild<QLabel *>(QStringLiteral("pageRange"));
        return label ? label->text() : QString();
    }
};

TEST(PaginationBarWidget, ShowsNothingForOnePage) {
    // Ten records at ten a page is the largest total that still fits on one page; the next test's
    // 11 is the smallest that needs two.
    Pager pager(1, 10);
    EXPECT_TRUE(pager.numbers().empty());
    EXPECT_EQ(pager.tool("nextPage"), nullptr);
    EXPECT_TRUE(pager.line().isEmpty());
    // A zero height hint means the empty bar claims no height of its own in a layout.
    EXPECT_EQ(pager.bar->sizeHint().height(), 0);
}

TEST(PaginationBarWidget, FirstOfTwoPages) {
    Pager pager(1, 11);
    EXPECT_EQ(pager.numbers(), (std::vector<int>{1, 2}));
    EXPECT_EQ(pager.line(), QStringLiteral("1-10 / 11 kayıt"));
    EXPECT_FALSE(pager.tool("previousPage")->isEnabled());
    EXPECT_TRUE(pager.tool("nextPage")->isEnabled());
    EXPECT_EQ(pager.tool("previousPage")->toolTip(), QStringLiteral("Önceki sayfa"));
    EXPECT_EQ(pager.tool("nextPage")->toolTip(), QStringLiteral("Sonraki sayfa"));
    // The program's own chevrons, not the style's arrows.
    const auto image = [](const QIcon &icon) { return icon.pixmap(20, 20).toImage(); };
    EXPECT_EQ(image(pager.tool("previousPage")->icon()), image(lineIcon(LineIcon::chevronLeft, theme::primary)));
    EXPECT_EQ(image(pager.tool("nextPage")->icon()), image(lineIcon(LineIcon::chevronRight, theme::primary)));
    // Guards the two checks above: if both chevrons came out blank or alike, swapped icons would
    // still compare equal.
    EXPECT_NE(image(lineIcon(LineIcon::chevronLeft, theme::primary)),
              image(lineIcon(LineIcon::chevronRight, theme::primary)));
    saveShot(pager.window, QStringLiteral("pagination_1_of_11"));
}

TEST(PaginationBarWidget, ButtonsReportPages) {
    Pager pager(20, 200);
    // 200 records make 20 pages. The run of five numbers is held at the end, giving 16 to 20, and
    // the record range starts at (20 - 1) * 10 + 1 = 191.
    EXPECT_EQ(pager.numbers(), (std::vector<int>{16, 17, 18, 19, 20}));
    EXPECT_EQ(pager.line(), QStringLiteral("191-200 / 200 kayıt"));
    EXPECT_FALSE(pager.tool("nextPage")->isEnabled());
    pager.tool("previousPage")->click();
    pager.numbered(17)->click();
    pager.numbered(20)->click();  // the current page reports too
    EXPECT_EQ(pager.requested, (std::vector<int>{19, 17, 20}));
    // The window has been shown and laid out by now, so these are real sizes, not the defaults of
    // a hidden child.
    EXPECT_GE(pager.numbered(17)->width(), 40);
    EXPECT_GE(pager.numbered(17)->height(), 38);
    saveShot(pager.window, QStringLiteral("pagination_20_of_200"));
}

TEST(PaginationBarWidget, RebuildsForAnotherPage) {
    Pager pager(1, 200);
    EXPECT_EQ(pager.numbers(), (std::vector<int>{1, 2, 3, 4, 5}));
    pager.tool("nextPage")->click();
    ASSERT_EQ(pager.requested, (std::vector<int>{2}));
    // The page size stays the ten given to the constructor, so page 2 covers records 11 to 20,
    // whatever the new total of 57.
    pager.bar->setPagination(2, 57);
    EXPECT_EQ(pager.line(), QStringLiteral("11-20 / 57 kayıt"));
    EXPECT_TRUE(pager.tool("previousPage")->isEnabled());
    // Five records fit on one page. No events are processed before the check, so the old buttons
    // must leave the bar's children within this call; deleteLater alone would leave them to be
    // found.
    pager.bar->setPagination(1, 5);
    EXPECT_TRUE(pager.numbers().empty());
}

// A look at the clinical pages' own icons in the program's theme, only when asked for.
TEST(ClinicalHeaderPieces, PicturesInTheTheme) {
    // An unset variable reads as an empty string, so the test is skipped by default. The folder
    // must exist already, because save does not create it.
    const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "pictures only on request";
    // Declared before the widgets so that it outlives them, as locals are destroyed in reverse
    // order.
    pickertest::ThemeScope look;
    Customer owner;
    owner.name = QStringLiteral("Ayşe Yılmaz");
    CustomerLinkedProfile pet;
    pet.name = QStringLiteral("Pamuk");
    pet.fields.emplace_back(QStringLiteral("species"), QStringLiteral("Kedi"));
    QWidget frame;
    auto *column = new QVBoxLayout(&frame);
    column->addWidget(new VeterinaryPatientHeader(owner, pet, QStringLiteral("Merkez"), false));
    column->addWidget(new PageCloseAction);
    column->addWidget(new PaginationBar(2, 57, 10, [](int) {}));
    frame.resize(700, 260);
    frame.show();
    QApplication::processEvents();
    frame.grab().save(dir + QStringLiteral("/clinical_header_pieces.png"));
}

TEST(KeyboardSafeDialogLimits, InsetAndHeight) {
    // The margin changes exactly at 700: 699 still gets 8 on each side, 700 gets 18.
    EXPECT_EQ(keyboardSafeDialogInset(699), QMargins(8, 8, 8, 8));
    EXPECT_EQ(keyboardSafeDialogInset(700), QMargins(18, 18, 18, 18));
    // 500 less the top and bottom margins of 8 leaves 484. With a height of 150 the same sum gives
    // 134, which is raised to the floor of 180.
    EXPECT_EQ(keyboardSafeDialogMaxHeight(500, 0, 0, QMargins(8, 8, 8, 8)), 484);
    EXPECT_EQ(keyboardSafeDialogMaxHeight(150, 0, 0, QMargins(8, 8, 8, 8)), 180);
    // Without a widget to measure, the padding falls back to 18 on each side.
    EXPECT_EQ(keyboardScrollPadding(nullptr), QMargins(18, 18, 18, 18));
}

TEST(KeyboardSafeDialogLimits, ChildIsLimitedByTheWindow) {
    QWidget window;
    window.resize(600, 500);
    auto *child = new QLabel(QStringLiteral("İçerik"));
    // At 600 wide the margin is 8, so the child may take 600 - 16 = 584, less than the 900 asked
    // for. The height is 500 - 16 = 484.
    KeyboardSafeDialog dialog(child, 900, std::nullopt, Qt::AlignCenter, &window);
    EXPECT_EQ(dialog.maxHeight(), 484);
    EXPECT_EQ(child->maximumWidth(), 584);
    EXPECT_EQ(child->maximumHeight(), 484);
    window.resize(1200, 150);
    // The window is never shown, and Qt holds back the resize event of a hidden widget until it
    // is, so the limits are recomputed by hand. At 1200 wide the margin is 18: 1164 is left, and
    // the cap of 900 wins. In height 150 - 36 = 114 is raised to 180.
    dialog.applyLimits();
    EXPECT_EQ(child->maximumWidth(), 900);
    EXPECT_EQ(child->maximumHeight(), 180);
}

TEST(KeyboardStableAlert, NarrowFormBelow700) {
    // The two widths stand on either side of the switch. The content and buttons are created anew
    // in each pass because the dialog and window of the previous pass are gone.
    for (int width : {699, 700}) {
        QWidget window;
        window.resize(width, 600);
        KeyboardStableAlertOptions options;
        options.title = QStringLiteral("Misafir bilgisi");
        options.content = new QLabel(QStringLiteral("Adı yazın."));
        options.actions = {new QPushButton(QStringLiteral("Vazgeç")), new QPushButton(QStringLiteral("Devam et"))};
        // Declared after window so that it is destroyed first. A parent deletes its children,
        // which must not happen to an object on the stack.
        KeyboardStableAlertDialog dialog(options, &window);
        EXPECT_EQ(dialog.isNarrowForm(), width < 700) << width;
        // The "alertBody" widget exists only in the narrow form, so its presence is a second sign
        // of which layout was built.
        EXPECT_EQ(dialog.findChild<QWidget *>(QStringLiteral("alertBody")) != nullptr, width < 700) << width;
        dialog.resize(width < 700 ? 380 : 460, 240);
        saveShot(dialog, QStringLiteral("alert_%1").arg(width));
    }
}

TEST(StatCardWidget, ValueColourFollowsAccent) {
    const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    StatCard plain(QStringLiteral("Bugünkü randevu"), QStringLiteral("12"), icon);
    StatCard::Options accentOptions;
    accentOptions.accent = QColor(0x2F, 0x80, 0xB9);
    accentOptions.subtitle = QStringLiteral("3 bekliyor");
    int taps = 0;
    accentOptions.onTap = [&taps] { ++taps; };
    StatCard accented(QStringLiteral("Tahsilat"), QStringLiteral("₺1.250,00"), icon, accentOptions);
    EXPECT_EQ(accented.valueLabel()->palette().color(QPalette::WindowText), QColor(0x2F, 0x80, 0xB9));
    // The plain card is built without an accent. That its colour differs shows that the blue above
    // comes from the options and is not the default.
    EXPECT_NE(plain.valueLabel()->palette().color(QPalette::WindowText), QColor(0x2F, 0x80, 0xB9));
    EXPECT_GE(plain.minimumHeight(), 92);
    plain.resize(260, 92);
    accented.resize(260, 110);
    saveShot(plain, QStringLiteral("stat_card_plain"));
    saveShot(accented, QStringLiteral("stat_card_accent"));
}

TEST(ClinicalStatusBadgeWidget, UpperCasesLabel) {
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    auto *badge = new ClinicalStatusBadge(QStringLiteral("Tamamlandı"), ClinicalStatusTone::success);
    layout->addWidget(badge);
    layout->addWidget(new ClinicalStatusBadge(QStringLiteral("Planlandı"), ClinicalStatusTone::info));
    layout->addWidget(new ClinicalStatusBadge(QStringLiteral("Acil"), ClinicalStatusTone::danger));
    layout->addWidget(new ClinicalStatusBadge(QStringLiteral("Taslak"), ClinicalStatusTone::neutral));
    auto *close = new PageCloseAction;
    layout->addWidget(close);
    EXPECT_EQ(badge->text(), QStringLiteral("TAMAMLANDI"));
    EXPECT_EQ(close->text(), QStringLiteral("Kapat"));
    EXPECT_EQ(close->iconSize(), QSize(18, 18));
    EXPECT_EQ(close->icon().pixmap(18, 18).toImage(),
              appIcon(AppIcon::close, theme::onSurface).pixmap(18, 18).toImage());
    // The row is never shown, so nothing else would give it a fitting size before the picture is
    // taken.
    row.resize(row.sizeHint());
    saveShot(row, QStringLiteral("status_badges"));
}

}  // namespace

namespace {

TEST(CustomerAvatarWidget, InitialOrPhoto) {
    // Leading spaces are skipped and the first letter is capitalised. A name of spaces only gives
    // "?", and "ç" to "Ç" needs Unicode case rules, not ASCII ones.
    EXPECT_EQ(customerAvatarInitial(QStringLiteral("   ayşe Yılmaz")), QStringLiteral("A"));
    EXPECT_EQ(customerAvatarInitial(QStringLiteral("  ")), QStringLiteral("?"));
    EXPECT_EQ(customerAvatarInitial(QStringLiteral("çınar")), QStringLiteral("Ç"));

    Customer customer;
    customer.name = QStringLiteral(" şule");
    // It has the right category but bytes that do not decode as an image, so the avatar must fall
    // back to the initial.
    ClientPhoto broken;
    broken.category = ClientPhotoCategory::profile;
    broken.bytes = QByteArray("not a picture");
    customer.photos.push_back(broken);
    CustomerAvatar fallback(customer, 42);
    EXPECT_FALSE(fallback.showsPhoto());
    EXPECT_EQ(fallback.initial(), QStringLiteral("Ş"));

    QImage image(60, 30, QImage::Format_RGB32);
    image.fill(QColor(0x2D, 0x68, 0x4F));
    QByteArray png;
    // The buffer writes into png, which is therefore complete only after save; the photos take
    // their bytes after that.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ClientPhoto other;
    other.category = ClientPhotoCategory::before;
    other.bytes = png;
    ClientPhoto profile = other;
    profile.category = ClientPhotoCategory::profile;
    Customer withPhoto;
    // The profile picture stands second, behind one of another category, so looking at the first
    // entry alone is not enough to find it.
    withPhoto.photos = {other, profile};
    CustomerAvatar photo(withPhoto, 42);
    EXPECT_TRUE(photo.showsPhoto());

    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->addWidget(new CustomerAvatar(customer, 42));
    layout->addWidget(new CustomerAvatar(withPhoto, 42));
    row.resize(row.sizeHint());
    saveShot(row, QStringLiteral("customer_avatars"));
}

}  // namespace

namespace {

TEST(VeterinaryPatientHeaderWidget, DetailLineAndLayout) {
    Customer owner;
    owner.name = QStringLiteral("Ayşe Yılmaz");
    CustomerLinkedProfile pet;
    pet.name = QStringLiteral("Pamuk");
    pet.profileType = QStringLiteral("pet");
    EXPECT_EQ(veterinaryPatientDetailLine(owner, pet), QStringLiteral("Sahip: Ayşe Yılmaz"));
    // Field values are trimmed, so " Kedi " loses its spaces, and a blank breed leaves neither
    // text nor a separator behind. The owner follows the species, and the chip number comes last.
    pet.fields.emplace_back(QStringLiteral("species"), QStringLiteral(" Kedi "));
    pet.fields.emplace_back(QStringLiteral("breed"), QStringLiteral("  "));
    pet.fields.emplace_back(QStringLiteral("microchip"), QStringLiteral("900123"));
    EXPECT_EQ(veterinaryPatientDetailLine(owner, pet), QStringLiteral("Kedi • Sahip: Ayşe Yılmaz • Çip: 900123"));

    VeterinaryPatientHeader header(owner, pet, QStringLiteral("Merkez"), false);
    // The program's own pet (28 px) and shop front (15 px) before the branch's name.
    const auto drawn = [&header](const char *name) {
        return header.findChild<QLabel *>(QLatin1String(name))->pixmap().toImage();
    };
    EXPECT_EQ(drawn("patientIcon"), appIconPixmap(AppIcon::paw, theme::primary, 28).toImage());
    EXPECT_EQ(drawn("branchChipIcon"), appIconPixmap(AppIcon::storefront, theme::mutedText, 15).toImage());
    EXPECT_EQ(header.findChild<QLabel *>(QStringLiteral("branchChipText"))->text(), QStringLiteral("Merkez"));
    // Shown before it is resized: a visible widget gets its resize event at once, while a hidden
    // one waits for it until it is shown. The layout can then be read straight after each resize.
    header.show();
    header.resize(700, 70);
    EXPECT_TRUE(header.isSingleRow());
    header.resize(600, 90);
    EXPECT_FALSE(header.isSingleRow());
    VeterinaryPatientHeader mismatch(owner, pet, QStringLiteral("Şube 2"), true, new QLabel(QStringLiteral("Ek")));
    mismatch.show();
    mismatch.resize(800, 90);
    EXPECT_FALSE(mismatch.isSingleRow());  // a trailing view needs 900
    // Back to the single-row width, since the last check on this header left it at 600.
    header.resize(700, 70);
    saveShot(header, QStringLiteral("patient_header"));
    saveShot(mismatch, QStringLiteral("patient_header_mismatch"));
}

}  // namespace

namespace {

// Finds a visible top-level window by object name, or gives nullptr. Hidden dialogs of the same
// name are passed over. The cast is unchecked, so the key must belong to a dialog of type D.
template <class D>
D *openDialog(const QString &key) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == key && w->isVisible()) return static_cast<D *>(w);
    return nullptr;
}

// Buttons without a "dayNumber" property read as 0, so they never match a real day. The first
// match wins, and nullptr means the panel has no such day.
QToolButton *dayCell(QWidget *panel, int day) {
    for (auto *cell : panel->findChildren<QToolButton *>())
        if (cell->property("dayNumber").toInt() == day) return cell;
    return nullptr;
}

// Runs the interaction once the dialog is open, then waits for its answer.
template <class T>
T answerAfter(QCoro::Task<T> task, std::function<void()> interact) {
    // A zero timer fires only from a running event loop, so interact does not run here but while
    // runTask is waiting for the task.
    QTimer::singleShot(0, [interact] {
        // A failed ASSERT inside interact leaves only that lambda, not the test. Control comes
        // back here, and the loop below closes what is still visible; a dialog already answered is
        // hidden and is left alone.
        interact();
        // A failed check must not leave the dialog waiting for ever.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
    });
    // A QCoro task can be moved but not copied.
    return runTask(std::move(task));
}

TEST(CompactDatePickerDialog, AnswersTheTappedDay) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    // The dates are the first allowed day, the day to open on and the last allowed day. The
    // opening day, 1 June 2023, lies before the first, so the dialog starts on 1 January 2024
    // instead.
    const auto answer = answerAfter(
        showCompactDatePicker(&window, LocalDateTime(2024, 1, 1), LocalDateTime(2023, 6, 1, 10, 30),
                              LocalDateTime(2024, 12, 31)),
        [] {
            auto *dialog = openDialog<CompactDateDialog>(QStringLiteral("compact-date-picker-dialog"));
            ASSERT_NE(dialog, nullptr);
            // Opened on the first date, which is marked.
            EXPECT_EQ(dialog->selectedDate(), LocalDateTime(2024, 1, 1));
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dateValue"))->text(), QStringLiteral("01.01.2024"));
            const auto image = [](const QIcon &icon) { return icon.pixmap(20, 20).toImage(); };
            EXPECT_EQ(image(dialog->findChild<QToolButton *>(QStringLiteral("previousMonth"))->icon()),
                      image(lineIcon(LineIcon::chevronLeft, theme::primary)));
            EXPECT_EQ(image(dialog->findChild<QToolButton *>(QStringLiteral("close"))->icon()),
                      image(appIcon(AppIcon::close, theme::onSurface)));
            // January 2024 holds the first allowed day, so stepping back must leave the visible
            // month as it is.
            dialog->findChild<QToolButton *>(QStringLiteral("previousMonth"))->click();
            QApplication::processEvents();
            EXPECT_EQ(dialog->visibleMonth(), LocalDateTime(2024, 1, 1));
            dialog->findChild<QToolButton *>(QStringLiteral("nextMonth"))->click();
            QApplication::processEvents();
            // One step forward leads to February, and 2024 is a leap year, so a cell for the 29th
            // exists. Looking the panel up after the step keeps this right even if the step
            // replaces it.
            dayCell(dialog->findChild<QWidget *>(QStringLiteral("monthPanel")), 29)->click();
            QApplication::processEvents();
            EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dateValue"))->text(), QStringLiteral("29.02.2024"));
            saveShot(*dialog, QStringLiteral("date_picker"));
            dialog->findChild<QPushButton *>(QStringLiteral("compact-date-picker-apply"))->click();
        });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, LocalDateTime(2024, 2, 29));

    const auto closed = answerAfter(showCompactDatePicker(&window, LocalDateTime(2024, 1, 1), LocalDateTime(2024, 3, 1),
                                                          LocalDateTime(2024, 12, 31)),
                                    [] {
                                        auto *dialog =
                                            openDialog<CompactDateDialog>(QStringLiteral("compact-date-picker-dialog"));
                                        ASSERT_NE(dialog, nullptr);
                                        dialog->findChild<QToolButton *>(QStringLiteral("close"))->click();
                                    });
    // Closing without applying gives an empty answer, not the date that was selected.
    EXPECT_FALSE(closed.has_value());
}

// A day before the first or after the last one is not taken, and the dialog says why; a day within takes the
// place of the refusal.
TEST(CompactDatePickerDialog, TellsWhyADayOutsideItsBoundsIsNotTaken) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    const auto answer =
        answerAfter(showCompactDatePicker(&window, LocalDateTime(2024, 3, 10), LocalDateTime(2024, 3, 12),
                                          LocalDateTime(2024, 3, 20)),
                    [] {
                        auto *dialog = openDialog<CompactDateDialog>(QStringLiteral("compact-date-picker-dialog"));
                        ASSERT_NE(dialog, nullptr);
                        // The label exists from the start and is only shown or hidden, so this one
                        // pointer serves for all the taps below.
                        auto *refusal = dialog->findChild<QLabel *>(QStringLiteral("compact-date-picker-refusal"));
                        ASSERT_NE(refusal, nullptr);
                        EXPECT_FALSE(refusal->isVisible());
                        // One day on each side of the 10th to 20th of March. Each message names
                        // the bound that was crossed: the 5th gives the first day, the 25th the
                        // last.
                        const struct {
                            int day;
                            const char *refusal;
                        } taps[] = {{5, "Bu gün seçilemez: seçilebilecek ilk gün 10.03.2024."},
                                    {25, "Bu gün seçilemez: seçilebilecek son gün 20.03.2024."}};
                        for (const auto &tap : taps) {
                            dayCell(dialog->findChild<QWidget *>(QStringLiteral("monthPanel")), tap.day)->click();
                            QApplication::processEvents();
                            EXPECT_TRUE(refusal->isVisible()) << tap.day;
                            EXPECT_EQ(refusal->text(), QString::fromUtf8(tap.refusal));
                            // The refused tap leaves the selection on the 12th, where the dialog
                            // opened.
                            EXPECT_EQ(dialog->selectedDate(), LocalDateTime(2024, 3, 12));
                        }
                        // An allowed day hides the refusal left by the 25th and becomes the
                        // selection that apply answers with.
                        dayCell(dialog->findChild<QWidget *>(QStringLiteral("monthPanel")), 15)->click();
                        QApplication::processEvents();
                        EXPECT_FALSE(refusal->isVisible());
                        dialog->findChild<QPushButton *>(QStringLiteral("compact-date-picker-apply"))->click();
                    });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, LocalDateTime(2024, 3, 15));
}

TEST(TimeOfDayEdit, ReadsTheWholeTypedTime) {
    // A colon or a dot parts hours from minutes. Without one, the last two of three or four digits
    // are the minutes, so "930" is 9:30. Missing minutes count as zero, and a single minute digit
    // is taken as it stands: "10:3" is 10:03, not 10:30. Hours above 23, minutes above 59, too
    // many digits, letters and empty text give no time.
    const struct {
        const char *typed;
        std::optional<QTime> time;
    } cases[] = {
        {"10:00", QTime(10, 0)}, {"1000", QTime(10, 0)},  {"9.30", QTime(9, 30)},   {"930", QTime(9, 30)},
        {"7", QTime(7, 0)},      {"10:", QTime(10, 0)},   {"10:3", QTime(10, 3)},   {"23:59", QTime(23, 59)},
        {"24:00", std::nullopt}, {"10:60", std::nullopt}, {"10:000", std::nullopt}, {"12345", std::nullopt},
        {"", std::nullopt},      {"a", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(readTypedTimeOfDay(QString::fromLatin1(c.typed)), c.time) << c.typed;
}

// Typing a time gives that time wherever the cursor stood, also after a finished time; the arrows still step.
TEST(TimeOfDayEdit, TypingGivesTheTypedTimeWhereverTheCursorIs) {
    // lineEdit is protected in Qt's spin boxes. The using line makes it public here so that the
    // test can place the cursor.
    struct Edit : TimeOfDayEdit {
        using TimeOfDayEdit::lineEdit;
        using TimeOfDayEdit::TimeOfDayEdit;
    };
    // A text such as "09:30" has five characters, so 0 to 5 are all the places the cursor can
    // stand.
    for (int cursor = 0; cursor <= 5; ++cursor) {
        Edit edit(QTime(9, 30));
        edit.show();
        edit.setFocus();
        QApplication::processEvents();
        edit.lineEdit()->setCursorPosition(cursor);
        QTest::keyClicks(&edit, QStringLiteral("10:00"));
        EXPECT_EQ(edit.time(), QTime(10, 0)) << cursor;
        // Typed right after the finished 10:00 without moving the cursor: the first digit must
        // begin a new time instead of adding to the old one. It also covers typing without a
        // colon.
        QTest::keyClicks(&edit, QStringLiteral("1415"));
        EXPECT_EQ(edit.time(), QTime(14, 15)) << cursor;
    }
    Edit edit(QTime(9, 30));
    edit.show();
    edit.setFocus();
    // The arrow key steps the current section, so the hour is chosen first; otherwise the result
    // would depend on where the cursor starts.
    edit.setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.time(), QTime(10, 30));
    // The arrows keep their room beside the text.
    EXPECT_GE(edit.sizeHint().height(), 44);
}

// In the program's look the box shows its two arrows at its right end, and pressing them steps the time.
TEST(TimeOfDayEdit, ItsArrowsShowAndStepInTheProgramsLook) {
    pickertest::ThemeScope look;
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *edit = new TimeOfDayEdit(QTime(9, 30));
    column->addWidget(edit);
    window.resize(260, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // initStyleOption is protected, so the option is filled in by hand. It has to describe the box
    // as it is drawn, or the style would give rectangles that do not fit the picture.
    QStyleOptionSpinBox option;
    option.initFrom(edit);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
    option.frame = true;
    option.buttonSymbols = edit->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    // The rectangles are in the edit's own coordinates, so they serve both for reading pixels from
    // its picture and for aiming the clicks below.
    const QRect up = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, edit);
    const QRect down = edit->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, edit);
    ASSERT_TRUE(up.isValid() && down.isValid());
    EXPECT_GE(up.height(), 12);
    EXPECT_GE(up.width(), 14);
    EXPECT_GT(up.left(), edit->width() / 2);
    // Each arrow is drawn: dark strokes on the white ground inside its button.
    const QImage image = edit->grab().toImage();
    // Counts pixels with a grey value below 170. QRect's right and bottom are the last pixels
    // inside it, hence the <= in both loops.
    const auto inked = [&image](const QRect &r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 170) ++dark;
        return dark;
    };
    // Three pixels are cut from each side so that the button's border does not count as the arrow.
    // The smallest button accepted above, 14 by 12, still leaves 8 by 6.
    EXPECT_GT(inked(up.adjusted(3, 3, -3, -3)), 3);
    EXPECT_GT(inked(down.adjusted(3, 3, -3, -3)), 3);
    if (const QString dir = qEnvironmentVariable("VORLA_SHOT_DIR"); !dir.isEmpty())
        window.grab().save(dir + QStringLiteral("/time_of_day_edit.png"));
    // The buttons step the current section as well. With the hour chosen, up gives 10:30 and down
    // returns to 9:30.
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::mouseClick(edit, Qt::LeftButton, {}, up.center());
    EXPECT_EQ(edit->time(), QTime(10, 30));
    QTest::mouseClick(edit, Qt::LeftButton, {}, down.center());
    EXPECT_EQ(edit->time(), QTime(9, 30));
}

// Goes by the object name alone and does not look at visibility. In the narrow form the test
// clicks the matching chip before it uses a panel.
QWidget *visiblePanel(QWidget *dialog, const QString &name) { return dialog->findChild<QWidget *>(name); }

TEST(CompactDatePickerDialog, RangeKeepsStartBeforeEnd) {
    // The wide form starts at 760, so 900 and 600 run the same choices through both layouts.
    for (int width : {900, 600}) {
        QWidget window;
        window.resize(width, 700);
        window.show();
        const auto answer = answerAfter(
            showDateRangePicker(&window, LocalDateTime(2024, 1, 1),
                                {LocalDateTime(2024, 3, 10), LocalDateTime(2024, 3, 20)}, LocalDateTime(2024, 12, 31)),
            [width] {
                auto *dialog = openDialog<CompactDateRangeDialog>(QStringLiteral("compact-date-range-dialog"));
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(dialog->isWide(), width >= 760);
                // Both dates of the opening range are in March, yet the end panel opens on April,
                // so the 2nd tapped there is 2 April.
                EXPECT_EQ(dialog->state().endMonth, LocalDateTime(2024, 4, 1));
                if (!dialog->isWide()) {
                    dialog->findChild<QPushButton *>(QStringLiteral("endChip"))->click();
                    QApplication::processEvents();
                }
                // April's 2nd in the end panel, then the 5th of April in the start panel's month moved on.
                dayCell(visiblePanel(dialog, QStringLiteral("endPanel")), 2)->click();
                QApplication::processEvents();
                EXPECT_EQ(dialog->state().endDate, LocalDateTime(2024, 4, 2));
                if (!dialog->isWide()) {
                    dialog->findChild<QPushButton *>(QStringLiteral("startChip"))->click();
                    QApplication::processEvents();
                }
                // The 25th lies after the original end of 20 March but before the new one. With
                // the end moved first, the start stays before the end at every step.
                dayCell(visiblePanel(dialog, QStringLiteral("startPanel")), 25)->click();  // 25 March
                QApplication::processEvents();
                EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("dateValue"))->text(),
                          QStringLiteral("25.03.2024 – 02.04.2024"));
                saveShot(*dialog, QStringLiteral("date_range_%1").arg(width));
                dialog->findChild<QPushButton *>(QStringLiteral("compact-date-range-apply"))->click();
            });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->start, LocalDateTime(2024, 3, 25));
        EXPECT_EQ(answer->end, LocalDateTime(2024, 4, 2));
    }
}

}  // namespace

// Over a scrolling form the wheel scrolls the form and leaves the drop-down under the pointer alone; once
// the drop-down has the focus (a click, Tab) the wheel steps through its entries.
TEST(ComboWheel, ADropDownTakesTheWheelOnlyWithTheFocus) {
    pickertest::ThemeScope look;
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    auto *method = new QComboBox;
    method->addItems({QStringLiteral("Nakit"), QStringLiteral("Kredi kartı"), QStringLiteral("Diğer")});
    column->addWidget(method);
    // Makes the form much taller than the 300-pixel window, so that there is something to scroll.
    column->addSpacing(1500);
    scroll->setWidget(form);
    outer->addWidget(scroll);
    auto *other = new QLineEdit;
    outer->addWidget(other);
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only in an active window, so the focus checks below would
    // mean nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Puts the focus elsewhere, so that the drop-down starts without it.
    other->setFocus();
    QApplication::processEvents();

    // Sends one wheel notch downwards to the middle of the drop-down. An angle of -120 is one
    // standard step, which scrolls a view down or moves a drop-down to its next entry.
    const auto wheel = [&] {
        const QPoint at = method->rect().center();
        QWheelEvent event(at, method->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // As the window system delivers it (sendEvent would mark it synthetic, and only a spontaneous wheel
        // turn passes on to the parents).
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(method, &event);
        QApplication::processEvents();
    };
    // Qt's own default for a drop-down is WheelFocus, which lets a wheel turn take the focus.
    // StrongFocus allows only Tab and click.
    EXPECT_EQ(method->focusPolicy(), Qt::StrongFocus);
    // Without any scroll range, the later check that the form moved could not succeed.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    wheel();
    EXPECT_EQ(method->currentText(), QStringLiteral("Nakit"));
    EXPECT_FALSE(method->hasFocus());
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);

    // Brings the drop-down back to the top after the first turn moved the form.
    scroll->verticalScrollBar()->setValue(0);
    method->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(method->hasFocus());
    wheel();
    // One notch moves one entry, from the first to the second.
    EXPECT_EQ(method->currentText(), QStringLiteral("Kredi kartı"));
}
