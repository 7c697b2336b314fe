/*
 * Reads Shift and Caps Lock from the X server's core keyboard through XKB when running on X11;
 * elsewhere, or when that query fails, only Shift is read, from Qt.
 */
#include "app/keystate_ui.h"

#include <QGuiApplication>

#ifdef KESTRIX_HAVE_X11
#include <X11/XKBlib.h>
#endif

KeyState QueryKeyState()
{
#ifdef KESTRIX_HAVE_X11
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            XkbStateRec state{};
            // The effective mods give Shift, while Caps Lock comes from locked_mods alone.
            if (XkbGetState(display, XkbUseCoreKbd, &state) == Success)
                return {(state.mods & ShiftMask) != 0, (state.locked_mods & LockMask) != 0};
        }
    }
#endif
    return {QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier), false};
}
