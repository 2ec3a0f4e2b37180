#pragma once

#include <QString>

// Fixed names of the program's folders and files.
struct ProductConfig {
    static QString localDataDirectory() { return QStringLiteral("VorlaVeterinary"); }
    static QString databaseName() { return QStringLiteral("veterinary.db"); }
    static QString identityDirectory() { return QStringLiteral("VorlaVeterinaryIdentity"); }
    static QString backupDirectory() { return QStringLiteral("VorlaDizarovivYedekleri"); }
    // The key the backend session is kept under: "sb-<host>-veterinary-auth-token".
    static QString veterinarySessionKey(const QString &host) {
        return QStringLiteral("sb-") + host + QStringLiteral("-veterinary-auth-token");
    }
};
