/*
 * Shows the state of a cloud account's deletion request and lets the user make or cancel one, as a
 * settings card or inside a dialog. The backend's last answer is kept as JSON text in request_,
 * and render() rebuilds the whole column from that text plus loading_, busy_, error_ and kind_.
 * The coroutines change those fields and then call render(). Creating and cancelling both ask in a
 * dialog first, then go through callAndReload(), which reloads the status on success. A coroutine
 * may resume after the view is gone, so it checks a QPointer before touching a member again.
 */
#include "modules/settings/account_deletion_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "core/account/cloud_accounts.h"
#include "core/cloud/answer_fields.h"
#include "core/platform/app_error.h"
#include "core/records/local_date_time.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/store_face.h"
#include "kit/alert_dialogs.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/settings/settings_card.h"

namespace accountdeletion {

using json = nlohmann::ordered_json;

// Parsing runs with exceptions off, so broken text gives a discarded value that is neither object
// nor array and falls through to "{}". Callers can therefore parse the result again without
// checking for failure. For example, [{"status":"pending"},{}] gives {"status":"pending"}, while
// [], [1] and an empty answer give {}.
std::string asMap(const QByteArray &answer) {
    const json parsed = json::parse(answer.toStdString(), nullptr, false);
    if (parsed.is_object()) return parsed.dump();
    if (parsed.is_array() && !parsed.empty() && parsed.front().is_object()) return parsed.front().dump();
    return "{}";
}

// Day, month, hour and minute are padded to two digits, the year is not: 5 March 2024, 9:07
// becomes "05.03.2024 09:07". Blank text and text that LocalDateTime cannot parse both end as a
// dash, so render() can append the result to its label without a check.
QString formatDate(const QString &isoText) {
    const std::optional<LocalDateTime> time = LocalDateTime::parse(isoText.trimmed());
    if (isoText.trimmed().isEmpty() || !time) return QStringLiteral("-");
    return QStringLiteral("%1.%2.%3 %4:%5")
        .arg(time->day(), 2, 10, QLatin1Char('0'))
        .arg(time->month(), 2, 10, QLatin1Char('0'))
        .arg(time->year())
        .arg(time->hour(), 2, 10, QLatin1Char('0'))
        .arg(time->minute(), 2, 10, QLatin1Char('0'));
}

// A status this list does not know is shown as it came, so a new backend value still appears in
// the view, and an empty one gets a text of its own. The comparison is exact: "Pending" would be
// passed through unchanged.
QString statusLabel(const QString &status) {
    if (status == QLatin1String("pending")) return QStringLiteral("Bekliyor");
    if (status == QLatin1String("processing")) return QStringLiteral("İşleniyor");
    if (status == QLatin1String("completed")) return QStringLiteral("Tamamlandı");
    if (status == QLatin1String("cancelled")) return QStringLiteral("İptal edildi");
    if (status == QLatin1String("rejected")) return QStringLiteral("Reddedildi");
    return status.isEmpty() ? QStringLiteral("Bilinmiyor") : status;
}

// The trimmed result goes into error_, where render() takes an empty text as no error at all.
QString cleanError(std::exception_ptr failure) {
    return settingsui::failureText(failure, {QStringLiteral("Exception: "), QStringLiteral("StateError: ")}).trimmed();
}

// A typed "sil" upper-cases to "SIL" and is refused, while "sİl" and " SİL " pass.
bool confirmationPasses(const QString &typed) {
    // QString::toUpper maps without a locale: "i" becomes "I", so only a typed "İ" passes.
    return typed.trimmed().toUpper() == QStringLiteral("SİL");
}

}  // namespace accountdeletion

namespace {

using json = nlohmann::ordered_json;
using Kind = AccountDeletionView::Kind;

// asMap() lets the message be found in a bare object as well as in a list's first row. Its result
// is valid JSON, so the second parse cannot come back discarded. callAndReload() uses its own
// fallback when the text is empty.
QString messageOf(const QByteArray &answer) {
    return textOf(json::parse(accountdeletion::asMap(answer), nullptr, false), "message");
}

// The request dialog: the explanation (none when the user gave up) once "SİL" was typed.
QCoro::Task<std::optional<QString>> askForRequest(QWidget *owner, Kind kind) {
    // The kind changes the wording alone: title, explanations and placeholder. The confirmation
    // check and the result are the same for both.
    const bool owned = kind == Kind::ownerCard;
    auto *dialog = new QDialog(owner->window());
    dialog->setObjectName(QStringLiteral("deletionRequestDialog"));
    dialog->setWindowTitle(owned ? QStringLiteral("Hesap silme talebi")
                                 : QStringLiteral("Kendi bulut hesabımı silme talebi"));
    const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "deletionRequestBody", 12, 10);
    frame.column->addWidget(kit::paragraph(
        owned ? QStringLiteral(
                    "Bu işlem hesabınızı hemen silmez. İşletme, müşteri, randevu, satış ve diğer bağlı veriler "
                    "için güvenli silme incelemesi başlatır.")
              : QStringLiteral("Bu talep yalnızca sizin kişisel bulut hesabınız içindir. İşletmenin müşteri, randevu, "
                               "satış ve diğer işletme kayıtları silinmez."),
        13.5, theme::onSurface));
    frame.column->addWidget(
        kit::paragraph(owned ? QStringLiteral("Talep alındıktan sonra durumunu Ayarlar ekranından takip edebilirsiniz.")
                             : QStringLiteral("Hesap hemen silinmez. Talep güvenli inceleme sürecine alınır."),
                       13, theme::mutedText));
    auto *reason = new QPlainTextEdit(frame.body);
    reason->setObjectName(QStringLiteral("deletionReason"));
    if (owned) reason->setPlaceholderText(QStringLiteral("Hesabınızı neden silmek istediğinizi yazın."));
    reason->setFixedHeight(96);
    auto *counter = kit::textLabel(QStringLiteral("0/1000"), 11.5, QFont::Normal, theme::mutedText);
    // Setting the text from inside this handler fires textChanged again. With 1003 characters the
    // nested call sees 1000, skips the cut and updates the counter, so the recursion ends after
    // one level. The length is counted in QString units, so an emoji outside the basic plane takes
    // two.
    QObject::connect(reason, &QPlainTextEdit::textChanged, reason, [reason, counter] {
        QString text = reason->toPlainText();
        if (text.size() > 1000) {
            text.truncate(1000);
            reason->setPlainText(text);
            // setPlainText() puts the cursor at the start, so it is moved to the end to let typing
            // go on there.
            reason->moveCursor(QTextCursor::End);
        }
        counter->setText(QStringLiteral("%1/1000").arg(text.size()));
    });
    frame.column->addWidget(kit::labelled(QStringLiteral("Açıklama (isteğe bağlı)"), reason));
    frame.column->addWidget(counter, 0, Qt::AlignRight);
    auto *confirmation = new QLineEdit(frame.body);
    confirmation->setObjectName(QStringLiteral("deletionConfirmation"));
    frame.column->addWidget(kit::labelled(QStringLiteral("Onaylamak için SİL yazın"), confirmation));
    auto *error = kit::paragraph({}, 12.5, theme::dangerText);
    error->setObjectName(QStringLiteral("deletionConfirmationError"));
    error->hide();
    frame.column->addWidget(error);
    // Editing the confirmation takes back the last refusal; the text is not judged again until the
    // next click on submit.
    QObject::connect(confirmation, &QLineEdit::textChanged, error, [confirmation, error] {
        error->hide();
        markFieldError(confirmation, false);
    });
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), dialog);
    cancel->setObjectName(QStringLiteral("cancelDeletionRequest"));
    setButtonKind(cancel, ButtonKind::text);
    auto *submit = new QPushButton(QStringLiteral("Silme talebi oluştur"), dialog);
    submit->setObjectName(QStringLiteral("submitDeletionRequest"));
    setButtonKind(submit, ButtonKind::filled);
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(submit);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // This handler is the one place here that accepts the dialog, so an accepted result means the
    // confirmation passed. A refusal leaves the dialog open with the explanation kept.
    QObject::connect(submit, &QPushButton::clicked, dialog, [dialog, confirmation, error] {
        if (accountdeletion::confirmationPasses(confirmation->text())) {
            dialog->accept();
            return;
        }
        kit::showRefusal(error, QStringLiteral("Devam etmek için SİL yazın."));
        markFieldError(confirmation, true);
    });
    fitScrollingDialog(dialog, frame.body, 560);
    const int result = co_await showDialogAndWait(dialog);
    // The text is read before the dialog is handed to deleteLater(), since the edit is destroyed
    // with it.
    const QString explanation = reason->toPlainText().trimmed();
    dialog->deleteLater();
    // An accepted dialog without an explanation returns an empty string inside the optional;
    // nullopt stands for giving up. createRequest() relies on that difference.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return explanation;
}

}  // namespace

// The column is drawn once before the first query. loading_ starts as true, so that drawing
// already has the progress bar and a disabled create button. The store is held by reference and
// must outlive the view.
AccountDeletionView::AccountDeletionView(AppStore &store, Kind kind, QWidget *parent)
    : QFrame(parent), store_(store), kind_(kind) {
    setObjectName(kind == Kind::ownerCard ? QStringLiteral("accountDeletionCard")
                                          : QStringLiteral("staffAccountDeletion"));
    if (kind == Kind::ownerCard) {
        setAttribute(Qt::WA_StyledBackground);
        theme::styleFrame(this, theme::surface, theme::outline, 12);
    }
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(kind == Kind::ownerCard ? QMargins(20, 18, 20, 20) : QMargins());
    column_->setSpacing(12);
    render();
    // A QCoro coroutine starts when called and goes on after its Task object is dropped, so this
    // runs to the first suspension here and finishes later from the event loop.
    auto task = loadStatus();
}

QString AccountDeletionView::status() const { return textOf(json::parse(request_, nullptr, false), "status"); }

// The flag has to be present and a JSON true; a missing key, a null or the text "true" counts as
// no request. request_ starts as "{}" and is otherwise assigned from asMap(), so it parses to an
// object.
bool AccountDeletionView::hasRequest() const {
    const json request = json::parse(request_, nullptr, false);
    const auto it = request.find("exists");
    return it != request.end() && it->is_boolean() && it->get<bool>();
}

// A failed query leaves request_ as it was, so the last known request stays on show beneath the
// error box. Failures are turned into error_ here and do not reach the caller, which lets
// callAndReload() await this without reporting them a second time.
QCoro::Task<> AccountDeletionView::loadStatus() {
    QPointer<AccountDeletionView> self(this);
    loading_ = true;
    error_.clear();
    render();
    std::exception_ptr failure;
    try {
        const QByteArray answer = co_await currentAccountDeletionRequest(store_);
        // The view may have been destroyed during the wait; writing request_ would then touch
        // freed memory.
        if (!self) co_return;
        request_ = accountdeletion::asMap(answer);
    } catch (...) {
        // Keeping the exception lets one check of self below cover success and failure alike
        // before a member is used.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) error_ = accountdeletion::cleanError(failure);
    loading_ = false;
    render();
}

// Nothing changes in the view until the dialog has been accepted; giving up leaves busy_ and
// error_ alone.
QCoro::Task<> AccountDeletionView::createRequest() {
    QPointer<AccountDeletionView> self(this);
    const std::optional<QString> reason = co_await askForRequest(this, kind_);
    if (!reason || !self) co_return;
    // Named before the co_await: GCC 12 destroys a conditional's temporary inside one twice.
    const QString done = kind_ == Kind::ownerCard
                             ? QStringLiteral("Hesap ve işletme verilerini silme talebiniz alındı.")
                             : QStringLiteral("Bulut hesabı silme talebiniz alındı.");
    co_await callAndReload(false, *reason, done);
}

// A no leaves the request and the view as they are. The empty reason passed on is not used when
// cancelling.
QCoro::Task<> AccountDeletionView::cancelRequest() {
    QPointer<AccountDeletionView> self(this);
    const QString question =
        kind_ == Kind::ownerCard
            ? QStringLiteral("Bekleyen hesap silme talebini iptal etmek istediğinize emin misiniz?")
            : QStringLiteral("Bekleyen bulut hesabı silme talebinizi iptal etmek istediğinize emin misiniz?");
    const bool yes =
        co_await kit::confirm(this, QStringLiteral("cancelDeletionDialog"), QStringLiteral("Silme talebini iptal et"),
                              question, QStringLiteral("Talebi iptal et"));
    if (!yes || !self) co_return;
    co_await callAndReload(true, {}, QStringLiteral("Hesap silme talebi iptal edildi."));
}

// busy_ stays true across both the call and the reload that follows, so the buttons remain
// disabled until the new status is drawn. When the call fails, the message and the reload are
// skipped and the old status stays with the error. The strings are taken by value so that the
// coroutine frame owns them across its suspensions.
QCoro::Task<> AccountDeletionView::callAndReload(bool cancel, QString reason, QString fallbackMessage) {
    QPointer<AccountDeletionView> self(this);
    busy_ = true;
    error_.clear();
    render();
    std::exception_ptr failure;
    try {
        QByteArray answer;
        if (cancel)
            answer = co_await cancelAccountDeletionRequest(store_);
        else
            answer = co_await requestAccountDeletion(store_, reason);
        if (!self) co_return;
        const QString message = messageOf(answer);
        // A message still on show is hidden first so that the new one takes its place.
        hideSnackBar(this);
        showSnackBar(this, message.isEmpty() ? fallbackMessage : message);
        // loadStatus() reports its own failure through error_, so failure stays empty here and the
        // code below does not overwrite that text.
        co_await loadStatus();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) error_ = accountdeletion::cleanError(failure);
    busy_ = false;
    render();
}

void AccountDeletionView::render() {
    // The widgets are hidden at once but deleted later: render() can run inside the clicked signal
    // of the very button being removed, as when the refresh button calls loadStatus(). Deleting
    // the item frees the layout's wrapper, not the widget. The column holds widgets directly and
    // nested layouts sit inside those, so no recursion is needed.
    while (QLayoutItem *item = column_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const bool owned = kind_ == Kind::ownerCard;
    if (owned) {
        auto *refresh = new QToolButton;
        refresh->setObjectName(QStringLiteral("refreshDeletionStatus"));
        refresh->setIcon(appIcon(AppIcon::sync, theme::primary));
        refresh->setToolTip(QStringLiteral("Durumu yenile"));
        refresh->setAutoRaise(true);
        refresh->setEnabled(!loading_ && !busy_);
        QObject::connect(refresh, &QToolButton::clicked, this, [this] { auto task = loadStatus(); });
        column_->addWidget(settingsui::cardHeader(appIcon(AppIcon::manageAccounts, theme::error),
                                                  QStringLiteral("Hesap ve Veriler"), {}, refresh));
        column_->addWidget(kit::paragraph(QStringLiteral("İşletme sahibi hesabınızın ve işletmeye bağlı verilerin "
                                                         "silinmesi için güvenli bir talep oluşturabilirsiniz."),
                                          13.5, theme::onSurface));
        column_->addWidget(kit::paragraph(
            QStringLiteral("Talep oluşturmak mevcut verileri hemen silmez ve uygulamadan çıkış yapmanıza neden olmaz."),
            13, theme::mutedText));
    } else {
        const auto user = faceOf(store_).currentUser();
        column_->addWidget(kit::paragraph(
            (user ? user->name : QString()) + QStringLiteral(" hesabı için silme talebini buradan yönetebilirsiniz."),
            13.5, theme::onSurface));
        column_->addWidget(
            kit::paragraph(QStringLiteral("İşletmenin müşteri, randevu, satış ve diğer kayıtları bu taleple silinmez."),
                           13, theme::mutedText));
    }
    if (loading_) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("deletionLoading"));
        // A minimum and maximum of 0 make QProgressBar show a moving busy indicator, as the amount
        // of progress is not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        column_->addWidget(progress);
    }
    if (!error_.isEmpty()) {
        auto *box = makeNoticeBox(NoticeKind::error, nullptr);
        box->setObjectName(QStringLiteral("deletionError"));
        box->setText(error_);
        column_->addWidget(box);
    }
    const QString current = status();
    // The details wait for the load to end, whereas the buttons further down follow the last known
    // status even during it.
    if (!loading_ && hasRequest()) {
        auto *box = new kit::PaintedBox(theme::surfaceHighest, theme::outline, 1, "deletionRequestBox", 8);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(14, 12, 14, 12);
        layout->setSpacing(6);
        if (owned) {
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(kit::textLabel(QStringLiteral("Talep durumu:"), 13.5, QFont::DemiBold, theme::onSurface));
            line->addWidget(kit::toneChip(accountdeletion::statusLabel(current), theme::primary, "deletionStatusChip"));
            line->addStretch();
            layout->addLayout(line);
        } else {
            auto *line = kit::textLabel(QStringLiteral("Talep durumu: ") + accountdeletion::statusLabel(current), 13.5,
                                        QFont::Bold, theme::onSurface, "deletionStatusLine");
            layout->addWidget(line);
        }
        const json request = json::parse(request_, nullptr, false);
        layout->addWidget(kit::textLabel(
            QStringLiteral("Talep tarihi: ") + accountdeletion::formatDate(textOf(request, "requested_at")), 13));
        layout->addWidget(kit::textLabel(QStringLiteral("Tahmini sonuç tarihi: ") +
                                             accountdeletion::formatDate(textOf(request, "estimated_completion_at")),
                                         13));
        // The backend's explanations appear on the owner's card alone, and blank ones leave no
        // empty line behind.
        if (owned) {
            const QString rejection = textOf(request, "rejection_reason");
            if (!rejection.trimmed().isEmpty())
                layout->addWidget(kit::paragraph(QStringLiteral("Red açıklaması: ") + rejection, 13));
            const QString note = textOf(request, "completion_note");
            if (!note.trimmed().isEmpty())
                layout->addWidget(kit::paragraph(QStringLiteral("Sonuç açıklaması: ") + note, 13));
        }
        column_->addWidget(box);
    }
    // A pending or processing request blocks a new one, and the create button then says so in its
    // label. Cancelling is offered for a pending request alone, so during processing neither
    // action is open to the user.
    const bool open = current == QLatin1String("pending") || current == QLatin1String("processing");
    auto *buttons = new QWidget;
    auto *flow = new FlowLayout(8, 8, false, buttons);
    auto *create = new BusyButton(open    ? QStringLiteral("Açık silme talebi bulunuyor")
                                  : owned ? QStringLiteral("Hesap silme talebi oluştur")
                                          : QStringLiteral("Bulut hesabımı silme talebi oluştur"),
                                  ButtonKind::filled);
    create->setObjectName(QStringLiteral("createDeletionRequest"));
    create->setNormalIcon(owned ? lineIcon(LineIcon::remove, theme::onPrimary)
                                : appIcon(AppIcon::manageAccounts, theme::onPrimary));
    create->setEnabled(!loading_ && !busy_ && !open);
    // The busy look is limited to the owner's card; in the staff dialog the button is simply
    // disabled.
    if (owned && busy_) create->setBusy(true, create->text(), 16);
    QObject::connect(create, &QPushButton::clicked, this, [this] { auto task = createRequest(); });
    flow->addWidget(create);
    if (current == QLatin1String("pending")) {
        auto *cancel =
            new QPushButton(appIcon(AppIcon::close, theme::primary), QStringLiteral("Bekleyen talebi iptal et"));
        cancel->setObjectName(QStringLiteral("cancelDeletionRequest"));
        setButtonKind(cancel, ButtonKind::outlined);
        cancel->setEnabled(!busy_);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { auto task = cancelRequest(); });
        flow->addWidget(cancel);
    }
    column_->addWidget(buttons);
}

// The view sits in the dialog's body, is destroyed with it and starts its own loading. A null
// owner gives a dialog without a parent. The coroutine ends after the dialog has closed, so the
// caller's store must live until then.
QCoro::Task<> showStaffAccountDeletionDialog(QWidget *owner, AppStore &store) {
    auto *dialog = new QDialog(owner ? owner->window() : nullptr);
    dialog->setObjectName(QStringLiteral("staffAccountDeletionDialog"));
    dialog->setWindowTitle(QStringLiteral("Kendi Bulut Hesabım"));
    const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "staffDeletionBody", 12, 10);
    auto *view = new AccountDeletionView(store, AccountDeletionView::Kind::staffDialog, frame.body);
    frame.column->addWidget(view);
    frame.column->addStretch();
    auto *close = new QPushButton(QStringLiteral("Kapat"), dialog);
    close->setObjectName(QStringLiteral("closeStaffDeletion"));
    setButtonKind(close, ButtonKind::text);
    frame.actions->addWidget(close);
    // While a create or cancel call runs, this button does nothing, so the result can still appear
    // in the dialog. A plain status load does not hold it back, as loadStatus() checks that the
    // view still exists.
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog, view] {
        if (!view->busy()) dialog->accept();
    });
    fitScrollingDialog(dialog, frame.body, 620);
    co_await showDialogAndWait(dialog);
    dialog->deleteLater();
}
