// Pinning to Quick access from a window: the shown folder, an address from a menu, or dropped
// folders (checked on a worker first, within a time limit). One pin at a time per window (a
// second one is dropped without a word); each ends in the one pin transaction of the settings,
// then the context's places steps.
#pragma once

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class BrowserWindow;

struct QuickPlace {
  std::string label;
  std::string address;
};

// The places the window's Quick access shows, in order (known folders as file: addresses).
std::vector<QuickPlace> quick_access_places(BrowserWindow& window);
bool pin_in_progress(BrowserWindow& window);
void set_pin_in_progress(BrowserWindow& window, bool on);

// A name made into a label: control characters dropped, at most 120 characters.
std::string derived_pin_label(std::string_view name);

void pin_place(BrowserWindow& window, std::string address, std::string label);
void pin_location(BrowserWindow& window, const std::string& address);
void pin_current_folder(BrowserWindow& window);
// Dropped addresses, pinned in front of `before` when given; dropped silently while a pin
// runs. The check gives up after `limit_ms` (kPinCheckLimitMs when 0).
void pin_dropped(BrowserWindow& window, std::vector<std::string> addresses, std::optional<std::string> before,
                 guint limit_ms = 0);

struct PinTarget {
  std::string address;
  std::string label;
};
// Blocking: one address as a pin. A place Quick access shows keeps its label without a query (a
// share that is not reachable now); anything else must be a folder or a share, named by itself.
std::expected<PinTarget, std::string> pin_target_for_address(const std::string& address,
                                                             std::span<const QuickPlace> places,
                                                             GCancellable* cancellable = nullptr);
// On a worker: each address as a pin (a Quick access place keeps its label; anything else must
// be a folder or a share); the first failure's text ends the check, and so does the cancellable.
std::expected<std::vector<PinTarget>, std::string> check_pin_candidates(std::span<const std::string> addresses,
                                                                        std::span<const QuickPlace> places,
                                                                        GCancellable* cancellable = nullptr);
// How long a pin or place check may take before it is given up (a hung server).
inline constexpr guint kPinCheckLimitMs = 10000;
// Runs `work` on GLib's worker pool with `cancellable`, which the time limit cancels; `done`
// runs on the main context, `stopped` true when the limit or a cancel ended the work.
void run_limited_check(guint limit_ms, GCancellable* cancellable, std::function<void(GCancellable*)> work,
                       std::function<void(bool stopped)> done);
// The place editor's check on a worker: the typed address must be a folder or share; the typed
// label wins over its name.
std::expected<PinTarget, std::string> check_place_address_task(const std::string& address, const std::string& label,
                                                                  GCancellable* cancellable);

}  // namespace tw
