/*
 * Shows a check box for each permission of each group, as cards or plain lines, over a permission
 * set the widget holds. A click passes that set through StoreFace::permissionsAfterToggle(), and
 * refresh() then rewrites the boxes from the result, so the set decides what is ticked. Setting
 * the permissions or the lock from outside ends in the same refresh(), but only a click calls
 * onChanged.
 */
#include "shared/permission_checklist.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/records/business.h"
#include "core/rules/permissions.h"
#include "core/store/store_face.h"
#include "kit/page_kit.h"
#include "kit/theme.h"

PermissionChecklist::PermissionChecklist(Look look, QString role, UserPermissionSet permissions, QWidget *parent)
    : QWidget(parent), role_(std::move(role)), permissions_(std::move(permissions)) {
    setObjectName(QStringLiteral("permissionChecklist"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look == Look::cards ? 8 : 2);
    for (const PermissionGroup &group : permissionGroups()) {
        QWidget *holder = this;
        QVBoxLayout *lines = column;
        if (look == Look::cards) {
            auto *card = kit::cardBox("permissionGroup");
            lines = new QVBoxLayout(card);
            lines->setContentsMargins(12, 8, 12, 8);
            lines->setSpacing(0);
            lines->addWidget(kit::textLabel(group.title, 13, QFont::Bold, theme::onSurface, "permissionGroupTitle"));
            column->addWidget(card);
            holder = card;
        } else {
            // The default case mapping, as the titles are meant to read ("İşletme" → "İŞLETME", "i" → "I").
            auto *title =
                kit::textLabel(group.title.toUpper(), 11, QFont::Black, theme::onSurface, "permissionGroupTitle");
            QFont font = title->font();
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            title->setFont(font);
            // Space goes between groups only; the first title finds the column empty.
            if (column->count() > 0) column->addSpacing(8);
            column->addWidget(title);
        }
        for (UserPermission permission : group.permissions) {
            auto *box = new QCheckBox(permissionLabel(permission), holder);
            const std::string_view name = enumName(permission);
            box->setObjectName(QStringLiteral("permission_") +
                               QString::fromLatin1(name.data(), qsizetype(name.size())));
            // setChecked() does not emit clicked, so refresh() cannot lead back here. onChanged
            // comes last, when the set and the boxes already agree.
            connect(box, &QCheckBox::clicked, this, [this, permission](bool ticked) {
                permissions_ = StoreFace::permissionsAfterToggle(permissions_, permission, ticked, role_);
                refresh();
                if (onChanged) onChanged();
            });
            boxes_[permission] = box;
            lines->addWidget(box);
        }
    }
    refresh();
}

void PermissionChecklist::setPermissions(UserPermissionSet permissions) {
    permissions_ = std::move(permissions);
    refresh();
}

// The function is kept and asked again at each refresh(), so whatever it captures must live as
// long as this widget uses it.
void PermissionChecklist::setLocked(std::function<bool(UserPermission)> locked) {
    locked_ = std::move(locked);
    refresh();
}

void PermissionChecklist::refresh() {
    for (const auto &[permission, box] : boxes_) {
        const QSignalBlocker block(box);
        box->setChecked(permissions_.contains(permission));
        // Without a lock function every box is enabled; a locked one still shows its tick.
        box->setEnabled(!locked_ || !locked_(permission));
    }
}
