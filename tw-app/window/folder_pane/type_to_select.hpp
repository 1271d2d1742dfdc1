// Type-to-select: typing the start of a name in an items view selects the first item whose name
// starts with it. Quick keystrokes build a prefix, a pause of a second starts a new one, and the
// same single letter again moves on to the next item with that letter. One state per window; it
// always acts on the active pane.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/folder_view/group_slots.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class BrowserWindow;
class FolderModel;

inline constexpr gint64 kTypeToSelectTimeout = 1'000'000;   // microseconds
inline constexpr std::size_t kTypeToSelectMaxPrefix = 256;  // characters

// What a search needs of the active pane.
struct TypeToSelectStart {
  std::optional<GroupSlots> groups;      // only for a grouped view
  std::optional<std::uint32_t> current;  // the first selected position
  const FolderModel* model = nullptr;    // for the names; null lists nothing
  // The names' keys made beforehand (prefix_key), when the window keeps them for the list.
  const std::vector<std::optional<std::string>>* keys = nullptr;
};

// The keys of a shown list, made once and kept until the list changes (the list they were
// made from is watched, whether the flat list or the tree of expanded folders).
struct PrefixKeys {
  std::vector<std::optional<std::string>> keys;
  WeakObject<GListModel> list;
  Connection watch;
  bool valid = false;
};

struct TypeToSelectResult {
  std::string prefix;
  bool found = false;
  std::uint32_t position = 0;
  bool repeated = false;
};

struct TypeToSelect {
  std::string prefix;
  std::optional<gint64> last_key;

  // One typed character at monotonic time `now`; none when it is not a single printable one.
  std::optional<TypeToSelectResult> push(std::string_view character, const TypeToSelectStart& start,
                                         gint64 now);
  // Removes the last character within a second of the last keystroke; later it forgets all.
  std::optional<TypeToSelectResult> backspace(const TypeToSelectStart& start, gint64 now);
  // True while a prefix is being typed (not empty, less than a second since the last key).
  [[nodiscard]] bool typing(gint64 now) const;
  void forget();
};

// "Jump to: {prefix} — {name}", "No name starts with “{prefix}”", or empty for an empty prefix.
[[nodiscard]] std::string type_to_select_note(const TypeToSelectResult& result,
                                              const std::optional<std::string>& name);

// Window side.
// Committed text from an items view's input method.
void type_to_select_text(BrowserWindow& window, std::string_view text);
void show_type_to_select_result(BrowserWindow& window, const TypeToSelectResult& result);
// Forgets the prefix, stops the time-out and clears the status note.
void cancel_type_to_select(BrowserWindow& window);
[[nodiscard]] bool type_to_select_typing(BrowserWindow& window);
// Backspace while typing: searches again with the shorter prefix.
void type_to_select_backspace(BrowserWindow& window);
[[nodiscard]] TypeToSelectStart type_to_select_start(BrowserWindow& window);

}  // namespace tw
