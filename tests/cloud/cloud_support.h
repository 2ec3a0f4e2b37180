#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/cloud/supabase_client.h"
#include "core/persistence/local_data_service.h"
#include "core/platform/platform.h"
#include "core/records/customer.h"
#include "core/store/app_store.h"
#include "local_backend.h"
#include "support/test_environment.h"

inline const QString kPassword = QStringLiteral("Sifre-12345");

// One installation of the program: its own folders, database, cloud metadata and session.
struct Device {
    QTemporaryDir dir;
    std::unique_ptr<AppStore> store;

    explicit Device(const CloudConfig &config) {
        platform::setFolderRootForTesting(dir.path());
        store = std::make_unique<AppStore>(config);
        // Runs happen when a test asks for them.
        store->setTimerIntervalsForTesting(350, 100000000, 100000000);
        runTask(store->initialize());
        waitIdle();
    }
    ~Device() {
        waitIdle();
        runTask(store->waitForDisposal());
    }
    // Until the store's operations started in the background (the cloud start-up) are done.
    void waitIdle() const {
        QDeadlineTimer deadline(120000);
        while (store->activeOperations() > 0 && !deadline.hasExpired()) turnEventLoop();
    }
    // Closes the program on the device and starts it again on the same folders (its cloud start-up ran).
    void restart(const CloudConfig &config) {
        waitIdle();
        runTask(store->waitForDisposal());
        platform::setFolderRootForTesting(dir.path());
        store = std::make_unique<AppStore>(config);
        store->setTimerIntervalsForTesting(350, 100000000, 100000000);
        runTask(store->initialize());
        waitIdle();
    }
    AppStore &operator*() const { return *store; }
    AppStore *operator->() const { return store.get(); }
    QString backupFolder() const { return store->_localDataService().backupDirectory(); }
};

// Turns the event loop until done answers true or the time is up; answers whether it was done.
inline bool waitUntil(const std::function<bool()> &done, int ms = 60000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        turnEventLoop();
    }
    return true;
}

// A new business with its owner account, made as the business sign-up makes it; answers the
// owner's e-mail. The business itself is created at the owner's first sign-in.
inline QString registerBusiness(const CloudConfig &config, const QString &name = QStringLiteral("Test Kliniği")) {
    const QString email =
        QStringLiteral("owner-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    SupabaseClient client(config, nullptr, QStringLiteral("unused"));
    const std::string metadata =
        R"({"vorla_self_registration":"true","business_name":")" + name.toStdString() + R"(","owner_name":"Sahip"})";
    runTask(client.signUp(email, kPassword, metadata));
    return email;
}

inline std::shared_ptr<Customer> addCustomer(AppStore &store, const QString &id, const QString &name,
                                             const QString &updatedAt = QStringLiteral("2026-03-07T09:00:00")) {
    auto customer = std::make_shared<Customer>();
    customer->id = id;
    customer->name = name;
    customer->createdAt = *LocalDateTime::parse(QStringLiteral("2026-03-01T09:00:00"));
    customer->updatedAt = *LocalDateTime::parse(updatedAt);
    store.customers.push_back(customer);
    store.notifyListeners();
    return customer;
}

// The record of the list with the id; null without one.
template <class T>
std::shared_ptr<T> byId(const RecordList<T> &list, const QString &id) {
    for (const auto &record : list)
        if (record->id == id) return record;
    return nullptr;
}

inline std::shared_ptr<Customer> customerNamed(const AppStore &store, const QString &id) {
    for (const auto &customer : store.customers)
        if (customer->id == id) return customer;
    return nullptr;
}

inline int backupsWithPrefix(const QString &folder, const QString &prefix) {
    return static_cast<int>(QDir(folder).entryList({prefix + QStringLiteral("_yedek_*.qzbackup")}, QDir::Files).size());
}

// Sends a request to the REST path ("table?filters") as the backend's operator or its public pages would (the test
// server's service key, which it keeps in its own data folder): a body is posted, none deletes; answers the HTTP
// status.
inline int requestAsService(const QString &path, const std::optional<std::string> &body) {
    const LocalBackend &backend = LocalBackend::instance();
    QFile file(QDir(backend.dataFolder()).filePath(QStringLiteral("secrets.json")));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const auto secrets = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    const QByteArray key = QByteArray::fromStdString(secrets.value("secretKey", std::string()));
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(backend.config().projectUrl + QStringLiteral("/rest/v1/") + path));
    request.setRawHeader("apikey", key);
    request.setRawHeader("Authorization", "Bearer " + key);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(body ? network.post(request, QByteArray::fromStdString(*body))
                                              : network.deleteResource(request));
    QDeadlineTimer deadline(20000);
    while (!reply->isFinished() && !deadline.hasExpired()) turnEventLoop();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

inline int insertAsService(const QString &table, const std::string &rowJson) {
    return requestAsService(table, rowJson);
}

// A row of the business's records with the payload's text as it is, written straight into the backend's table (its
// service key), as any write the backend let through would land.
inline int writeRecordRow(const QString &businessId, const char *collection, const QString &id,
                          const std::string &payload) {
    const std::string row = R"({"business_id":)" + nlohmann::json(businessId.toStdString()).dump() +
                            R"(,"entity_type":")" + collection + R"(","record_id":)" +
                            nlohmann::json(id.toStdString()).dump() + R"(,"version":1,"checksum":")" +
                            AppStore::_recordChecksum(payload).toStdString() + R"(","payload":)" + payload + "}";
    return insertAsService(QStringLiteral("salon_records"), row);
}

// The first `from` in the text replaced by `to`; a test fails where the text lacks it.
inline void replaceOnce(std::string &text, const std::string &from, const std::string &to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

inline int publishAnnouncement(const std::string &rowJson) {
    return insertAsService(QStringLiteral("announcements"), rowJson);
}

// The e-mails the test server recorded instead of sending them (one JSON object a line).
inline QStringList recordedMails() {
    QFile file(QDir(LocalBackend::instance().dataFolder()).filePath(QStringLiteral("mail/outbox.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
