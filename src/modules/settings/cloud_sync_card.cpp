/*
 * Shows how this device stands with the cloud and offers the matching actions. refresh() reads the
 * store and shows one of three areas: a setup notice, a form to create or join an account, or a
 * panel with details and sync actions. It runs at construction and on the store's cloud and
 * session signals, so the actions do not redraw the status themselves. They are coroutines that
 * lock the controls through setBusy(), await the store or account call, unlock and, except for
 * disconnecting, report through showResult(). Forced transfers and disconnecting ask confirm()
 * first.
 */
#include "modules/settings/cloud_sync_card.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/account/cloud_accounts.h"
#include "core/cloud/cloud_sync_service.h"
#include "core/rules/formatters.h"
#include "core/store/app_store.h"
#include "kit/dialog_barrier.h"
#include "kit/flow_layout.h"
#include "kit/keyboard_safe_dialog.h"
#include "kit/page_kit.h"
#include "kit/plain_label.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

namespace {

// An icon with the colours it is shown in, so that the status icon, its frame and the label change
// together in refresh().
struct Tone {
    AppIcon icon;
    theme::Tone colours;
};

const Tone kProblemSync{AppIcon::syncProblem, theme::syncProblemTone};
const Tone kProblemOff{AppIcon::cloudOff, theme::syncProblemTone};
const Tone kWorking{AppIcon::sync, theme::syncWorkingTone};
const Tone kInOrder{AppIcon::cloudDone, theme::syncDoneTone};
const Tone kWaiting{AppIcon::cloudQueue, theme::syncWaitingTone};

// The phases conflict, error and syncing win over the connection; the others leave the choice to
// it. A connected store in the ready phase therefore gets the done tone even with changes still
// pending, while statusLabelOf() tells those two apart. The returned reference points at the
// constants above, which live as long as the program.
const Tone &toneOf(const AppStore &store, bool connected) {
    switch (store.cloudPhase) {
        case CloudSyncPhase::conflict:
            return kProblemSync;
        case CloudSyncPhase::error:
            return kProblemOff;
        case CloudSyncPhase::syncing:
            return kWorking;
        default:
            break;
    }
    return connected ? kInOrder : kWaiting;
}

// There is no default branch, so a compiler with switch warnings on can point out a phase added
// later. The empty text at the end is for a value outside the enumerators.
QString statusLabelOf(const AppStore &store) {
    switch (store.cloudPhase) {
        case CloudSyncPhase::unavailable:
            return QStringLiteral("Bulut kurulumu bekliyor");
        case CloudSyncPhase::disconnected:
            return QStringLiteral("Bulut hesabı bağlı değil");
        case CloudSyncPhase::ready:
            return store.cloudChangesPending ? QStringLiteral("Gönderim bekliyor") : QStringLiteral("Senkronize");
        case CloudSyncPhase::syncing:
            return QStringLiteral("Senkronize ediliyor");
        case CloudSyncPhase::conflict:
            return QStringLiteral("Senkronizasyon çakışması");
        case CloudSyncPhase::error:
            return QStringLiteral("Senkronizasyon hatası");
    }
    return {};
}

// The few icons of the card that the theme's set lacks, drawn on its 24 × 24 grid.
enum class DrawnIcon { cloudDownload, cloudUpload, download, linkOff };

// Draws one pixmap for the normal and one for the disabled state, the latter with an alpha of
// 0.38. The 48 pixel pixmap is painted at a scale of 2, so the shapes use 24-unit coordinates: the
// point (12, 20) lands on pixel (24, 40), and the 2 unit pen is 4 pixels wide.
QIcon drawnIcon(DrawnIcon kind, const QColor &colour) {
    QIcon icon;
    for (const bool disabled : {false, true}) {
        QPixmap pixmap(48, 48);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        const QColor c = disabled ? theme::withAlpha(colour, 0.38) : colour;
        p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // The outline stays open at the bottom between x = 7 and x = 18.5, which leaves room for
        // the arrow at x = 12 that reaches down to y = 20.
        auto cloud = [&p] {
            QPainterPath path;
            path.moveTo(7, 18);
            path.cubicTo(3.5, 18, 2.5, 13.5, 5.8, 12.2);
            path.cubicTo(6, 7.5, 11.5, 5.5, 14.2, 9);
            path.cubicTo(17.5, 7.5, 21.5, 10.5, 19.5, 14);
            path.cubicTo(21.8, 15, 21, 18, 18.5, 18);
            p.drawPath(path);
        };
        switch (kind) {
            case DrawnIcon::cloudDownload:
                cloud();
                p.drawLine(QPointF(12, 11), QPointF(12, 20));
                p.drawPolyline(QPolygonF({QPointF(9, 17), QPointF(12, 20), QPointF(15, 17)}));
                break;
            case DrawnIcon::cloudUpload:
                cloud();
                p.drawLine(QPointF(12, 20), QPointF(12, 11));
                p.drawPolyline(QPolygonF({QPointF(9, 14), QPointF(12, 11), QPointF(15, 14)}));
                break;
            case DrawnIcon::download:
                p.drawLine(QPointF(12, 4), QPointF(12, 15));
                p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
                p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
                break;
            case DrawnIcon::linkOff:
                // Two links with a gap of one unit between them, from x = 11.5 to 12.5, struck
                // through by the diagonal.
                p.drawRoundedRect(QRectF(2.5, 8.5, 9, 7), 3.5, 3.5);
                p.drawRoundedRect(QRectF(12.5, 8.5, 9, 7), 3.5, 3.5);
                p.drawLine(QPointF(4, 4), QPointF(20, 20));
                break;
        }
        // Painting has to end before the pixmap is passed on, as QIcon takes a shared copy of it.
        p.end();
        icon.addPixmap(pixmap, disabled ? QIcon::Disabled : QIcon::Normal);
    }
    return icon;
}

// The six colours go through a single arg() call, so the markers are replaced in one pass; %5
// serves both the text and the border of a checked chip. A checkable button toggles itself on a
// click, and setCreateMode() then puts the pair right.
QPushButton *chip(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                       " padding: 7px 14px; font-weight: 600; }"
                       "QPushButton:checked { background: %4; color: %5; border-color: %5; }"
                       "QPushButton:disabled { color: %6; }")
            .arg(theme::chipBackground.name(), theme::onSurface.name(), theme::outline.name(),
                 theme::primaryContainer.name(), theme::onPrimaryContainer.name(), theme::hintText.name()));
    return button;
}

}  // namespace

// The three areas must exist before refresh() runs, since it writes to widgets in them. With this
// card as the receiver, the connections end when it is destroyed. The store is held by reference
// and has to outlive the card.
CloudSyncCard::CloudSyncCard(AppStore &store, QWidget *parent) : QFrame(parent), store_(store) {
    setObjectName(QStringLiteral("cloudSyncCard"));
    setAttribute(Qt::WA_StyledBackground);
    theme::styleFrame(this, theme::surface, theme::outline, 12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(buildStatusRow());
    notice_ = buildNotice();
    form_ = buildForm();
    connected_ = buildConnectedPanel();
    layout->addWidget(notice_);
    layout->addWidget(form_);
    layout->addWidget(connected_);
    connect(&store_, &AppStore::cloudStatusChanged, this, &CloudSyncCard::refresh);
    connect(&store_, &AppStore::sessionChanged, this, &CloudSyncCard::refresh);
    refresh();
}

// The heading alone is fixed here. The icon, label and message start empty and are filled by
// refresh(), whose tone also colours the icon's frame.
QWidget *CloudSyncCard::buildStatusRow() {
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    statusIcon_ = new kit::PlainLabel(row);
    statusIcon_->setObjectName(QStringLiteral("cloudStatusIcon"));
    statusIcon_->setFixedSize(50, 50);
    statusIcon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusIcon_, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(kit::paragraph(QStringLiteral("Bulut senkronizasyonu"), 18, theme::onSurface, QFont::Bold));
    statusLabel_ = kit::paragraph(QString(), 14, theme::onSurface, QFont::Bold);
    statusLabel_->setObjectName(QStringLiteral("cloudStatusLabel"));
    texts->addWidget(statusLabel_);
    statusMessage_ = kit::paragraph(QString(), 13.5, theme::onSurface);
    statusMessage_->setObjectName(QStringLiteral("cloudStatusMessage"));
    texts->addWidget(statusMessage_);
    layout->addLayout(texts, 1);
    return row;
}

// A fixed text in the colours of the waiting tone; refresh() shows it while the store has no cloud
// configuration.
QWidget *CloudSyncCard::buildNotice() {
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("cloudNotConfigured"));
    theme::styleFrame(box, kWaiting.colours.fill, kWaiting.colours.border, 8);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(6);
    layout->addWidget(kit::paragraph(QStringLiteral("Ücretsiz Supabase projesi henüz uygulamaya bağlanmadı."), 13.5,
                                     kWaiting.colours.text, QFont::Bold));
    layout->addWidget(kit::paragraph(
        QStringLiteral("Önce Supabase projesi oluşturulup backend/supabase_v0_12_secure_users.sql dosyası "
                       "çalıştırılacak. Ardından Project URL ve Publishable/anon key derleme komutuna eklenecek. "
                       "Ayrıntılı adımlar docs/BULUT_KURULUMU_v0.12.md dosyasındadır."),
        13, theme::onSurface));
    return box;
}

// Builds one form for both modes. setPasswordHidden() and setCreateMode() are called after the
// widgets they write to have been made: the password field and its eye for the first; the chips,
// the name field and the submit button for the second.
QWidget *CloudSyncCard::buildForm() {
    auto *form = new QWidget(this);
    form->setObjectName(QStringLiteral("cloudConnectionForm"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    createChip_ = chip(QStringLiteral("İlk cihaz: bulut hesabı oluştur"), form);
    createChip_->setObjectName(QStringLiteral("cloudCreateChip"));
    connectChip_ = chip(QStringLiteral("Diğer cihaz: mevcut hesaba bağlan"), form);
    connectChip_->setObjectName(QStringLiteral("cloudConnectChip"));
    // The chips are not in a button group, so a click on either goes through setCreateMode(),
    // which sets both.
    connect(createChip_, &QPushButton::clicked, this, [this] { setCreateMode(true); });
    connect(connectChip_, &QPushButton::clicked, this, [this] { setCreateMode(false); });
    chips->addWidget(createChip_);
    chips->addWidget(connectChip_);
    chips->addStretch();
    layout->addLayout(chips);

    const TextField name =
        makeTextField(QStringLiteral("İşletme adı"), appIcon(AppIcon::storefront, theme::mutedText), form);
    businessNameField_ = name.container;
    businessName_ = name.edit;
    businessName_->setObjectName(QStringLiteral("cloudBusinessName"));
    layout->addWidget(businessNameField_);

    const TextField mail =
        makeTextField(QStringLiteral("Bulut hesap e-postası"), appIcon(AppIcon::mail, theme::mutedText), form);
    email_ = mail.edit;
    email_->setObjectName(QStringLiteral("cloudEmail"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    layout->addWidget(mail.container);

    const TextField secret =
        makeTextField(QStringLiteral("Bulut hesap şifresi"), appIcon(AppIcon::lock, theme::mutedText), form);
    password_ = secret.edit;
    password_->setObjectName(QStringLiteral("cloudPassword"));
    // The action starts without an icon or tooltip; setPasswordHidden() gives it both together
    // with the echo mode.
    eye_ = password_->addAction(QIcon(), QLineEdit::TrailingPosition);
    eye_->setObjectName(QStringLiteral("cloudPasswordEye"));
    connect(eye_, &QAction::triggered, this, [this] { setPasswordHidden(!passwordHidden_); });
    layout->addWidget(secret.container);
    setPasswordHidden(true);

    submit_ = new BusyButton(QString(), ButtonKind::filled, form);
    submit_->setObjectName(QStringLiteral("cloudSubmit"));
    // The Task is dropped at once: a QCoro coroutine starts when called and goes on without its
    // Task object.
    connect(submit_, &QPushButton::clicked, this, [this] { auto task = submitConnection(); });
    auto *submitRow = new QHBoxLayout;
    submitRow->addWidget(submit_);
    submitRow->addStretch();
    layout->addLayout(submitRow);

    layout->addWidget(kit::paragraph(QStringLiteral("Her personel kendi e-posta ve bulut şifresiyle giriş yapar."),
                                     12.5, theme::mutedText));
    setCreateMode(true);
    return form;
}

// The order of the tiles has to match the values array in refresh(), which fills tileValues_ by
// index. tiles_ keeps the frames for arrangeTiles() to place; the grid made here stays empty until
// then.
QWidget *CloudSyncCard::buildConnectedPanel() {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("cloudConnectedPanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    tileGrid_ = new QGridLayout;
    tileGrid_->setHorizontalSpacing(12);
    tileGrid_->setVerticalSpacing(12);
    const std::pair<QString, AppIcon> tiles[] = {
        {QStringLiteral("İşletme"), AppIcon::storefront}, {QStringLiteral("İşletme kodu"), AppIcon::badge},
        {QStringLiteral("Bulut hesabı"), AppIcon::mail},  {QStringLiteral("Bulut kayıtları"), AppIcon::cloudDone},
        {QStringLiteral("Son eşitleme"), AppIcon::sync},  {QStringLiteral("Yerel durum"), AppIcon::computer},
    };
    for (const auto &[label, icon] : tiles) {
        auto *tile = new QFrame(panel);
        tile->setObjectName(QStringLiteral("cloudInfoTile"));
        tile->setProperty("label", label);
        theme::styleFrame(tile, theme::windowBackground, theme::outlineVariant, 8);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        auto *mark = new kit::PlainLabel(tile);
        mark->setPixmap(appIconPixmap(icon, theme::primary, 20));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::paragraph(label, 12, theme::mutedText));
        QLabel *value = kit::paragraph(QString(), 14, theme::onSurface, QFont::Bold);
        value->setObjectName(QStringLiteral("cloudInfoValue"));
        // Lets the user select and copy values such as the business code.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(value);
        row->addLayout(texts, 1);
        tiles_.append(tile);
        tileValues_.append(value);
    }
    layout->addLayout(tileGrid_);

    // Wraps below a width that cannot hold all four buttons on one line.
    auto *actions = new FlowLayout(10, 10, true, nullptr);
    auto *sync = new QPushButton(appIcon(AppIcon::sync, theme::onPrimary), QStringLiteral("Şimdi eşitle"), panel);
    setButtonKind(sync, ButtonKind::filled);
    sync->setObjectName(QStringLiteral("cloudSyncNow"));
    connect(sync, &QPushButton::clicked, this, [this] { auto task = runSync(); });
    auto *download = new QPushButton(drawnIcon(DrawnIcon::cloudDownload, theme::primary),
                                     QStringLiteral("Buluttaki kopyayı indir"), panel);
    setButtonKind(download, ButtonKind::outlined);
    download->setObjectName(QStringLiteral("cloudForceDownload"));
    connect(download, &QPushButton::clicked, this, [this] { auto task = forceDownload(); });
    auto *upload = new QPushButton(drawnIcon(DrawnIcon::cloudUpload, theme::primary),
                                   QStringLiteral("Bu cihazdaki kayıtları buluta gönder"), panel);
    setButtonKind(upload, ButtonKind::outlined);
    upload->setObjectName(QStringLiteral("cloudForceUpload"));
    connect(upload, &QPushButton::clicked, this, [this] { auto task = forceUpload(); });
    auto *unlink = new QPushButton(drawnIcon(DrawnIcon::linkOff, theme::primary),
                                   QStringLiteral("Bu cihazın bağlantısını kes"), panel);
    setButtonKind(unlink, ButtonKind::text);
    unlink->setObjectName(QStringLiteral("cloudDisconnect"));
    connect(unlink, &QPushButton::clicked, this, [this] { auto task = disconnectDevice(); });
    // Kept in actions_ so that setBusy() can lock the four together.
    for (QPushButton *button : {sync, download, upload, unlink}) {
        button->setCursor(Qt::PointingHandCursor);
        actions->addWidget(button);
        actions_.append(button);
    }
    layout->addLayout(actions);

    auto *conflict = new QFrame(panel);
    conflict->setObjectName(QStringLiteral("cloudConflictBox"));
    theme::styleFrame(conflict, kProblemSync.colours.fill, kProblemSync.colours.border, 8);
    auto *conflictLayout = new QVBoxLayout(conflict);
    conflictLayout->setContentsMargins(14, 12, 14, 12);
    conflictLayout->addWidget(kit::paragraph(
        QStringLiteral("Aynı kayıt iki cihazda değiştirildi. Farklı müşteri ve randevu kayıtları eşitlenmeye devam "
                       "etti; yalnızca çakışan kayıtların üzerine yazılmadı. Bulut veya bu cihaz kopyasını seçerek "
                       "çakışmaları çözün."),
        13.5, kProblemSync.colours.text, QFont::Bold));
    // The box lies inside the connected panel, so it is seen when refresh() finds both a
    // connection and a conflict.
    conflictBox_ = conflict;
    layout->addWidget(conflict);
    return panel;
}

// Picks the column count from the panel's width and rebuilds the grid when that count changes.
// With three columns the fifth tile, index 4, goes to row 1, column 1 (counted from zero); with
// one column it goes to row 4, column 0.
void CloudSyncCard::arrangeTiles() {
    // Three to a row from 860 px on (each a third less 8 px: two 12 px gaps), else one per row.
    const int columns = connected_->width() >= 860 ? 3 : 1;
    // A resize that keeps the column count stops here, so dragging the window does not rebuild the
    // grid at each step.
    if (columns == tileColumns_) return;
    tileColumns_ = columns;
    // A fresh grid: one that once had three columns keeps them and would share the width with empty ones.
    auto *panelLayout = static_cast<QVBoxLayout *>(connected_->layout());
    // Deleting a layout does not delete the widgets it arranged, and the tiles belong to the
    // panel, so they survive the change of grid.
    for (QWidget *tile : tiles_) tileGrid_->removeWidget(tile);
    delete tileGrid_;
    tileGrid_ = new QGridLayout;
    tileGrid_->setHorizontalSpacing(12);
    tileGrid_->setVerticalSpacing(12);
    for (int i = 0; i < tiles_.size(); ++i) tileGrid_->addWidget(tiles_[i], i / columns, i % columns);
    // Equal stretch factors share the width evenly among the columns.
    for (int c = 0; c < columns; ++c) tileGrid_->setColumnStretch(c, 1);
    // Position 0 puts the grid back above the action buttons.
    panelLayout->insertLayout(0, tileGrid_);
}

void CloudSyncCard::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // Activating the layout gives connected_ its new width now; without it arrangeTiles() could
    // measure the width from before the resize.
    layout()->activate();
    arrangeTiles();
}

void CloudSyncCard::refresh() {
    const bool configured = store_.cloudConfigured();
    // Without a configuration the card counts as not connected, whatever the store says about the
    // connection. connectedForTesting_, when set, takes the place of the store's answer.
    const bool connected = configured && connectedForTesting_.value_or(store_.cloudConnected());
    const Tone &tone = toneOf(store_, connected);
    statusIcon_->setPixmap(appIconPixmap(tone.icon, tone.colours.text, 26));
    theme::styleFrame(statusIcon_, tone.colours.fill, tone.colours.border, 10);
    statusLabel_->setText(statusLabelOf(store_));
    QPalette p = statusLabel_->palette();
    p.setColor(QPalette::WindowText, tone.colours.text);
    statusLabel_->setPalette(p);
    statusMessage_->setText(store_.cloudMessage);

    // One of the three is visible at a time, because connected implies configured: neither gives
    // the notice, configured alone the form, both the panel.
    notice_->setVisible(!configured);
    form_->setVisible(configured && !connected);
    connected_->setVisible(connected);

    const CloudLocalMeta &meta = store_.cloudSyncService().localMeta;
    // One value per tile, in the order used by buildConnectedPanel(). The loop below runs over the
    // tiles, so a tile added there without a value here would read past the end of this array.
    const QString values[] = {
        meta.businessName,
        meta.businessCode,
        store_.cloudSyncService().signedInEmail(),
        QString::number(cloudRecordCount(store_)),
        store_.lastCloudSyncAt ? formatDateTime(*store_.lastCloudSyncAt) : QStringLiteral("Henüz yok"),
        store_.cloudChangesPending ? QStringLiteral("Gönderilecek değişiklik var") : QStringLiteral("Güncel"),
    };
    // An empty value, such as a missing business name, is shown as a dash so that the tile does
    // not look unfinished.
    for (int i = 0; i < tileValues_.size(); ++i)
        tileValues_[i]->setText(values[i].isEmpty() ? QStringLiteral("—") : values[i]);
    conflictBox_->setVisible(store_.cloudPhase == CloudSyncPhase::conflict);
    // Checked again here because the panel may have become visible without a resize of the card.
    arrangeTiles();
}

// Sets both chips explicitly: a click on the chip that is already checked would otherwise uncheck
// it and leave neither marked. Joining an account needs no business name, so that field is hidden,
// though its text is kept for a change back.
void CloudSyncCard::setCreateMode(bool create) {
    createMode_ = create;
    createChip_->setChecked(create);
    connectChip_->setChecked(!create);
    businessNameField_->setVisible(create);
    submit_->setText(create ? QStringLiteral("Bulut hesabı oluştur ve ilk veriyi yükle")
                            : QStringLiteral("Hesaba bağlan ve verileri indir"));
    submit_->setNormalIcon(create ? drawnIcon(DrawnIcon::cloudUpload, theme::onPrimary)
                                  : drawnIcon(DrawnIcon::download, theme::onPrimary));
}

// The icon and tooltip describe what the next click does, not the present state: a hidden password
// comes with the visibility icon and the offer to show it.
void CloudSyncCard::setPasswordHidden(bool hidden) {
    passwordHidden_ = hidden;
    password_->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    eye_->setIcon(appIcon(hidden ? AppIcon::visibility : AppIcon::visibilityOff, theme::mutedText));
    eye_->setToolTip(hidden ? QStringLiteral("Şifreyi göster") : QStringLiteral("Şifreyi gizle"));
}

// Callers put setBusy(true) before their wait and setBusy(false) after it. Locking the submit and
// action buttons is what keeps a second action from being started here while one runs.
void CloudSyncCard::setBusy(bool busy) {
    busy_ = busy;
    // Everything but the password eye waits for the running action.
    for (QWidget *control :
         std::initializer_list<QWidget *>{createChip_, connectChip_, businessName_, email_, password_})
        control->setEnabled(!busy);
    eye_->setEnabled(true);
    submit_->setEnabled(!busy);
    // The progress circle stands in the icon's place beside the label (the button keeps no label of its own).
    const QString label = submit_->text();
    // The label is read before this change and written back after it, so the text chosen by
    // setCreateMode() survives both turns of the state.
    submit_->setBusy(busy, label);
    submit_->setText(label);
    for (QPushButton *button : actions_) button->setEnabled(!busy);
}

// An answer without a value means success and brings the caller's text; otherwise the answer
// itself is shown. The marker is cut off when the text begins with it: "KAYIT_TAMAMLANDI|Tamam"
// appears as "Tamam".
void CloudSyncCard::showResult(const std::optional<QString> &answer, const QString &success) {
    QString text = answer.value_or(success);
    const QString prefix = QStringLiteral("KAYIT_TAMAMLANDI|");
    if (text.startsWith(prefix)) text = text.mid(prefix.size());
    showSnackBar(this, text);
}

// Runs the create or connect call for the mode at the time of the click. The mode is copied up
// front so that the call and the success text belong together whatever happens to createMode_
// during the wait. The form is not swapped for the panel here; refresh() does that on the store's
// signals.
QCoro::Task<> CloudSyncCard::submitConnection() {
    QPointer<CloudSyncCard> self(this);
    const bool create = createMode_;
    setBusy(true);
    std::optional<QString> answer;
    if (create)
        answer = co_await createCloudAccount(store_, businessName_->text(), email_->text(), password_->text());
    else
        answer = co_await connectCloudAccount(store_, email_->text(), password_->text());
    // The card may have been destroyed during the wait; setBusy() and showResult() would then work
    // on freed memory.
    if (!self) co_return;
    setBusy(false);
    showResult(answer, create ? QStringLiteral("Bulut hesabı oluşturuldu ve ilk veri yüklendi.")
                              : QStringLiteral("Bulut hesabına bağlanıldı."));
}

// True comes back for an accepted dialog alone; cancelling or dismissing it counts as a no. The
// texts are taken by value so that the coroutine frame owns them while it is suspended.
QCoro::Task<bool> CloudSyncCard::confirm(QString title, QString message, QString confirmLabel) {
    auto *body = kit::paragraph(message, 14, theme::onSurface);
    body->setMinimumWidth(360);
    body->setMaximumWidth(460);
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setButtonKind(cancel, ButtonKind::text);
    auto *accept = new QPushButton(confirmLabel);
    accept->setObjectName(QStringLiteral("confirmAccept"));
    setButtonKind(accept, ButtonKind::filled);
    // The body and the buttons were made without a parent and are handed to the dialog through
    // these options.
    KeyboardStableAlertOptions options;
    options.title = title;
    options.content = body;
    options.actions = {cancel, accept};
    auto *dialog = new StandardAlertDialog(std::move(options), window());
    dialog->setObjectName(QStringLiteral("cloudConfirmDialog"));
    // The dialog deletes itself on closing, so after the wait the code uses the returned result
    // and not the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dismissOnOutsideTap(dialog);
    // The dialog's parent is the window, which can outlive this card, so it is tied to the card as
    // well.
    closeWithOwner(dialog, this);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
    const int result = co_await showDialogAndWait(dialog);
    co_return result == QDialog::Accepted;
}

// syncCloud() is called without flags, and unlike the forced transfers it starts without a
// question.
QCoro::Task<> CloudSyncCard::runSync() {
    QPointer<CloudSyncCard> self(this);
    setBusy(true);
    const std::optional<QString> answer = co_await store_.syncCloud();
    if (!self) co_return;
    setBusy(false);
    showResult(answer, QStringLiteral("Senkronizasyon tamamlandı."));
}

// The question comes before setBusy(true), so a no leaves the controls untouched. The flags of
// syncCloud() mirror those in forceUpload(): true, false asks for the download and false, true for
// the upload.
QCoro::Task<> CloudSyncCard::forceDownload() {
    QPointer<CloudSyncCard> self(this);
    const bool yes = co_await confirm(
        QStringLiteral("Buluttaki kopya indirilsin mi?"),
        QStringLiteral("Çakışan ve bulutta daha yeni olan kayıtlar indirilecek. İşlemden hemen önce yerel güvenlik "
                       "yedeği alınacaktır."),
        QStringLiteral("Buluttan indir"));
    // self is checked after both waits, since the card can vanish while the question is open as
    // well as during the sync.
    if (!yes || !self) co_return;
    setBusy(true);
    const std::optional<QString> answer = co_await store_.syncCloud(true, false);
    if (!self) co_return;
    setBusy(false);
    showResult(answer, QStringLiteral("Bulut kopyası indirildi."));
}

// Follows the same course as forceDownload(), with its own question and the flags swapped.
QCoro::Task<> CloudSyncCard::forceUpload() {
    QPointer<CloudSyncCard> self(this);
    const bool yes = co_await confirm(
        QStringLiteral("Bu cihazdaki kayıtlar buluta gönderilsin mi?"),
        QStringLiteral("Bu cihazdaki kayıtlar buluta eklenir veya güncellenir. Bulutta olup bu cihazda bulunmayan "
                       "kayıtlar güvenlik nedeniyle silinmez; korunur ve yeniden indirilebilir."),
        QStringLiteral("Kayıtları gönder"));
    if (!yes || !self) co_return;
    setBusy(true);
    const std::optional<QString> answer = co_await store_.syncCloud(false, true);
    if (!self) co_return;
    setBusy(false);
    showResult(answer, QStringLiteral("Bu cihazdaki kayıtlar buluta gönderildi; buluttaki diğer kayıtlar korundu."));
}

// Success brings no snack bar; the change becomes visible through refresh() when the store signals
// it.
QCoro::Task<> CloudSyncCard::disconnectDevice() {
    QPointer<CloudSyncCard> self(this);
    const bool yes = co_await confirm(
        QStringLiteral("Bulut bağlantısı kesilsin mi?"),
        QStringLiteral("Bu cihazdaki yerel veriler silinmez; yalnızca bulut hesabı oturumu kapatılır."),
        QStringLiteral("Bağlantıyı kes"));
    if (!yes || !self) co_return;
    setBusy(true);
    // The exception is caught so that setBusy(false) is still reached; otherwise the controls
    // would stay locked after a failed sign-out.
    try {
        co_await disconnectCloudAccount(store_);
    } catch (...) {
        // A failed sign-out shows nothing: the store has already dropped the session's context.
    }
    if (!self) co_return;
    setBusy(false);
}
