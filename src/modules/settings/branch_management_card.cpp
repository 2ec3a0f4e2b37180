/*
 * Lists the branches with their state and lets those allowed add or edit one through a dialog.
 * build() makes one row per branch from the store's list, and its add and edit buttons start
 * showBranchDialog() with no branch or with the row's branch. The dialog writes to the store
 * itself through addBranch() or updateBranch() and closes once the form was accepted. It hands no
 * result back to the card, so what the rows show is the store's state at the time of the build.
 */
#include "modules/settings/branch_management_card.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/store/app_store_branches.h"
#include "core/store/store_face.h"
#include "kit/line_icons.h"
#include "kit/page_kit.h"
#include "kit/theme.h"
#include "kit/theme_icons.h"

// Called from this constructor's body, where virtual calls already reach this class's build();
// during the base constructor they would not.
BranchManagementCard::BranchManagementCard(AppStore &store, QWidget *parent)
    : SettingsCard(store, "branchManagementCard", parent) {
    refresh();
}

void BranchManagementCard::build(QVBoxLayout *column) {
    // Asked once per build, so the add button and the rows' edit buttons follow the same answer.
    // Without the right, add stays null and the header is given no button.
    const bool manage = faceOf(store_).canManageBranches();
    QPushButton *add = nullptr;
    if (manage) {
        add = new QPushButton(lineIcon(LineIcon::add, theme::onPrimary), QStringLiteral("Mağaza ekle"));
        add->setObjectName(QStringLiteral("addBranch"));
        setButtonKind(add, ButtonKind::filled);
        QObject::connect(add, &QPushButton::clicked, this,
                         [this] { auto task = showBranchDialog(this, store_, nullptr); });
    }
    column->addWidget(settingsui::cardHeader(
        appIcon(AppIcon::storefront, theme::primary), QStringLiteral("Mağazalar / Şubeler"),
        QStringLiteral("Stok, randevu, adisyon, kasa ve personel işlemlerini mağaza bazında yönetin."), add));
    for (const auto &branch : faceOf(store_).branches) {
        auto *row = new kit::PaintedBox(theme::surface, theme::outline, 1, "branchRow", 8);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 10, 10, 10);
        layout->setSpacing(12);
        auto *icon = branch->isActive ? kit::iconLabel(appIcon(AppIcon::storefrontFilled, theme::primary), 22)
                                      : kit::iconLabel(appIcon(AppIcon::storefront, theme::mutedText), 22);
        icon->setObjectName(QStringLiteral("branchIcon"));
        layout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        auto *name = kit::textLabel(branch->name, 14, QFont::Bold, theme::onSurface, "branchName");
        // The size hint as minimum width keeps the layout from cutting the name when the row is
        // narrow.
        name->setMinimumWidth(name->sizeHint().width());
        titleRow->addWidget(name);
        if (branch->isDefault)
            titleRow->addWidget(kit::toneChip(QStringLiteral("Ana Mağaza"), theme::primary, "defaultChip"));
        titleRow->addStretch();
        texts->addLayout(titleRow);
        // Blank fields are left out, but the state is added in either case, so the line is not
        // empty. With the address "Çarşı 5", no phone and an active branch it reads "Çarşı 5 ·
        // Aktif".
        QStringList parts;
        if (!branch->address.trimmed().isEmpty()) parts << branch->address.trimmed();
        if (!branch->phone.trimmed().isEmpty()) parts << branch->phone.trimmed();
        parts << (branch->isActive ? QStringLiteral("Aktif") : QStringLiteral("Pasif"));
        auto *subtitle = new kit::ElidedLabel(parts.join(QStringLiteral(" · ")));
        subtitle->setObjectName(QStringLiteral("branchSubtitle"));
        subtitle->setFont(theme::font(12.5));
        subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(theme::rgba(theme::mutedText)));
        texts->addWidget(subtitle);
        layout->addLayout(texts, 1);
        if (manage) {
            auto *edit = new QToolButton(row);
            edit->setObjectName(QStringLiteral("editBranch"));
            edit->setIcon(lineIcon(LineIcon::edit, theme::primary));
            edit->setToolTip(QStringLiteral("Mağazayı düzenle"));
            edit->setAutoRaise(true);
            edit->setCursor(Qt::PointingHandCursor);
            // The handler keeps its own shared_ptr: the loop's reference ends with the build, and
            // the branch stays alive for the click even if the store's list drops it.
            const std::shared_ptr<BusinessBranch> held = branch;
            QObject::connect(edit, &QToolButton::clicked, this,
                             [this, held] { auto task = showBranchDialog(this, store_, held); });
            layout->addWidget(edit);
        }
        column->addWidget(row);
    }
}

// A null branch means adding. The fields start from the branch's values but do not write to it;
// changes go to the store on save.
QCoro::Task<> showBranchDialog(QWidget *owner, AppStore &store, std::shared_ptr<BusinessBranch> branch) {
    auto *dialog = new QDialog(owner ? owner->window() : nullptr);
    dialog->setObjectName(QStringLiteral("branchDialog"));
    dialog->setWindowTitle(branch ? QStringLiteral("Mağazayı düzenle") : QStringLiteral("Yeni mağaza"));
    const kit::FormDialogFrame frame = kit::formDialogFrame(dialog, "branchBody", 14, 10);
    auto *name = new QLineEdit(branch ? branch->name : QString(), frame.body);
    name->setObjectName(QStringLiteral("branchName"));
    auto *address = new QPlainTextEdit(branch ? branch->address : QString(), frame.body);
    address->setObjectName(QStringLiteral("branchAddress"));
    address->setFixedHeight(64);
    auto *phone = new QLineEdit(branch ? branch->phone : QString(), frame.body);
    phone->setObjectName(QStringLiteral("branchPhone"));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    frame.column->addWidget(kit::labelled(QStringLiteral("Mağaza adı"), name));
    frame.column->addWidget(kit::labelled(QStringLiteral("Adres"), address));
    frame.column->addWidget(kit::labelled(QStringLiteral("Telefon"), phone));
    // Shared by the switch's callback and the save handler, which each hold a copy of the pointer.
    // A new branch gets no switch, and addBranch() is not given this value.
    auto active = std::make_shared<bool>(branch ? branch->isActive : true);
    if (branch) {
        QCheckBox *box = nullptr;
        frame.column->addWidget(settingsui::switchRow(
            QStringLiteral("Mağaza aktif"),
            branch->isDefault ? QStringLiteral("Ana Mağaza pasif yapılamaz.") : QString(), *active, "branchActive",
            [active](bool on) { *active = on; }, &box));
        // The default branch has to stay active, so its switch is locked and the text in the row
        // says why.
        box->setEnabled(!branch->isDefault);
    }
    auto *error = kit::paragraph({}, 13, theme::dangerText, QFont::Bold);
    error->setObjectName(QStringLiteral("branchError"));
    error->hide();
    frame.column->addWidget(error);
    frame.column->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Vazgeç"), dialog);
    cancel->setObjectName(QStringLiteral("cancelBranch"));
    setButtonKind(cancel, ButtonKind::text);
    auto *save = new QPushButton(QStringLiteral("Kaydet"), dialog);
    save->setObjectName(QStringLiteral("saveBranch"));
    setButtonKind(save, ButtonKind::filled);
    frame.actions->addWidget(cancel);
    frame.actions->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The id picks the call on save: an empty one adds, a filled one updates that branch.
    const QString branchId = branch ? branch->id : QString();
    QObject::connect(
        save, &QPushButton::clicked, dialog, [&store, dialog, name, address, phone, error, active, branchId] {
            // The fields are read at the click and passed on as typed, with nothing trimmed here.
            // Designated initialisers have to keep the order of BranchForm's members.
            const BranchForm form{.address = address->toPlainText(), .name = name->text(), .phone = phone->text()};
            const std::optional<QString> refusal =
                branchId.isEmpty() ? addBranch(store, form) : updateBranch(store, branchId, form, *active);
            if (!refusal) {
                dialog->accept();
                return;
            }
            kit::showRefusal(error, refusal);
        });
    fitScrollingDialog(dialog, frame.body, 520);
    // The dialog's result is not needed: saving has already happened in the handler before it
    // accepts.
    co_await showDialogAndWait(dialog);
    dialog->deleteLater();
}
