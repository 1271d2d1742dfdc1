// Applications offered for a content type, as plain records the menus can carry.
// Hook: the apps subsystem will filter and order these by its own rules (the local path of
// the address among them); until then the default application comes first, then the
// recommended ones.
#pragma once

#include <cstddef>
#include <optional>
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

// At most `limit` applications for the content type, duplicates by desktop id dropped.
[[nodiscard]] std::vector<AppRecord> content_type_apps(std::string_view content_type, std::size_t limit);

// The Categories of an application's desktop file, read from the data folders.
[[nodiscard]] std::optional<std::string> app_categories(GAppInfo* info);
// An application that may be offered as a text editor: a shown TextEditor that takes files or
// addresses, never this program itself.
[[nodiscard]] std::optional<AppRecord> text_editor_choice(GAppInfo* info);
// For a kind of text: the default application of its own type, of text/plain, then the
// recommended and all applications of text/plain, the first that is a text editor.
[[nodiscard]] std::optional<AppRecord> text_editor_for_item(std::optional<std::string_view> content_type);

}  // namespace tw
