/*
 * Publishes a window scale to X clients by owning the XSETTINGS selection with a hidden 1x1 window
 * and rewriting one property on it. The constructor opens the display, writes scale 1, takes the
 * selection and announces itself; later calls to set replace the property through the same
 * connection. Without a display the constructor stops early and running() is false, so check that
 * before calling set.
 */
#include "tw-app/tests/icons/desktop_scale.hpp"

#include <X11/Xlib.h>
#include <glib.h>

#include <string>
#include <string_view>

namespace tw::test {

struct DesktopScale::X {
  Display* display = nullptr;
  Window window = 0;
  Atom selection = 0, settings = 0;
  std::uint32_t serial = 0;
};

DesktopScale::DesktopScale() : x_(std::make_unique<X>()) {
  x_->display = XOpenDisplay(nullptr);
  if (x_->display == nullptr) return;
  const Window root = DefaultRootWindow(x_->display);
  x_->window = XCreateSimpleWindow(x_->display, root, 0, 0, 1, 1, 0, 0, 0);
  x_->selection = XInternAtom(x_->display, "_XSETTINGS_S0", False);
  x_->settings = XInternAtom(x_->display, "_XSETTINGS_SETTINGS", False);
  set(1);
  // The property is already written by now, so a client that finds the new owner can read a
  // complete set of settings.
  XSetSelectionOwner(x_->display, x_->selection, x_->window, CurrentTime);
  // Clients that started before the daemon learn of it from this message on the root window.
  XEvent manager{};
  manager.xclient.type = ClientMessage;
  manager.xclient.window = root;
  manager.xclient.message_type = XInternAtom(x_->display, "MANAGER", False);
  manager.xclient.format = 32;
  manager.xclient.data.l[0] = CurrentTime;
  manager.xclient.data.l[1] = static_cast<long>(x_->selection);
  manager.xclient.data.l[2] = static_cast<long>(x_->window);
  XSendEvent(x_->display, root, False, StructureNotifyMask, &manager);
  XFlush(x_->display);
}

DesktopScale::~DesktopScale() {
  if (x_->display == nullptr) return;
  // Destroying the window also gives up the selection it owns.
  XDestroyWindow(x_->display, x_->window);
  XCloseDisplay(x_->display);
}

bool DesktopScale::running() const { return x_->display != nullptr; }

void DesktopScale::set(std::int32_t scale) {
  // One integer setting in the XSETTINGS form: a header, then the setting, padded to 4 bytes.
  static constexpr std::string_view kName = "Gdk/WindowScalingFactor";
  std::string bytes;
  const auto put32 = [&](std::uint32_t value) { bytes.append(reinterpret_cast<const char*>(&value), 4); };
  bytes.push_back(G_BYTE_ORDER == G_LITTLE_ENDIAN ? 0 : 1);
  bytes.append(3, '\0');
  // The raised serial goes into the header and again after the name, marking this setting as
  // changed in this very write.
  put32(++x_->serial);
  put32(1);
  bytes.push_back(0);  // an integer
  bytes.push_back(0);
  const auto length = static_cast<std::uint16_t>(kName.size());
  bytes.append(reinterpret_cast<const char*>(&length), 2);
  bytes.append(kName);
  // The name has 23 bytes, so one zero brings it to 24; the outer modulo adds nothing to a length
  // already divisible by 4.
  bytes.append((4 - kName.size() % 4) % 4, '\0');
  put32(x_->serial);
  put32(static_cast<std::uint32_t>(scale));
  XChangeProperty(x_->display, x_->window, x_->settings, x_->settings, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  XFlush(x_->display);
}

}  // namespace tw::test
