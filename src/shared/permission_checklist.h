#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "core/records/business.h"

class QCheckBox;

// The permission boxes of the account dialogs, grouped under the catalogue's headings. Each tick goes through
// the store's toggle rule for the role, which may tick or untick others with it.
class PermissionChecklist : public QWidget {
public:
    enum class Look {
        cards,  // a bordered card per group, its title in bold (the staff editor)
        list    // upper-case group titles in one list (the user dialog)
    };
    PermissionChecklist(Look look, QString role, UserPermissionSet permissions, QWidget *parent = nullptr);

    const UserPermissionSet &permissions() const { return permissions_; }
    void setPermissions(UserPermissionSet permissions);
    void setRole(const QString &role) { role_ = role; }
    // A box is disabled while this answers true for its permission.
    void setLocked(std::function<bool(UserPermission)> locked);
    QCheckBox *box(UserPermission permission) const { return boxes_.at(permission); }
    std::function<void()> onChanged;

private:
    void refresh();

    QString role_;
    UserPermissionSet permissions_;
    std::function<bool(UserPermission)> locked_;
    std::map<UserPermission, QCheckBox *> boxes_;
};
