#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>

#include "app/root_view.h"
#include "core/platform/platform.h"
#include "core/platform/program_instance.h"
#include "core/store/app_store.h"
#include "kit/theme.h"

namespace {

// Told before any window, and the program ends when it is closed.
int tellAndEnd(QApplication &app, const QString &title, const QString &text, const QString &detail, int code) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    applyAppTheme(app);
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("programInstanceNotice"));
    // The detail may name a file or a record: shown as typed.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(detail);
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    box->setDefaultButton(box->addButton(QStringLiteral("Tamam"), QMessageBox::AcceptRole));
    QObject::connect(box, &QDialog::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    box->open();
    QApplication::exec();
    return code;
}

int tellAlreadyRunning(QApplication &app, const platform::ProgramInstance &instance) {
    const bool shown = instance.askHolderToShow();
    const QString text = shown ? QStringLiteral(
                                     "Vorla Ridudizud bu veri klasörüyle zaten açık; açık olan pencere öne "
                                     "getirildi.")
                               : QStringLiteral(
                                     "Vorla Ridudizud bu veri klasörüyle zaten açık. Açık olan pencereyi "
                                     "kullanın.");
    return tellAndEnd(app, QStringLiteral("Program zaten açık"), text,
                      QStringLiteral("Aynı verilere iki kopya birden yazmasın diye ikinci kopya açılmadı.\n"
                                     "Veri klasörü: %1")
                          .arg(QDir::toNativeSeparators(instance.folder())),
                      0);
}

void bringForward(QWidget &window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();
    QApplication app(argc, argv);
    // The work queued for the workers yields the cores to the window on a machine with few of them.
    platform::makeWorkersYieldToTheWindow(platform::workers());
    QApplication::setOrganizationName(QStringLiteral("Vorla"));
    QApplication::setApplicationName(QStringLiteral("Ridudizud"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorla Ridudizud"));
    QApplication::setApplicationVersion(QStringLiteral(VORLA_APP_VERSION));
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QLocale::setDefault(turkish);
    // One copy per data folder, taken before the database is opened and held until it is closed: a second
    // copy would save over the first's changes.
    platform::ProgramInstance instance(platform::applicationSupportDirectory());
    switch (instance.claim()) {
        case platform::ProgramInstance::Claim::taken:
            break;
        case platform::ProgramInstance::Claim::heldByAnother:
            return tellAlreadyRunning(app, instance);
        case platform::ProgramInstance::Claim::unavailable:
            return tellAndEnd(app, QStringLiteral("Program açılamadı"), instance.problem(),
                              QStringLiteral("Aynı verilere iki kopya birden yazmasın diye program, veri klasörünü "
                                             "kilitleyemediği sürece açılmaz."),
                              1);
    }
    // The stored state is read while the window is made.
    auto store = std::make_unique<AppStore>();
    store->beginReadingStoredState();
    QTranslator qtTranslator;
    if (qtTranslator.load(turkish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    applyAppTheme(app);

    RootView root(std::move(store));
    QObject::connect(&instance, &platform::ProgramInstance::showRequested, &root, [&root] { bringForward(root); });
    root.resize(1280, 800);
    root.show();
    root.start();
    const int code = QApplication::exec();
    // The last change reaches the database before the process ends.
    root.shutDown();
    return code;
}
