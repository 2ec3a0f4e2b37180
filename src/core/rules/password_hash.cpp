/*
 * Turns a salt and a password into one text by repeated SHA-256, and draws new random salts; the
 * same salt and password give the same text again.
 */
#include "core/rules/password_hash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <array>
#include <cstring>

#include "core/platform/platform.h"

namespace passwordhash {

QString hash(const QString &password, const QString &salt) {
    constexpr qsizetype kDigestSize = 32;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData((salt + QStringLiteral("::") + password).toUtf8());
    std::array<char, kDigestSize> digest{};
    for (int round = 1;; ++round) {
        const QByteArrayView result = sha.resultView();
        // The view points into the hash object's own buffer, so the digest is copied out before
        // the reset.
        std::memcpy(digest.data(), result.data(), kDigestSize);
        // The first round hashed the salted text, so leaving here gives exactly kRounds digests,
        // the later ones over 32 raw bytes.
        if (round == kRounds) break;
        sha.reset();
        sha.addData(QByteArrayView(digest.data(), kDigestSize));
    }
    return QString::fromLatin1(QByteArray(digest.data(), kDigestSize).toBase64(QByteArray::Base64UrlEncoding));
}

QString newSalt() {
    QByteArray bytes(kSaltBytes, '\0');
    for (char &byte : bytes) byte = static_cast<char>(platform::secureRandomBelow(256));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

}  // namespace passwordhash
