#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/app_shell.h"
#include "app/root_view.h"
#include "cloud_support.h"
#include "core/account/cloud_signin.h"
#include "core/cloud/cloud_sync_service.h"
#include "modules/auth/login_page.h"
#include "tcp_proxy.h"

namespace {

TEST(SignInWindow, AStaffMemberSignsInAndSeesExactlyTheDestinationsHeMayUse) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString ownerEmail = registerBusiness(config);
    const QString staffEmail =
        QStringLiteral("staff-%1@example.test").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    {
        Device owner(config);
        ASSERT_FALSE(runTask(loginCloudUser(*owner, ownerEmail, kPassword)).has_value());
        nlohmann::ordered_json payload = {{"action", "create"},
                                          {"appUserId", "user-reception"},
                                          {"authUserId", ""},
                                          {"email", staffEmail.toStdString()},
                                          {"temporaryPassword", kPassword.toStdString()},
                                          {"displayName", "Resepsiyon"},
                                          {"role", "Resepsiyon"},
                                          {"permissions", {"dashboardView", "appointmentsView", "customersView"}},
                                          {"linkedStaffId", nullptr},
                                          {"isActive", true}};
        runTask(owner->cloudSyncService().manageBusinessUser(payload.dump()));
    }

    // The window finds the backend the way the program does: through the local server's file.
    QTemporaryDir folders;
    platform::setFolderRootForTesting(folders.path());
    qputenv("VORLA_LOCAL_BACKEND_DIR", LocalBackend::instance().dataFolder().toUtf8());
    {
        RootView view;
        view.resize(1280, 800);
        view.show();
        view.start();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginPage *>(view.currentScreen()) != nullptr; }));
        auto *login = qobject_cast<LoginPage *>(view.currentScreen());
        login->findChild<QLineEdit *>(QStringLiteral("loginEmail"))->setText(staffEmail);
        login->findChild<QLineEdit *>(QStringLiteral("loginPassword"))->setText(kPassword);
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppShell *>(view.currentScreen()) != nullptr; }))
            << login->errorText().value_or(QStringLiteral("no error shown")).toStdString() << " / "
            << view.store().cloudMessage.toStdString();
        auto *shell = qobject_cast<AppShell *>(view.currentScreen());
        // The agenda follows dashboardView; nothing else is offered without its permission.
        EXPECT_EQ(shell->visibleLabels().join(QLatin1Char('|')),
                  QStringLiteral("Ana Sayfa|Randevular|Ridudizud Ajanda|Müşteriler|Yardım"));
        EXPECT_EQ(view.store().currentUser()->role, QStringLiteral("Resepsiyon"));
        view.shutDown();
    }
    qunsetenv("VORLA_LOCAL_BACKEND_DIR");
}

TEST(SignInWindow, ALostConnectionSaysWhyOnTheLoginPageAndTheWindowGoesOnOnceItIsBack) {
    TestEnvironment env;
    const CloudConfig &config = LocalBackend::instance().config();
    const QString email = registerBusiness(config);
    TcpProxy proxy(static_cast<quint16>(QUrl(config.projectUrl).port()));
    QTemporaryDir folders;
    QTemporaryDir backend;
    QFile connection(QDir(backend.path()).filePath(QStringLiteral("connection.json")));
    ASSERT_TRUE(connection.open(QIODevice::WriteOnly));
    connection.write(nlohmann::json{{"url", QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()).toStdString()},
                                    {"publishableKey", config.publishableKey.toStdString()}}
                         .dump()
                         .c_str());
    connection.close();
    platform::setFolderRootForTesting(folders.path());
    qputenv("VORLA_LOCAL_BACKEND_DIR", backend.path().toUtf8());
    {
        RootView view;
        view.resize(1280, 800);
        view.show();
        view.start();
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginPage *>(view.currentScreen()) != nullptr; }));
        ASSERT_FALSE(runTask(loginCloudUser(view.store(), email, kPassword)).has_value());
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<AppShell *>(view.currentScreen()) != nullptr; }));

        proxy.cut();
        runTask(view.store().syncCloud());
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginPage *>(view.currentScreen()) != nullptr; }));
        auto *login = qobject_cast<LoginPage *>(view.currentScreen());
        EXPECT_EQ(login->errorText(),
                  QStringLiteral("İnternet bağlantısı yok. Kayıtlar cihazda güvende; bağlantı gelince tekrar denenecek."
                                 "\nBağlantı gelince oturumunuz kendiliğinden açılır; şifre girmeniz gerekmez."));
        EXPECT_EQ(login->findChild<QLineEdit *>(QStringLiteral("loginEmail"))->text(), email);

        // Once the backend answers, the window goes on with the kept session: no password typed.
        view.store().setTimerIntervalsForTesting(350, 100000000, 10);
        proxy.restore();
        EXPECT_TRUE(waitUntil([&] { return qobject_cast<AppShell *>(view.currentScreen()) != nullptr; }));
        view.shutDown();
    }
    qunsetenv("VORLA_LOCAL_BACKEND_DIR");
}

}  // namespace
