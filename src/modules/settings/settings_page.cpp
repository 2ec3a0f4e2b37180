/*
 * Shows the settings as a scrolling column of cards whose text and controls are read from the
 * store. SettingsPage creates the cards once and, when the store reports a state, session or cloud
 * status change, sets their visibility and rebuilds the content of those in cards_. A control
 * writes nothing to the page itself: it calls a store function, and the change comes back through
 * the store's signals. Since a rebuild drops a card's widgets, handlers keep the store or copied
 * values rather than widgets of an earlier build, and the longer tasks check that their card still
 * exists after a wait.
 */
#include "modules/settings/settings_page.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/cloud/cloud_sync_service.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/app_error.h"
#include "core/platform/platform.h"
#include "core/records/business.h"
#include "core/rules/formatters.h"
#include "core/rules/permissions.h"
#include "core/store/app_store.h"
#include "core/store/app_store_announcements.h"
#include "core/store/app_store_backups.h"
#include "kit/alert_dialogs.h"
#include "kit/dialog_barrier.h"
#include "kit/flow_layout.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/page_route.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"
#include "modules/settings/account_deletion_card.h"
#include "modules/settings/branch_management_card.h"
#include "modules/settings/cloud_sync_card.h"
#include "modules/settings/online_booking_page.h"
#include "modules/settings/settings_card.h"

namespace {

// A muted line with a leading icon (the hints of the cards while disconnected).
QWidget *hintRow(const QIcon &icon, const QString &text, const char *objectName) {
    // The row is made without a parent; the layout the caller adds it to takes it over.
    auto *row = new QWidget;
    row->setObjectName(QLatin1String(objectName));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(kit::iconLabel(icon, 20));
    // Stretch 1 gives the text the width left beside the icon, so a long hint wraps inside the
    // card.
    layout->addWidget(kit::paragraph(text, 13, theme::mutedText), 1);
    return row;
}

// The row that opens the online booking settings.
class BookingEntryCard : public SettingsCard {
public:
    explicit BookingEntryCard(AppStore &store, QWidget *parent) : SettingsCard(store, "onlineBookingEntry", parent) {
        // The tap handler sits on the card itself and is set once here. Set in build(), it would
        // be added again at each refresh.
        kit::onTap(this, [this] { open(); });
        // The first build has to start in the derived constructor: while the base constructor
        // runs, a virtual call cannot reach this class's build(). The other cards here do the
        // same.
        refresh();
    }

protected:
    void build(QVBoxLayout *column) override {
        // Read afresh at each build, so the subtitle changes from closed to open once the store
        // reports the change.
        const bool on = store_.cloudSyncService().localMeta.bookingGuardEnabled;
        auto *row = new QWidget;
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        auto *globe = kit::iconLabel(appIcon(AppIcon::globe, theme::primary), 26);
        globe->setObjectName(QStringLiteral("onlineBookingIcon"));
        layout->addWidget(globe);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(QStringLiteral("Online Randevu"), 16, QFont::Bold, theme::onSurface));
        texts->addWidget(kit::textLabel(on ? QStringLiteral("Açık · çalışma saatleri, hizmetler ve personel ayarları")
                                           : QStringLiteral("Kapalı · web randevu sayfasını hazırlayın"),
                                        13, QFont::Normal, theme::mutedText, "onlineBookingSubtitle"));
        layout->addLayout(texts, 1);
        layout->addWidget(kit::iconLabel(lineIcon(LineIcon::chevronRight, theme::mutedText), 20));
        column->addWidget(row);
    }

private:
    void open() {
        // A new page is made for each tap and handed to the route, so it starts from the store's
        // present values.
        auto *page = new OnlineBookingSettingsPage(store_);
        PageRoute::push(this, page, QStringLiteral("Online Randevu"));
    }
};

// Holds the automatic backup settings and the three backup actions. The settings are plain
// handlers on the store, while the actions are coroutines of the card that wait for dialogs and
// files and report in a snack bar.
class BackupCard : public SettingsCard {
public:
    explicit BackupCard(AppStore &store, QWidget *parent) : SettingsCard(store, "backupCard", parent) { refresh(); }

protected:
    void build(QVBoxLayout *column) override {
        column->addWidget(settingsui::cardHeader(lineIcon(LineIcon::security, theme::primary),
                                                 QStringLiteral("Yedekleme ve geri yükleme")));
        column->addWidget(kit::paragraph(
            QStringLiteral("Veriler SQLite içinde kalıcı tutulur. Yedekler bütünlük kontrolüyle doğrulanır."), 13,
            theme::mutedText));
        // The handlers below capture this reference instead of the card, as all they need is the
        // store.
        AppStore &store = store_;
        // The handler reads the retention count when the switch is flipped, not when the row was
        // built, so flipping it passes on the count that holds at that moment and changes only the
        // on/off value.
        column->addWidget(settingsui::switchRow(
            QStringLiteral("Günlük otomatik yedek"),
            QStringLiteral("Son %1 yedek dönüşümlü saklanır.").arg(store.automaticBackupRetention),
            store.automaticBackupEnabled, "automaticBackupSwitch",
            [&store](bool on) { auto task = updateBackupSettings(store, on, store.automaticBackupRetention); }));
        auto *retentionRow = new QWidget;
        auto *retentionLayout = new QHBoxLayout(retentionRow);
        retentionLayout->setContentsMargins(0, 0, 0, 0);
        retentionLayout->addWidget(kit::paragraph(QStringLiteral("Saklanacak otomatik yedek sayısı"), 13.5), 1);
        auto *retention = new QComboBox;
        retention->setObjectName(QStringLiteral("backupRetention"));
        // The count is stored as the item's data beside its text, so findData and the handler work
        // with the number: the second item shows "15 yedek" and carries 15.
        for (int count : {7, 15, 30}) retention->addItem(QStringLiteral("%1 yedek").arg(count), count);
        // A stored count outside the three choices shows no choice until one is picked.
        retention->setCurrentIndex(retention->findData(store.automaticBackupRetention));
        // activated fires only for a choice made by the user, so selecting the stored count above
        // during a rebuild never writes the settings back. The handler passes the enabled flag as
        // it stands, the counterpart of the switch.
        QObject::connect(retention, &QComboBox::activated, retention, [&store, retention](int index) {
            auto task = updateBackupSettings(store, store.automaticBackupEnabled, retention->itemData(index).toInt());
        });
        retentionLayout->addWidget(retention);
        column->addWidget(retentionRow);
        // The time is optional: without an automatic backup so far the line is left out, and the
        // dereferences below rely on this test.
        if (store.lastAutomaticBackupAt)
            column->addWidget(kit::textLabel(
                QStringLiteral("Son otomatik yedek: %1 %2")
                    .arg(formatDate(*store.lastAutomaticBackupAt), formatTime(*store.lastAutomaticBackupAt)),
                13, QFont::Normal, theme::onSurface, "lastAutomaticBackup"));
        if (!store.lastBackupPath.isEmpty()) {
            auto *path =
                kit::paragraph(QStringLiteral("Son yedek konumu: ") + store.lastBackupPath, 12, theme::mutedText);
            path->setObjectName(QStringLiteral("lastBackupPath"));
            path->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(path);
        }
        auto *buttons = new QWidget;
        auto *flow = new FlowLayout(8, 8, false, buttons);
        // Makes one action button. run is a pointer to a member coroutine, which lets three
        // actions share one click handler; the handler copies it, because this helper and its
        // captures end with build().
        auto add = [&](const QIcon &icon, const QString &text, ButtonKind kind, const char *name, auto run) {
            auto *button = new QPushButton(icon, text);
            button->setObjectName(QLatin1String(name));
            setButtonKind(button, kind);
            // The coroutine starts running at the call, and letting go of the returned task does
            // not stop it. That is why each action guards itself with a QPointer instead of
            // relying on the task's lifetime.
            QObject::connect(button, &QPushButton::clicked, this, [this, run] { auto task = (this->*run)(); });
            flow->addWidget(button);
        };
        add(lineIcon(LineIcon::backup, theme::onPrimary), QStringLiteral("Bilgisayara / telefona yedek al"),
            ButtonKind::filled, "manualBackup", &BackupCard::manualBackup);
        add(lineIcon(LineIcon::history, theme::primary), QStringLiteral("Yedekten geri yükle"), ButtonKind::outlined,
            "restoreFromFile", &BackupCard::restoreFromFile);
        add(lineIcon(LineIcon::history, theme::primary), QStringLiteral("Otomatik yedekleri göster"),
            ButtonKind::outlined, "showAutomaticBackups", &BackupCard::showAutomaticBackups);
        column->addWidget(buttons);
    }

private:
    // Asks for a target file, writes the backup there and reports the outcome. The card can be
    // destroyed during either wait, so self is tested after each before a member or this is used.
    QCoro::Task<> manualBackup() {
        QPointer<BackupCard> self(this);
        // The suggestion is a full path: the documents directory, or the home directory where the
        // platform reports none, joined with a file name made from the present local time.
        const QString suggested =
            QDir(platform::documentsDirectory().isEmpty() ? QDir::homePath() : platform::documentsDirectory())
                .filePath(LocalDataService::manualBackupFileName(LocalDateTime::now()));
        QString label = QStringLiteral("Yedek dosyası");
        QStringList patterns{QStringLiteral("*.qzbackup")};
        const std::optional<QString> chosen =
            co_await settingsui::chooseSavePath(this, suggested, std::move(label), std::move(patterns));
        if (!self) co_return;
        // Named before the co_await: GCC 12 destroys the temporary of a conditional inside a co_await
        // expression twice, which dropped the chosen path's text while the store still held it.
        ManualBackupTarget target = chosen ? ManualBackupTarget::chosen(*chosen) : ManualBackupTarget::cancelled();
        // The exception is kept and reported after the try block, so that one test of self below
        // covers success and failure alike.
        std::exception_ptr failure;
        QString path;
        try {
            // A closed file dialog also goes through this call, as a cancelled target.
            path = co_await createManualBackup(store_, std::move(target));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) {
            showSnackBar(this, QStringLiteral("Yedek seçilen konuma yazılamadı: ") + describeException(failure));
            co_return;
        }
        // An empty path means there is no written file to report, so the action ends without a
        // message.
        if (!path.isEmpty()) showSnackBar(this, QStringLiteral("Yedek seçilen konuma kaydedildi: ") + path);
    }

    // Confirms first, then lets the user pick a file, then restores. The question comes before the
    // file dialog because its text explains that the current data is replaced and the session
    // closed.
    QCoro::Task<> restoreFromFile() {
        QPointer<BackupCard> self(this);
        const bool yes = co_await kit::confirm(
            this, QStringLiteral("restoreConfirmDialog"), QStringLiteral("Yedekten geri yüklensin mi?"),
            QStringLiteral("Mevcut verilerin geri yükleme öncesi güvenlik yedeği alınır. Ardından seçilen yedek aktif "
                           "verilerin yerine geçer ve oturum kapatılır."),
            QStringLiteral("Dosya seç"));
        // Either answer ends it here: a refusal, or a card that went away while the question was
        // open.
        if (!yes || !self) co_return;
        QString label = QStringLiteral("Yedek dosyası");
        QStringList patterns{QStringLiteral("*.qzbackup"), QStringLiteral("*.json")};
        // The older-looking choice of two patterns matters here: unlike the save dialog, which
        // offers only *.qzbackup, opening accepts *.json files as well.
        const std::optional<QString> chosen =
            co_await settingsui::chooseOpenPath(this, std::move(label), std::move(patterns));
        if (!self) co_return;
        // Takes either the text the restore returns or the text of its failure, so both reach the
        // user through the one snack bar at the end. It stays empty when there is nothing to say.
        std::optional<QString> message;
        try {
            // chosen is passed on even when the dialog was closed without a file; the store
            // function receives the empty optional and decides what to return.
            message = co_await restoreBackupFromPicker(store_, chosen);
        } catch (...) {
            message = describeException(std::current_exception());
        }
        // self is tested again because a restore replaces the data and, by the question's own
        // words, closes the session, which may take this page away before the call returns.
        if (self && message) showSnackBar(this, *message);
    }

    // Reads the list of automatic backups, shows it in a dialog and restores the one picked. The
    // dialog is built only after the list is there, and the restore's message is shown on the page
    // once the dialog has gone.
    QCoro::Task<> showAutomaticBackups() {
        QPointer<BackupCard> self(this);
        // Lives in the coroutine's frame, so the list stays valid while the dialog is built. A
        // failed read is logged and leaves it empty, and the dialog then opens with its empty
        // text.
        std::vector<BackupFileInfo> files;
        try {
            files = co_await automaticBackups(store_);
        } catch (...) {
            logFailure("Otomatik yedekler okunamadı: ", std::current_exception());
        }
        // Must come before window() below, which is a call on the card.
        if (!self) co_return;
        auto *dialog = new QDialog(window());
        dialog->setObjectName(QStringLiteral("automaticBackupsDialog"));
        dialog->setWindowTitle(QStringLiteral("Otomatik yedekler"));
        const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "automaticBackupsBody", 0, 10);
        // The link between a row's restore and the end of this function. It is shared because the
        // restore runs as its own coroutine and may still write its result after the dialog was
        // closed and this function has finished.
        auto restoreMessage = std::make_shared<std::optional<QString>>();
        if (files.empty()) {
            auto *empty = kit::paragraph(QStringLiteral("Henüz otomatik yedek bulunmuyor."), 13.5, theme::mutedText);
            empty->setObjectName(QStringLiteral("noAutomaticBackups"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setContentsMargins(0, 24, 0, 24);
            frame.column->addWidget(empty);
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            const BackupFileInfo &file = files[i];
            // A divider goes before each row but the first, so none stands above the list or below
            // its last row.
            if (i > 0) frame.column->addWidget(kit::divider());
            auto *row = new QWidget(frame.body);
            row->setObjectName(QStringLiteral("automaticBackupRow"));
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 10, 0, 10);
            layout->setSpacing(12);
            layout->addWidget(kit::iconLabel(lineIcon(LineIcon::backup, theme::primary), 22));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(new kit::ElidedLabel(file.fileName));
            // The size is turned into kilobytes of 1024 bytes with one decimal: 1536 bytes gives
            // 1536 / 1024 = 1.5. The cast to double keeps the fraction that an integer division
            // would cut off.
            texts->addWidget(kit::textLabel(QStringLiteral("%1 %2 · %3 KB")
                                                .arg(formatDate(file.modifiedAt), formatTime(file.modifiedAt),
                                                     formatDecimal(double(file.sizeBytes) / 1024.0, 1)),
                                            12, QFont::Normal, theme::mutedText, "automaticBackupDetail"));
            layout->addLayout(texts, 1);
            auto *restore = new QPushButton(QStringLiteral("Geri yükle"), row);
            restore->setObjectName(QStringLiteral("restoreAutomaticBackup"));
            setButtonKind(restore, ButtonKind::text);
            // Copied, because the click comes later and the handler should not hold a reference
            // into the list.
            const QString path = file.path;
            AppStore &store = store_;
            QObject::connect(restore, &QPushButton::clicked, dialog, [&store, path, dialog, restoreMessage] {
                // A coroutine lambda without captures: it takes what it needs as parameters, which
                // are kept in its own frame. Captures would belong to the lambda object, and that
                // is gone as soon as the click handler returns, while the restore is still
                // waiting.
                auto run = [](AppStore &s, QString p, QPointer<QDialog> d,
                              std::shared_ptr<std::optional<QString>> out) -> QCoro::Task<> {
                    try {
                        *out = co_await restoreAutomaticBackup(s, p);
                    } catch (...) {
                        // A file gone since the list was read: the list stays open.
                        logFailure("Yedek okunamadı: ", std::current_exception());
                        co_return;
                    }
                    // The user may have closed the dialog during the restore, so it is reached
                    // through a QPointer. Accepting it ends the wait below, by which time the
                    // message is already stored.
                    if (d) d->accept();
                };
                auto task = run(store, path, dialog, restoreMessage);
            });
            layout->addWidget(restore);
            frame.column->addWidget(row);
        }
        frame.column->addStretch();
        auto *close = new QPushButton(QStringLiteral("Kapat"), dialog);
        close->setObjectName(QStringLiteral("closeAutomaticBackups"));
        setButtonKind(close, ButtonKind::text);
        frame.actions->addWidget(close);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
        fitScrollingDialog(dialog, frame.body, 650);
        // Resumes for both ways out: a restore that accepted the dialog and the close button that
        // rejected it. Only the stored message tells them apart.
        co_await showDialogAndWait(dialog);
        // The dialog is a child of the window, so without this each opening would leave one behind
        // until the window closes.
        dialog->deleteLater();
        // The message waits until the dialog's route has settled, so that it appears on the page
        // and not while the dialog is still leaving.
        co_await waitForDialogRouteToSettle();
        // Two stars: the first reaches the shared optional, the second its text. After a plain
        // close the optional is empty and nothing is shown.
        if (self && *restoreMessage) showSnackBar(this, **restoreMessage);
    }
};

// Shows the installed version and a button that asks the store to refresh the release information.
// The button stays visible but disabled while no cloud account is connected, with a hint that
// explains why.
class UpdateCenterCard : public SettingsCard {
public:
    explicit UpdateCenterCard(AppStore &store, QWidget *parent) : SettingsCard(store, "updateCenterCard", parent) {
        refresh();
    }

protected:
    void build(QVBoxLayout *column) override {
        const bool connected = store_.cloudConnected();
        auto *check = new QPushButton(appIcon(AppIcon::sync, theme::primary), QStringLiteral("Kontrol et"));
        check->setObjectName(QStringLiteral("checkForUpdates"));
        setButtonKind(check, ButtonKind::outlined);
        check->setEnabled(connected);
        AppStore &store = store_;
        // The button is the connection's context, so the handler goes away with it at the next
        // rebuild; it captures only the store, which does not depend on the card's content.
        QObject::connect(check, &QPushButton::clicked, check, [&store] { auto task = refreshAppRelease(store); });
        column->addWidget(settingsui::cardHeader(appIcon(AppIcon::cloudUpload, theme::primary),
                                                 QStringLiteral("Sürüm ve Güncelleme Merkezi"), {}, check));
        column->addWidget(
            kit::textLabel(QStringLiteral("Yüklü sürüm: %1+%2").arg(kInstalledVersion).arg(kInstalledBuild), 13.5,
                           QFont::Normal, theme::onSurface, "installedVersion"));
        // The header and version are useful without an account and are already in the column; what
        // follows needs the connection.
        if (!connected) {
            column->addWidget(hintRow(appIcon(AppIcon::cloudOff, theme::mutedText),
                                      QStringLiteral("Güncellemeleri kontrol etmek için bulut hesabıyla giriş yapın."),
                                      "updatesSignInHint"));
            return;
        }
        auto *box = new kit::PaintedBox(theme::withAlpha(theme::success, 0.08), theme::withAlpha(theme::success, 0.25),
                                        1, "upToDate", 8);
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(10);
        layout->addWidget(kit::iconLabel(lineIcon(LineIcon::checkCircle, theme::success), 20));
        layout->addWidget(kit::textLabel(QStringLiteral("Vorla güncel."), 13.5, QFont::Bold, theme::success), 1);
        column->addWidget(box);
    }
};

// Lists the store's announcements with a mark for the unread ones. Marking one as seen only tells
// the store; the look changes when the page's refresh builds the card again.
class AnnouncementsCard : public SettingsCard {
public:
    explicit AnnouncementsCard(AppStore &store, QWidget *parent) : SettingsCard(store, "announcementsCard", parent) {
        refresh();
    }

protected:
    void build(QVBoxLayout *column) override {
        const bool connected = store_.cloudConnected();
        auto *reload = new QToolButton;
        reload->setObjectName(QStringLiteral("refreshAnnouncements"));
        reload->setIcon(appIcon(AppIcon::sync, theme::primary));
        reload->setToolTip(QStringLiteral("Duyuruları yenile"));
        reload->setAutoRaise(true);
        reload->setEnabled(connected);
        AppStore &store = store_;
        QObject::connect(reload, &QToolButton::clicked, reload, [&store] { auto task = refreshAnnouncements(store); });
        column->addWidget(settingsui::cardHeader(lineIcon(LineIcon::campaign, theme::primary),
                                                 QStringLiteral("Duyurular ve güncellemeler"), {}, reload));
        column->addWidget(kit::paragraph(
            QStringLiteral("Vorla güncellemeleri, bakım bilgileri ve önemli duyurular burada gösterilir."), 13,
            theme::mutedText));
        // Tested before the list, so that a disconnected user gets the sign-in hint even if the
        // store still holds announcements.
        if (!connected) {
            column->addWidget(hintRow(appIcon(AppIcon::cloudOff, theme::mutedText),
                                      QStringLiteral("Duyuruları görmek için bulut hesabıyla giriş yapın."),
                                      "announcementsSignInHint"));
            return;
        }
        if (store_.announcements.empty()) {
            column->addWidget(hintRow(lineIcon(LineIcon::bell, theme::mutedText),
                                      QStringLiteral("Yeni duyuru bulunmuyor."), "noAnnouncements"));
            return;
        }
        auto *list = new QWidget;
        auto *boxes = new QVBoxLayout(list);
        boxes->setContentsMargins(0, 0, 0, 0);
        boxes->setSpacing(9);
        // At most eight boxes, taken from the front in the store's order: 12 announcements show 8,
        // and 3 show 3. The explicit type lets the literal and size() meet in one std::min.
        const std::size_t shown = std::min<std::size_t>(8, store_.announcements.size());
        for (std::size_t i = 0; i < shown; ++i) boxes->addWidget(announcementBox(store_.announcements[i]));
        column->addWidget(list);
    }

private:
    // Builds one box: a coloured bar at the left edge, a bell, then title, date and message.
    // Severity picks the colour, and unread picks the strength of the fill, the bell's shape and
    // whether the button is there.
    QWidget *announcementBox(const CloudAnnouncement &announcement) {
        // The severity is plain text, so a value outside the three named here, including an empty
        // one, falls through to the information colour.
        const QColor tone = announcement.severity == QLatin1String("warning")    ? theme::announceWarning
                            : announcement.severity == QLatin1String("critical") ? theme::announceCritical
                            : announcement.severity == QLatin1String("success")  ? theme::announceSuccess
                                                                                 : theme::announceInfo;
        // Unread is not stored in the announcement; it means that its id is missing from the
        // store's set of seen ids.
        const bool unread = !store_.seenAnnouncementIds.contains(announcement.id);
        auto *box =
            new kit::PaintedBox(theme::withAlpha(tone, unread ? 0.10 : 0.045), theme::outline, 1, "announcementBox", 2);
        auto *outer = new QHBoxLayout(box);
        // No left margin, so the bar touches the box's edge; the text columns set their own
        // margins at top and bottom.
        outer->setContentsMargins(0, 0, 12, 0);
        outer->setSpacing(12);
        auto *bar = new QFrame(box);
        bar->setFixedWidth(4);
        bar->setAttribute(Qt::WA_StyledBackground);
        theme::styleFrame(bar, tone);
        outer->addWidget(bar);
        auto *bell = kit::iconLabel(lineIcon(unread ? LineIcon::bellRinging : LineIcon::bell, tone), 20);
        bell->setObjectName(QStringLiteral("announcementBell"));
        // Level with the title, clear of the box's edge.
        bell->setContentsMargins(0, 10, 0, 0);
        // The height is the 10 pixel top margin plus the 20 pixel icon; less would cut the icon
        // off.
        bell->setFixedSize(20, 30);
        outer->addWidget(bell, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 10, 0, 10);
        texts->setSpacing(4);
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(kit::paragraph(announcement.title, 14, theme::onSurface, QFont::Black), 1);
        titleRow->addWidget(kit::textLabel(formatDate(announcement.publishedAt), 11.5, QFont::Normal, theme::mutedText),
                            0, Qt::AlignTop);
        texts->addLayout(titleRow);
        texts->addWidget(kit::paragraph(announcement.message, 13, theme::onSurface));
        if (unread) {
            auto *seen = new QPushButton(QStringLiteral("Okundu"), box);
            seen->setObjectName(QStringLiteral("markAnnouncementSeen"));
            setButtonKind(seen, ButtonKind::text);
            AppStore &store = store_;
            // Copied, because announcement refers to an element of the store's list, which may be
            // replaced before the button is clicked.
            const QString id = announcement.id;
            QObject::connect(seen, &QPushButton::clicked, seen, [&store, id] { markAnnouncementSeen(store, id); });
            texts->addWidget(seen, 0, Qt::AlignRight);
        }
        outer->addLayout(texts, 1);
        return box;
    }
};

// False when nobody is signed in, so owner-only content is hidden between sessions.
bool isOwner(const AppStore &store) {
    const auto user = store.currentUser();
    return user && user->role == roles::owner;
}

}  // namespace

// Creates the cards in the order they appear and then connects to the store. Each card fills
// itself in its constructor, while visibility and the deletion card are left to the refresh at the
// end.
SettingsPage::SettingsPage(AppStore &store, QWidget *parent) : QScrollArea(parent), store_(store) {
    setObjectName(QStringLiteral("settingsPage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(this);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 22, 24, 24);
    auto *column = new QWidget(content);
    column->setMaximumWidth(980);
    outer->addStretch(1);
    // The large factor gives the column nearly all the width until it reaches its maximum of 980;
    // beyond that the two equal stretches share the rest and keep it centred. With 1400 pixels
    // inside the margins, 420 are left over, about 210 on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    auto *title = new kit::PlainLabel(QStringLiteral("Ayarlar"), column);
    theme::applyTextStyle(title, theme::TextStyle::headlineSmall);
    column_->addWidget(title);
    branches_ = new BranchManagementCard(store, column);
    column_->addWidget(branches_);
    cloud_ = new CloudSyncCard(store, column);
    column_->addWidget(cloud_);
    bookingEntry_ = new BookingEntryCard(store, column);
    column_->addWidget(bookingEntry_);
    // An empty holder that keeps the place between booking and backup. The deletion card comes and
    // goes with the signed-in user and can be added here later without finding its position in the
    // column.
    deletionSlot_ = new QWidget(column);
    auto *slot = new QVBoxLayout(deletionSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(deletionSlot_);
    auto *backup = new BackupCard(store, column);
    auto *updates = new UpdateCenterCard(store, column);
    auto *announcements = new AnnouncementsCard(store, column);
    column_->addWidget(backup);
    column_->addWidget(updates);
    column_->addWidget(announcements);
    column_->addStretch();
    // The cards that refresh() rebuilds. cloud_ is not among them, so this page never rebuilds it;
    // a new card that shows store data through build() has to be added here.
    cards_ = {branches_, bookingEntry_, backup, updates, announcements};
    setWidget(content);
    // Three separate signals lead to the same full refresh, as permissions, data and connection
    // each affect what the cards show. With this as context, the connections end when the page is
    // destroyed.
    connect(&store, &AppStore::stateChanged, this, [this] { refresh(); });
    connect(&store, &AppStore::sessionChanged, this, [this] { refresh(); });
    connect(&store, &AppStore::cloudStatusChanged, this, [this] { refresh(); });
    // Has to come last: it uses the card pointers, cards_ and the slot set above.
    refresh();
}

// Brings visibility and content in line with the store. It can be called at any time and as often
// as needed.
void SettingsPage::refresh() {
    const bool owner = isOwner(store_);
    branches_->setVisible(owner || store_.hasPermission(UserPermission::staffManage));
    bookingEntry_->setVisible(store_.canViewOnlineBookingSettings());
    // Hidden cards are rebuilt too, so their content is already current when a permission makes
    // them visible.
    for (SettingsCard *card : cards_) card->refresh();
    // The deletion card keeps its state while the owner stays; another user gets none.
    if (owner && !deletion_) {
        // Created once per stay of an owner, not at each refresh, since a rebuild would throw away
        // what the user has entered or started in it.
        deletion_ = new AccountDeletionView(store_, AccountDeletionView::Kind::ownerCard, deletionSlot_);
        deletionSlot_->layout()->addWidget(deletion_);
    } else if (!owner && deletion_) {
        // Deletion is deferred, so a handler of the view that is still running when the user
        // changes can finish.
        deletion_->deleteLater();
        // Cleared at once, because the QPointer would otherwise stay set until the deferred
        // deletion. If an owner signed in before then, the test above would find the old view and
        // create no new one.
        deletion_ = nullptr;
    }
    deletionSlot_->setVisible(owner);
}
