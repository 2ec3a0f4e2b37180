#pragma once

#include <QString>

// Passwords are never stored: a user keeps a random salt and the hash of salt and password.
namespace passwordhash {

inline constexpr int kRounds = 30000;
inline constexpr int kSaltBytes = 18;

// URL-safe Base64 (RFC 4648 section 5) of SHA-256 applied kRounds times to the UTF-8 of
// salt + "::" + password; the password is used as passed.
QString hash(const QString &password, const QString &salt);

// kSaltBytes bytes from the secure random source, URL-safe Base64 with padding (24 characters).
QString newSalt();

}  // namespace passwordhash
