/*
 * Builds the entries shown for archive members and discovered computers, chooses files that can
 * picture a folder, and finds the known name for an SMB address. The preview search is in two
 * steps: one pass over the folder keeps the first name in sort order for each kind, then only the
 * winners are given size, time and URI. A refresh reads those same files again and does not search
 * for better ones.
 */
#include "tw-core/entry/item_facts.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/server_address.hpp"

namespace tw {

// Folders carry no size. An unknown time is passed as a false flag with 0, so the 0 is not to be
// read as a date.
std::vector<Entry> archive_member_entries(std::string_view archive, std::span<const ArchiveEntry> entries) {
  std::vector<Entry> out;
  out.reserve(entries.size());
  for (const ArchiveEntry& e : entries) {
    const std::string address = collapse_slashes(ZipLocation{std::string(archive), e.path});
    out.push_back(Entry::from_parts(address, e.name, e.folder,
                                    e.folder ? std::nullopt : std::optional<std::uint64_t>(e.size),
                                    e.modified.has_value(), e.modified.value_or(0)));
  }
  return out;
}

// Replaces the pick only when the candidate sorts strictly before it, so of two that compare equal
// the earlier one stays.
void keep_first_pick(std::optional<PreviewPick>& best, const PreviewPick& candidate) {
  if (!best || compare_names(candidate.key, candidate.name, best->key, best->name) < 0) best = candidate;
}

std::optional<PreviewPick> make_preview_pick(const std::string& folder, std::string_view name,
                                             std::string_view content_type) {
  const std::string path = folder + "/" + std::string(name);
  struct stat st{};
  // Follows links, so size and time are those of the target. Returns nothing if the file has gone.
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  PreviewPick pick;
  pick.name = name;
  pick.key = fold_for_sort(name);
  pick.content_type = content_type;
  pick.size = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_nsec >= 0 && st.st_mtim.tv_nsec < 1'000'000'000)
    pick.modified = std::pair<std::int64_t, std::int64_t>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  pick.uri = uri;
  g_free(uri);
  g_object_unref(file);
  return pick;
}

// Hidden names, names that are not UTF-8 and anything but regular files or links to them are
// passed over, yet they use up the budget, so the picks of a very large folder come from the part
// that was read.
PreviewPicks find_preview_picks(const std::string& folder) {
  PreviewPicks picks;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return picks;
  std::size_t read = 0;
  while (read < kPreviewPickBudget) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be cleared before each call.
    errno = 0;
    dirent* d = readdir(dir);
    if (d == nullptr) {
      // An entry that cannot be read is passed over; the budget bounds a folder that keeps failing.
      if (errno == 0 || errno == EBADF) break;
      ++read;
      continue;
    }
    std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;  // not entries of the folder
    ++read;
    if (name.empty() || name.front() == '.' || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
      continue;
    const std::string path = folder + "/" + std::string(name);
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    } else if (!S_ISREG(st.st_mode)) {
      continue;
    }
    PreviewPick candidate;
    candidate.name = name;
    candidate.key = fold_for_sort(name);
    candidate.content_type = guess_type_from_name(name);
    keep_first_pick(picks.any, candidate);
    // "image/png" has its slash at 5 and gives "image"; a type without a slash is taken whole.
    const std::string_view top = std::string_view(candidate.content_type).substr(0, candidate.content_type.find('/'));
    if (top == "image") keep_first_pick(picks.picture, candidate);
    if (top == "video") keep_first_pick(picks.video, candidate);
  }
  closedir(dir);
  auto finish = [&](std::optional<PreviewPick>& pick) {
    // A winner that vanished since the pass leaves its slot empty; no runner-up was kept.
    if (pick) pick = make_preview_pick(folder, pick->name, pick->content_type);
  };
  finish(picks.picture);
  finish(picks.video);
  finish(picks.any);
  return picks;
}

PreviewPicks refresh_preview_picks(const std::string& folder, const PreviewPicks& previous) {
  auto refresh = [&](const std::optional<PreviewPick>& pick) -> std::optional<PreviewPick> {
    if (!pick) return std::nullopt;
    struct stat st{};
    // Only a missing file drops the pick. Any other failure, such as a denied access, keeps the
    // previous facts.
    if (stat((folder + "/" + pick->name).c_str(), &st) != 0)
      return errno == ENOENT ? std::nullopt : pick;
    auto again = make_preview_pick(folder, pick->name, pick->content_type);
    return again ? again : pick;
  };
  return PreviewPicks{refresh(previous.picture), refresh(previous.video), refresh(previous.any)};
}

// The returned view points into `hosts` and is valid only as long as that name is. The first host
// with a matching key wins.
std::optional<std::string_view> known_host_name(std::span<const KnownHost> hosts, std::string_view address) {
  auto scheme = address_scheme(address);
  if (!scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) return std::nullopt;
  const std::optional<std::string> key = server_key(address);
  if (!key || key->empty()) return std::nullopt;
  for (const KnownHost& k : hosts)
    if (k.key == *key) return std::string_view(k.name);
  return std::nullopt;
}

Entry network_computer_entry(DiscoveredComputer computer) {
  return Entry::virtual_place(computer.address, computer.name, FolderClass::Computer, "computer");
}

}  // namespace tw
