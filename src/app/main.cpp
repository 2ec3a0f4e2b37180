#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/root_view.h"
#include "core/platform/platform.h"
#include "core/store/app_store.h"
#include "shared/theme.h"

int main(int argc, char **argv) {
    platform::tuneMemoryAllocator();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorla"));
    QApplication::setApplicationName(QStringLiteral("Ridudizud"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vorla Ridudizud"));
    QApplication::setApplicationVersion(QStringLiteral(VORLA_APP_VERSION));
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QLocale::setDefault(turkish);
    // The stored state is read while the window is made.
    auto store = std::make_unique<AppStore>();
    store->beginReadingStoredState();
    QTranslator qtTranslator;
    if (qtTranslator.load(turkish, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    applyAppTheme(app);

    RootView root(std::move(store));
    root.resize(1280, 800);
    root.show();
    root.start();
    const int code = QApplication::exec();
    // The last change reaches the database before the process ends.
    root.shutDown();
    return code;
}
