// Asks an X11 top-level window to close the way a window manager's close button does
// (WM_DELETE_WINDOW). For tests and scripted runs; any thread (opens its own connection).
#include <X11/Xlib.h>

#include <string>

#include "platform/dialog.h"
#include "platform/window.h"

namespace platform {
namespace {
Window findByTitle(Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) && name) {
    bool same = title == name;
    XFree(name);
    if (same) return parent;
  }
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = findByTitle(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}
}  // namespace

bool requestWindowClose(const std::string& title) {
  if (!displayAvailable()) return false;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  Window target = findByTitle(display, DefaultRootWindow(display), title);
  if (target) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return target != 0;
}

}  // namespace platform
