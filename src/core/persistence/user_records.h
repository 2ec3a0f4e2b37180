#pragma once

// Users as the reader, the sample clinic and the store make them: a salted hash of the password, never the text.

#include <QString>
#include <optional>

#include "core/persistence/store_state.h"
#include "core/records/business.h"

struct NewUser {
    QString id{};
    bool mustChangePassword = false;
    QString name{};
    QString password{};  // plain; only its salted hash is kept
    UserPermissionSet permissions{};
    QString role{};
    QString username{};
    QString cloudAuthUserId{};
    QString cloudEmail{};
    bool cloudProvisioned = false;
    bool isActive = true;
    std::optional<QString> linkedStaffId{};
};

// A user with a fresh salt and the hash of the password; not added to the list.
AppUser _newUser(const NewUser &fields);
QString _hashPassword(const QString &password, const QString &salt);
QString _newPasswordSalt();
// The password of users created locally until they choose their own (a build setting).
QString initialLocalPassword();
// A user stored in the old form with a plain password gets a salt and hash of it (or of the
// initial local password) and must change it.
void _rebuildLegacyUser(AppUser &user, const std::optional<QString> &storedPassword);
// Reader: a state without users gets the owner "user-owner" with the initial local password.
void _ensureDefaultOwner(StoreState &state);
