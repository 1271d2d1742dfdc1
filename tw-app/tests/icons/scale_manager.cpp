/*
 * Acts as the XSETTINGS owner on its own X connection, with the serialized settings held in a
 * property of an unmapped window. Construction publishes scale 1, claims the selection and then
 * broadcasts the change of owner; set_scale rewrites the whole property each time. It needs an
 * open display, which running() reports.
 */
#include "tw-app/tests/icons/scale_manager.hpp"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace tw {

namespace {
Display* x(void* display) { return static_cast<Display*>(display); }
}  // namespace

ScaleManager::ScaleManager() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) return;
  const Window root = DefaultRootWindow(x(display_));
  window_ = XCreateSimpleWindow(x(display_), root, 0, 0, 1, 1, 0, 0, 0);
  selection_ = XInternAtom(x(display_), "_XSETTINGS_S0", False);
  settings_ = XInternAtom(x(display_), "_XSETTINGS_SETTINGS", False);
  // Comes before the selection is claimed, so the owner window never lacks its settings property
  // while clients can find it.
  set_scale(1);
  XSetSelectionOwner(x(display_), selection_, window_, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = root;
  event.xclient.message_type = XInternAtom(x(display_), "MANAGER", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = long(selection_);
  event.xclient.data.l[2] = long(window_);
  XSendEvent(x(display_), root, False, StructureNotifyMask, &event);
  // Xlib buffers requests and nothing here runs an event loop, so the flush is what sends them out
  // now.
  XFlush(x(display_));
}

ScaleManager::~ScaleManager() {
  if (display_ == nullptr) return;
  XDestroyWindow(x(display_), window_);
  XCloseDisplay(x(display_));
}

// One integer setting, "Gdk/WindowScalingFactor", in the settings' own byte layout.
void ScaleManager::set_scale(int scale) {
  const std::string name = "Gdk/WindowScalingFactor";
  std::vector<unsigned char> data;
  auto put32 = [&](std::uint32_t v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    data.insert(data.end(), b, b + 4);
  };
  data.insert(data.end(), {static_cast<unsigned char>(LSBFirst), 0, 0, 0});
  put32(++serial_);
  put32(1);
  data.insert(data.end(), {0, 0, static_cast<unsigned char>(name.size()), 0});  // an integer; its name's length
  data.insert(data.end(), name.begin(), name.end());
  // Rounds the whole buffer up to a multiple of 4: 12 header bytes, 4 for type and length and 23
  // for the name make 39, which becomes 40.
  data.resize((data.size() + 3) / 4 * 4, 0);
  put32(serial_);
  put32(static_cast<std::uint32_t>(scale));
  XChangeProperty(x(display_), window_, settings_, settings_, 8, PropModeReplace, data.data(), int(data.size()));
  XFlush(x(display_));
}

}  // namespace tw
