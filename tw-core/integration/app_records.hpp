// Applications offered for an item, as plain records the menus can carry.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _GAppInfo GAppInfo;

namespace tw {

// The desktop id goes out as an action's target; the icon is a serialized GIcon.
struct AppRecord {
  std::string desktop_id;
  std::string name;
  std::optional<std::string> icon;
  friend bool operator==(const AppRecord&, const AppRecord&) = default;
};

[[nodiscard]] std::optional<AppRecord> app_record_of(GAppInfo* info);

// This program's own launchers, of either build, which it never offers or starts.
[[nodiscard]] bool is_own_desktop_id(std::string_view id);

// A desktop id that only hands addresses on to other programs.
[[nodiscard]] bool is_url_handler_app(std::string_view desktop_id);

// The applications that may be offered to open an item, in order, duplicates by desktop id
// dropped: none without an id, this program, hidden ones, address handlers, those taking
// neither files nor addresses, and without a local path those taking only files.
[[nodiscard]] std::vector<AppRecord> open_with_entries(std::span<GAppInfo* const> apps, bool has_local_path);

// The item menu's short Open with list: the default application of the item's type (a folder's
// is inode/directory, an unknown one's application/octet-stream) and the recommended ones.
[[nodiscard]] std::vector<AppRecord> open_with_short_list(std::string_view address,
                                                          std::optional<std::string_view> content_type,
                                                          bool is_folder, std::size_t limit);

// What groups one application's several desktop entries: its display name with single spaces,
// case-folded; the desktop id when it has no name.
[[nodiscard]] std::string app_merge_key(std::string_view name, std::string_view desktop_id);

// The code editors offered for opening a folder, known by their desktop ids.
[[nodiscard]] bool is_code_editor(std::string_view desktop_id);
// Blocking (reads the registry): one entry per installed code editor, by name.
[[nodiscard]] std::vector<AppRecord> editor_apps();

// The Categories of an application's desktop file, read from the data folders.
[[nodiscard]] std::optional<std::string> app_categories(GAppInfo* info);
// An application that may be offered as a text editor: a shown TextEditor that takes files or
// addresses, never this program itself.
[[nodiscard]] std::optional<AppRecord> text_editor_choice(GAppInfo* info);
// For a kind of text: the default application of its own type, of text/plain, then the
// recommended and all applications of text/plain, the first that is a text editor.
[[nodiscard]] std::optional<AppRecord> text_editor_for_item(std::optional<std::string_view> content_type);

}  // namespace tw
