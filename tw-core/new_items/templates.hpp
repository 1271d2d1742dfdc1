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
#include <vector>

#include "tw-core/gio_node/file_op_error.hpp"
#include "tw-core/gio_node/gio_node.hpp"

namespace tw {

enum class NewItemKind : std::uint8_t { Bmp, Odp, Ods, Odt, Rtf, Txt, Zip };
enum class BuiltinTemplate : std::uint8_t { Text, Markdown, Csv, Json, Html, Empty };

// The bytes a new file of the kind starts with (the OpenDocument kinds are small archives).
[[nodiscard]] std::vector<std::uint8_t> new_item_content(NewItemKind kind);
[[nodiscard]] std::string new_item_file_name(NewItemKind kind);
[[nodiscard]] std::string new_item_caption(NewItemKind kind);

struct BuiltinTemplateFile {
  std::string file_name;
  std::string content;
};
[[nodiscard]] BuiltinTemplateFile builtin_template(BuiltinTemplate kind);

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
// The bytes of the user template at `relative_path` ("/"-separated) in the templates folder:
// it must still be listed, and is opened folder by folder without following links; a regular
// file of at most 16 MiB.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, FileOpError> new_from_template(
    std::string_view relative_path, const std::string& folder, GCancellable* cancellable);
// The user's templates: regular files of the templates folder and its sub-folders three levels
// deep, at most 100, as "/"-separated paths inside the folder: a folder's own files first, then
// its sub-folders', each in byte order. Links, hidden items, link files (".desktop") and files
// over 16 MiB are left out. A missing folder has none; a folder that cannot be read fails.
[[nodiscard]] std::expected<std::vector<std::string>, FileOpError> list_templates(const std::string& folder,
                                                                                  GCancellable* cancellable);

// Takes back a new folder whose filling failed: true when it went, or is gone or no folder
// already; false when it could not go (it is no longer empty, say).
[[nodiscard]] bool remove_empty_folder(const std::string& folder_uri);

}  // namespace tw
