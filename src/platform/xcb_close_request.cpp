// Asks an X11 top-level window to close the way a window manager's close button does
// (WM_DELETE_WINDOW). For tests and scripted runs; any thread. Uses its own XCB connection, so
// a window that vanishes during the search is an error reply, not a process-wide Xlib handler.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"

namespace platform {
namespace {
// Walks the window tree depth first from the root of the screen the connection names and sends a
// WM_PROTOCOLS message to the first window whose title matches exactly. One connection serves the
// search, the atoms and the message. Requests that need an answer wait for it with no error
// pointer, so a failed one shows up as a null reply, which the helpers turn into no atom, no match
// or no window. Replies are freed where they were fetched.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
  xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

bool titled(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type, const std::string& title) {
  // The length counts 32-bit units, so 1024 reads up to 4096 bytes of title.
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
  // The value has no terminating zero, hence the explicit length. A window without the property
  // answers with format 0, so it does not match even an empty title.
  bool same = r && r->format == 8 &&
              std::string(static_cast<const char*>(xcb_get_property_value(r)), std::size_t(xcb_get_property_value_length(r))) == title;
  std::free(r);
  return same;
}

xcb_window_t findByTitle(xcb_connection_t* c, xcb_window_t parent, xcb_atom_t netName, xcb_atom_t utf8,
                         const std::string& title) {
  if (titled(c, parent, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, title) || titled(c, parent, netName, utf8, title))
    return parent;
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
  if (!tree) return XCB_WINDOW_NONE;  // gone meanwhile
  xcb_window_t found = XCB_WINDOW_NONE;
  // The array lies inside the reply, so the tree is freed only after the loop.
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i)
    found = findByTitle(c, children[i], netName, utf8, title);
  std::free(tree);
  return found;
}
}  // namespace

bool requestWindowClose(const std::string& title) {
  if (!displayAvailable()) return false;
  int screenIndex = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenIndex);
  if (!c || xcb_connection_has_error(c)) {
    // xcb_connect returns an object even when it fails, and that still has to be released.
    if (c) xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenIndex && screens.rem; ++i) xcb_screen_next(&screens);
  xcb_window_t target = XCB_WINDOW_NONE;
  if (screens.rem)
    target = findByTitle(c, screens.data->root, atom(c, "_NET_WM_NAME"), atom(c, "UTF8_STRING"), title);
  if (target != XCB_WINDOW_NONE) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // xcb_send_event only queues the message; waiting for any reply pushes it out before the
    // disconnect.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // round trip: sent
  }
  xcb_disconnect(c);
  return target != XCB_WINDOW_NONE;
}

}  // namespace platform
