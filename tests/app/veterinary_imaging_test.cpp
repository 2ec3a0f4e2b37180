// The imaging studies of a pet: the list with its search and archive, the detail page, and the editor whose new
// study keeps its files on a draft until it is saved or left.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "clinical_page_test_support.h"
#include "core/access_support.h"
#include "core/cloud/veterinary_attachment_files.h"
#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_customers.h"
#include "core/store/app_store_imaging.h"
#include "core/store/app_store_lookups.h"
#include "modules/veterinary_diagnostics/veterinary_attachments_section.h"
#include "modules/veterinary_diagnostics/veterinary_imaging_page.h"
#include "page_test_support.h"
#include "picker_test_support.h"
#include "shared/area_registry.h"
#include "shared/clinical_page.h"
#include "shared/export_menu_button.h"
#include "support/test_environment.h"

using P = UserPermission;
using Files = VeterinaryImagingAttachmentService;

// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stand in the global
// namespace beside QString and not in the unnamed one below. A failed comparison then shows the
// text as quoted UTF-8.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using namespace clinicaltest;

// Opens the card's menu and triggers its single entry. A wrong text is a non-fatal failure and the
// entry still runs. The ASSERT lines return from this helper alone, so the calling test goes on
// after them.
void chooseFromMenu(QWidget *card, const QString &entry) {
    auto *more = part<QToolButton>(card, "imagingMenu");
    ASSERT_TRUE(more);
    more->click();
    settle();
    auto *menu = more->findChild<QMenu *>();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), entry);
    menu->actions().front()->trigger();
    // trigger() runs the action without a mouse click on the menu, so the popup has to be closed
    // by hand.
    menu->close();
    settle();
}

// Taps the editor's staff field: its drop-down of choices.
QMenu *openStaffMenu(QWidget *editor) {
    auto *field = part(editor, "imagingStaff");
    // Just the release is sent, with no press before it. The left button is the one that changed
    // and no button is still held, which is how Qt describes a finished click.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), field->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(field, &release);
    settle();
    // Null when the tap opened no menu; both callers test for that before they touch the entries.
    return field->findChild<QMenu *>(QStringLiteral("imagingStaffMenu"));
}

// The entries of the staff drop-down, the chosen one marked with "*".
QStringList staffChoices(QWidget *editor) {
    QMenu *menu = openStaffMenu(editor);
    // A missing menu becomes a list that matches no expected one, so the comparison fails with a
    // readable text and nothing is dereferenced.
    if (!menu) return {QStringLiteral("<no menu>")};
    QStringList entries;
    // With no member chosen, the fixture's main branch gives "Belirtilmedi*", "Ali Demir", "Zeynep
    // Kaya".
    for (QAction *action : menu->actions()) entries << action->text() + (action->isChecked() ? "*" : "");
    // Reading the choices must leave the field as it was, so the menu is closed without triggering
    // an entry.
    menu->close();
    settle();
    return entries;
}

// Picks by exact text, without the "*" that staffChoices adds. If no entry matches, the loop runs
// out and FAIL names the entry that was looked for.
void chooseStaff(QWidget *editor, const QString &entry) {
    QMenu *menu = openStaffMenu(editor);
    ASSERT_TRUE(menu);
    for (QAction *action : menu->actions())
        if (action->text() == entry) {
            action->trigger();
            menu->close();
            settle();
            return;
        }
    FAIL() << entry.toStdString();
}

// The cast is unchecked and the result is used at once, so the name must belong to a
// ClinicalPickField that the editor is showing.
QString fieldValue(QWidget *editor, const char *name) {
    return static_cast<ClinicalPickField *>(part(editor, name))->value();
}

// The label → value pairs of the detail blocks, in order.
QList<std::pair<QString, QString>> blocks(QWidget *root, const char *name) {
    QList<std::pair<QString, QString>> pairs;
    for (QWidget *block : pagetest::shown(root, name)) {
        // The first label found in a block is its caption and the second its value. A block with
        // fewer than two labels is left out, so it shows up in the comparison as a missing pair.
        const auto labels = block->findChildren<QLabel *>();
        if (labels.size() >= 2) pairs.append({labels[0]->text(), labels[1]->text()});
    }
    return pairs;
}

// Pamuk, Ayşe's cat in the main branch, on 07.03.2026; two vets there, one retired and one of the other branch.
struct ImagingFixture : ::testing::Test {
    // Members are destroyed in reverse order: the window goes before the areas and the store that
    // its pages were given, and the environment goes last. Keep this order when adding members.
    TestEnvironment env;
    AppStore store;
    AreaRegistry areas;
    QWidget window;
    std::shared_ptr<Customer> owner;
    // A copy of the owner's first linked profile, taken in SetUp. Later changes to the owner's
    // list do not reach it.
    CustomerLinkedProfile pet;

    void SetUp() override {
        accesstest::addBranch(store, QStringLiteral("branch-main"), true, true)->name = QStringLiteral("Merkez");
        accesstest::addBranch(store, QStringLiteral("branch-2"))->name = QStringLiteral("Şube");
        accesstest::addUser(store, QStringLiteral("owner"), roles::owner,
                            AppStore::defaultPermissionsForRole(roles::owner));
        // Tests that sign nobody else in run as this user with the owner role's default rights.
        // Its id is also what the detail page shows as the creator of a study.
        accesstest::signIn(store, QStringLiteral("owner"));
        // Each row holds id, name, branch and whether the member is active. Zeynep is added before
        // Ali, so the order "Ali Demir", "Zeynep Kaya" expected in the editor cannot come from the
        // order of insertion.
        const std::tuple<const char *, const char *, const char *, bool> members[] = {
            {"staff-zeynep", "Zeynep Kaya", "branch-main", true},
            {"staff-ali", "Ali Demir", "branch-main", true},
            {"staff-retired", "Nuri Eski", "branch-main", false},
            {"staff-other", "Oya Şube", "branch-2", true}};
        for (const auto &[id, name, branch, active] : members) {
            auto member = accesstest::addStaff(store, QLatin1String(id), {QLatin1String(branch)});
            // The names hold Turkish letters and have to be read as UTF-8; the ids are plain
            // ASCII, for which Latin-1 is enough.
            member->name = QString::fromUtf8(name);
            member->isActive = active;
        }
        owner = addCustomer(store, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05551112233"),
                            CustomerGroup::standard, {});
        addCustomerLinkedProfile(store, *owner, {{QStringLiteral("species"), QStringLiteral("Kedi")}},
                                 QStringLiteral("Pamuk"), {});
        pet = owner->linkedProfiles.front();
        // Stands in for the time picker and answers 10:30 whatever time it is given. The hook is
        // set outside the fixture's own members, so TearDown has to take it out again or it would
        // reach the next test.
        setTimeOfDayPickerForTesting([](QTime) { return QTime(10, 30); });
        window.resize(1280, 860);
        // Qt counts a child of a hidden window as not visible, so the window must be shown before
        // a test looks for visible widgets or compares their geometry.
        window.show();
        settle();
    }
    void TearDown() override {
        setTimeOfDayPickerForTesting({});
        // Rejecting one dialog can let another appear once events have run, so the sweep is
        // repeated. The fixed number of rounds keeps a dialog that comes back from hanging the
        // test run.
        for (int round = 0; round < 6; ++round) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible()) dialog->reject();
            settle(10);
        }
    }

    PatientContext patient() { return {store, areas, owner, pet}; }
    ClinicalPage *openList() {
        // The returned task is dropped at the end of this function without being waited for; the
        // page it opened stays up and is taken as the top page. The two openers below work the
        // same way.
        auto task = openVeterinaryImagingPage(&window, patient());
        return topPage();
    }
    ClinicalPage *openDetail(const std::shared_ptr<VeterinaryImagingRecord> &record) {
        auto task = openVeterinaryImagingDetailPage(&window, patient(), record);
        return topPage();
    }
    VeterinaryImagingEditorPage *openEditor(const std::shared_ptr<VeterinaryImagingRecord> &record = nullptr) {
        auto task = openVeterinaryImagingEditorPage(&window, patient(), record);
        // The cast gives null when the top page is not an editor, which is why the tests assert
        // the result before using it. A null record opens the editor for a new study.
        return dynamic_cast<VeterinaryImagingEditorPage *>(topPage());
    }
    // Adds the study through the store's own function, so its checks apply; nullopt means it was
    // accepted. The result is the stored record itself, taken from the end of the list, so tests
    // see later changes the pages make to it.
    std::shared_ptr<VeterinaryImagingRecord> study(ImagingForm form) {
        EXPECT_EQ(addVeterinaryImagingRecord(store, *owner, pet, form), std::nullopt);
        return store.veterinaryImagingRecords.back();
    }
    // A picked file copied into the managed folder for the record.
    VeterinaryImagingAttachment import(const VeterinaryImagingRecord &record, const QString &name,
                                       const QByteArray &content) {
        const QString source = QDir(env.root()).filePath(name);
        // WriteOnly truncates, so a name used again replaces the earlier source file, as with
        // a.jpg and b.dcm in the test of leaving a draft. Closing the file before the import makes
        // sure that its bytes are on disk.
        QFile file(source);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // The import yields the attachment but does not add it to the record; the callers do that
        // themselves.
        return Files::importFile(source, record, QStringLiteral("owner"), QStringLiteral("owner"));
    }
};

// Asks the disk and not the record, so a file that was dropped from a record but left behind is
// still noticed.
bool onDevice(const VeterinaryImagingAttachment &a) {
    return QFile::exists(Files::resolveManagedFile(a.localRelativePath));
}

}  // namespace

TEST_F(ImagingFixture, TheListSearchesTypeLabelsAndFileNamesAndArchivesWithoutAsking) {
    const auto xray = study({.imagingType = VeterinaryImagingType::radiography,
                             .studyName = QStringLiteral("Toraks röntgeni"),
                             .requestedAt = LocalDateTime(2026, 3, 1, 9, 0),
                             .bodyRegion = QStringLiteral("Toraks")});
    // Later than the x-ray and already performed: its card comes first and shows the performed
    // time 11:15, not the request at 09:00. The x-ray has no performed time, so its card falls
    // back to the request time.
    const auto usg = study({.staffId = QStringLiteral("staff-zeynep"),
                            .imagingType = VeterinaryImagingType::ultrasound,
                            .studyName = QStringLiteral("Abdominal USG"),
                            .requestedAt = LocalDateTime(2026, 3, 2, 9, 0),
                            .performedAt = LocalDateTime(2026, 3, 2, 11, 15),
                            .impression = QStringLiteral("Karaciğer ekojenitesi artmış.")});
    // Attached before the list is opened, so the card has a file to count and the search a file
    // name to find.
    usg->attachments.push_back(import(*usg, QStringLiteral("karaciger_kesit.png"), "png-1"));

    ClinicalPage *list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), QStringLiteral("Pamuk • Görüntüleme"));
    const auto cards = pagetest::shown(list, "imagingCard");
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->property("recordId").toString(), usg->id);
    EXPECT_EQ(text(cards[0], "imagingLine"), QStringLiteral("02.03.2026 11:15"));
    EXPECT_EQ(text(cards[0], "imagingStatus"), QStringLiteral("Tamamlandı"));
    EXPECT_EQ(text(cards[0], "imagingStaffLine"), QStringLiteral("Personel / Hekim: Zeynep Kaya"));
    EXPECT_EQ(text(cards[0], "imagingFiles"), QStringLiteral("1 dosya"));
    EXPECT_EQ(text(cards[1], "imagingLine"), QStringLiteral("01.03.2026 09:00 • Toraks"));
    EXPECT_EQ(text(cards[1], "imagingStatus"), QStringLiteral("İstem oluşturuldu"));
    EXPECT_EQ(text(cards[1], "imagingStaffLine"), QStringLiteral("Personel / Hekim: Belirtilmedi"));
    EXPECT_FALSE(part(cards[1], "imagingFiles"));

    // "ULTRASON" occurs in no name or text of the study, just in its type's label, and in another
    // case. "karaciger_kes" occurs in the file name alone, because of the underscore. The blanks
    // around "röntgen" have to be ignored for it to match.
    const std::pair<QString, QStringList> searches[] = {{QStringLiteral("ULTRASON"), {usg->id}},
                                                        {QStringLiteral("karaciger_kes"), {usg->id}},
                                                        {QStringLiteral(" röntgen "), {xray->id}},
                                                        {QStringLiteral("yok böyle"), {}}};
    for (const auto &[query, ids] : searches) {
        SCOPED_TRACE(query.toStdString());
        static_cast<VeterinaryImagingPage *>(list)->searchField()->setText(query);
        settle();
        QStringList shown;
        for (QWidget *card : pagetest::shown(list, "imagingCard")) shown << card->property("recordId").toString();
        EXPECT_EQ(shown, ids);
        // The chip counts the matches and not all active studies: "Aktif 1" for the first three
        // searches and "Aktif 0" for the last, where the empty note appears as well.
        EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Aktif %1").arg(ids.size()));
        EXPECT_EQ(part(list, "imagingEmpty") != nullptr, ids.isEmpty());
    }
    // The last search matched nothing. Without clearing it there would be no second card to
    // archive below.
    static_cast<VeterinaryImagingPage *>(list)->searchField()->clear();
    settle();

    chooseFromMenu(pagetest::shown(list, "imagingCard")[1], QStringLiteral("Arşive al"));
    EXPECT_TRUE(xray->isArchived);
    // Archiving from a card happens at once, while the detail page asks through this very dialog.
    EXPECT_FALSE(pickertest::openDialog(QLatin1String("archiveImagingDialog")));
    settle();
    ASSERT_EQ(pagetest::shown(list, "imagingCard").size(), 1);
    // The chip switches the list from the active studies to the archived ones, where the x-ray is
    // now the single entry.
    press(list, "archiveChip");
    EXPECT_EQ(part<QPushButton>(list, "archiveChip")->text(), QStringLiteral("Arşiv 1"));
    chooseFromMenu(pagetest::shown(list, "imagingCard")[0], QStringLiteral("Arşivden çıkar"));
    EXPECT_FALSE(xray->isArchived);
    settle();
    // The list stays on the archive after its last study has left it, so the empty note shows
    // although both studies are active again.
    EXPECT_TRUE(part(list, "imagingEmpty"));
}

// Who may do what: the list's new button needs the right and the patient's branch, the card's edit and menu only
// the right (the store then refuses another branch), the detail page's actions both; reading and export never.
TEST_F(ImagingFixture, TheRightAndTheBranchDecideTheControls) {
    // Created while the owner is still signed in, in the main branch; the users below do not all
    // have the right to add one.
    const auto s =
        study({.studyName = QStringLiteral("Toraks röntgeni"), .requestedAt = LocalDateTime(2026, 3, 1, 9, 0)});
    for (const auto &[manage, ownBranch] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        SCOPED_TRACE(testing::Message() << "manage " << manage << ", own branch " << ownBranch);
        UserPermissionSet rights{P::appointmentsView, P::appointmentsAllStaff, P::customersView};
        if (manage) rights.insert(P::appointmentsManage);
        // The two flags become digits, for example "user-1-0" for a user who may manage but stands
        // in the other branch. Every round thus adds and signs in a user of its own.
        const QString userId = QStringLiteral("user-%1-%2").arg(manage).arg(ownBranch);
        accesstest::addUser(store, userId, roles::staff, rights);
        accesstest::signIn(store, userId);
        // The patient and the study stay in the main branch; the round changes just the branch the
        // user is working in.
        store.currentBranchId = ownBranch ? QStringLiteral("branch-main") : QStringLiteral("branch-2");

        ClinicalPage *list = openList();
        EXPECT_EQ(part<QPushButton>(list, "newImaging")->isEnabled(), manage && ownBranch);
        QWidget *card = pagetest::shown(list, "imagingCard").front();
        EXPECT_TRUE(part(card, "imagingDetail"));
        EXPECT_EQ(part(card, "imagingEdit") != nullptr, manage);
        EXPECT_EQ(part(card, "imagingMenu") != nullptr, manage);
        // Here the menu is present although the branch is wrong, so the refusal has to come from
        // the store: a message in the snack bar and an unchanged study.
        if (manage && !ownBranch) {
            chooseFromMenu(card, QStringLiteral("Arşive al"));
            EXPECT_EQ(snackText(list), QStringLiteral("Bu görüntüleme kaydı seçili mağazaya ait değil."));
            EXPECT_FALSE(s->isArchived);
            hideSnackBar(list);
        }

        // The card is looked up again, so the press does not depend on the earlier pointer having
        // outlived the attempt to archive.
        press(pagetest::shown(list, "imagingCard").front(), "imagingDetail");
        ClinicalPage *detail = topPage();
        ASSERT_NE(detail, list);
        EXPECT_EQ(part(detail, "veterinary-imaging-detail-edit") != nullptr, manage && ownBranch);
        EXPECT_EQ(part(detail, "veterinary-imaging-detail-delete") != nullptr, manage && ownBranch);
        auto *output = detail->findChild<ExportMenuButton *>(QStringLiteral("vet-imaging-export"));
        ASSERT_TRUE(output);
        EXPECT_FALSE(output->allowExcel());
        EXPECT_TRUE(output->exportEnabled());
        EXPECT_TRUE(part(detail, "imagingAttachments"));
        // The detail page lies on top of the list and is left first. With both gone, the next
        // round starts without open pages.
        detail->leave();
        list->leave();
        settle();
    }
}

TEST_F(ImagingFixture, TheDetailPageShowsTheStudyAndAsksBeforeArchiving) {
    const auto s = study({.imagingType = VeterinaryImagingType::ct,
                          .studyName = QStringLiteral("Kafa BT"),
                          .requestedAt = LocalDateTime(2026, 3, 4, 14, 5),
                          .projections = QStringLiteral("Aksiyel"),
                          .findings = QStringLiteral("Sol timpanik bullada yumuşak doku dansitesi.")});
    ClinicalPage *detail = openDetail(s);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), QStringLiteral("Görüntüleme detayı"));
    // The whole list is compared, so order and number of the blocks count too. A missing performed
    // time reads "Bekliyor", while a missing member or body region reads "Belirtilmedi".
    const QList<std::pair<QString, QString>> facts{
        {QStringLiteral("Görüntüleme türü"), QStringLiteral("BT / CT")},
        {QStringLiteral("İnceleme"), QStringLiteral("Kafa BT")},
        {QStringLiteral("İstem tarihi"), QStringLiteral("04.03.2026 14:05")},
        {QStringLiteral("Uygulama tarihi"), QStringLiteral("Bekliyor")},
        {QStringLiteral("Personel / Hekim"), QStringLiteral("Belirtilmedi")},
        {QStringLiteral("Vücut bölgesi"), QStringLiteral("Belirtilmedi")},
        {QStringLiteral("Pozisyon / Projeksiyon"), QStringLiteral("Aksiyel")},
        {QStringLiteral("Durum"), QStringLiteral("İstem oluşturuldu")},
        {QStringLiteral("Kaydı oluşturan"), QStringLiteral("owner")}};
    EXPECT_EQ(blocks(part(detail, "imagingFacts"), "detailBlock"), facts);
    const QList<std::pair<QString, QString>> report{
        {QStringLiteral("Bulgular"), QStringLiteral("Sol timpanik bullada yumuşak doku dansitesi.")},
        {QStringLiteral("Sonuç / İzlenim"), QStringLiteral("Belirtilmedi")},
        {QStringLiteral("Not"), QStringLiteral("Belirtilmedi")}};
    EXPECT_EQ(blocks(part(detail, "imagingReport"), "reportBlock"), report);

    // Blocks in a row by the window's width; the report blocks always take the whole width.
    for (const auto &[width, perRow] : {std::pair{1200, 4}, {800, 2}, {600, 1}}) {
        SCOPED_TRACE(width);
        window.resize(width, 860);
        // The blocks find their new places once the resize has been processed, so the positions
        // are read after a longer settle.
        settle(60);
        const auto cells = pagetest::shown(part(detail, "imagingFacts"), "detailBlock");
        int firstRow = 0;
        // Blocks at the same height as the first one form the first row. Of the nine facts, four
        // are expected there at 1200 px, two at 800 px and one at 600 px.
        for (QWidget *cell : cells) firstRow += cell->y() == cells.front()->y() ? 1 : 0;
        EXPECT_EQ(firstRow, perRow);
        for (QWidget *block : pagetest::shown(detail, "reportBlock"))
            EXPECT_EQ(block->width(), part(detail, "imagingReport")->width());
    }

    // This button archives the study. "No" leaves both record and page as they were; "yes"
    // archives the record and closes the page.
    press(detail, "veterinary-imaging-detail-delete");
    answer("archiveImagingDialog", "confirmNo");
    EXPECT_FALSE(s->isArchived);
    EXPECT_EQ(topPage(), detail);
    press(detail, "veterinary-imaging-detail-delete");
    answer("archiveImagingDialog", "confirmYes");
    EXPECT_TRUE(s->isArchived);
    EXPECT_TRUE(openClinicalPages().isEmpty());

    // On an archived study there is no edit button, and the same delete button takes the study out
    // of the archive. That needs no answer, and the page stays open and gets its edit button back.
    detail = openDetail(s);
    EXPECT_FALSE(part(detail, "veterinary-imaging-detail-edit"));
    press(detail, "veterinary-imaging-detail-delete");
    EXPECT_FALSE(pickertest::openDialog(QLatin1String("archiveImagingDialog")));
    EXPECT_FALSE(s->isArchived);
    EXPECT_EQ(topPage(), detail);
    EXPECT_TRUE(part(detail, "veterinary-imaging-detail-edit"));
}

TEST_F(ImagingFixture, ANewStudyKeepsItsFilesThroughARefusalAndSavesThemUnderItsId) {
    const QString nextBefore = store.nextId("vet-imaging");
    VeterinaryImagingEditorPage *editor = openEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("Yeni görüntüleme"));
    // The draft is held here because its id is compared with the saved record after the page has
    // closed.
    const auto draft = editor->draft();
    ASSERT_TRUE(draft);
    EXPECT_NE(draft->id, nextBefore);
    // The draft carries a placeholder name, yet the save below is refused for a missing one: the
    // name that counts is the one in the form's field, not the draft's.
    EXPECT_EQ(draft->studyName, QStringLiteral("Taslak"));
    EXPECT_EQ(draft->customerId, owner->id);
    EXPECT_TRUE(part(editor, "imagingDraftAttachments"));
    draft->attachments.push_back(import(*draft, QStringLiteral("Toraks VD.PNG"), "vd"));
    draft->attachments.push_back(import(*draft, QStringLiteral("toraks-ll.pdf"), "ll"));

    // A refused save must not be treated as leaving the page. The editor stays on top, and the
    // draft keeps both attachments and their files.
    press(editor, "imagingSave");
    EXPECT_EQ(text(editor, "imagingError"), QStringLiteral("Görüntüleme / inceleme adını girin."));
    EXPECT_EQ(topPage(), editor);
    ASSERT_EQ(draft->attachments.size(), 2u);
    for (const auto &a : draft->attachments) EXPECT_TRUE(onDevice(a));

    auto *type = part<QComboBox>(editor, "imagingType");
    QStringList types;
    for (int i = 0; i < type->count(); ++i) types << type->itemText(i);
    EXPECT_EQ(types, (QStringList{"Röntgen", "Ultrason", "BT / CT", "MR / MRI", "Endoskopi", "Diğer"}));
    type->setCurrentIndex(4);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself. Counting from 0, index 4 is "Endoskopi".
    Q_EMIT type->activated(4);
    part<QLineEdit>(editor, "imagingStudyName")->setText(QStringLiteral("Toraks röntgeni"));
    // Active members of the patient's branch, by name.
    EXPECT_EQ(staffChoices(editor), (QStringList{"Belirtilmedi*", "Ali Demir", "Zeynep Kaya"}));
    chooseStaff(editor, QStringLiteral("Zeynep Kaya"));
    EXPECT_EQ(fieldValue(editor, "imagingStaff"), QStringLiteral("Zeynep Kaya"));
    press(editor, "imagingSave");
    EXPECT_TRUE(openClinicalPages().isEmpty());

    ASSERT_EQ(store.veterinaryImagingRecords.size(), 1u);
    const auto saved = store.veterinaryImagingRecords.front();
    // The record takes over the draft's id. The managed path of a file contains the record's id as
    // a folder, so the paths made for the draft still fit after saving.
    EXPECT_EQ(saved->id, draft->id);
    EXPECT_EQ(saved->imagingType, VeterinaryImagingType::endoscopy);
    EXPECT_EQ(saved->staffId, QStringLiteral("staff-zeynep"));
    // The performed time was not touched in the form, and saving must not fill one in.
    EXPECT_FALSE(saved->performedAt);
    ASSERT_EQ(saved->attachments.size(), 2u);
    for (const auto &a : saved->attachments) {
        EXPECT_TRUE(a.localRelativePath.contains(QLatin1Char('/') + saved->id + QLatin1Char('/')))
            << a.localRelativePath.toStdString();
        EXPECT_TRUE(onDevice(a));
    }
}

// Vazgeç, Kapat and Escape alike: no record, no file, and the drawn id is not used again.
TEST_F(ImagingFixture, LeavingANewStudyDeletesTheFilesOfItsDraft) {
    // Each way gets the page. The two buttons are pressed on it, while Escape is sent to its
    // window, as a key press would arrive.
    const std::pair<const char *, std::function<void(ClinicalPage *)>> ways[] = {
        {"Vazgeç", [](ClinicalPage *page) { press(page, "imagingCancel"); }},
        {"Kapat", [](ClinicalPage *page) { press(page, "clinicalClose"); }},
        {"Escape", [](ClinicalPage *page) { QTest::keyClick(page->window(), Qt::Key_Escape); }}};
    QStringList drafts;
    for (const auto &[way, leave] : ways) {
        SCOPED_TRACE(way);
        VeterinaryImagingEditorPage *editor = openEditor();
        ASSERT_TRUE(editor);
        const auto draft = editor->draft();
        drafts << draft->id;
        draft->attachments.push_back(import(*draft, QStringLiteral("a.jpg"), QByteArray(way) + "-a"));
        draft->attachments.push_back(import(*draft, QStringLiteral("b.dcm"), QByteArray(way) + "-b"));
        // Copied before leaving, because leaving empties the draft's own list; a loop over that
        // list afterwards would check nothing.
        const auto files = draft->attachments;
        // With a name filled in, the form is no longer empty. Leaving must still close the page
        // straight away, with no question to answer.
        part<QLineEdit>(editor, "imagingStudyName")->setText(QStringLiteral("Kaydedilmeyecek"));
        leave(editor);
        settle();
        EXPECT_TRUE(openClinicalPages().isEmpty());
        for (const auto &a : files) EXPECT_FALSE(onDevice(a)) << a.localRelativePath.toStdString();
        EXPECT_TRUE(draft->attachments.empty());
    }
    EXPECT_TRUE(store.veterinaryImagingRecords.empty());
    // removeDuplicates returns how many entries it removed, so 0 means that the three drafts had
    // three different ids.
    EXPECT_EQ(drafts.removeDuplicates(), 0);
}

// An edit has no draft and no files section; leaving it touches no file, clearing the performed time saves
// none, and a member no longer among the choices stays chosen until another entry is.
TEST_F(ImagingFixture, EditingAStudyLeavesItsFilesAndKeepsARetiredMemberUntilChanged) {
    const auto s = study({.staffId = QStringLiteral("staff-zeynep"),
                          .studyName = QStringLiteral("Sağ diz röntgeni"),
                          .requestedAt = LocalDateTime(2026, 3, 1, 9, 0),
                          .performedAt = LocalDateTime(2026, 3, 1, 10, 0)});
    const auto file = import(*s, QStringLiteral("diz.jpg"), "diz");
    ASSERT_EQ(addVeterinaryImagingAttachment(store, *s, file), std::nullopt);
    // Retired after the study is stored, because the store refuses a member who is not active, as
    // the save further down shows.
    staffById(store, QStringLiteral("staff-zeynep"))->isActive = false;

    VeterinaryImagingEditorPage *editor = openEditor(s);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("Görüntülemeyi düzenle"));
    EXPECT_FALSE(editor->draft());
    EXPECT_FALSE(part(editor, "imagingDraftAttachments"));
    // No entry carries the "*": the study still names Zeynep, who is not offered any more. The
    // field has no name to show for her and stays empty, which differs from "Belirtilmedi", the
    // choice of nobody.
    EXPECT_EQ(staffChoices(editor), (QStringList{"Belirtilmedi", "Ali Demir"}));
    EXPECT_EQ(fieldValue(editor, "imagingStaff"), QString());
    press(editor, "imagingCancel");
    // Cancelling deletes files for a new study's draft; here they belong to a stored study and
    // must survive.
    EXPECT_TRUE(onDevice(file));

    editor = openEditor(s);
    EXPECT_EQ(fieldValue(editor, "imagingPerformedAt"), QStringLiteral("01.03.2026 10:00"));
    // The clear button is looked up inside the performed field, since its name is not tied to one
    // field. It goes away once there is no time left to clear.
    press(part(editor, "imagingPerformedAt"), "pickFieldClear");
    EXPECT_EQ(fieldValue(editor, "imagingPerformedAt"), QStringLiteral("Henüz uygulanmadı"));
    EXPECT_FALSE(part(part(editor, "imagingPerformedAt"), "pickFieldClear"));
    // The store refuses the retired member; the form stays as it was until another entry is chosen.
    press(editor, "imagingSave");
    EXPECT_EQ(topPage(), editor);
    EXPECT_EQ(text(editor, "imagingError"), QStringLiteral("Seçilen personel bu mağazada aktif değil."));
    // The form already shows no performed time, but the record still has one: a refused save must
    // not write part of the form.
    EXPECT_TRUE(s->performedAt);
    EXPECT_EQ(fieldValue(editor, "imagingStaff"), QString());
    EXPECT_EQ(fieldValue(editor, "imagingPerformedAt"), QStringLiteral("Henüz uygulanmadı"));
    chooseStaff(editor, QStringLiteral("Belirtilmedi"));
    EXPECT_EQ(fieldValue(editor, "imagingStaff"), QStringLiteral("Belirtilmedi"));
    press(editor, "imagingSave");
    EXPECT_TRUE(openClinicalPages().isEmpty());
    EXPECT_FALSE(s->performedAt);
    // "Belirtilmedi" is stored as an empty staff id, and with that the store accepts the save,
    // including the cleared time.
    EXPECT_EQ(s->staffId, QString());
    // The editor offers no files section for a stored study, so saving has to carry the existing
    // attachment over unchanged.
    ASSERT_EQ(s->attachments.size(), 1u);
    EXPECT_TRUE(onDevice(file));
}

// The pairs of fields share a row from 900 px of available width and stand one under the other below.
TEST_F(ImagingFixture, TheFormSharesRowsFrom900Pixels) {
    VeterinaryImagingEditorPage *editor = openEditor();
    ASSERT_TRUE(editor);
    QWidget *typeAndName = part(editor, "imagingTypeAndName");
    ASSERT_TRUE(typeAndName);
    // The two widths lie on either side of the limit: at 899 px the fields must be stacked, at 900
    // px they must share a row.
    for (const auto &[available, shared] : {std::pair{899, false}, {900, true}}) {
        SCOPED_TRACE(available);
        // The limit applies to the row and not to the window, which is wider by whatever surrounds
        // the row. The window is resized by the missing difference, and again if that difference
        // changed with the new width.
        for (int round = 0; round < 3 && typeAndName->width() != available; ++round) {
            window.resize(window.width() + available - typeAndName->width(), 860);
            settle(60);
        }
        // Without the exact width the checks below would say nothing about the limit, so the test
        // stops here.
        ASSERT_EQ(typeAndName->width(), available);
        const auto pairs = {std::pair{part(editor, "imagingType"), part(editor, "imagingStudyName")},
                            {part(editor, "imagingRequestedAt"), part(editor, "imagingPerformedAt")},
                            {part(editor, "imagingBodyRegion"), part(editor, "imagingProjections")}};
        for (const auto &[first, second] : pairs) {
            // Both positions are mapped to the editor, since the fields may have different parents
            // and their own x and y would not be comparable.
            const QPoint a = first->mapTo(editor, QPoint());
            const QPoint b = second->mapTo(editor, QPoint());
            EXPECT_EQ(a.y() == b.y(), shared) << first->objectName().toStdString();
            // Sharing a row means equal height with the second field to the right. Stacked means
            // different heights with the second field no further right than the first.
            EXPECT_EQ(b.x() > a.x(), shared) << first->objectName().toStdString();
        }
        if (shared) {
            // The name twice as wide as the type.
            const double ratio =
                double(part(editor, "imagingStudyName")->width()) / part(editor, "imagingType")->width();
            // The tolerance lets whole-pixel widths pass: ratios from 1.9 to 2.1 are accepted.
            EXPECT_NEAR(ratio, 2.0, 0.1);
        }
    }
}

// Pictures of the list, the detail page and the editor, only when asked for (VORLA_SHOT_DIR names the folder).
TEST_F(ImagingFixture, ThePagesAtTwoWidths) {
    const QString folder = qEnvironmentVariable("VORLA_SHOT_DIR");
    // GTEST_SKIP returns from the test, so an ordinary run reports it as skipped and creates no
    // folder.
    if (folder.isEmpty()) GTEST_SKIP() << "pictures only on request";
    QDir().mkpath(folder);
    // A named object, so that it lasts until the end of the test and covers all the pictures; a
    // temporary would be gone after this line.
    pickertest::ThemeScope look;
    const auto usg = study({.staffId = QStringLiteral("staff-zeynep"),
                            .imagingType = VeterinaryImagingType::ultrasound,
                            .studyName = QStringLiteral("Abdominal ultrasonografi"),
                            .requestedAt = LocalDateTime(2026, 3, 2, 9, 0),
                            .performedAt = LocalDateTime(2026, 3, 2, 11, 15),
                            .bodyRegion = QStringLiteral("Abdomen"),
                            .projections = QStringLiteral("Sagittal ve transvers kesitler"),
                            .findings = QStringLiteral("Karaciğer boyutu normal sınırlarda, parankim ekojenitesi hafif "
                                                       "artmış. Safra kesesi duvarı ince, içeriği anekoik."),
                            .impression = QStringLiteral("Hafif hepatopati ile uyumlu görünüm; biyokimya ve iki hafta "
                                                         "sonra kontrol ultrasonografisi önerilir. Diyet düzenlemesi "
                                                         "ve karaciğer destek tedavisi planlandı."),
                            .notes = QStringLiteral("Sahibi aç karnına getirdi.")});
    usg->attachments.push_back(import(*usg, QStringLiteral("karaciger.png"), "png-1"));
    study({.imagingType = VeterinaryImagingType::radiography,
           .studyName = QStringLiteral("Toraks röntgeni"),
           .requestedAt = LocalDateTime(2026, 3, 1, 9, 0),
           .bodyRegion = QStringLiteral("Toraks")});

    // The page is passed as a function that opens it, so shootPage decides when that happens. The
    // three numbers are the widths given for every page.
    const auto shoot = [&](const char *name, const std::function<void()> &open) {
        shootPage(window, folder, QLatin1String(name), open, {800, 1100, 1400});
    };
    shoot("imaging", [&] { openList(); });
    shoot("imaging_detail", [&] { openDetail(usg); });
    shoot("imaging_editor", [&] { openEditor(); });
    // The ultrasound study has its texts, member and both times filled in, so this picture shows a
    // full form where the one before shows an empty one.
    shoot("imaging_editor_edit", [&] { openEditor(usg); });
}
