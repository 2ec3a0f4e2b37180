/*
 * Drives the search picker, the record search dialog, the text field holder and the
 * keyboard-stable alert through real widgets and checks what they show and answer. The dialog
 * tests share one path: a coroutine helper opens the dialog, answerAfter queues the interaction
 * and runs the task, and the interaction finds the open dialog by object name and works its parts.
 * The answer comes back as an optional, checked after the interaction has ended. The alert tests
 * need no answer, so they build their widgets directly and process events themselves before they
 * read any geometry.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "kit/dialog_text_controllers.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/picker_list.h"
#include "picker_test_support.h"
#include "shared/record_search_dialog.h"
#include "shared/search_picker.h"
#include "support/test_environment.h"

namespace {

using namespace pickertest;

// A plain value that the picker can read only through the functions pickPet hands it.
struct Pet {
    QString name;
    QString species;
};

// The order is unsorted on purpose of the checks below: every species starts with K, so the query
// "k" keeps all three and shows whether the given order survives. Sultan has a plain S, so it
// tells "şu" from "su".
const std::vector<Pet> kPets{{QStringLiteral("Şule"), QStringLiteral("Kedi")},
                             {QStringLiteral("Pamuk"), QStringLiteral("Köpek")},
                             {QStringLiteral("Sultan"), QStringLiteral("Kuş")}};

// The list is taken by value because a coroutine outlives the call that starts it: its frame keeps
// the copy and the three functions until the dialog has answered. The search text joins name and
// species, so Şule is also found through "Kedi".
QCoro::Task<std::optional<Pet>> pickPet(QWidget *context, std::vector<Pet> pets) {
    const std::function<QString(const Pet &)> searchText = [](const Pet &p) { return p.name + u' ' + p.species; };
    const std::function<QString(const Pet &)> subtitle = [](const Pet &p) { return p.species; };
    const std::function<QString(const Pet &)> title = [](const Pet &p) { return p.name; };
    co_return co_await showSearchPicker<Pet>(context, std::move(pets), pickerGlyph(PickerGlyph::person, Qt::darkGray),
                                             searchText, subtitle, QStringLiteral("Hasta seç"), title);
}

}  // namespace

// Runs several queries through one open dialog. They are trimmed and ignore case, but a letter
// with a diacritic stays distinct from the plain one.
TEST(SearchPickerDialog, FiltersWithoutFoldingAndAnswersThePickedItem) {
    ThemeScope theme;
    QWidget window;
    window.resize(1000, 800);
    window.show();
    // A failed ASSERT in here leaves only the lambda. answerAfter then rejects the dialog that is
    // still open, so the test goes on to the check of the answer instead of waiting.
    const auto picked = answerAfter(pickPet(&window, kPets), [] {
        auto *dialog = openDialog(QStringLiteral("search-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *panel = part<SearchPickerPanel>(dialog, "searchPickerPanel");
        EXPECT_EQ(dialog->focusWidget(), panel->searchField());
        // The panel takes its height from the window, not from its rows: 800 * 0.62 gives 496.
        EXPECT_EQ(panel->height(), qRound(800 * 0.62));
        EXPECT_EQ(panel->list()->shownTitles().size(), 3);
        panel->searchField()->setText(QStringLiteral("sule"));  // "Şule" is not folded here
        EXPECT_TRUE(panel->list()->shownTitles().isEmpty());
        EXPECT_TRUE(panel->list()->emptyLabel()->isVisible());
        EXPECT_EQ(panel->list()->emptyLabel()->text(), QStringLiteral("Kayıt bulunamadı."));
        // Blanks alone count as no query, so all three rows return after the empty result.
        panel->searchField()->setText(QStringLiteral("   "));
        EXPECT_EQ(panel->list()->shownTitles().size(), 3);
        // Trimmed and compared without case this is "şu", which only "Şule Kedi" holds; "Sultan
        // Kuş" has "su" with a plain s.
        panel->searchField()->setText(QStringLiteral(" ŞU"));
        EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Şule")});
        panel->searchField()->setText(QStringLiteral("k"));  // Kedi, Köpek, Kuş: the given order stays
        EXPECT_EQ(panel->list()->shownTitles(),
                  (QStringList{QStringLiteral("Şule"), QStringLiteral("Pamuk"), QStringLiteral("Sultan")}));
        saveShot(*dialog, QStringLiteral("picker_search"));
        // The click comes last because it answers the dialog. The query "k" still shows three
        // rows, so position 1 is Pamuk.
        clickShownRow(panel->list(), 1);
    });
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->name, QStringLiteral("Pamuk"));
}

// Leaves the dialog in two ways, by its cancel button and by Escape; both must answer an empty
// optional rather than some default item.
TEST(SearchPickerDialog, ClosingAnswersNoneAndEmptyListShowsEmptyText) {
    QWidget window;
    window.resize(600, 700);  // narrow: the content scrolls
    window.show();
    const auto cancelled = answerAfter(pickPet(&window, kPets), [] {
        auto *dialog = openDialog(QStringLiteral("search-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dialog->findChild<QScrollArea *>(QStringLiteral("alertBody")), nullptr);
        dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    });
    EXPECT_FALSE(cancelled.has_value());

    // With no items at all the empty text must stand there at once, before anything is typed.
    const auto escaped = answerAfter(pickPet(&window, {}), [] {
        auto *dialog = openDialog(QStringLiteral("search-picker-dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(part<SearchPickerPanel>(dialog, "searchPickerPanel")->list()->emptyLabel()->isVisible());
        // The key goes to the dialog itself, where QDialog turns Escape into a rejection.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(escaped.has_value());
}

namespace {

// The leading number is what the dialog answers. Entry 2 has "Aşı" outside its title and entry 3
// has it in the title, so a query for it must look beyond titles to show both.
std::vector<RecordSearchEntry<int>> ticketEntries() {
    return {
        {1, QStringLiteral("Özel muayene"), QStringLiteral("07.03.2026 • Açık"), QStringLiteral("Özel muayene açık 1"),
         pickerGlyph(PickerGlyph::search, Qt::black)},
        {2, QStringLiteral("Şule Kaya"), QStringLiteral("Aşı"), QStringLiteral("Şule Kaya aşı 2"),
         pickerGlyph(PickerGlyph::person, Qt::black)},
        {3, QStringLiteral("Aşı - Şule"), QStringLiteral("Ödendi"), QStringLiteral("Aşı Şule ödendi 3"),
         pickerGlyph(PickerGlyph::calendar, Qt::black)},
    };
}

// The entries are taken by value for the same reason as in pickPet. The noun "adisyon" is the word
// the count bar puts after its number.
QCoro::Task<std::optional<int>> searchTickets(QWidget *context, std::vector<RecordSearchEntry<int>> entries) {
    co_return co_await showRecordSearchDialog<int>(
        context, QStringLiteral("adisyon"), QStringLiteral("Eşleşen adisyon yok."), std::move(entries),
        QStringLiteral("Müşteri, tarih veya durum"), QStringLiteral("Adisyon ara"), QStringLiteral("Adisyon ara"));
}

}  // namespace

// Unlike the search picker, this dialog folds diacritics as well as case. The count bar changes
// its wording with the query: "3 adisyon" without one, "2 eşleşen adisyon" with one.
TEST(RecordSearchDialogWidget, FoldedQueryCountBarAndClearButton) {
    ThemeScope theme;
    QWidget window;
    window.resize(1000, 800);
    window.show();
    const auto picked = answerAfter(searchTickets(&window, ticketEntries()), [] {
        auto *dialog = openDialog(QStringLiteral("record-search-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *panel = part<RecordSearchPanel>(dialog, "recordSearchPanel");
        EXPECT_EQ(dialog->focusWidget(), panel->searchField());
        EXPECT_EQ(panel->countBar()->text(), QStringLiteral("3 adisyon"));
        EXPECT_FALSE(panel->clearAction()->isVisible());
        EXPECT_EQ(panel->clearAction()->toolTip(), QStringLiteral("Aramayı temizle"));

        // Folding makes "Şule" match here, in entries 2 and 3, which keep their given order.
        panel->searchField()->setText(QStringLiteral("sule"));
        EXPECT_EQ(panel->list()->shownTitles(),
                  (QStringList{QStringLiteral("Şule Kaya"), QStringLiteral("Aşı - Şule")}));
        EXPECT_EQ(panel->countBar()->text(), QStringLiteral("2 eşleşen adisyon"));
        // Case and diacritic are folded together: "OZEL" finds "Özel".
        panel->searchField()->setText(QStringLiteral("OZEL"));
        EXPECT_EQ(panel->list()->shownTitles(), QStringList{QStringLiteral("Özel muayene")});
        // A query without matches keeps the wording of a search, with a zero, and brings up the
        // empty text.
        panel->searchField()->setText(QStringLiteral("yok"));
        EXPECT_EQ(panel->countBar()->text(), QStringLiteral("0 eşleşen adisyon"));
        EXPECT_TRUE(panel->list()->emptyLabel()->isVisible());
        EXPECT_EQ(panel->list()->emptyLabel()->text(), QStringLiteral("Eşleşen adisyon yok."));

        // Blanks are an empty query, yet the field is not empty: the clear button stays.
        panel->searchField()->setText(QStringLiteral("  "));
        EXPECT_EQ(panel->countBar()->text(), QStringLiteral("3 adisyon"));
        EXPECT_TRUE(panel->clearAction()->isVisible());
        // Clearing empties the field, and with it the reason to show the button.
        panel->clearAction()->trigger();
        EXPECT_TRUE(panel->searchField()->text().isEmpty());
        EXPECT_FALSE(panel->clearAction()->isVisible());

        // This leaves entries 2 and 3, so shown position 1 is entry 3. An answer of 2 would mean
        // that the position was looked up in the unfiltered list.
        panel->searchField()->setText(QStringLiteral("aşı"));
        saveShot(*dialog, QStringLiteral("picker_record_search"));
        clickShownRow(panel->list(), 1);
    });
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, 3);
}

// Without a query the count reads "0 adisyon", not "0 eşleşen adisyon", even though nothing is
// listed. The close button answers none, as a cancelled picker does.
TEST(RecordSearchDialogWidget, EmptyEntriesAndCloseButton) {
    QWidget window;
    window.resize(1000, 800);
    window.show();
    const auto closed = answerAfter(searchTickets(&window, {}), [] {
        auto *dialog = openDialog(QStringLiteral("record-search-dialog"));
        ASSERT_NE(dialog, nullptr);
        auto *panel = part<RecordSearchPanel>(dialog, "recordSearchPanel");
        EXPECT_EQ(panel->countBar()->text(), QStringLiteral("0 adisyon"));
        EXPECT_TRUE(panel->list()->emptyLabel()->isVisible());
        auto *close = dialog->findChild<QToolButton *>(QStringLiteral("close"));
        EXPECT_EQ(close->toolTip(), QStringLiteral("Kapat"));
        close->click();
    });
    EXPECT_FALSE(closed.has_value());
}

// The fields belong to the holder and not to the content built around them, so a rebuild must hand
// the builder the same widgets with their text intact.
TEST(DialogTextControllersWidget, SameEmptyControllersAtEveryBuild) {
    // Declared before the holder, whose builder writes into it by reference, so that it is
    // destroyed after it.
    std::vector<QList<QLineEdit *>> seen;
    DialogTextControllers controllers(2, [&seen](QWidget *, const QList<QLineEdit *> &fields) {
        seen.push_back(fields);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        // Adding a field to the layout makes the content its parent. On a rebuild this moves the
        // field out of the old content into the new one.
        for (QLineEdit *field : fields) layout->addWidget(field);
        return content;
    });
    // The constructor has already built once, before any call to rebuild.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].size(), 2);
    EXPECT_TRUE(seen[0][0]->text().isEmpty());
    EXPECT_NE(seen[0][0], seen[0][1]);
    seen[0][1]->setText(QStringLiteral("0532"));
    controllers.rebuild();
    ASSERT_EQ(seen.size(), 2u);
    // The lists hold pointers, so equality means the same widgets, not merely equal text.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[1][1]->text(), QStringLiteral("0532"));  // survived the old content
    // The field's parent is the new content, and the content's parent is the holder.
    EXPECT_EQ(seen[1][1]->parentWidget()->parentWidget(), &controllers);
}

// Checks the exact width at which the buttons change from one line to a stack, first by the
// layout's own answers and then by the geometry it sets.
TEST(KeyboardStableAlert, ActionsStackWhenTheyDoNotFit) {
    OverflowButtonLayout *layout = nullptr;
    QWidget row;
    // The 8 is the gap between buttons side by side, the 6 the gap between stacked ones.
    layout = new OverflowButtonLayout(Qt::AlignRight, 8, 6, &row);
    auto *a = new QPushButton(QStringLiteral("Vazgeç"));
    auto *b = new QPushButton(QStringLiteral("Kaydet ve yeni kayıt aç"));
    layout->addWidget(a);
    layout->addWidget(b);
    // The narrowest width that holds both buttons and their gap: at this width they stay on one
    // line, one pixel less stacks them.
    const int rowWidth = a->sizeHint().width() + 8 + b->sizeHint().width();
    EXPECT_FALSE(layout->stacksAt(rowWidth));
    EXPECT_TRUE(layout->stacksAt(rowWidth - 1));
    EXPECT_EQ(layout->heightForWidth(rowWidth - 1), a->sizeHint().height() + 6 + b->sizeHint().height());

    // The height comes from heightForWidth at the same width, so the stack gets just the room it
    // asks for.
    row.resize(rowWidth - 1, layout->heightForWidth(rowWidth - 1));
    row.show();
    QApplication::processEvents();
    // Stacked one under the other, both against the right edge.
    EXPECT_EQ(b->geometry().top(), a->geometry().bottom() + 1 + 6);
    EXPECT_EQ(a->geometry().right(), row.width() - 1);
    EXPECT_EQ(b->geometry().right(), row.width() - 1);
    // With 40 pixels to spare the buttons return to one line, and the spare room lies to their
    // left. QRect's right() is the last pixel inside, hence the 1 added before the gap.
    row.resize(rowWidth + 40, 60);
    QApplication::processEvents();
    EXPECT_EQ(a->geometry().top(), b->geometry().top());
    EXPECT_EQ(b->geometry().right(), row.width() - 1);
    EXPECT_EQ(b->geometry().left(), a->geometry().right() + 1 + 8);
}

// The form follows the window's width: 320 gives the narrow form, 1000 the wide one.
TEST(KeyboardStableAlert, NarrowFormStacksItsActionsAndWideFormScrollsWhenAsked) {
    QWidget narrowWindow;
    narrowWindow.resize(320, 600);
    KeyboardStableAlertOptions options;
    options.title = QStringLiteral("Kaydı sil");
    options.content = new QLabel(QStringLiteral("Bu kayıt kalıcı olarak silinsin mi?"));
    options.actions = {new QPushButton(QStringLiteral("Vazgeç")),
                       new QPushButton(QStringLiteral("Evet, kalıcı olarak sil")),
                       new QPushButton(QStringLiteral("Arşive kaldır"))};
    KeyboardStableAlertDialog narrow(options, &narrowWindow);
    ASSERT_TRUE(narrow.isNarrowForm());
    narrow.show();
    narrow.resize(300, 400);
    QApplication::processEvents();
    auto *actions = narrow.findChild<QWidget *>(QStringLiteral("alertActions"));
    ASSERT_NE(actions, nullptr);
    // The cast is unchecked, so it relies on the actions row being laid out by an
    // OverflowButtonLayout. Asking at the row's real width shows that three buttons do not fit in
    // a dialog 300 wide.
    EXPECT_TRUE(static_cast<OverflowButtonLayout *>(actions->layout())->stacksAt(actions->width()));
    saveShot(narrow, QStringLiteral("picker_alert_stacked"));

    QWidget wideWindow;
    wideWindow.resize(1000, 500);
    KeyboardStableAlertOptions wideOptions;
    wideOptions.title = QStringLiteral("Uzun metin");
    // Sixty lines are meant to exceed the 500 pixel window, so the dialog's height has to be
    // capped and its body has to scroll.
    wideOptions.content = new QLabel(QStringLiteral("Satır\n").repeated(60));
    wideOptions.scrollable = true;
    KeyboardStableAlertDialog wide(wideOptions, &wideWindow);
    EXPECT_FALSE(wide.isNarrowForm());
    EXPECT_NE(wide.findChild<QScrollArea *>(QStringLiteral("alertBody")), nullptr);
    EXPECT_LE(wide.maximumHeight(), 500);
    // Here scrollable keeps its default, and the wide form then has no scroll area.
    KeyboardStableAlertOptions fixedOptions;
    fixedOptions.title = QStringLiteral("Kısa");
    KeyboardStableAlertDialog fixed(fixedOptions, &wideWindow);
    EXPECT_EQ(fixed.findChild<QScrollArea *>(QStringLiteral("alertBody")), nullptr);
}

// A refusal under a scrolling alert's fields grows the dialog, wide form or narrow, keeping its actions under the
// pointer; only a window too low for it makes the body scroll, and then never sideways.
TEST(KeyboardStableAlert, AScrollingBodyGrowsForARefusalAndScrollsOnlyWhereTheWindowIsTooLow) {
    // The window's size, the form expected at its width, and whether the dialog has room to grow
    // by the whole refusal.
    struct Case {
        QSize window;
        bool narrow;
        bool fits;
    };
    // The two widths choose the form and the two heights decide whether the grown dialog fits,
    // which gives all four combinations.
    for (const Case c : {Case{{1280, 880}, false, true}, Case{{1280, 440}, false, false}, Case{{699, 880}, true, true},
                         Case{{699, 440}, true, false}}) {
        SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
        QWidget window;
        window.resize(c.window);
        window.show();
        auto *form = new QWidget;
        form->setFixedWidth(460);
        auto *column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 5; ++i) column->addWidget(new QLineEdit);
        auto *refusal = new QLabel;
        refusal->setWordWrap(true);
        // While hidden the label takes no room in the column; once shown it adds at least 260
        // pixels, far more than the low windows can spare.
        refusal->setMinimumHeight(260);
        refusal->hide();
        column->addWidget(refusal);
        auto *save = new QPushButton(QStringLiteral("Kaydet"));
        KeyboardStableAlertOptions options;
        options.title = QStringLiteral("Yeni hizmet");
        options.content = form;
        options.actions = {save};
        options.scrollable = true;
        auto *dialog = new KeyboardStableAlertDialog(options, &window);
        ASSERT_EQ(dialog->isNarrowForm(), c.narrow);
        dialog->show();
        // Handling one layout event can post another, so a single round may read sizes that have
        // not settled.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        auto *scroll = dialog->findChild<QScrollArea *>(QStringLiteral("alertBody"));
        ASSERT_TRUE(scroll);
        // The body must fit before the refusal appears, even in the low windows; otherwise a
        // scroll range found later would prove nothing.
        ASSERT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        const int before = dialog->height();
        // Taken in screen coordinates, because the dialog may move as it grows and the button has
        // to stay under the pointer.
        const QPoint saveAt = save->mapToGlobal(QPoint());
        kit::showRefusal(refusal, QStringLiteral("Zorunlu alanları geçerli biçimde doldurun."));
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_GT(dialog->height(), before);
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
        if (c.fits) {
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        } else {
            // The dialog grows up to its cap first, and only the rest is left to scrolling.
            EXPECT_EQ(dialog->height(), dialog->maximumHeight());
            EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
            const QRect seen = scroll->viewport()->rect();
            // A scroll range alone is not enough: the whole refusal must lie within the visible
            // part of the body.
            EXPECT_TRUE(seen.contains(QRect(refusal->mapTo(scroll->viewport(), QPoint()), refusal->size())));
        }
        // The wide form's actions stand under the body: they stay where they were (a capped dialog may meet the
        // screen's top).
        if (!c.narrow && c.fits) {
            EXPECT_EQ(save->mapToGlobal(QPoint()), saveAt);
        }
        delete dialog;
    }
}
