// Colour tags kept in the extended attribute user.xdg.tags of an item (on the item itself,
// never through a link), and the per-folder ".hidden" name lists.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "tw-core/entry/entry.hpp"

namespace tw {

enum class ColourTag : std::uint8_t {
  Red = 0,
  Orange = 1,
  Yellow = 2,
  Green = 3,
  Blue = 4,
  Purple = 5,
  Gray = 6,
  None = 7,
};

inline constexpr std::string_view kColourTagsAttribute = "user.xdg.tags";

// A failure of an attribute call; no text when the file system has no extended attributes.
struct TagFailure {
  std::optional<std::string> text;
  friend bool operator==(const TagFailure&, const TagFailure&) = default;
};

[[nodiscard]] ColourTag colour_tag_from_name(std::string_view name);
[[nodiscard]] std::string_view colour_tag_name(ColourTag tag);
[[nodiscard]] std::vector<std::string> parse_tag_names(std::string_view value);
[[nodiscard]] ColourTags colour_tags_of_names(std::span<const std::string> names);
[[nodiscard]] std::expected<std::vector<std::string>, TagFailure> read_tag_names(const char* path);
[[nodiscard]] std::expected<ColourTags, TagFailure> colour_tags_of_path(const char* path);
// Refuses a symbolic link up front: Linux keeps no user attributes on links.
[[nodiscard]] std::expected<ColourTags, TagFailure> set_colour_tag(const char* path, ColourTag tag,
                                                                   bool on);
[[nodiscard]] std::string colour_tags_text(ColourTags tags);
[[nodiscard]] std::optional<std::string> xattr_error_text(int error_number);

// Whether colour tags are read at all (mirrors the colourTags preference; main thread writes).
void set_colour_tags_enabled(bool enabled) noexcept;
[[nodiscard]] bool colour_tags_enabled() noexcept;
// Fills meta.colour_tags of a local entry when tags are on; a failed read leaves it none.
void read_colour_tags_into_entry(Entry& entry, GFile* file);

[[nodiscard]] std::optional<std::string> dot_hidden_file_of(std::string_view address);
// Reads the list (a link followed to its file) without blocking on a FIFO, regular files only
// and at most 1 MiB; anything else lists no name. Blocking file-system calls.
[[nodiscard]] bool is_listed_in_dot_hidden(const char* hidden_path, std::string_view name);
inline constexpr std::size_t kDotHiddenLimit = 1024 * 1024;
// The text of a ".hidden" file (`path` relative to `dir_fd`, or AT_FDCWD), read that carefully.
[[nodiscard]] std::optional<std::string> read_dot_hidden_file(int dir_fd, const char* path);
// Each listed name, a "\r" before the line end dropped; `visit` returns false to stop.
void for_each_hidden_name(std::string_view text, const std::function<bool(std::string_view)>& visit);
// The names a list's text holds, blank lines left out.
[[nodiscard]] std::unordered_set<std::string> hidden_names_in(std::string_view text);
// Whether a local item is hidden, as GIO would mark it: its name (`name`, else the file's base
// name) begins with a dot, it is the folder "lost+found" at the top of a mounted file system, or
// it is listed in its folder's ".hidden", read as above. GIO is not asked: it reads that list
// with a plain blocking open, and a FIFO there holds the query and, behind GIO's lock, every
// later one of the process. A folder's list is read once while it stays the same, so a walk asks
// this of each child cheaply. Any other item is hidden by its leading dot alone. Blocking: off
// the main thread.
[[nodiscard]] bool item_is_hidden(GFile* file, const char* name = nullptr);
inline constexpr std::string_view kLostAndFound = "lost+found";
// Whether the folder (`path` relative to `dir_fd`; "" for `dir_fd` itself) is the top of a mount.
[[nodiscard]] bool is_mount_root(int dir_fd, const char* path);

}  // namespace tw
