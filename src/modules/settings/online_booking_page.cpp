/*
 * Builds the settings page for online booking and carries its edits to the cloud and back. Edits
 * live in values_, five long-lived text fields and a few state flags; rebuild() throws the cards
 * away and draws them again from those. Most controls write into values_ and then call rebuild().
 * Loading, saving, switching booking on or off and uploading a logo are coroutines: they set a
 * flag, rebuild, wait, check that the page still exists, then store the result or error and
 * rebuild again. Switching booking on goes through save() first.
 */
#include "modules/settings/online_booking_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/cloud/cloud_sync_service.h"
#include "core/platform/app_error.h"
#include "core/records/business.h"
#include "core/store/app_store.h"
#include "core/store/app_store_online_booking.h"
#include "kit/busy_indicator.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "kit/time_of_day_edit.h"
#include "modules/settings/settings_card.h"

namespace {

using onlinebooking::timeValue;

// The picker lives in a function-local static, so one override applies to each page in the process
// until it is replaced. An empty function means no override, and pickTime() then shows its dialog.
// The override returns no value to stand for a cancelled choice.
std::function<std::optional<BookingTimeOfDay>(BookingTimeOfDay)> &timePickerOverride() {
    static std::function<std::optional<BookingTimeOfDay>(BookingTimeOfDay)> picker;
    return picker;
}

QString failureText(std::exception_ptr failure) {
    return settingsui::failureText(failure, {QStringLiteral("Bad state: ")});
}

// A card of the page: white, outlined, a title and an optional line under it.
QVBoxLayout *pageCard(QWidget *&card, const char *objectName, const QString &title, const QString &line = {}) {
    // The card comes back through the reference parameter and its layout through the return value,
    // so a caller adds rows to the column and returns the card. An empty title or line adds no
    // label; statusCard() relies on this because it draws its own heading row.
    card = kit::cardBox(objectName);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(12);
    if (!title.isEmpty()) column->addWidget(kit::textLabel(title, 16, QFont::Bold, theme::onSurface));
    if (!line.isEmpty()) column->addWidget(kit::paragraph(line, 13, theme::mutedText));
    return column;
}

// A drop-down of (text, value) choices showing `current` (no choice when it is none of them).
QComboBox *choice(const std::vector<std::pair<QString, QString>> &items, const QString &current, const char *objectName,
                  std::function<void(const QString &)> chosen) {
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(objectName));
    for (const auto &[text, value] : items) box->addItem(text, value);
    // findData() gives -1 for a value that is not in the list, and index -1 leaves the box without
    // a selection instead of falling back to the first item.
    box->setCurrentIndex(box->findData(current));
    // The activated signal comes from a user's choice and not from setCurrentIndex(), so filling
    // the box during a rebuild does not call back into values_. With a handler that rebuilds, a
    // signal on programmatic changes would start another rebuild from inside the first.
    QObject::connect(box, &QComboBox::activated, box,
                     [box, chosen = std::move(chosen)](int index) { chosen(box->itemData(index).toString()); });
    return box;
}

// Index 0 is Monday, while the weekday keys in values_ run from 1 to 7, so hoursCard() reads entry
// day - 1: day 1 gives Pazartesi and day 7 gives Pazar. The names hold non-ASCII letters and have
// to be read as UTF-8.
const char *const kDayNames[] = {"Pazartesi", "Salı", "Çarşamba", "Perşembe", "Cuma", "Cumartesi", "Pazar"};

// The row of a weekday: its switch, and for an open day the two time buttons, to the right from 520 wide
// and below the switch in a narrower row.
class DayRow : public QWidget {
public:
    // A closed day passes null for the times, and the row then holds the switch alone. The switch
    // takes the stretch, which pushes the time buttons to the right edge while the row is
    // horizontal.
    DayRow(QWidget *toggle, QWidget *times) : toggle_(toggle), times_(times) {
        layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(10);
        layout_->addWidget(toggle, 1);
        if (times) layout_->addWidget(times, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        const bool wide = width() >= 520;
        const auto direction = wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The direction is set only when it really changes, since setting it invalidates the
        // layout and would cause needless work on each resize step. At 519 the row stacks its
        // parts, at 520 it puts them side by side.
        if (layout_->direction() != direction) layout_->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    QWidget *toggle_;
    QWidget *times_;
    QBoxLayout *layout_;
};

}  // namespace

// The text fields are made once here and reused by each rebuild, so text, cursor and undo history
// do not depend on the cards. They must exist before rebuild() and load() run, because both read
// or write them without a null check.
OnlineBookingSettingsPage::OnlineBookingSettingsPage(AppStore &store, QWidget *parent)
    : QScrollArea(parent), store_(store) {
    setObjectName(QStringLiteral("onlineBookingPage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    slug_ = new QLineEdit(this);
    slug_->setObjectName(QStringLiteral("bookingSlug"));
    description_ = new QPlainTextEdit(this);
    description_->setObjectName(QStringLiteral("bookingDescription"));
    description_->setFixedHeight(80);
    phone_ = new QLineEdit(this);
    phone_->setObjectName(QStringLiteral("bookingPhone"));
    phone_->setPlaceholderText(QStringLiteral("05xx xxx xx xx"));
    phone_->setMaxLength(40);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("bookingAddress"));
    shortcutName_ = new QLineEdit(this);
    shortcutName_->setObjectName(QStringLiteral("bookingShortcutName"));
    for (QWidget *field : std::initializer_list<QWidget *>{slug_, description_, phone_, address_, shortcutName_})
        field->hide();
    // The phone switch's second line follows the number as it is typed.
    connect(phone_, &QLineEdit::textChanged, this, [this](const QString &text) {
        values_.phone = text;
        // The label is null while the cards are not built, for example when load() fills in the
        // number. Only the label's text is changed here: a full rebuild would take the phone field
        // out of its card at each keystroke and cost it the keyboard focus.
        if (phoneSwitchLine_)
            phoneSwitchLine_->setText(text.trimmed().isEmpty() ? QStringLiteral("Önce işletme telefonunu girin.")
                                                               : text.trimmed());
    });
    rebuild();
    // A QCoro task starts running at once and goes on after its handle is destroyed, so letting
    // the local variable go out of scope does not cancel the load. The click handlers below start
    // their coroutines in the same way.
    auto task = load();
}

void OnlineBookingSettingsPage::setTimePickerForTesting(
    std::function<std::optional<BookingTimeOfDay>(BookingTimeOfDay)> picker) {
    // The override is shared by all pages, so a test that sets it should pass an empty function
    // afterwards to bring the dialog back.
    timePickerOverride() = std::move(picker);
}

QString OnlineBookingSettingsPage::bookingLink(const QString &slug) const {
    return onlinebooking::bookingLink(store_.cloudSyncService().config().bookingHost, slug);
}

// Copies the widgets' text into values_, overwriting what is there. Code that changes one of these
// five texts in values_ must therefore also set the field, or the next rebuild() puts the old text
// back.
void OnlineBookingSettingsPage::readTexts() {
    values_.slug = slug_->text();
    values_.description = description_->toPlainText();
    values_.phone = phone_->text();
    values_.address = address_->text();
    values_.shortcutName = shortcutName_->text();
}

QCoro::Task<> OnlineBookingSettingsPage::load() {
    // The page can be closed while the coroutine is suspended, and the coroutine is not cancelled
    // by that. The guarded pointer turns null in that case, so it is tested after each wait and
    // before a member is touched.
    QPointer<OnlineBookingSettingsPage> self(this);
    std::exception_ptr failure;
    try {
        const std::string answer = co_await fetchOnlineBookingConfig(store_);
        if (!self) co_return;
        // This stands inside the try block, so an answer that makes the parsing throw is reported
        // in the same way as a failed request.
        onlinebooking::load(values_, answer, store_.branches);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) error_ = failureText(failure);
    // The loaded texts go into the fields before rebuild(), because rebuild() starts by reading
    // the fields back into values_. Without these lines the still empty fields would wipe the
    // texts that were just loaded.
    slug_->setText(values_.slug);
    description_->setPlainText(values_.description);
    phone_->setText(values_.phone);
    address_->setText(values_.address);
    shortcutName_->setText(values_.shortcutName);
    // The flag is cleared after a failure as well, so the spinner gives way to the cards with the
    // error box above them rather than turning for ever.
    loading_ = false;
    rebuild();
}

// Returns nothing on success and otherwise the text to show, whether the refusal came from the
// local check, from the server call or from an exception. toggle() uses that result to decide
// whether it may go on to switch booking on.
QCoro::Task<std::optional<QString>> OnlineBookingSettingsPage::save() {
    QPointer<OnlineBookingSettingsPage> self(this);
    // The slug, description, address and shortcut name are not tracked while they are typed, so
    // they have to be collected before the check and the payloads use values_.
    readTexts();
    // A local refusal ends here before saving_ is set and before a request is made; the rebuild
    // puts the reason into the error box.
    if (const std::optional<QString> refusal = onlinebooking::saveRefusal(values_, store_.services, store_.staff)) {
        error_ = refusal;
        rebuild();
        co_return refusal;
    }
    saving_ = true;
    error_.reset();
    rebuild();
    std::optional<QString> answer;
    try {
        // The four payloads are built from values_ and the store's lists before the coroutine
        // suspends, so they describe the settings at the moment of saving.
        answer = co_await saveOnlineBookingConfig(store_, onlinebooking::hoursPayload(values_),
                                                  onlinebooking::profilePayload(values_),
                                                  onlinebooking::serviceRulesPayload(values_, store_.services),
                                                  onlinebooking::staffRulesPayload(values_, store_.staff));
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    // With the page gone, the answer is still handed back without touching a member; a caller that
    // continues, such as toggle(), has to test the page for itself.
    if (!self) co_return answer;
    saving_ = false;
    error_ = answer;
    if (!answer) {
        // After a successful save the typed name is replaced by its slug form and the public link
        // is derived from it. Both the field and values_ get the slug, since the next rebuild()
        // copies the field over values_.
        const QString slug = onlinebooking::slugify(slug_->text());
        values_.publicUrl = bookingLink(slug);
        slug_->setText(slug);
        values_.slug = slug;
    }
    rebuild();
    co_return answer;
}

QCoro::Task<> OnlineBookingSettingsPage::toggle(bool enabled) {
    // A switch during a running save or another switch is dropped. save() has no such guard of its
    // own, which is why toggle() can set toggling_ and then call it.
    if (toggling_ || saving_) co_return;
    QPointer<OnlineBookingSettingsPage> self(this);
    toggling_ = true;
    error_.reset();
    // The new check box is drawn from values_.enabled, which has not changed yet, so it jumps back
    // to the old position and stays disabled until the request is settled.
    rebuild();
    // Switching on first saves the form, so booking does not open with settings that the local
    // check or the server refuses. Switching off skips this, and incomplete settings therefore do
    // not keep the business from closing its booking page.
    if (enabled) {
        const std::optional<QString> refusal = co_await save();
        if (!self) co_return;
        // save() has already stored and shown the reason, but it rebuilt while toggling_ was still
        // set. The flag is cleared and the page built once more so that the switch and the save
        // button become usable again.
        if (refusal) {
            toggling_ = false;
            rebuild();
            co_return;
        }
    }
    std::optional<QString> answer;
    try {
        answer = co_await setOnlineBookingEnabled(store_, enabled);
    } catch (...) {
        answer = failureText(std::current_exception());
    }
    if (!self) co_return;
    toggling_ = false;
    error_ = answer;
    // The new state is recorded only when the call reports no error. After a failure
    // values_.enabled keeps its old value, and the rebuild shows the switch in that position
    // beside the error.
    if (!answer) {
        values_.enabled = enabled;
        showSnackBar(this, enabled
                               ? QStringLiteral("Online randevu açıldı. Gelecek randevular merkezi takvime aktarıldı.")
                               : QStringLiteral("Online randevu kapatıldı."));
    }
    rebuild();
}

QCoro::Task<> OnlineBookingSettingsPage::pickAndUploadLogo() {
    QPointer<OnlineBookingSettingsPage> self(this);
    QString label = QStringLiteral("İşletme logosu");
    QStringList patterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.webp")};
    const std::optional<QString> path =
        co_await settingsui::chooseOpenPath(this, std::move(label), std::move(patterns));
    // Ends quietly both when no file was chosen and when the page was closed while the file dialog
    // was open; neither changes the page.
    if (!path || !self) co_return;
    QFile file(*path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // The check works from the file's name and its size in bytes, and its result also supplies the
    // MIME type sent with the upload. A refusal is shown without starting a request.
    const onlinebooking::LogoCheck check = onlinebooking::checkLogo(QFileInfo(*path).fileName(), bytes.size());
    if (check.refusal) {
        error_ = check.refusal;
        rebuild();
        co_return;
    }
    uploadingLogo_ = true;
    error_.reset();
    rebuild();
    std::exception_ptr failure;
    try {
        const QString url = co_await uploadOnlineBookingLogo(store_, bytes, check.mimeType);
        // The test is repeated inside the try block because the next lines touch the page. The
        // failure path has its own test below, since a handler that wrote error_ directly could
        // write into a destroyed page.
        if (!self) co_return;
        values_.publicLogoUrl = url;
        showSnackBar(this, QStringLiteral("İşletme logosu yüklendi."));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) error_ = failureText(failure);
    uploadingLogo_ = false;
    rebuild();
}

QCoro::Task<> OnlineBookingSettingsPage::pickTime(int weekday, bool opening) {
    QPointer<OnlineBookingSettingsPage> self(this);
    const BookingTimeOfDay current = opening ? values_.opensAt.value(weekday) : values_.closesAt.value(weekday);
    std::optional<BookingTimeOfDay> chosen;
    // With an override set no dialog is created, and the rest of the method handles its result
    // exactly like a dialog's: a time is stored, no value means cancelled.
    if (timePickerOverride()) {
        chosen = timePickerOverride()(current);
    } else {
        auto *dialog = new QDialog(window());
        dialog->setObjectName(QStringLiteral("bookingTimeDialog"));
        dialog->setWindowTitle(opening ? QStringLiteral("Açılış saati") : QStringLiteral("Kapanış saati"));
        const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "bookingTimeBody", 12, 10);
        auto *edit = new TimeOfDayEdit(QTime(current.hour, current.minute), frame.body);
        frame.column->addWidget(edit);
        auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), dialog);
        setButtonKind(cancel, ButtonKind::text);
        auto *ok = new QPushButton(QStringLiteral("Tamam"), dialog);
        setButtonKind(ok, ButtonKind::filled);
        frame.actions->addWidget(cancel);
        frame.actions->addWidget(ok);
        connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        fitScrollingDialog(dialog, frame.body, 280);
        const int result = co_await showDialogAndWait(dialog);
        // The time is read from the editor while the dialog still exists; the deletion asked for
        // on the next line also destroys the editor, which belongs to the dialog's body.
        if (result == QDialog::Accepted) chosen = BookingTimeOfDay{edit->time().hour(), edit->time().minute()};
        dialog->deleteLater();
    }
    // A cancelled dialog leaves the stored time alone and needs no rebuild, as nothing on the page
    // has changed.
    if (!self || !chosen) co_return;
    (opening ? values_.opensAt : values_.closesAt)[weekday] = *chosen;
    rebuild();
}

// Replaces the whole content of the scroll area. State has to be in values_, the flags or the five
// text fields to survive this; anything held only by a card's widget is lost, and pointers to such
// widgets must not be kept across the call.
void OnlineBookingSettingsPage::rebuild() {
    // This comes first so that text typed since the last rebuild reaches values_ before the new
    // cards are drawn from it.
    readTexts();
    // The text fields outlive the cards: take them back before the old content goes.
    for (QWidget *field : std::initializer_list<QWidget *>{slug_, description_, phone_, address_, shortcutName_}) {
        field->setParent(this);
        field->hide();
    }
    // The label belongs to the old content. Clearing the pointer keeps the phone field's handler
    // from writing to a deleted label; rulesCard() sets it again, and while the spinner is shown
    // it stays null.
    phoneSwitchLine_ = nullptr;
    // The position is remembered here and set again at the end, because a new content widget would
    // otherwise send the user back to the top after each switch.
    const int scrolled = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("onlineBookingContent"));
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(20, 20, 20, 24);
    auto *columnWidget = new QWidget(content);
    columnWidget->setMaximumWidth(900);
    // The column grows up to its largest width and stays centred beyond it.
    outer->addStretch(1);
    // The weights are 100 against 1 on each side. With 600 to share the column gets about 588;
    // with 1200 it stops at its limit of 900 and the two stretches take about 150 each.
    outer->addWidget(columnWidget, 100);
    outer->addStretch(1);
    auto *column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (loading_) {
        auto *spinner = new BusyIndicator(36, columnWidget);
        spinner->setObjectName(QStringLiteral("bookingLoading"));
        column->addStretch();
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch();
    } else {
        if (error_) {
            auto *box = makeNoticeBox(NoticeKind::error, columnWidget);
            box->setObjectName(QStringLiteral("bookingError"));
            box->setText(*error_);
            box->setFont(theme::font(13.5, QFont::Bold));
            column->addWidget(box);
        }
        column->addWidget(statusCard());
        column->addWidget(businessCard());
        column->addWidget(rulesCard());
        column->addWidget(hoursCard());
        column->addWidget(servicesCard());
        column->addWidget(staffCard());
        auto *save = new BusyButton(QStringLiteral("Online randevu ayarlarını kaydet"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("saveBookingSettings"));
        save->setNormalIcon(lineIcon(LineIcon::checkCircle, theme::onPrimary));
        if (saving_) save->setBusy(true, save->text(), 16);
        // Both flags block the button, so a save cannot be started on top of a running save or
        // while booking is being switched on or off.
        save->setEnabled(!saving_ && !toggling_);
        // The local button is also called save and hides the method of that name, so the call
        // needs the explicit this.
        connect(save, &QPushButton::clicked, this, [this] { auto task = this->save(); });
        column->addWidget(save);
        column->addStretch();
    }
    // takeWidget() hands the old content over without deleting it, whereas setWidget() alone would
    // delete it on the spot. A rebuild often runs inside a signal of one of the old widgets, so
    // these must live until control is back in the event loop; deleteLater() sees to that.
    QWidget *old = takeWidget();
    setWidget(content);
    if (old) {
        old->hide();
        old->deleteLater();
    }
    if (verticalScrollBar()) verticalScrollBar()->setValue(scrolled);
}

QWidget *OnlineBookingSettingsPage::statusCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column = pageCard(card, "bookingStatusCard", {});
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *globe = kit::iconLabel(appIcon(values_.enabled ? AppIcon::cloudDone : AppIcon::cloudOff,
                                         values_.enabled ? theme::success : theme::mutedText),
                                 26);
    row->addWidget(globe);
    row->addWidget(kit::textLabel(values_.enabled ? QStringLiteral("Online randevu açık")
                                                  : QStringLiteral("Online randevu kapalı"),
                                  16, QFont::Bold, theme::onSurface, "bookingStatusTitle"),
                   1);
    auto *toggleBox = new QCheckBox;
    toggleBox->setObjectName(QStringLiteral("bookingEnabled"));
    // The state is set before the signal is connected. In the opposite order, building the card
    // for an enabled page would emit toggled and start a request by itself.
    toggleBox->setChecked(values_.enabled);
    toggleBox->setEnabled(!toggling_ && !saving_);
    toggleBox->setCursor(Qt::PointingHandCursor);
    connect(toggleBox, &QCheckBox::toggled, this, [this](bool on) { auto task = toggle(on); });
    row->addWidget(toggleBox);
    column->addLayout(row);
    column->addWidget(kit::paragraph(
        values_.enabled
            ? QStringLiteral("Web müşterileri uygun saatlerden randevu isteyebilir. Uygulamadaki gelecek "
                             "randevular merkezi takvimde korunur.")
            : QStringLiteral("Açmadan önce çalışma saatlerini, online hizmetleri ve online personeli seçin."),
        13, theme::mutedText));
    return card;
}

QWidget *OnlineBookingSettingsPage::businessCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column = pageCard(card, "bookingBusinessCard", QStringLiteral("İşletme sayfası"));

    auto *logo = new kit::PaintedBox(theme::surface, theme::outline, 1, "bookingLogoSection", 8);
    auto *logoRow = new QHBoxLayout(logo);
    logoRow->setContentsMargins(12, 12, 12, 12);
    logoRow->setSpacing(14);
    auto *preview = new kit::PlainLabel(logo);
    preview->setObjectName(QStringLiteral("bookingLogoPreview"));
    preview->setFixedSize(76, 76);
    preview->setAlignment(Qt::AlignCenter);
    // The shop icon stands in until a logo arrives, and stays when no logo address is set.
    preview->setPixmap(appIconPixmap(AppIcon::storefront, theme::mutedText, 40));
    if (!values_.publicLogoUrl.isEmpty()) {
        // The network manager is a child of the preview and the reply a child of the manager, so a
        // rebuild that deletes the preview also ends the download. The preview is the connection's
        // context too, which keeps the handler from running with a dangling label.
        auto *network = new QNetworkAccessManager(preview);
        QNetworkReply *reply = network->get(QNetworkRequest(QUrl(values_.publicLogoUrl)));
        connect(reply, &QNetworkReply::finished, preview, [preview, reply] {
            QPixmap image;
            // A reply without an error is not enough: its data must also decode as an image.
            // Otherwise the cross icon is shown. The image is scaled to fit within 76 by 76 with
            // its proportions kept, so one of 152 by 76 becomes 76 by 38.
            if (reply->error() == QNetworkReply::NoError && image.loadFromData(reply->readAll()))
                preview->setPixmap(image.scaled(76, 76, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            else
                preview->setPixmap(appIconPixmap(AppIcon::close, theme::mutedText, 40));
            reply->deleteLater();
        });
    }
    logoRow->addWidget(preview, 0, Qt::AlignTop);
    auto *logoTexts = new QVBoxLayout;
    logoTexts->setSpacing(4);
    logoTexts->addWidget(kit::textLabel(QStringLiteral("İşletme logosu"), 14, QFont::Bold, theme::onSurface));
    logoTexts->addWidget(
        kit::textLabel(QStringLiteral("PNG, JPG veya WEBP · en fazla 2 MB"), 12.5, QFont::Normal, theme::mutedText));
    auto *logoButtons = new QWidget;
    auto *logoFlow = new FlowLayout(8, 8, false, logoButtons);
    auto *pick = new BusyButton(QStringLiteral("Logo seç"), ButtonKind::outlined);
    pick->setObjectName(QStringLiteral("pickBookingLogo"));
    pick->setNormalIcon(lineIcon(LineIcon::openInNew, theme::primary));
    if (uploadingLogo_) pick->setBusy(true, QStringLiteral("Yükleniyor..."), 16);
    pick->setEnabled(!uploadingLogo_);
    connect(pick, &QPushButton::clicked, this, [this] { auto task = pickAndUploadLogo(); });
    logoFlow->addWidget(pick);
    if (!values_.publicLogoUrl.isEmpty()) {
        auto *remove = new QPushButton(lineIcon(LineIcon::remove, theme::primary), QStringLiteral("Kaldır"));
        remove->setObjectName(QStringLiteral("removeBookingLogo"));
        setButtonKind(remove, ButtonKind::text);
        remove->setEnabled(!uploadingLogo_);
        connect(remove, &QPushButton::clicked, this, [this] {
            // Only the address in values_ is cleared here; no request is made, and the rebuild
            // brings back the shop icon and drops this button.
            values_.publicLogoUrl.clear();
            rebuild();
        });
        logoFlow->addWidget(remove);
    }
    logoTexts->addWidget(logoButtons);
    logoRow->addLayout(logoTexts, 1);
    column->addWidget(logo);

    std::vector<std::shared_ptr<BusinessBranch>> branches;
    for (const auto &branch : store_.branches)
        if (branch->isActive) branches.push_back(branch);
    // The choice appears from two active branches on. With one or none there is nothing to choose,
    // and branchRecordId stays as it was loaded. Sorting works on a local list, so the store's own
    // order does not change.
    if (branches.size() > 1) {
        std::sort(branches.begin(), branches.end(), [](const auto &a, const auto &b) { return a->name < b->name; });
        std::vector<std::pair<QString, QString>> items;
        for (const auto &branch : branches) items.emplace_back(branch->name, branch->id);
        auto *branchChoice = choice(items, values_.branchRecordId, "bookingBranch", [this](const QString &id) {
            values_.branchRecordId = id;
            rebuild();
        });
        // The branch, like the link name below, can be changed only while booking is off.
        branchChoice->setEnabled(!values_.enabled);
        column->addWidget(kit::labelled(QStringLiteral("Online randevu mağazası"), branchChoice));
        column->addWidget(kit::paragraph(QStringLiteral("İnternetten gelen randevular seçilen mağazaya kaydedilir."),
                                         12.5, theme::mutedText));
    }

    auto *slugRow = new QWidget;
    auto *slugLayout = new QHBoxLayout(slugRow);
    slugLayout->setContentsMargins(0, 0, 0, 0);
    slugLayout->setSpacing(4);
    const QString host = store_.cloudSyncService().config().bookingHost.trimmed();
    if (!host.isEmpty())
        slugLayout->addWidget(
            kit::textLabel(host + QLatin1Char('/'), 13.5, QFont::Normal, theme::mutedText, "bookingSlugPrefix"));
    slug_->setEnabled(!values_.enabled);
    slugLayout->addWidget(slug_, 1);
    // rebuild() hid the field explicitly, and a widget hidden that way does not reappear with its
    // new parent. Each of the five fields therefore needs its own show() when it is placed in the
    // card.
    slug_->show();
    column->addWidget(kit::labelled(QStringLiteral("Randevu bağlantı adı"), slugRow));
    column->addWidget(kit::paragraph(QStringLiteral("Bağlantı adı değişirse eski bağlantı yönlendirme için saklanır."),
                                     12.5, theme::mutedText));
    description_->show();
    column->addWidget(kit::labelled(QStringLiteral("Müşteriye gösterilecek açıklama"), description_));
    phone_->show();
    column->addWidget(kit::labelled(QStringLiteral("İşletme telefonu"), phone_));
    column->addWidget(kit::paragraph(QStringLiteral("Bu numara işletmenin iletişim telefonu olarak kaydedilir."), 12.5,
                                     theme::mutedText));
    address_->show();
    column->addWidget(kit::labelled(QStringLiteral("Adres"), address_));
    shortcutName_->show();
    column->addWidget(kit::labelled(QStringLiteral("Ana ekran kısayol adı"), shortcutName_));

    if (!values_.publicUrl.isEmpty()) {
        auto *linkRow = new QHBoxLayout;
        linkRow->setSpacing(8);
        auto *link = kit::paragraph(values_.publicUrl, 13.5, theme::primary, QFont::Bold);
        link->setObjectName(QStringLiteral("bookingLink"));
        link->setTextInteractionFlags(Qt::TextSelectableByMouse);
        linkRow->addWidget(link, 1);
        auto *copy = new QToolButton;
        copy->setObjectName(QStringLiteral("copyBookingLink"));
        copy->setIcon(lineIcon(LineIcon::copy, theme::primary));
        copy->setToolTip(QStringLiteral("Bağlantıyı kopyala"));
        copy->setAutoRaise(true);
        // The button copies the address that was on display when the card was built, and its
        // handler does not depend on later changes to values_.
        const QString url = values_.publicUrl;
        connect(copy, &QToolButton::clicked, this, [this, url] {
            QApplication::clipboard()->setText(url);
            showSnackBar(this, QStringLiteral("Randevu bağlantısı kopyalandı."));
        });
        linkRow->addWidget(copy);
        column->addLayout(linkRow);
    } else if (host.isEmpty()) {
        // Without a booking host this build knows no address of the public page: nothing to show or copy.
        auto *notice = kit::paragraph(QStringLiteral("Online randevu sayfasının adresi bu sürümde tanımlı değil; "
                                                     "paylaşılacak randevu bağlantısı gösterilemiyor."),
                                      12.5, theme::warningTone.text);
        notice->setObjectName(QStringLiteral("bookingLinkUnavailable"));
        notice->setStyleSheet(QStringLiteral("QLabel#bookingLinkUnavailable { background: %1; border: 1px solid %2; "
                                             "border-radius: 6px; padding: 8px 10px; }")
                                  .arg(theme::rgba(theme::warningTone.fill), theme::rgba(theme::warningTone.border)));
        column->addWidget(notice);
    }
    return card;
}

QWidget *OnlineBookingSettingsPage::intField(const QString &label, long long value, long long low, long long high,
                                             std::function<void(long long)> set, const char *objectName) {
    // Number field that passes a clamped value to the setter while the user types but never
    // corrects the visible text. With limits 5 and 120, typing 200 stores 120, and typing 3 stores
    // 5; the field shows the stored number after the next rebuild.
    auto *edit = new QLineEdit(QString::number(value));
    edit->setObjectName(QLatin1String(objectName));
    // The pattern allows digits or nothing, so a minus sign cannot be typed while the field can
    // still be emptied to enter a new number.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(edit, &QLineEdit::textChanged, edit, [set = std::move(set), low, high](const QString &text) {
        bool ok = false;
        const long long typed = text.toLongLong(&ok);
        // Empty text, or a number too large for long long, fails to convert and leaves the last
        // stored value in place.
        if (ok) set(std::clamp(typed, low, high));
    });
    auto *box = kit::labelled(label, edit);
    box->setMinimumWidth(180);
    return box;
}

QWidget *OnlineBookingSettingsPage::rulesCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column = pageCard(card, "bookingRulesCard", QStringLiteral("Randevu kuralları"));
    auto *choices = new QWidget;
    auto *choiceFlow = new FlowLayout(12, 10, false, choices);
    choiceFlow->addWidget(kit::labelled(QStringLiteral("Onay biçimi"),
                                        choice({{QStringLiteral("İşletme onayı gerekli"), QStringLiteral("manual")},
                                                {QStringLiteral("Otomatik onayla"), QStringLiteral("auto")}},
                                               values_.approvalMode, "bookingApproval", [this](const QString &v) {
                                                   values_.approvalMode = v;
                                                   rebuild();
                                               })));
    choiceFlow->addWidget(
        kit::labelled(QStringLiteral("Varsayılan fiyat görünümü"),
                      choice({{QStringLiteral("Fiyatı göster"), QStringLiteral("show")},
                              {QStringLiteral("Başlangıç fiyatı olarak göster"), QStringLiteral("from")},
                              {QStringLiteral("Fiyatı gizle"), QStringLiteral("hide")}},
                             values_.defaultPriceVisibility, "bookingPriceVisibility", [this](const QString &v) {
                                 values_.defaultPriceVisibility = v;
                                 rebuild();
                             })));
    column->addWidget(choices);
    auto *numbers = new QWidget;
    auto *numberFlow = new FlowLayout(12, 10, false, numbers);
    numberFlow->addWidget(intField(
        QStringLiteral("Slot aralığı (dk)"), values_.slotIntervalMinutes, 5, 120,
        [this](long long v) { values_.slotIntervalMinutes = v; }, "bookingSlotInterval"));
    numberFlow->addWidget(intField(
        QStringLiteral("En erken randevu (dk)"), values_.minLeadMinutes, 0, 43200,
        [this](long long v) { values_.minLeadMinutes = v; }, "bookingMinLead"));
    numberFlow->addWidget(intField(
        QStringLiteral("İleri tarih sınırı (gün)"), values_.maxAdvanceDays, 1, 730,
        [this](long long v) { values_.maxAdvanceDays = v; }, "bookingMaxAdvance"));
    column->addWidget(numbers);
    // Builds one switch bound to a boolean. The reference is kept by the switch's handler after
    // this method returns, so the argument must be a member of values_ and not a local variable.
    auto flag = [&](const QString &title, const QString &line, bool &value, const char *name,
                    QLabel **lineLabel = nullptr) {
        QCheckBox *box = nullptr;
        QWidget *row = settingsui::switchRow(
            title, line, value, name,
            [this, &value](bool on) {
                value = on;
                rebuild();
            },
            &box);
        // The row's second label is taken to be the line under the title, so this depends on the
        // order in which switchRow() creates its labels. A row with fewer than two gives null,
        // which the phone field's handler accepts.
        if (lineLabel) *lineLabel = row->findChildren<QLabel *>().value(1);
        column->addWidget(row);
    };
    flag(QStringLiteral("Personel fark etmez seçeneğini göster"), {}, values_.allowAnyStaff, "bookingAnyStaff");
    flag(QStringLiteral("Müşteri kendi randevusunu iptal edebilsin"),
         QStringLiteral("Müşteri yalnız bu cihazdaki Randevularım bölümünden iptal edebilir."),
         values_.allowCustomerCancel, "bookingCustomerCancel");
    // The time limit is shown only while customers may cancel. The switch above rebuilds the page,
    // which adds or removes the field; its number stays in values_ while it is hidden.
    if (values_.allowCustomerCancel)
        column->addWidget(
            intField(
                QStringLiteral("İptal için en az kalan süre (dk)"), values_.customerCancelLeadMinutes, 0, 43200,
                [this](long long v) { values_.customerCancelLeadMinutes = v; }, "bookingCancelLead"),
            0, Qt::AlignLeft);
    // The starting text follows the same rule as the phone field's handler in the constructor, so
    // a rebuild does not change what the line says. Keep the two in step.
    flag(QStringLiteral("Telefon müşteriye gösterilsin"),
         values_.phone.trimmed().isEmpty() ? QStringLiteral("Önce işletme telefonunu girin.") : values_.phone.trimmed(),
         values_.showPhone, "bookingShowPhone", &phoneSwitchLine_);
    flag(QStringLiteral("Adres müşteriye gösterilsin"), {}, values_.showAddress, "bookingShowAddress");
    flag(QStringLiteral("Çalışma saatleri müşteriye gösterilsin"), {}, values_.showHours, "bookingShowHours");
    flag(QStringLiteral("Ana ekran kısayolu/PWA bilgisi gösterilsin"), {}, values_.shortcutEnabled,
         "bookingShortcutEnabled");
    return card;
}

QWidget *OnlineBookingSettingsPage::hoursCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column =
        pageCard(card, "bookingHoursCard", QStringLiteral("İşletme çalışma saatleri"),
                 QStringLiteral("Kapalı günleri kapatın; açık günlerde başlangıç ve bitiş saatini belirleyin."));
    for (int day = 1; day <= 7; ++day) {
        const bool open = values_.dayOpen.value(day);
        QWidget *toggleRow = settingsui::switchRow(QString::fromUtf8(kDayNames[day - 1]),
                                                   open ? QStringLiteral("Açık") : QStringLiteral("Kapalı"), open,
                                                   "bookingDayOpen", [this, day](bool on) {
                                                       values_.dayOpen[day] = on;
                                                       rebuild();
                                                   });
        QWidget *times = nullptr;
        // A closed day merely gets no time buttons. Its opening and closing times stay in values_,
        // so they are back when the day is opened again.
        if (open) {
            times = new QWidget;
            auto *timeRow = new QHBoxLayout(times);
            timeRow->setContentsMargins(0, 0, 0, 0);
            timeRow->setSpacing(8);
            auto timeButton = [&](bool opening) {
                auto *button =
                    new QPushButton(timeValue(opening ? values_.opensAt.value(day) : values_.closesAt.value(day)));
                button->setObjectName(opening ? QStringLiteral("bookingOpensAt") : QStringLiteral("bookingClosesAt"));
                setButtonKind(button, ButtonKind::outlined);
                // The handler copies the day and the opening flag, since the loop variable and
                // this helper are gone by the time of a click.
                connect(button, &QPushButton::clicked, this,
                        [this, day, opening] { auto task = pickTime(day, opening); });
                return button;
            };
            timeRow->addWidget(timeButton(true));
            timeRow->addWidget(kit::textLabel(QStringLiteral("–"), 14));
            timeRow->addWidget(timeButton(false));
        }
        auto *row = new DayRow(toggleRow, times);
        row->setObjectName(QStringLiteral("bookingDayRow"));
        column->addWidget(row);
    }
    return card;
}

QWidget *OnlineBookingSettingsPage::servicesCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column = pageCard(card, "bookingServicesCard", QStringLiteral("Online hizmetler"),
                                   QStringLiteral("Müşterinin web sayfasında görebileceği hizmetleri seçin."));
    bool any = false;
    for (const auto &service : store_.services) {
        if (!service->isActive) continue;
        any = true;
        // The handlers keep the id rather than the service object, so they do not depend on the
        // store's list staying the same while the card is shown.
        const QString id = service->id;
        const bool online = values_.serviceOnline.value(id, false);
        // The count is worked out from values_, so it reflects switches that have not been saved
        // yet; a change in the staff card rebuilds the page and with it this number.
        const int eligible = onlinebooking::eligibleOnlineStaffCount(values_, store_.staff, id);
        auto *block = new kit::PaintedBox(theme::surface, theme::outline, 1, "bookingServiceBlock", 8);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(12, 10, 12, 12);
        blockColumn->setSpacing(10);
        QWidget *row = settingsui::switchRow(
            service->name,
            QStringLiteral("%1 dakika · %2 uygun online personel").arg(service->durationMinutes).arg(eligible), online,
            "bookingServiceOnline", [this, id](bool on) {
                values_.serviceOnline[id] = on;
                rebuild();
            });
        // An online service that no online staff member can perform gets its second line in bold
        // and in the error colour. The line is again found as the row's second label.
        if (online && eligible == 0)
            if (QLabel *line = row->findChildren<QLabel *>().value(1)) {
                line->setFont(theme::font(12.5, QFont::Bold));
                line->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::error)));
            }
        blockColumn->addWidget(row);
        if (online) {
            auto *extras = new QWidget;
            auto *flow = new FlowLayout(12, 10, false, extras);
            flow->addWidget(kit::labelled(
                QStringLiteral("Fiyat görünümü"),
                choice({{QStringLiteral("Genel ayarı kullan"), QStringLiteral("inherit")},
                        {QStringLiteral("Fiyatı göster"), QStringLiteral("show")},
                        {QStringLiteral("Başlangıç fiyatı"), QStringLiteral("from")},
                        {QStringLiteral("Fiyatı gizle"), QStringLiteral("hide")}},
                       values_.servicePriceVisibility.value(id, QStringLiteral("inherit")), "bookingServicePrice",
                       [this, id](const QString &v) { values_.servicePriceVisibility[id] = v; })));
            // The price and buffer handlers store their value without a rebuild. Nothing else in
            // the card is drawn from them, and a rebuild would replace the number field while the
            // user is typing in it. A service without an entry starts at 0.
            flow->addWidget(intField(
                QStringLiteral("Ön buffer (dk)"), values_.serviceBufferBefore.value(id, 0), 0, 240,
                [this, id](long long v) { values_.serviceBufferBefore[id] = v; }, "bookingBufferBefore"));
            flow->addWidget(intField(
                QStringLiteral("Son buffer (dk)"), values_.serviceBufferAfter.value(id, 0), 0, 240,
                [this, id](long long v) { values_.serviceBufferAfter[id] = v; }, "bookingBufferAfter"));
            blockColumn->addWidget(extras);
        }
        column->addWidget(block);
    }
    if (!any) column->addWidget(kit::paragraph(QStringLiteral("Aktif hizmet bulunmuyor."), 13, theme::mutedText));
    return card;
}

QWidget *OnlineBookingSettingsPage::staffCard() {
    QWidget *card = nullptr;
    QVBoxLayout *column = pageCard(
        card, "bookingStaffCard", QStringLiteral("Online personel"),
        QStringLiteral("Online randevu alabilecek personeli seçin. İlk sürümde işletme çalışma saatleri kullanılır."));
    bool any = false;
    for (const auto &member : store_.staff) {
        // Inactive staff are passed over and do not count as found, so a list with only inactive
        // members shows the empty message below.
        if (!member->isActive) continue;
        any = true;
        const QString id = member->id;
        auto *block = new kit::PaintedBox(theme::surface, theme::outline, 1, "bookingStaffBlock", 8);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(12, 10, 12, 10);
        const QString title = member->title.trimmed();
        blockColumn->addWidget(
            settingsui::switchRow(member->name,
                                  title.isEmpty() ? QStringLiteral("İşletme çalışma saatlerini kullanır")
                                                  : title + QStringLiteral(" · İşletme çalışma saatlerini kullanır"),
                                  values_.staffOnline.value(id, false), "bookingStaffOnline", [this, id](bool on) {
                                      // The rebuild is needed beyond this card: the services card
                                      // shows how many online staff suit each service, and its
                                      // warning colour depends on that count.
                                      values_.staffOnline[id] = on;
                                      rebuild();
                                  }));
        column->addWidget(block);
    }
    if (!any) column->addWidget(kit::paragraph(QStringLiteral("Aktif personel bulunmuyor."), 13, theme::mutedText));
    return card;
}
