// Completion of typed addresses: per window, the children of the folder being typed, listed once
// off the main thread and kept while the user types names inside that folder; and the window's
// computation of the address bar's suggestions for each change of its text.
//
// Threading: main thread only; the folder itself is read (names and types only) on GLib's
// worker pool.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/window/command_palette/command_palette.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;

// Of a listed child only its name and whether it is a folder are kept, with its folded name.
using CompletionEntry = PaletteChild;
using CompletionList = std::shared_ptr<const TypedChildren>;

// Hands finished listings on to the suggestions at a pace: the first at once, each later one
// once the interval since the previous has passed (three times what that hand-over took, never
// under 250 ms), and always from a zero-length low-priority timeout so that pending input and
// drawing go first. Only the latest result waits: the refresh it runs reads the entry's current
// text, so an older one would be redrawn away at once. Main context only.
class CompletionBatcher {
 public:
  using HandOver = std::move_only_function<void()>;
  static constexpr std::int64_t kMinimumIntervalUs = 250'000;

  CompletionBatcher() = default;
  ~CompletionBatcher() { drop(); }
  CompletionBatcher(const CompletionBatcher&) = delete;
  CompletionBatcher& operator=(const CompletionBatcher&) = delete;

  // `now` in monotonic microseconds (g_get_monotonic_time), noted when the result arrived.
  void push(std::string folder, HandOver hand_over, std::int64_t now);
  // Forgets the waiting result: its listing was replaced or reset.
  void drop();

  [[nodiscard]] std::optional<std::string> waiting_folder() const;
  [[nodiscard]] std::int64_t interval_us() const { return interval_us_; }

 private:
  void hand_over();

  std::string folder_;
  HandOver waiting_;
  std::int64_t arrived_ = 0;
  std::int64_t interval_us_ = kMinimumIntervalUs;
  std::optional<std::int64_t> last_hand_over_;
  guint source_ = 0;
};

class AddressCompletion {
 public:
  // Which completion state of a window a listing reports to, and what it calls when done: the
  // address bar and the command palette each keep their own.
  using StateOf = AddressCompletion& (*)(GtkWindow* window);
  using Refresh = void (*)(GtkWindow* window);

  // The finished list of the folder; none while it is listed (a listing is started when none
  // runs for it, replacing any other). Folders compare byte for byte. The window is held weakly.
  AddressCompletion() = default;
  ~AddressCompletion() { cancel_pending(); }  // a read still running stops early
  AddressCompletion(const AddressCompletion&) = delete;
  AddressCompletion& operator=(const AddressCompletion&) = delete;

  CompletionList folder_listing(GtkWindow* window, const std::string& folder, StateOf state_of, Refresh refresh);
  // The address bar's: folder_listing with the window's own state and its suggestions' refresh.
  CompletionList request(BrowserWindow& window, const std::string& folder);
  void cancel_pending();
  void reset();

  [[nodiscard]] std::optional<std::string> pending_folder() const;
  [[nodiscard]] std::optional<std::string> finished_folder() const;

 private:
  void store(std::string folder, TypedChildren children);

  struct Finished {
    std::string folder;
    CompletionList entries;
  };
  struct Pending {
    std::string folder;
    Ref<GCancellable> cancellable;
  };
  std::optional<Finished> finished_;
  std::optional<Pending> pending_;
  CompletionBatcher batcher_;  // after the cells: its hand-over writes them
  std::uint64_t generation_ = 0;  // bumped when a listing is dropped, so its late result is too
};

AddressCompletion& address_completion(BrowserWindow& window);
// Suggestions for the entry's text: typed-history matches, then the children of its folder.
void address_text_changed(BrowserWindow& window, const std::string& text);
// address_text_changed with the entry's current text.
void refresh_address_suggestions(BrowserWindow& window);
// The window's "changed" handler on the address entry (user edits while editing only).
void connect_address_text_changed(BrowserWindow& window);

}  // namespace tw
