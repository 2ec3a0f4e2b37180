/*
 * Provides the window-sized frame in which clinical pages run, the rebuild cycle they share and
 * the small widgets they are put together from. openClinicalPage places a page in a frame dialog,
 * builds it, waits for the dialog to end and hands back the page's result. A rebuild runs the
 * page's build, which opens a detached body with beginBody, and then swaps that body into the
 * scroll area. Store changes and resizes across a width step go through scheduleRebuild, which
 * merges them into one rebuild on a later turn of the event loop. The widget helpers keep no link
 * to a page; they report presses through the callbacks given to them.
 */
#include "shared/clinical_page.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/records/customer.h"
#include "core/store/app_store_branches.h"
#include "core/store/app_store_lookups.h"
#include "core/store/app_store_veterinary.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/form_pieces.h"
#include "kit/page_close_action.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/time_of_day_edit.h"
#include "shared/compact_date_picker.h"
#include "shared/search_picker.h"
#include "shared/staff_picker_page.h"
#include "shared/veterinary_patient_header.h"

namespace {

// The window the program runs in: the page covers it even when opened from a dialog.
QWidget *rootWindow(QWidget *context) {
    // window() stops at the nearest dialog, so the loop goes on from each window's parent until a
    // window has none: a dialog over a dialog over the main window ends at the main window.
    QWidget *window = context->window();
    while (window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

// The frame a clinical page is shown in: a window-modal dialog as large as the program's window, following it.
class ClinicalPageWindow : public QDialog {
public:
    // The dialog's parent is the window it was opened from, while its size comes from root_, which
    // may be a window further up.
    ClinicalPageWindow(QWidget *context, ClinicalPage *page)
        : QDialog(context->window(), Qt::Dialog | Qt::FramelessWindowHint), root_(rootWindow(context)) {
        setObjectName(QStringLiteral("clinicalPageWindow"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(
            QStringLiteral("QDialog#clinicalPageWindow { background: %1; }").arg(theme::windowBackground.name()));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Always the window's size: a build made for a wider window must not hold the frame wider than the window
        // it is narrowed to while the next build comes.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
        // Adding the page to the layout makes it the frame's child, so deleting the frame deletes
        // the page.
        layout->addWidget(page);
        root_->installEventFilter(this);
        // The filter reports later moves and resizes only, so the starting geometry is taken here.
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The event is only watched: the base class's answer is returned, so the root window still
        // handles its own resize.
        if (watched == root_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) follow();
        return QDialog::eventFilter(watched, event);
    }

private:
    void follow() {
        // geometry() leaves out the title bar and border, so the frameless dialog covers just the
        // window's content area. root_ turns null if that window is destroyed first.
        if (root_) setGeometry(root_->geometry());
    }

    QPointer<QWidget> root_;
};

// The pages opened through openClinicalPage, in opening order. A destroyed page leaves a null
// pointer behind until the next page to close prunes the list, so readers must test each entry.
std::vector<QPointer<ClinicalPage>> &openPages() {
    static std::vector<QPointer<ClinicalPage>> pages;
    return pages;
}

// Empty unless a test sets it; while empty, showTimeOfDayPicker shows its dialog.
std::function<std::optional<QTime>(QTime)> &timePickerOverride() {
    static std::function<std::optional<QTime>(QTime)> picker;
    return picker;
}

}  // namespace

// Reads the store on each call, so a switch of the selected branch shows in the next answer.
bool PatientContext::branchMatches() const { return owner->branchId == faceOf(store).currentBranchId; }

QString PatientContext::branchName() const { return clinicalBranchName(faceOf(store), owner->branchId); }

// The three texts go into one arg() call, which fills them in a single pass: a branch name that
// itself contains "%2" is not taken for a placeholder.
QString PatientContext::branchMismatchText(const QString &consequence) const {
    return QStringLiteral("Bu hasta %1 mağazasına bağlı. Şu anda %2 seçili. %3")
        .arg(branchName(), clinicalSelectedBranchName(faceOf(store)), consequence);
}

// Makes the lasting parts only: the bar with title, actions and close button, and an empty scroll
// area. The body comes with the first rebuild, which openClinicalPage runs.
ClinicalPage::ClinicalPage(AppStore &store, const QString &objectName, QWidget *parent)
    : QWidget(parent), store_(store) {
    setObjectName(objectName);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("clinicalBar"));
    // Lets the style sheet paint the background and the bottom border on a plain QWidget.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#clinicalBar { background: white; border-bottom: 1px solid %1; }").arg(theme::divider.name()));
    bar->setMinimumHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(6);
    title_ = new kit::ElidedLabel(QString());
    title_->setObjectName(QStringLiteral("clinicalTitle"));
    theme::applyTextStyle(title_, theme::TextStyle::titleLarge);
    row->addWidget(title_, 1);
    // The actions have a layout of their own, so beginBody can empty it without touching the title
    // or the close button.
    actions_ = new QHBoxLayout;
    actions_->setSpacing(4);
    row->addLayout(actions_);
    close_ = new PageCloseAction;
    close_->setObjectName(QStringLiteral("clinicalClose"));
    close_->setToolTip(QStringLiteral("Kapat"));
    row->addWidget(close_);
    outer->addWidget(bar);
    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("clinicalScroll"));
    // The body takes the viewport's width, so its texts wrap to the window instead of keeping
    // their preferred width.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_, 1);
}

QString ClinicalPage::title() const { return title_->fullText(); }

// Reading the width also records it, and that record is what makes resizeEvent watch the width
// steps. A build whose arrangement depends on the width must therefore ask here, not the window
// directly.
int ClinicalPage::windowWidth() const {
    builtAtWidth_ = window()->width();
    return *builtAtWidth_;
}

void ClinicalPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Empty when the last build did not ask for the width: its result cannot depend on it, so no
    // resize rebuilds the page.
    if (!builtAtWidth_) return;
    const int now = window()->width();
    // Only crossing a step counts. For a step of 700, going from 690 to 710 schedules a rebuild,
    // while going from 710 to 720 does not.
    for (int step : kFrameWidthSteps)
        if ((*builtAtWidth_ >= step) != (now >= step)) return scheduleRebuild();
}

// The result is stored before leaving, because leave() derives the dialog's code from it and
// openClinicalPage reads it once the dialog has ended.
void ClinicalPage::finish(const QVariant &result) {
    result_ = result;
    leave();
}

void ClinicalPage::leave() {
    // A page outside a dialog stays as it is, since the cast gives null. Without a valid result
    // the dialog ends with 0, the value of QDialog::Rejected.
    if (auto *dialog = qobject_cast<QDialog *>(window())) dialog->done(result_.isValid() ? QDialog::Accepted : 0);
}

// Archiving asks first; restoring applies at once. `apply` returns nothing on success or the text
// of a refusal, which is shown while the page stays open. After success the page closes if it
// archived or if `leaveAfterRestore` is set, and otherwise rebuilds to show the restored record.
QCoro::Task<> ClinicalPage::archiveOrRestore(bool archiving, std::function<QCoro::Task<bool>()> ask,
                                             std::function<std::optional<QString>()> apply, bool leaveAfterRestore) {
    // The page can be destroyed while the question is open, so `self` is tested after the wait
    // before any member is used.
    QPointer<ClinicalPage> self(this);
    if (archiving) {
        const bool yes = co_await ask();
        if (!yes || !self) co_return;
    }
    const std::optional<QString> refusal = apply();
    // `apply` is the caller's code and may itself have closed the page.
    if (!self) co_return;
    if (refusal) {
        hideSnackBar(this);
        showSnackBar(this, *refusal, 4000);
    } else if (archiving || leaveAfterRestore) {
        leave();
    } else {
        rebuild();
    }
}

// The texts are taken by value so that they live in the coroutine's frame for as long as the
// question is open.
QCoro::Task<bool> confirmClinicalArchive(QWidget *owner, QString objectName, QString title, QString text) {
    co_return co_await kit::confirm(owner, std::move(objectName), std::move(title), std::move(text),
                                    QStringLiteral("Sil"));
}

// Starts a build: sets the title, empties the bar's actions and returns the column for the cards.
// The body stays in pendingBody_, unseen, until rebuild() puts it into the scroll area.
QVBoxLayout *ClinicalPage::beginBody(const QString &title) {
    title_->setFullText(title);
    while (QLayoutItem *item = actions_->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once but deleted later: the rebuild may have been started by a press on
            // this very button, whose click is then still being handled.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted on its own.
        delete item;
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("clinicalContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 24);
    column->setSpacing(10);
    // Filled while detached and shown whole: a visible column would lay itself out again for every card added.
    delete pendingBody_;
    // The scope wraps the content and is what the scroll area will hold; the column handed out
    // lies inside it.
    pendingBody_ = new CompactFormScope(content);
    return column;
}

// Builds the new body beside the old one and then swaps them. Focus and scroll position are noted
// before the swap, because taking the old body out loses both.
void ClinicalPage::rebuild() {
    // A field kept across builds (the search) keeps the focus and the cursor.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Focus held outside this page, for instance in another window, is left where it is.
    if (focused && !isAncestorOf(focused)) focused = nullptr;
    // Cleared before the build, so that only this build's own call to windowWidth() turns on the
    // resize check.
    builtAtWidth_.reset();
    build();
    // A build that did not call beginBody leaves the present body in place.
    if (!pendingBody_) return;
    const int scrolled = scroll_->verticalScrollBar()->value();
    if (QWidget *old = scroll_->takeWidget()) {
        // takeWidget() passes ownership here. Deletion waits for the event loop, since the rebuild
        // may run from a signal of a widget inside the old body.
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(pendingBody_);
    // The scroll area owns the body from here on; a pointer left set would make the next beginBody
    // delete the body on show.
    pendingBody_ = nullptr;
    // True only for a field that the build moved into the new body. A field left in the old one is
    // no longer below this page, as takeWidget() cut that body off.
    if (focused && isAncestorOf(focused) && focused->isVisibleTo(this)) focused->setFocus();
    // The new body gets its height in a later layout pass. Set now, a position of 500 would be cut
    // to whatever range the bar has at this moment.
    QTimer::singleShot(0, scroll_, [bar = scroll_->verticalScrollBar(), scrolled] { bar->setValue(scrolled); });
}

// beginBody removes the actions of the build before, so each build adds its own again, after
// calling beginBody.
void ClinicalPage::addBarAction(QWidget *action) { actions_->addWidget(action); }

// Below 700 the close button shows its icon alone and carries `narrowKey` as object name. Asking
// windowWidth() also makes the page watch the width steps from then on.
void ClinicalPage::setNarrowCloseKey(const QString &narrowKey) {
    const bool narrow = windowWidth() < 700;
    close_->setObjectName(narrow ? narrowKey : QStringLiteral("clinicalClose"));
    close_->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

// Rebuilds the page when one of the collections, the selected branch or the session changes. Each
// call replaces the list but adds new connections, so a page needs it once, outside build().
void ClinicalPage::followStore(std::vector<Collection> collections) {
    followed_ = std::move(collections);
    connect(&faceOf(store_), &StoreFace::stateChanged, this, [this](const StoreChange &change) {
        // A branch switch counts even when none of the followed collections changed.
        bool touches = change.currentBranch;
        for (Collection c : followed_) touches = touches || change.touches(c);
        if (touches) scheduleRebuild();
    });
    connect(&faceOf(store_), &StoreFace::sessionChanged, this, [this] { scheduleRebuild(); });
}

// Several requests in one turn of the event loop give one rebuild. The delay also lets the signal
// that asked for it finish before widgets are replaced.
void ClinicalPage::scheduleRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Reset before the rebuild, so that a change raised during the build can schedule another
        // one.
        rebuildPending_ = false;
        rebuild();
    });
}

// Returns the value given to finish(), or an invalid QVariant if the page was left without one or
// was destroyed while open.
QCoro::Task<QVariant> openClinicalPage(QWidget *context, ClinicalPage *page) {
    QPointer<ClinicalPageWindow> frame = new ClinicalPageWindow(context, page);
    QPointer<ClinicalPage> shown = page;
    // Built only once it sits in the frame, so windowWidth() gives the frame's width and not that
    // of a page without a parent.
    page->rebuild();
    openPages().push_back(shown);
    co_await showDialogAndWait(frame.data());
    // Read before the frame is released, as the page is deleted with it.
    QVariant result = shown ? shown->result() : QVariant();
    // Drops this page, hidden now that its dialog has ended, and destroyed ones; a page still
    // showing underneath stays listed.
    std::erase_if(openPages(), [](const QPointer<ClinicalPage> &p) { return !p || !p->isVisible(); });
    if (frame) frame->deleteLater();
    co_return result;
}

// Checks visibility again because the list is pruned only when an openClinicalPage call ends.
QList<ClinicalPage *> openClinicalPages() {
    QList<ClinicalPage *> pages;
    for (const auto &page : openPages())
        if (page && page->isVisible()) pages << page.data();
    return pages;
}

// An empty function brings the dialog back.
void setTimeOfDayPickerForTesting(std::function<std::optional<QTime>(QTime)> picker) {
    timePickerOverride() = std::move(picker);
}

// Gives no value when the dialog is cancelled or closed; otherwise the chosen hour and minute.
QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget *context, QTime initial) {
    if (timePickerOverride()) co_return timePickerOverride()(initial);
    auto *dialog = new QDialog(context->window());
    dialog->setObjectName(QStringLiteral("timeOfDayDialog"));
    dialog->setWindowTitle(QStringLiteral("Saat seç"));
    const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "timeOfDayBody", 12, 10);
    auto *edit = new TimeOfDayEdit(initial, frame.body);
    edit->setObjectName(QStringLiteral("timeOfDayEdit"));
    frame.column->addWidget(edit);
    auto *cancel = kit::button(QStringLiteral("İptal"), "timeOfDayCancel", ButtonKind::text);
    auto *ok = kit::button(QStringLiteral("Tamam"), "timeOfDayOk", ButtonKind::filled);
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(ok);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    fitScrollingDialog(dialog, frame.body, 280);
    const int answer = co_await showDialogAndWait(dialog);
    std::optional<QTime> chosen;
    // Rebuilt from hour and minute, which drops the seconds: 14:35:20 becomes 14:35:00. The edit
    // is a child of the dialog, so it is read before the dialog is released.
    if (answer == QDialog::Accepted) chosen = QTime(edit->time().hour(), edit->time().minute());
    dialog->deleteLater();
    co_return chosen;
}

// Asks for the day and then for the time; giving up either step gives up both. `firstDate` and
// `lastDate` go to the day step alone.
QCoro::Task<std::optional<LocalDateTime>> pickClinicalDateTime(QWidget *context, LocalDateTime firstDate,
                                                               LocalDateTime initial, LocalDateTime lastDate) {
    // Both steps wait for the user, and `context` is needed as parent for the second, so its
    // survival is checked after each one.
    QPointer<QWidget> alive = context;
    const std::optional<LocalDateTime> day = co_await showCompactDatePicker(context, firstDate, initial, lastDate);
    if (!day || !alive) co_return std::nullopt;
    // The time step starts from the initial time whichever day was picked: with 09:30 given, it
    // opens at 09:30.
    const QTime start(initial.hour(), initial.minute());
    const std::optional<QTime> time = co_await showTimeOfDayPicker(context, start);
    if (!time || !alive) co_return std::nullopt;
    co_return LocalDateTime(day->year(), day->month(), day->day(), time->hour(), time->minute());
}

// An id without a branch record gives a general word, so texts built from the name never have a
// gap.
QString clinicalBranchName(const StoreFace &store, const QString &branchId) {
    const auto branch = branchById(store, branchId);
    return branch ? branch->name : QStringLiteral("Mağaza");
}

QString clinicalSelectedBranchName(const StoreFace &store) {
    const auto branch = branchById(store, store.currentBranchId);
    return branch ? branch->name : QStringLiteral("Seçili mağaza");
}

// Keeps two cases apart: a blank id means that no one was named, while an id without a match means
// that the record was not found.
QString clinicalStaffLine(const StoreFace &store, const QString &staffId) {
    if (staffId.trimmed().isEmpty()) return QStringLiteral("Personel belirtilmedi");
    return staffNameOr(store, staffId, QStringLiteral("Personel kaydı bulunamadı"));
}

QWidget *clinicalPatientHeader(const StoreFace &store, const Customer &owner, const CustomerLinkedProfile &pet,
                               const QString &branchName, QWidget *trailing) {
    // The fourth argument is true when the owner belongs to a branch other than the selected one,
    // the opposite of PatientContext::branchMatches().
    auto *header =
        new VeterinaryPatientHeader(owner, pet, branchName, owner.branchId != store.currentBranchId, trailing);
    header->setObjectName(QStringLiteral("patientHeader"));
    return header;
}

QWidget *clinicalBranchWarning(const QString &text, const char *objectName) {
    auto *box = kit::toneBox(objectName, theme::errorNotice.fill, theme::errorNotice.border, 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    auto *label = kit::paragraph(text, 13, theme::errorNotice.text, QFont::Bold);
    label->setObjectName(QStringLiteral("branchWarningText"));
    row->addWidget(label, 1);
    return box;
}

// Returns null when the staff scope covers everything, so callers must test the result before
// adding it to a layout.
QWidget *clinicalScopeNotice(const StoreFace &store) {
    if (ClinicalStaffScope(store).all) return nullptr;
    auto *box = kit::toneBox("clinicalScopeNotice", theme::warningTone.fill, theme::warningTone.border, 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 12, 8);
    auto *label = kit::paragraph(kClinicalScopeNote, 12.5, theme::warningTone.text);
    label->setObjectName(QStringLiteral("clinicalScopeText"));
    row->addWidget(label, 1);
    return box;
}

// From 700 up it makes a text button with an icon, and below that an icon alone with `toolTip` in
// place of the text. Both forms carry the same object name, so lookups by key work at either
// width.
QWidget *clinicalBarAction(int windowWidth, LineIcon icon, const QString &text, const QString &toolTip,
                           const QColor &colour, const QString &key, std::function<void()> press) {
    if (windowWidth >= 700) {
        auto *button = new QPushButton(lineIcon(icon, colour), text);
        button->setObjectName(key);
        setButtonKind(button, ButtonKind::text);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(theme::rgba(colour)));
        QObject::connect(button, &QPushButton::clicked, button, [press] { press(); });
        return button;
    }
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setIcon(lineIcon(icon, colour));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QToolButton::clicked, button, [press] { press(); });
    return button;
}

// The field shows no label of its own: `label` serves as accessible name and tooltip.
QLineEdit *clinicalSearchField(const QString &label, const QString &hint, const char *objectName) {
    auto *field = kit::lineField(objectName, hint);
    field->setAccessibleName(label);
    field->setToolTip(label);
    field->addAction(lineIcon(LineIcon::search, theme::mutedText), QLineEdit::LeadingPosition);
    QAction *clear = field->addAction(appIcon(AppIcon::close, theme::mutedText), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Aramayı temizle"));
    clear->setObjectName(QStringLiteral("clearSearch"));
    // The field starts empty, so the clear action is hidden until textChanged reports the first
    // character; clearing hides it again by the same signal.
    clear->setVisible(false);
    QObject::connect(clear, &QAction::triggered, field, [field] { field->clear(); });
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    return field;
}

namespace {

// The toolbar's arrangement follows its own width.
class ListToolbar : public QWidget {
public:
    // The widgets become children of the toolbar through its layouts. `top_` holds the search line
    // in the narrow form and is empty in the wide one.
    ListToolbar(QWidget *search, QWidget *chip, QWidget *add) : search_(search), chip_(chip), add_(add) {
        setObjectName(QStringLiteral("clinicalToolbar"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        row_ = new QHBoxLayout;
        row_->setSpacing(8);
        column->addLayout(top_ = new QHBoxLayout);
        column->addLayout(row_);
        // Starts wide; the first resize to less than 700 switches to the narrow form.
        arrange(true);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const bool wide = width() >= 700;
        // Rearranges only when the width crosses 700, not at each resize.
        if (wide != wide_) arrange(wide);
    }

private:
    // Wide puts all three in one row; narrow puts the search above, with the chip at the left and
    // the add button at the right below it. The widgets are taken out first, so that the deleting
    // loop meets nothing but the stretch of the narrow form.
    void arrange(bool wide) {
        wide_ = wide;
        for (QWidget *w : {search_, chip_, add_}) {
            // Removing a widget from a layout that does not hold it does nothing, so both rows can
            // be asked without knowing the present form.
            top_->removeWidget(w);
            row_->removeWidget(w);
        }
        while (row_->count()) delete row_->takeAt(0);
        if (wide) {
            row_->addWidget(search_, 1);
            row_->addWidget(chip_);
            row_->addWidget(add_);
        } else {
            top_->addWidget(search_, 1);
            row_->addWidget(chip_);
            row_->addStretch(1);
            row_->addWidget(add_);
        }
    }

    QWidget *search_;
    QWidget *chip_;
    QWidget *add_;
    QHBoxLayout *top_;
    QHBoxLayout *row_;
    bool wide_ = true;
};

}  // namespace

QWidget *clinicalListToolbar(QLineEdit *search, QWidget *chip, QWidget *add) {
    return new ListToolbar(search, chip, add);
}

// The text and icon are fixed when the chip is made: three archived records read "Arşiv 3". A
// click calls `flip`, and the caller makes a new chip to show the other state.
QPushButton *clinicalArchiveChip(bool archiveMode, int count, AppIcon activeIcon, std::function<void()> flip) {
    auto *chip = kit::filterChip(
        QStringLiteral("%1 %2").arg(archiveMode ? QStringLiteral("Arşiv") : QStringLiteral("Aktif")).arg(count),
        "archiveChip");
    chip->setIcon(appIcon(archiveMode ? AppIcon::inventory : activeIcon, theme::primary));
    chip->setCheckable(true);
    chip->setChecked(archiveMode);
    QObject::connect(chip, &QPushButton::clicked, chip, [flip] { flip(); });
    return chip;
}

// The menu is built afresh at each press. `archived` picks only the wording of the second entry;
// archiving and restoring both run `archive`, which has to know the direction itself.
QToolButton *clinicalRecordMenu(const QString &toolTip, const char *objectName, bool archived,
                                std::function<void()> edit, std::function<void()> archive, const QString &archiveText,
                                const QString &restoreText) {
    auto *more = kit::moreButton(toolTip, objectName);
    more->setPopupMode(QToolButton::DelayedPopup);
    QObject::connect(more, &QToolButton::clicked, more, [more, archived, edit, archive, archiveText, restoreText] {
        auto *menu = new QMenu(more);
        // Without this, each press would leave one more closed menu as a child of the button.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *editAction = menu->addAction(QStringLiteral("Düzenle"));
        // The data tells the two entries apart independently of their displayed text.
        editAction->setData(QStringLiteral("edit"));
        QAction *archiveAction = menu->addAction(archived ? restoreText : archiveText);
        archiveAction->setData(QStringLiteral("archive"));
        QObject::connect(editAction, &QAction::triggered, more, [edit] { edit(); });
        QObject::connect(archiveAction, &QAction::triggered, more, [archive] { archive(); });
        kit::popupWithinWindow(menu, more);
    });
    return more;
}

QWidget *clinicalEmptyState(AppIcon icon, const QString &text, const char *objectName) {
    auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, objectName, 8);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 18, 16, 18);
    row->setSpacing(10);
    row->addWidget(kit::iconLabel(appIcon(icon, theme::mutedText), 22));
    auto *label = kit::paragraph(text, 13.5, theme::mutedText);
    label->setObjectName(QStringLiteral("emptyText"));
    row->addWidget(label, 1);
    return box;
}

// ---- Pick fields

ClinicalPickField::ClinicalPickField(const QString &label, AppIcon icon, const char *objectName, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QLatin1String(objectName));
    auto *box = new kit::PaintedBox(theme::surface, theme::outline, 1, "pickFieldBox", 6);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(kit::iconLabel(appIcon(icon, theme::mutedText), 18));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(kit::textLabel(label, 11, QFont::DemiBold, theme::mutedText, "pickFieldLabel"));
    value_ = new kit::ElidedLabel(QString());
    value_->setObjectName(QStringLiteral("pickFieldValue"));
    value_->setFont(theme::font(13.5));
    kit::keepMarksVisible(value_);
    texts->addWidget(value_);
    row->addLayout(texts, 1);
    clear_ = new QToolButton;
    clear_->setObjectName(QStringLiteral("pickFieldClear"));
    clear_->setIcon(appIcon(AppIcon::close, theme::mutedText));
    clear_->setAutoRaise(true);
    clear_->setFixedSize(28, 28);
    // Shown once setClear provides an action; from then on it takes the arrow's place.
    clear_->hide();
    connect(clear_, &QToolButton::clicked, this, [this] {
        // The action is looked up at the click, so setClear may change it at any time without a
        // new connection.
        if (clearAction_) clearAction_();
    });
    row->addWidget(clear_);
    arrow_ = kit::iconLabel(appIcon(AppIcon::arrowDropDown, theme::mutedText), 20);
    row->addWidget(arrow_);
    // As tall as a text field with its label; the layouts around it give it no more.
    setFixedHeight(54);
}

void ClinicalPickField::setValue(const QString &text) { value_->setFullText(text); }

// Gives the whole text even when the label shows it shortened.
QString ClinicalPickField::value() const { return value_->fullText(); }

// An empty function makes the field inert: plain cursor, and releases are ignored.
void ClinicalPickField::setTap(std::function<void()> tap) {
    tap_ = std::move(tap);
    setCursor(tap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Clear button and arrow exclude each other: with an action the button shows, and with an empty
// function the arrow returns.
void ClinicalPickField::setClear(std::function<void()> clear, const QString &toolTip) {
    clearAction_ = std::move(clear);
    clear_->setToolTip(toolTip);
    clear_->setVisible(bool(clearAction_));
    arrow_->setVisible(!clearAction_);
}

// Acts on release, and only inside the field, so a press can be called off by dragging away.
// Clicks on the clear button are taken by that button and do not arrive here.
void ClinicalPickField::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap_) tap_();
    QWidget::mouseReleaseEvent(event);
}

ClinicalStaffField::ClinicalStaffField(AppStore &store, QString branchId, QString staffId, bool enabled,
                                       std::function<void(const QString &)> changed, StaffPicking picking,
                                       QWidget *parent)
    : ClinicalPickField(QStringLiteral("Personel / hekim"), AppIcon::badge, "staffField", parent),
      store_(store),
      branchId_(std::move(branchId)),
      changed_(std::move(changed)),
      picking_(picking) {
    // Shows the starting value without calling changed_, which only a pick by the user does.
    setStaffId(staffId);
    // A disabled field gets no tap and so only displays the name. The coroutine goes on to its end
    // after `task` has gone out of scope.
    if (enabled) setTap([this] { auto task = pick(); });
}

// Stores the id and shows the matching name, without telling changed_, so callers can set the
// value without hearing it back.
void ClinicalStaffField::setStaffId(const QString &staffId) {
    staffId_ = staffId;
    setValue(staffNameOr(faceOf(store_), staffId, QStringLiteral("Personel / hekim seçilmedi")));
}

// Offers the branch's active staff on a page or in a search dialog, as picking_ says. Cancelling
// either one leaves the value alone and calls nothing.
QCoro::Task<> ClinicalStaffField::pick() {
    QPointer<ClinicalStaffField> self(this);
    std::vector<std::shared_ptr<StaffMember>> members = activeStaffOfBranch(faceOf(store_), branchId_);
    if (picking_ == StaffPicking::page) {
        const std::shared_ptr<StaffMember> chosen = co_await pickStaffOnPage(this, store_, std::move(members));
        // `self` comes first: the field may have been destroyed while the page was open.
        if (!self || !chosen) co_return;
        setStaffId(chosen->id);
        if (changed_) changed_(staffId_);
        co_return;
    }
    // Orders by plain string comparison, not by the rules of a language; equal names keep the
    // store's order. Only the dialog gets a sorted list.
    std::stable_sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
    using M = std::shared_ptr<StaffMember>;
    // Name, title and phone are joined, so a search can match any of the three.
    std::function<QString(const M &)> search = [](const M &m) {
        return QStringList{m->name, m->title, m->phone}.join(QLatin1Char(' '));
    };
    std::function<QString(const M &)> subtitle = [](const M &m) { return m->title; };
    std::function<QString(const M &)> title = [](const M &m) { return m->name; };
    const QIcon icon = appIcon(AppIcon::badge, theme::primary);
    const QString heading = QStringLiteral("Personel / hekim seç");
    const QString searchLabel = QStringLiteral("Personel ara");
    const QString empty = QStringLiteral("Bu mağazada aktif personel bulunamadı.");
    const std::optional<M> chosen = co_await showSearchPicker<M>(this, std::move(members), icon, search, subtitle,
                                                                 heading, title, searchLabel, empty);
    if (!self || !chosen) co_return;
    setStaffId((*chosen)->id);
    if (changed_) changed_(staffId_);
}

// ---- Detail blocks and grids

QString detailValue(const QString &text, const QString &fallback) {
    // Text made only of spaces counts as empty and gives the fallback.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Shows `value` as it comes; a caller who wants a fallback for blank text passes it through
// detailValue first.
QWidget *clinicalDetailBlock(const QString &label, const QString &value, const char *objectName) {
    auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, objectName, 8);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 9, 12, 10);
    column->setSpacing(3);
    column->addWidget(kit::textLabel(label, 11.5, QFont::Bold, theme::mutedText, "detailLabel"));
    auto *text = kit::paragraph(value, 13.5);
    text->setObjectName(QStringLiteral("detailValue"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    // Keeps the texts at the top when a grid makes the block as tall as its neighbours.
    column->addStretch(1);
    return box;
}

namespace {

// The label and the value of an inline block: side by side with the label in a column, or one above the other, as
// the block's width asks.
class InlineBlockLayout : public QLayout {
public:
    InlineBlockLayout(QWidget *box, QLabel *label, QString text, QWidget *value, bool inlineLabel,
                      std::optional<int> labelWidth)
        : QLayout(box), label_(label), text_(std::move(text)), inline_(inlineLabel), labelWidth_(labelWidth) {
        setContentsMargins(12, 9, 12, 10);
        // The order matters: arrange() takes item 0 for the label and item 1 for the value.
        addWidget(label);
        addWidget(value);
    }
    ~InlineBlockLayout() override {
        // The layout owns its items but not the widgets in them, which belong to the box.
        for (QLayoutItem *item : items_) delete item;
    }

    void addItem(QLayoutItem *item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null for an index out of range, which is how Qt's walks over a layout find the
    // end.
    QLayoutItem *itemAt(int index) const override { return items_.value(index); }
    QLayoutItem *takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same arithmetic as setGeometry without moving anything, so the measured and the
    // placed height agree.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    // Only the margins count for the height, because the real height depends on the width and
    // comes from heightForWidth.
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        return {m.left() + m.right() + 40, m.top() + m.bottom()};
    }
    void setGeometry(const QRect &rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // The item's minimum height is a floor under the height its text needs at this width.
    static int heightAt(QLayoutItem *item, int width) {
        const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        return std::max(h, item->minimumSize().height());
    }

    // Measures, and with `place` also positions, the label and the value. At width 900 with no
    // fixed label width, the column is 220 and the margins leave 876: the value starts at 12 + 220
    // + 10 = 242 and is 888 - 242 = 646 wide.
    int arrange(const QRect &rect, bool place) const {
        if (items_.size() < 2) return 0;
        const QRect area = rect.marginsRemoved(contentsMargins());
        const int column = inlineDetailLabelColumn(rect.width(), inline_, labelWidth_);
        if (place) {
            const QString shown = column > 0 ? text_ + QLatin1Char(':') : text_;
            // The colon belongs to the side-by-side form only. The text is set only when it
            // differs, since each change asks for another layout pass.
            if (label_->text() != shown) label_->setText(shown);
        }
        QLayoutItem *label = items_[0];
        QLayoutItem *value = items_[1];
        const QMargins m = contentsMargins();
        if (column <= 0) {
            const int labelHeight = heightAt(label, area.width());
            const int valueHeight = heightAt(value, area.width());
            if (place) {
                label->setGeometry(QRect(area.x(), area.y(), area.width(), labelHeight));
                value->setGeometry(QRect(area.x(), area.y() + labelHeight + 3, area.width(), valueHeight));
            }
            return m.top() + labelHeight + 3 + valueHeight + m.bottom();
        }
        // In a very narrow box the label is limited to the area, and the value's width then stops
        // at zero instead of going negative.
        const int labelWidth = std::min(column, area.width());
        const int valueX = area.x() + labelWidth + 10;
        const int valueWidth = std::max(0, area.right() + 1 - valueX);
        const int labelHeight = heightAt(label, labelWidth);
        const int valueHeight = heightAt(value, valueWidth);
        if (place) {
            label->setGeometry(QRect(area.x(), area.y(), labelWidth, labelHeight));
            value->setGeometry(QRect(valueX, area.y(), valueWidth, valueHeight));
        }
        return m.top() + std::max(labelHeight, valueHeight) + m.bottom();
    }

    QList<QLayoutItem *> items_;
    QLabel *label_;
    // The label's text without the colon; label_ itself may already carry one.
    QString text_;
    bool inline_;
    std::optional<int> labelWidth_;
};

}  // namespace

// Zero means label above value. A block not marked inline stacks below 560; otherwise `labelWidth`
// wins if given, and if not the width decides: 700 gives 180, 800 gives 220 and 1100 gives 240.
int inlineDetailLabelColumn(int width, bool inlineLabel, std::optional<int> labelWidth) {
    if (!inlineLabel && width < 560) return 0;
    if (labelWidth) return *labelWidth;
    return width >= 1100 ? 240 : width >= 800 ? 220 : 180;
}

QWidget *inlineDetailBlock(const QString &label, const QString &value, bool inlineLabel, std::optional<int> labelWidth,
                           const char *objectName) {
    auto *box = new kit::PaintedBox(theme::surface, theme::divider, 1, objectName, 8);
    auto *name = kit::textLabel(label, 11.5, QFont::Bold, theme::mutedText, "detailLabel");
    name->setWordWrap(true);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *text = kit::paragraph(detailValue(value), 13.5);
    text->setObjectName(QStringLiteral("detailValue"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The layout installs itself on the box, which then owns it.
    new InlineBlockLayout(box, name, label, text, inlineLabel, labelWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    box->setSizePolicy(policy);
    return box;
}

ColumnsGrid::ColumnsGrid(std::vector<QWidget *> cells, std::function<int(int)> columns, int gap, int lineGap,
                         QWidget *parent)
    : QWidget(parent), cells_(std::move(cells)), columns_(std::move(columns)), gap_(gap), lineGap_(lineGap) {
    // The grid has no layout: it becomes the cells' parent and positions them itself in
    // resizeEvent.
    for (QWidget *cell : cells_) cell->setParent(this);
    // Fixed with height-for-width: a surrounding layout gives the grid just the height its lines
    // need at that width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

template <class F>
void ColumnsGrid::forEachLine(int width, F f) const {
    // At least one column is needed, as `n` divides the width and steps the loop. Width 610 with
    // three columns and a gap of 10 gives (610 - 20) / 3, about 196.67 per cell; five cells make
    // lines starting at 0 and 3.
    const int n = columnsAt(width);
    const double cellWidth = (width - (n - 1) * gap_) / static_cast<double>(n);
    int top = 0;
    for (std::size_t first = 0; first < cells_.size(); first += std::size_t(n)) {
        int lineHeight = 0;
        for (std::size_t i = first; i < cells_.size() && i < first + std::size_t(n); ++i) {
            lineHeight = std::max(lineHeight, cellHeight(cells_[i], int(cellWidth)));
        }
        f(first, top, lineHeight, cellWidth, std::size_t(n));
        top += lineHeight + lineGap_;
    }
}

// Uses 600 as a stand-by width until the grid has been given one.
QSize ColumnsGrid::sizeHint() const { return {600, heightForWidth(width() > 0 ? width() : 600)}; }

int ColumnsGrid::heightForWidth(int width) const {
    int height = 0;
    // The last line's call decides, so the gap below it is not counted; without cells the height
    // stays 0.
    forEachLine(width,
                [&height](std::size_t, int top, int lineHeight, double, std::size_t) { height = top + lineHeight; });
    return height;
}

void ColumnsGrid::resizeEvent(QResizeEvent *) {
    forEachLine(width(), [this](std::size_t first, int top, int lineHeight, double cellWidth, std::size_t n) {
        for (std::size_t i = first; i < cells_.size() && i < first + n; ++i) {
            const double left = static_cast<double>(i - first) * (cellWidth + gap_);
            // Both edges are rounded, not the width, so the errors do not add up: cells of 196.67
            // with a gap of 10 become 197, 196 and 197 wide and end exactly at 610.
            const int x = qRound(left);
            const int h = equalHeights_ ? lineHeight : std::min(lineHeight, cellHeight(cells_[i], int(cellWidth)));
            cells_[i]->setGeometry(x, top, qRound(left + cellWidth) - x, h);
        }
    });
    // The hint depends on the width, so the surrounding layout is told to ask for it again.
    updateGeometry();
}

ColumnsGrid *sideBySide(std::vector<QWidget *> cells, int threshold, int gap) {
    // Counted before the cells are moved into the grid. With three cells and a threshold of 600, a
    // width of 600 gives three columns and 599 gives one.
    const int n = int(cells.size());
    auto *grid = new ColumnsGrid(
        std::move(cells), [threshold, n](int width) { return width >= threshold ? n : 1; }, gap, gap);
    // Fields keep their own heights, aligned at the top.
    grid->setEqualHeights(false);
    return grid;
}

// Takes the height for this width where the cell offers one and its size hint otherwise, never
// less than either of its minimums.
int ColumnsGrid::cellHeight(QWidget *cell, int width) {
    const int h = cell->hasHeightForWidth() ? cell->heightForWidth(width) : -1;
    return std::max({h > 0 ? h : cell->sizeHint().height(), cell->minimumSizeHint().height(), cell->minimumHeight()});
}
