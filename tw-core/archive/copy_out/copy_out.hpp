// Taking members out of an archive as ordinary files: the private folder the copies go to, the
// file addresses of the copies, and the texts about what a copy-out left out.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// One member to take out: the archive's address and the member's path inside it ("/"
// separated; a folder's path may end in "/").
struct ArchiveMemberRef {
  std::string archive;
  std::string member;

  friend bool operator==(const ArchiveMemberRef&, const ArchiveMemberRef&) = default;
};

// What a copy-out gave: the copies' file addresses (one per member, in order) and a note, a
// failure text, or nothing because it was cancelled.
struct CopyOutResult {
  enum class Kind : std::uint8_t { Copies, Failure, Cancelled };
  Kind kind = Kind::Failure;
  std::vector<std::string> uris;
  std::optional<std::string> note;
  std::string failure;

  [[nodiscard]] static CopyOutResult copies(std::vector<std::string> uris, std::optional<std::string> note = {});
  [[nodiscard]] static CopyOutResult failed(std::string text);
  [[nodiscard]] static CopyOutResult cancelled();
};

// The cache folder's "orvalend/zip-copies"; not created here.
[[nodiscard]] std::string zip_copies_dir();
// The copies folder exists as a real folder of mode 0700 (made with its parents when missing);
// a link or a file in its place is refused, nothing is followed.
[[nodiscard]] std::expected<void, std::string> ensure_zip_copies_dir(const std::string& path);
// Blocking: the folder made private, copies older than a day removed, and the name of a new
// copy folder inside it.
[[nodiscard]] std::expected<std::string, std::string> prepare_zip_copies_folder(const std::string& path);

// "file://" and the path, every byte other than letters, digits and - . _ ~ / written as %XX.
[[nodiscard]] std::string file_uri_of_path(std::string_view path);
// Each address followed by CR LF, as a "text/uri-list" holds them.
[[nodiscard]] std::string uri_list_bytes(std::span<const std::string> uris);
// Appends the local path each member has under `root` (empty segments and a final "/" dropped).
void member_local_paths(std::string_view root, std::span<const std::string> members, std::vector<std::string>& out);
// "1 link or special file inside was left out." and its plural; none for 0.
[[nodiscard]] std::optional<std::string> left_out_links_text(std::uint64_t count);

// Removes the private folder of a member opened from an archive (the copy's parent, when it is
// a real "orvalend-zip-..." folder), with everything in it; errors are ignored.
void remove_preview_copy_folder(const std::string& copy_path);
// Seconds after which the copy handed to the default application is removed.
inline constexpr unsigned kPreviewCopyLifetime = 600;

// Nothing when the members can be copied out together, else why not.
[[nodiscard]] std::optional<std::string> copy_members_refusal(std::span<const ArchiveMemberRef> members);
// The members' paths as the segments an extraction's selection takes.
[[nodiscard]] std::vector<std::vector<std::string>> member_selection(std::span<const ArchiveMemberRef> members);

}  // namespace tw
