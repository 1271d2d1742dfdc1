// New items of the built-in kinds and from the user's templates: their starting bytes, default
// names and captions, the listing of the templates folder, the safe reading of one template,
// and the new file itself, written under the first free name without replacing anything.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/context.hpp"

namespace tw {

enum class NewItemKind : std::uint8_t { Bmp, Odp, Ods, Odt, Rtf, Txt, Zip };
enum class BuiltinTemplate : std::uint8_t { Text, Markdown, Csv, Json, Html, Empty };

// A built-in kind, or a user template by its "/"-separated path inside the templates folder.
using TemplateSource = std::variant<BuiltinTemplate, std::string>;

struct TemplateEntry {
  std::string label;
  std::string file_name;  // the new item's default name
  TemplateSource source;
  friend bool operator==(const TemplateEntry&, const TemplateEntry&) = default;
};

// The six built-in entries, then the user's templates; `folder` as given.
struct TemplateList {
  std::vector<TemplateEntry> entries;
  std::string folder;
};

// A new item of a built-in kind, or one from a user template (its relative path).
using NewItemSource = std::variant<NewItemKind, std::string>;

// The bytes a new file of the kind starts with (the OpenDocument kinds are small archives).
[[nodiscard]] std::vector<std::uint8_t> new_item_content(NewItemKind kind);
// "New Text Document" and the like, without an extension.
[[nodiscard]] std::string new_item_default_name(NewItemKind kind);
// The default name with the kind's extension.
[[nodiscard]] std::string new_item_file_name(NewItemKind kind);
// "Creating a text document…" and the like; "Creating a file…" for a user template.
[[nodiscard]] std::string new_item_caption(const NewItemSource& source);

[[nodiscard]] std::string builtin_template_label(BuiltinTemplate kind);
[[nodiscard]] TemplateEntry builtin_template(BuiltinTemplate kind);
// What a new file of the built-in template starts with.
[[nodiscard]] std::string builtin_template_content(BuiltinTemplate kind);

inline constexpr int kNewFileNameTries = 10'000;

// Writes the content under a private staging name in the folder and puts it in place as `name`
// without replacing anything (Exists when the name is taken); its URI.
[[nodiscard]] std::expected<std::string, FileOpError> create_new_file_staged(const GioNode& folder,
                                                                             const std::string& name,
                                                                             std::span<const std::uint8_t> content,
                                                                             GCancellable* cancellable);
// Writes a new file in the folder under the first free name numbered from `name` (tried up to
// kNewFileNameTries times), staged as above; its URI.
[[nodiscard]] std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri,
                                                                      std::string_view name,
                                                                      std::span<const std::uint8_t> content,
                                                                      GCancellable* cancellable);
// The same after the checks every new file passes first, in this order: the name, the
// folder's normal form, a share server (which holds shares, not files), and the context's write
// guard (previous versions take no new files).
[[nodiscard]] std::expected<std::string, FileOpError> create_new_file(const std::string& folder_uri,
                                                                      std::string_view name,
                                                                      std::span<const std::uint8_t> content,
                                                                      const OperationContext& context);
// The bytes of the user template at `relative_path` ("/"-separated) in the templates folder:
// it must still be listed, and is opened folder by folder without following links; a regular
// file of at most 16 MiB.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileOpError> new_from_template(
    std::string_view relative_path, const std::string& folder, GCancellable* cancellable);
// The built-in entries, then the user's templates: regular files of the templates folder and its
// sub-folders three levels deep, at most 100, as "/"-separated paths inside the folder: a
// folder's own files first, then its sub-folders', each in byte order. Links, hidden items, link
// files (".desktop") and files over 16 MiB are left out. A missing folder has none; a folder
// that cannot be read fails.
[[nodiscard]] std::expected<TemplateList, FileOpError> list_templates(const std::string& folder,
                                                                      GCancellable* cancellable);
// One folder of that walk, `prefix` being its path inside the templates folder and `depth` its
// depth (0 for the templates folder).
[[nodiscard]] std::expected<void, FileOpError> collect_user_templates(GFile* folder, const std::string& prefix,
                                                                      int depth, GCancellable* cancellable,
                                                                      std::vector<TemplateEntry>& out);
// Whether a new listing differs from the one shown: other entries, or a folder whose path has
// other components (repeated and trailing separators do not count).
[[nodiscard]] bool template_listing_changed(const TemplateList& shown, const TemplateList& listed);
// The user templates' paths of a list, in its order.
[[nodiscard]] std::vector<std::string> user_template_paths(const TemplateList& list);

// Takes back a new folder whose filling failed: true when it went, or is gone or no folder
// already; false when it could not go (it is no longer empty, say).
[[nodiscard]] bool remove_empty_folder(const std::string& folder_uri);

}  // namespace tw
