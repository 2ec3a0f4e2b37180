/*
 * Keeps one replaceable link opener for the whole program, created on first use.
 */
#include "kit/url_opener.h"

#include <QDesktopServices>

UrlOpener &urlOpener() {
    static UrlOpener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}
