// Reading the texts that file, search and home-page actions receive. Action parameters come
// from any program on the session bus, so each reader accepts only what the action may act on
// and refuses everything else.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/new_items/templates.hpp"
#include "tw-core/window_pages/home_files.hpp"

namespace tw {

// Exactly three lower-case letters.
[[nodiscard]] std::optional<NewItemKind> parse_new_item_kind(std::string_view text);
[[nodiscard]] std::string_view new_item_kind_text(NewItemKind kind);
// The MIME type whose default application the kind needs, or empty when it needs none.
[[nodiscard]] std::string_view new_item_kind_required_type(NewItemKind kind);
// Whether the desktop has a default application for what the kind needs (always for the others).
[[nodiscard]] bool new_item_kind_available(NewItemKind kind);

// A user template: the path after "user:", as given.
struct UserTemplate {
  std::string path;
};
using TemplateChoice = std::variant<BuiltinTemplate, UserTemplate>;
// The refusal sentence (translated) for any other text; texts are compared exactly.
[[nodiscard]] std::expected<TemplateChoice, std::string> parse_template_choice(std::string_view text);

// A user template path is honoured only when it is one the last template scan listed, or a
// regular file inside the templates folder once links are resolved. The resolved path, or none.
[[nodiscard]] std::optional<std::string> checked_user_template(std::string_view path,
                                                               std::string_view templates_folder,
                                                               std::span<const std::string> scanned);

// "new-in": folder, detailed action and parameter, separated by U+001F.
struct NewInRequest {
  std::string folder;
  std::string action;  // the action id, without "win."
  std::string parameter;
};
// Only the New family of actions may be run this way.
[[nodiscard]] bool is_new_family_action(std::string_view id);
[[nodiscard]] std::optional<NewInRequest> parse_new_in(std::string_view text);

// A non-negative decimal position below `count`, with an optional leading "+".
[[nodiscard]] std::optional<unsigned> parse_filter_position(std::string_view text, unsigned count);


// The parent folder's address and the item's base name (invalid UTF-8 replaced).
struct CompressTarget {
  std::string folder;
  std::string base_name;
};
[[nodiscard]] std::optional<CompressTarget> compress_target_of(std::string_view address);
// The base name cut at its last "." (not a leading one), with the extension appended.
[[nodiscard]] std::string archive_name_for(std::string_view base_name, std::string_view extension);

}  // namespace tw
