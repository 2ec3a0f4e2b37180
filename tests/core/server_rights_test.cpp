// The server's record write rights and the program's collection registry must name the same permission for
// every shared collection: the server refuses what the registry allows, or lets a login write what the
// program would never upload, when they drift apart.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <set>

#include "core/persistence/clinical_kinds.h"
#include "core/persistence/collection_registry.h"

namespace {

// The body of the last migration that (re)defines the function, in the order the migrations apply.
QString lastDefinition(const QString &function) {
    QDir dir(QStringLiteral(VORLA_MIGRATIONS_DIR));
    QString body;
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpression head(QStringLiteral("create (or replace )?function ") +
                                      QRegularExpression::escape(function) + QStringLiteral("\\("));
        const QRegularExpressionMatch match = head.match(text);
        if (!match.hasMatch()) continue;
        const qsizetype open = text.indexOf(QStringLiteral("$$"), match.capturedEnd());
        const qsizetype close = text.indexOf(QStringLiteral("$$"), open + 2);
        body = text.mid(open, close - open);
    }
    return body;
}

// entity type → permission, from the function's "when p_entity_type … then '…'" arms.
std::map<QString, QString> serverWritePermissions() {
    std::map<QString, QString> rights;
    const QString body = lastDefinition(QStringLiteral("private.record_write_permission"));
    static const QRegularExpression arm(
        QStringLiteral(R"(when\s+p_entity_type\s+(?:=\s*'(\w+)'|in\s*\(([^)]*)\))\s+then\s+'(\w+)')"));
    static const QRegularExpression quoted(QStringLiteral("'(\\w+)'"));
    for (auto it = arm.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(1).isEmpty()) rights[m.captured(1)] = m.captured(3);
        for (auto names = quoted.globalMatch(m.captured(2)); names.hasNext();)
            rights[names.next().captured(1)] = m.captured(3);
    }
    return rights;
}

QString text(std::string_view view) { return QString::fromLatin1(view.data(), qsizetype(view.size())); }

TEST(ServerRights, WritePermissionsAgreeWithTheCollectionRegistry) {
    const std::map<QString, QString> server = serverWritePermissions();
    ASSERT_FALSE(server.empty()) << "record_write_permission not found in " << VORLA_MIGRATIONS_DIR;

    std::map<QString, QString> program;
    for (const CollectionInfo &info : kCollections)
        if (info.sharedWithCloud) program[info.keyText()] = text(info.cloudScope.writePermission);
    program[text(kSettingsCollectionKey)] = text(kSettingsCloudScope.writePermission);

    for (const auto &[collection, permission] : program) {
        const auto found = server.find(collection);
        // An empty permission means only the owner writes: the server then names none.
        const QString serverPermission = found == server.end() ? QString() : found->second;
        EXPECT_EQ(serverPermission.toStdString(), permission.toStdString()) << collection.toStdString();
    }
    for (const auto &[collection, permission] : server)
        EXPECT_TRUE(program.count(collection)) << "the server names an unknown collection " << collection.toStdString();
}

// The server's functions that list the clinical kinds by name must list exactly the table's kinds (a kind added to
// the table without its migration, or one left behind on the server, fails here); a function may instead leave
// the question to private.clinical_entity and name none.
TEST(ServerRights, ClinicalKindListsAgreeWithTheTable) {
    std::set<std::string> kinds;
    for (const ClinicalKindInfo &kind : kClinicalKinds)
        kinds.insert(collectionInfo(kind.collection).keyText().toStdString());
    // The kinds' keys begin with "veterinary" and no other collection's does, so any such name in a function
    // stands for a kind.
    for (const CollectionInfo &info : kCollections)
        ASSERT_EQ(info.keyText().startsWith(QStringLiteral("veterinary")), isClinicalCollection(info.collection))
            << info.keyText().toStdString();
    static const QRegularExpression quoted(QStringLiteral("'(veterinary[A-Z]\\w*)'"));
    for (const char *function :
         {"private.clinical_entity", "private.record_write_permission", "private.record_write_allowed",
          "private.record_read_permissions", "private.read_scope_of"}) {
        const QString body = lastDefinition(QString::fromLatin1(function));
        ASSERT_FALSE(body.isEmpty()) << function << " not found in " << VORLA_MIGRATIONS_DIR;
        std::set<std::string> named;
        for (auto it = quoted.globalMatch(body); it.hasNext();) named.insert(it.next().captured(1).toStdString());
        if (named.empty() && body.contains(QStringLiteral("private.clinical_entity("))) continue;
        EXPECT_EQ(named, kinds) << function;
    }
}

}  // namespace
