#pragma once

#include <QString>

// Fixed names of the program's folders and files.
struct ProductConfig {
    static QString localDataDirectory() { return QStringLiteral("VorlaVeterinary"); }
    static QString databaseName() { return QStringLiteral("veterinary.db"); }
    static QString identityDirectory() { return QStringLiteral("VorlaVeterinaryIdentity"); }
    static QString backupDirectory() { return QStringLiteral("VorlaDizarovivYedekleri"); }
};
