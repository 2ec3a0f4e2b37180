/*
 * Recognises a native event by which the window system asks a window to close. On Windows the
 * message number decides. With XCB the event must be a 32-bit client message whose type is
 * WM_PROTOCOLS and whose first data word is WM_DELETE_WINDOW; both atoms are looked up once and
 * kept. Elsewhere the answer is false.
 */
#include "app/system_close_request.h"

#include <QGuiApplication>

#if defined(Q_OS_WIN)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(VORLA_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace {

#if defined(VORLA_HAVE_XCB) && !defined(Q_OS_WIN)
xcb_atom_t atomNamed(xcb_connection_t *connection, const char *name) {
    // The 1 is only_if_exists: the server creates no atom, and an unknown name answers
    // XCB_ATOM_NONE. A failed request gives a null reply, which becomes the same value; free()
    // accepts null too.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

struct CloseAtoms {
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
};

// Asked of the server once, when the first message comes (the window exists then, so the names do too).
const CloseAtoms &closeAtoms(xcb_connection_t *connection) {
    static const CloseAtoms atoms{atomNamed(connection, "WM_PROTOCOLS"), atomNamed(connection, "WM_DELETE_WINDOW")};
    return atoms;
}
#endif

}  // namespace

bool isSystemCloseRequest([[maybe_unused]] const QByteArray &eventType, [[maybe_unused]] void *message) {
#if defined(Q_OS_WIN)
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG") return false;
    return static_cast<const MSG *>(message)->message == WM_CLOSE;
#elif defined(VORLA_HAVE_XCB)
    if (eventType != "xcb_generic_event_t" || !message) return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit only marks an event sent by another client, so it is masked off: 0xa1 & 0x7f =
    // 0x21 = 33, XCB_CLIENT_MESSAGE.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->format != 32) return false;
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    const CloseAtoms &atoms = closeAtoms(x11->connection());
    return atoms.protocols != XCB_ATOM_NONE && client->type == atoms.protocols &&
           client->data.data32[0] == atoms.deleteWindow;
#else
    return false;
#endif
}
