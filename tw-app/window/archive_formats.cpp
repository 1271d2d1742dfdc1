#include "tw-app/window/archive_formats.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

namespace {

bool ends_with_folded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return g_ascii_strncasecmp(name.data() + name.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

std::optional<ArchiveFormat> archive_format_for_type(std::string_view name, const std::optional<std::string>& content_type) {
  if (content_type) {
    if (is_zip_content_class(classify_content_type(*content_type))) return ArchiveFormat::Zip;
    if (*content_type == "application/x-tar") return ArchiveFormat::Tar;
  }
  if (ends_with_folded(name, ".zip")) return ArchiveFormat::Zip;
  if (ends_with_folded(name, ".tar")) return ArchiveFormat::Tar;
  return std::nullopt;
}

bool is_browsable_archive(std::string_view name, const std::optional<std::string>& content_type) {
  static constexpr std::string_view kTypes[] = {
      "application/zip",
      "application/x-zip",
      "application/x-zip-compressed",
      "application/x-tar",
      "application/x-gtar",
      "application/x-compressed-tar",
      "application/x-bzip-compressed-tar",
      "application/x-bzip2-compressed-tar",
      "application/x-xz-compressed-tar",
      "application/x-zstd-compressed-tar",
      "application/x-7z-compressed",
      "application/vnd.rar",
      "application/x-rar",
      "application/x-rar-compressed",
      "application/x-cd-image",
      "application/x-iso9660-image",
      "application/vnd.efi.iso",  // what Debian's type database names ISO images
  };
  if (content_type && std::ranges::find(kTypes, std::string_view(*content_type)) != std::end(kTypes)) return true;
  for (std::string_view suffix : {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz", ".tbz2", ".tbz", ".txz",
                                  ".tzst", ".tar", ".zip", ".7z", ".rar", ".iso"})
    if (archive_suffix_is(name, suffix)) return true;
  return false;
}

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
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    below.push_back(walk.substr(slash + 1));
    walk.resize(slash);
    const std::string name = walk.substr(walk.find_last_of('/') + 1);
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
