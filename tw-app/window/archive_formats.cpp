/*
 * Decides whether a file is an archive the window can browse, and turns a local path that runs
 * through an archive into an address inside it. A content type found in the checks settles the
 * format; otherwise the suffix of the name does. The path mapping climbs from the full path
 * towards the root, tests the name of each ancestor by suffix alone, and stops at the first one
 * that is a regular file on disk. Nothing is kept between calls.
 */
#include "tw-app/window/archive_formats.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <vector>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

using Kind = OpenedArchive::Kind;

struct TypeFormat {
  std::string_view type;
  Kind kind;
};

constexpr TypeFormat kTypes[] = {
    {"application/zip", Kind::Zip},
    {"application/x-zip", Kind::Zip},
    {"application/x-zip-compressed", Kind::Zip},
    {"application/x-tar", Kind::Tar},
    {"application/x-gtar", Kind::Tar},
    {"application/x-compressed-tar", Kind::Tar},
    {"application/x-bzip-compressed-tar", Kind::Tar},
    {"application/x-bzip2-compressed-tar", Kind::Tar},
    {"application/x-xz-compressed-tar", Kind::Tar},
    {"application/x-zstd-compressed-tar", Kind::Tar},
    {"application/x-7z-compressed", Kind::SevenZip},
    {"application/vnd.rar", Kind::Rar},
    {"application/x-rar", Kind::Rar},
    {"application/x-rar-compressed", Kind::Rar},
    {"application/x-cd-image", Kind::Iso},
    {"application/x-iso9660-image", Kind::Iso},
    {"application/vnd.efi.iso", Kind::Iso},  // what Debian's type database names ISO images
};

struct SuffixFormat {
  std::string_view suffix;
  Kind kind;
};

constexpr SuffixFormat kSuffixes[] = {
    {".tar.gz", Kind::Tar}, {".tar.bz2", Kind::Tar}, {".tar.xz", Kind::Tar}, {".tar.zst", Kind::Tar},
    {".tgz", Kind::Tar},    {".tbz2", Kind::Tar},    {".tbz", Kind::Tar},    {".txz", Kind::Tar},
    {".tzst", Kind::Tar},   {".tar", Kind::Tar},     {".zip", Kind::Zip},    {".7z", Kind::SevenZip},
    {".rar", Kind::Rar},    {".iso", Kind::Iso},
};

}  // namespace

std::optional<OpenedArchive::Kind> archive_format_for_type(std::string_view name,
                                                           const std::optional<std::string>& content_type) {
  // A content type that is not recognised here does not end the search: the suffix still decides,
  // so a .7z file reported under some general type is still browsable.
  if (content_type) {
    if (is_zip_content_class(classify_content_type(*content_type))) return Kind::Zip;
    for (const TypeFormat& known : kTypes)
      if (known.type == *content_type) return known.kind;
  }
  for (const SuffixFormat& known : kSuffixes)
    if (archive_suffix_is(name, known.suffix)) return known.kind;
  return std::nullopt;
}

bool is_browsable_archive(std::string_view name, const std::optional<std::string>& content_type) {
  return archive_format_for_type(name, content_type).has_value();
}

// For the path /d/a.zip/dir/x the loop stores x, then dir, and stops at /d/a.zip. Read backwards,
// the stored parts make the member path dir/x/.
std::optional<std::string> archive_address_for_path(std::string_view address) {
  if (!address.starts_with("file:")) return std::nullopt;
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(address).c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  if (!path) return std::nullopt;
  // Components below the archive, nearest last.
  std::vector<std::string> below;
  std::string walk = path.get();
  for (;;) {
    const auto slash = walk.find_last_of('/');
    // The last component is cut off before a name is tested, so an archive's own path does not
    // match itself. A slash at position 0 means that only the root is left above.
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    below.push_back(walk.substr(slash + 1));
    walk.resize(slash);
    const std::string name = walk.substr(walk.find_last_of('/') + 1);
    // The name is tested first, so stat runs only for names with an archive suffix. A directory
    // called a.zip is not a regular file, and the climb goes on above it.
    struct stat st {};
    if (g_utf8_validate(name.data(), gssize(name.size()), nullptr) && is_browsable_archive(name, std::nullopt) &&
        stat(walk.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      break;
  }
  std::string member;
  for (auto it = below.rbegin(); it != below.rend(); ++it) {
    if (it->empty()) continue;
    if (!g_utf8_validate(it->data(), gssize(it->size()), nullptr)) return std::nullopt;
    member += *it + "/";
  }
  if (!is_safe_member_path(member)) return std::nullopt;
  GLibPtr<char> archive{g_filename_to_uri(walk.c_str(), nullptr, nullptr)};
  if (!archive) return std::nullopt;
  return collapse_slashes(ZipLocation{archive.get(), member});
}

}  // namespace tw
