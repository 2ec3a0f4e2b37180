#pragma once

// What the other areas may call of the users area: the account dialogs' fields and permission boxes (the staff
// editor's login uses them too).

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "core/records/business.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// Form pieces of the account dialogs (the user dialog and the staff editor's login).
namespace accountui {
// Characters hidden behind "•"; an eye button shows or hides them ("Şifreyi göster" / "Şifreyi gizle").
QLineEdit *passwordField(const char *objectName);
// Two fields side by side when wide, else one under the other.
QWidget *fieldPair(QWidget *first, QWidget *second, bool wide);
// A labelled field with a small help line under it; the line is handed out when asked for.
QWidget *helpedField(const QString &label, QWidget *field, const QString &help, QLabel **helpLine = nullptr);
}  // namespace accountui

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
