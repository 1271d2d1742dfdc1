// Reading the desktop clipboard back: each format under one deadline and a size bound, the
// file lists in a fixed order and then pictures, one read of the whole process at a time; and
// the window's paste state, refreshed whenever the clipboard changes or the window comes back.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <variant>

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/file_ops/availability.hpp"
#include "tw-core/clipboard/clipboard_payload.hpp"

namespace tw {

struct ClipboardNothing {
  friend bool operator==(const ClipboardNothing&, const ClipboardNothing&) = default;
};
struct ClipboardPictureTooLarge {
  friend bool operator==(const ClipboardPictureTooLarge&, const ClipboardPictureTooLarge&) = default;
};
struct ClipboardPicture {
  std::string bytes;  // the encoded picture, as it becomes a file
  std::string extension;
  friend bool operator==(const ClipboardPicture&, const ClipboardPicture&) = default;
};
using ClipboardContent = std::variant<ClipboardNothing, ClipboardPictureTooLarge, ClipboardPayload, ClipboardPicture>;

[[nodiscard]] ClipboardContentKind content_kind(const ClipboardContent& content);
// The addresses of a cut; empty for anything else.
[[nodiscard]] std::unordered_set<std::string> cut_uri_set(const ClipboardContent& content);

enum class ClipboardReadStatus : std::uint8_t { Data, TooLarge, Unavailable, TimedOut };
struct ClipboardReadOutcome {
  ClipboardReadStatus status = ClipboardReadStatus::Unavailable;
  std::string data;
};

struct ClipboardReadLimits {
  // For the whole read of one format, however its owner spreads the bytes out.
  std::chrono::milliseconds deadline{5000};
  std::chrono::milliseconds grace{100};
  std::size_t bound = kClipboardSizeLimit;
};

using ClipboardReadDone = std::move_only_function<void(ClipboardReadOutcome)>;
// Reads one MIME type to its end on the main context.
void read_clipboard_format(GdkClipboard* clipboard, const char* mime, ClipboardReadDone done,
                           ClipboardReadLimits limits = {});

// Whether the clipboard offers any "image/..." type.
[[nodiscard]] bool clipboard_offers_picture(GdkClipboard* clipboard);

// Holding one is holding the turn to read the clipboard; letting it go hands the turn on.
class PasteTurn {
 public:
  PasteTurn(PasteTurn&& other) noexcept : held_(std::exchange(other.held_, false)) {}
  PasteTurn& operator=(PasteTurn&&) = delete;
  ~PasteTurn();

 private:
  friend void wait_for_paste_turn(std::move_only_function<void(PasteTurn)> then);
  PasteTurn() = default;
  bool held_ = true;
};
// Main thread only: `then` runs (at once or later) holding the turn.
void wait_for_paste_turn(std::move_only_function<void(PasteTurn)> then);

using ClipboardContentDone = std::move_only_function<void(BrowserWindow&, ClipboardContent)>;
// Snapshots the clipboard's generation, waits for the turn and reads; `done` does not run when
// the window is gone by then.
void read_clipboard_for_paste(BrowserWindow& window, ClipboardContentDone done);
// Schedules one background read that updates what Paste would do; at most one is queued.
void refresh_paste_state(BrowserWindow& window);
// Cut marks and paste kind of the window, then its action states.
void apply_clipboard_content(BrowserWindow& window, const ClipboardContent& content);
[[nodiscard]] ClipboardContentKind window_paste_kind(BrowserWindow& window);
[[nodiscard]] const std::unordered_set<std::string>& window_cut_items(BrowserWindow& window);
// Follows the window's clipboard and its coming to the front; refreshes once now.
void watch_window_clipboard(BrowserWindow& window);

}  // namespace tw
