#pragma once

#include <QByteArray>

// Whether a native event is the window system asking a top-level window to close (its title bar's close
// button, Alt+F4): WM_DELETE_WINDOW on X11, WM_CLOSE on Windows. Qt drops such a request while a modal dialog
// blocks the window, so the window has to see it here to answer it at all.
bool isSystemCloseRequest(const QByteArray &eventType, void *message);
