#include "ui/dialogs/WindowTranslucency.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>

#include <xcb/xcb.h>
// Last: Xlib's macros clash with Qt's names. Only DefaultScreen is used, a
// macro that reads the display structure, so nothing of Xlib is linked.
#include <X11/Xlib.h>

namespace {

bool compositorOwnsSelection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    // Nothing to ask: keep the translucent look.
    if (!connection)
        return true;
    const int screen = x11->display() ? DefaultScreen(x11->display()) : 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()),
        nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

} // namespace

namespace WindowTranslucency {

bool available()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return compositorOwnsSelection();
    return true;
}

} // namespace WindowTranslucency
