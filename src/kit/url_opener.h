#pragma once

#include <QUrl>
#include <functional>

// How the program hands a link to the system (WhatsApp chats): the answer tells whether it was opened. The
// program uses QDesktopServices; tests put a recorder in its place.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener &urlOpener();
inline bool openExternalUrl(const QUrl &url) { return urlOpener()(url); }
