#include "app/keystate_ui.h"

#include <QGuiApplication>

#ifdef KESTRIX_HAVE_X11
#include <X11/XKBlib.h>
#endif

bool CapsLockOn()
{
#ifdef KESTRIX_HAVE_X11
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (Display* display = x11->display()) {
            unsigned state = 0;
            if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) == Success)
                return state & 1u;
        }
    }
#endif
    return false;
}
