/*
 * Finds earlier versions of a file or folder in snapshots, and vets where a version may be
 * restored. version_lookup normalises the address, asks an SMB server for shadow copies where that
 * applies, and otherwise lists snapshot collections: a configured source that covers the address,
 * or guessed folder names. For each snapshot, walk descends from its top folder to the item. One
 * Found value gathers versions, problems and the truncation mark through these steps. Cancellation
 * ends the lookup with an error, while other failures of a query or listing become problem texts
 * and the search goes on.
 */
#include "tw-core/versions/lookup.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <format>
#include <memory>

#include "tw-core/base/gobject.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/file_name.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/network/shadow_copies.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {
namespace {

constexpr std::size_t kCollectionListingLimit = 100;
constexpr std::size_t kMaxTokens = 100;
// Applied once at the end, so the list gathered on the way may be longer.
constexpr std::size_t kMaxProblems = 8;

constexpr const char* kListAttributes =
    "standard::name,standard::display-name,standard::type,standard::is-symlink,standard::size,"
    "standard::content-type,standard::icon,time::modified,unix::mode,access::can-read";

// For collections whose entries are just passed through: enough for the name, the walkable test
// and the folder time, without the costlier content type and icon.
constexpr const char* kFolderListAttributes =
    "standard::name,standard::display-name,standard::type,standard::is-symlink,time::modified";

struct Found {
  std::vector<PreviousVersion> versions;
  std::vector<std::string> problems;
  bool truncated = false;
};

bool cancelled(GCancellable* cancellable) { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }

// Each 0 in the shape stands for one digit and other characters must match as they are. Digits are
// not checked as a date: @GMT-2024.13.40-00.00.00 passes.
bool is_gmt_token(std::string_view name) {
  constexpr std::string_view kShape = "@GMT-0000.00.00-00.00.00";
  if (name.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (kShape[i] == '0' ? (name[i] < '0' || name[i] > '9') : name[i] != kShape[i]) return false;
  return true;
}

// Every byte but the unreserved ones escaped, so "@GMT-..." joins as "%40GMT-...".
std::string encode_segment(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so a byte from 0x80 up shifts to an index of 8 to 15 and not to a negative one.
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Gives none, and notes a problem, for a name that validate_file_name refuses; callers then skip
// that snapshot. Trailing slashes go first, so /data/ and snap join as /data/snap.
std::optional<std::string> join_address(std::string_view folder, std::string_view name, Found& found) {
  if (auto valid = validate_file_name(name); !valid) {
    found.problems.push_back(std::format("{}: {}", name, valid.error()));
    return std::nullopt;
  }
  while (folder.ends_with('/')) folder.remove_suffix(1);
  return std::format("{}/{}", folder, encode_segment(name));
}

// Symbolic links are refused even when they point to a folder, so a walk does not follow one out
// of the snapshot.
bool walkable(const Entry& entry) { return entry.kind == EntryKind::Directory && !entry.is_symlink; }

// The item below a snapshot's top folder: none when it has no version there. Only the item
// itself is read whole; the folders on the way are asked whether they are folders.
std::expected<std::optional<Entry>, VersionsError> walk(VersionLister& lister, Entry top, std::string_view relative,
                                                        Found& found, GCancellable* cancellable) {
  std::vector<std::string_view> segments;
  // Cuts the path at slashes and drops empty pieces: /a//b gives a and b. At the last piece end is
  // the size, so at passes it and the loop ends.
  for (std::size_t at = 0; at < relative.size();) {
    std::size_t end = relative.find('/', at);
    if (end == std::string_view::npos) end = relative.size();
    if (end > at) segments.push_back(relative.substr(at, end - at));
    at = end + 1;
  }
  // The item is the snapshot's top folder itself; the entry at hand is the version and nothing
  // more is asked.
  if (segments.empty()) return std::optional<Entry>(std::move(top));
  if (!walkable(top)) return std::optional<Entry>{};
  std::string address = std::move(top.uri);
  // Sorts a failure for the walk: cancelling ends the lookup, a missing item means no version
  // here, and the rest is noted and also counts as no version. The address is captured by
  // reference, so the problem names the step that failed.
  auto failed = [&](const ActionError& error) -> std::expected<std::optional<Entry>, VersionsError> {
    if (error.kind == ActionError::Kind::Cancelled)
      return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
    if (error.kind != ActionError::Kind::NotFound) found.problems.push_back(std::format("{}: {}", address, error.message()));
    return std::optional<Entry>{};
  };
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (cancelled(cancellable)) return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
    while (address.ends_with('/')) address.pop_back();
    address += '/';
    // Segments come from an address and keep their escapes, so they are not encoded again as
    // join_address does with a listed name.
    address += segments[i];
    // The last segment may be a file or a link; the folder test is for those before it.
    if (i + 1 == segments.size()) {
      auto item = lister.query(address, cancellable);
      if (!item) return failed(item.error());
      return std::optional<Entry>(std::move(*item));
    }
    auto folder = lister.query_walkable(address, cancellable);
    if (!folder) return failed(folder.error());
    // A file or link stands where a folder is needed, so the item cannot be below it; no problem
    // is noted.
    if (!*folder) return std::optional<Entry>{};
  }
  return std::optional<Entry>{};
}

// The shadow copies of an SMB item; whether the server gave any token, so the folders are left.
std::expected<bool, VersionsError> shadow_copy_versions(ShadowCopyProvider& provider, std::string_view address,
                                                        const std::string& share_root, VersionLister& lister,
                                                        Found& found, GCancellable* cancellable) {
  auto listed = provider.list(address, cancellable);
  if (!listed) {
    if (listed.error().kind == ShadowCopyError::Kind::Cancelled)
      return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
    // A server that cannot answer is noted and reported as false, so the caller still tries the
    // snapshot folders.
    found.problems.push_back(std::format("{}: {}", share_root, listed.error().message()));
    return false;
  }
  if (listed->incomplete || listed->names.size() > kMaxTokens) found.truncated = true;
  const std::string_view relative = strip_path_prefix(address, share_root).value_or("");
  for (std::size_t i = 0; i < listed->names.size() && i < kMaxTokens; ++i) {
    const std::string& token = listed->names[i];
    if (!is_gmt_token(token)) continue;
    if (cancelled(cancellable)) return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
    auto top = join_address(share_root, token, found);
    if (!top) continue;
    auto top_entry = lister.query(*top, cancellable);
    if (!top_entry) {
      if (top_entry.error().kind == ActionError::Kind::Cancelled)
        return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
      if (top_entry.error().kind != ActionError::Kind::NotFound)
        found.problems.push_back(std::format("{}: {}", *top, top_entry.error().message()));
      continue;
    }
    // walk builds its addresses from uri, so it must hold the one just asked for, with the token
    // escaped.
    top_entry->uri = *top;
    auto item = walk(lister, std::move(*top_entry), relative, found, cancellable);
    if (!item) return std::unexpected(item.error());
    if (!*item) continue;
    found.versions.push_back({std::move(**item), std::nullopt, token, *top, share_root});
    if (found.versions.size() >= kMaxVersions) {
      found.truncated = true;
      break;
    }
  }
  // True even when no token was well formed or held the item: an answer with names stands in for
  // the folder scan.
  return !listed->names.empty();
}

std::expected<void, VersionsError> collection_versions(VersionLister& lister, const SnapshotSource& candidate,
                                                       std::string_view address, std::vector<Entry> entries,
                                                       Found& found, GCancellable* cancellable) {
  const std::string_view relative = strip_path_prefix(address, candidate.live).value_or("");
  for (Entry& entry : entries) {
    if (cancelled(cancellable)) return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
    // Needed with list_folders too, which asks for fewer attributes but leaves files and links in
    // the listing.
    if (!walkable(entry)) continue;
    auto top = join_address(candidate.snapshots, entry.name, found);
    if (!top) continue;
    // A negative time is dropped rather than passed on. For Snapper this is the time of the outer
    // folder, not of the snapshot inside it.
    const std::optional<std::int64_t> folder_time =
        entry.modified && *entry.modified >= 0 ? entry.modified : std::nullopt;
    // A copy, because entry.name is still needed for the version after walk has taken this one.
    Entry top_entry = entry;
    // Here the files lie one level deeper: entry 42 of .snapshots has its top folder at
    // .snapshots/42/snapshot, which is queried because the listing described 42 itself.
    if (candidate.layout == SnapshotLayout::Snapper) {
      *top += "/snapshot";
      auto queried = lister.query(*top, cancellable);
      if (!queried) {
        if (queried.error().kind == ActionError::Kind::Cancelled)
          return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
        if (queried.error().kind != ActionError::Kind::NotFound)
          found.problems.push_back(std::format("{}: {}", *top, queried.error().message()));
        continue;
      }
      top_entry = std::move(*queried);
    }
    top_entry.uri = *top;
    auto item = walk(lister, std::move(top_entry), relative, found, cancellable);
    if (!item) return std::unexpected(item.error());
    if (!*item) continue;
    found.versions.push_back({std::move(**item), folder_time, entry.name, *top, candidate.snapshots});
    // The hundredth version is the limit, whether or not entries are left.
    if (found.versions.size() >= kMaxVersions) {
      found.truncated = true;
      break;
    }
  }
  return {};
}

std::string_view trimmed(std::string_view live) {
  while (live.size() > 1 && live.ends_with('/')) live.remove_suffix(1);
  return live;
}

bool covers(const SnapshotSource& source, std::string_view address) {
  const std::string_view live = trimmed(source.live);
  // The slash after the prefix keeps siblings apart: a live folder ending in /data covers /data/a
  // but not /database.
  return address == live || (address.starts_with(live) && address.size() > live.size() && address[live.size()] == '/');
}

ActionError gio_failure(GError* error) { return gio_error_text(error); }

}  // namespace

std::optional<std::string> smb_share_root(std::string_view address) {
  auto split = split_address(address);
  auto scheme = address_scheme(address);
  if (!split || !scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) return std::nullopt;
  // An address whose path is /data/a/b gives the share data; what lies below is dropped. With no
  // share, as when the address names just a server, there is no root.
  std::string_view path = split->path;
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string_view share = path.substr(0, path.find('/'));
  if (share.empty()) return std::nullopt;
  return std::format("smb://{}/{}", split->authority, share);
}

std::vector<SnapshotSource> lookup_candidates(const std::vector<SnapshotSource>& sources, std::string_view address,
                                              bool is_folder) {
  // The deepest covering source wins: with /srv and /srv/home, an item in /srv/home takes the
  // second. Equal lengths keep the earlier one, and slashes at the end do not count.
  const SnapshotSource* covering = nullptr;
  for (const auto& source : sources)
    if (covers(source, address) && (covering == nullptr || trimmed(source.live).size() > trimmed(covering->live).size()))
      covering = &source;
  // A configured source replaces the guesses below instead of adding to them.
  if (covering != nullptr) return {*covering};
  std::vector<SnapshotSource> out;
  auto add = [&](const std::string& live, std::string_view name, SnapshotLayout layout) {
    out.push_back({live, std::format("{}/{}", trimmed(live), name), layout});
  };
  if (auto root = smb_share_root(address)) {
    add(*root, ".snapshot", SnapshotLayout::Direct);
    // %23 is an escaped #, which would otherwise begin a fragment in the address.
    add(*root, "%23snapshot", SnapshotLayout::Direct);
    add(*root, ".zfs/snapshot", SnapshotLayout::Direct);
    add(*root, ".snapshots", SnapshotLayout::Snapper);
    return out;
  }
  std::string base(address);
  if (!is_folder) {
    if (auto slash = base.rfind('/'); slash != std::string::npos) base.resize(slash);
  }
  add(base, ".snapshot", SnapshotLayout::Direct);
  add(base, ".zfs/snapshot", SnapshotLayout::Direct);
  add(base, ".snapshots", SnapshotLayout::Snapper);
  return out;
}

std::expected<VersionsLookup, VersionsError> version_lookup(VersionsService& service, VersionLister& lister,
                                                            std::string_view address_text, bool is_folder,
                                                            GCancellable* cancellable) {
  auto normalised = normalise_location(address_text);
  if (!normalised) return std::unexpected(VersionsError::message_kind(normalised.error()));
  const std::string& address = *normalised;
  VersionsLookup out;
  Found found;
  const auto sources = read_snapshot_sources(service);
  for (const auto& source : sources)
    if (covers(source, address)) out.covering_sources.push_back(source);

  bool shadow_copies_answered = false;
  const auto share_root = smb_share_root(address);
  // A covering source takes precedence over shadow copies, which are asked for only on SMB and
  // where the service has a provider.
  if (out.covering_sources.empty() && share_root && service.shadow_copies()) {
    const auto roots = SnapshotSources::load(service);
    const std::vector<std::string> known(roots.begin(), roots.end());
    // An address already inside a known snapshot is not asked for shadow copies; the folder scan
    // below still runs for it.
    if (!is_snapshot_address(known, address)) {
      auto answered = shadow_copy_versions(*service.shadow_copies(), address, *share_root, lister, found, cancellable);
      if (!answered) return std::unexpected(answered.error());
      shadow_copies_answered = *answered;
    }
  }
  if (!shadow_copies_answered) {
    for (const auto& candidate : lookup_candidates(sources, address, is_folder)) {
      if (cancelled(cancellable)) return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
      // Only where the item is the snapshot's top folder itself is a listed entry a version.
      const bool tops_are_versions = strip_path_prefix(address, candidate.live).value_or("").find_first_not_of('/') ==
                                     std::string_view::npos;
      // Where the tops are versions, the listed entry itself goes out as the result and needs the
      // full attributes; elsewhere the light listing does.
      auto listing = tops_are_versions ? lister.list(candidate.snapshots, kCollectionListingLimit, cancellable)
                                       : lister.list_folders(candidate.snapshots, kCollectionListingLimit, cancellable);
      if (!listing) {
        if (listing.error().kind == ActionError::Kind::Cancelled)
          return std::unexpected(VersionsError::fixed(VersionsError::Kind::Cancelled));
        found.problems.push_back(std::format("{}: {}", candidate.snapshots, listing.error().message()));
        continue;
      }
      // Counted as readable before the scan, so a collection without a version of the item is
      // named too.
      out.readable_collections.push_back(candidate.snapshots);
      if (listing->more) found.truncated = true;
      service.remember_root(candidate.snapshots);
      if (auto scanned = collection_versions(lister, candidate, address, std::move(listing->entries), found, cancellable);
          !scanned)
        return std::unexpected(scanned.error());
      // Enough versions end the whole loop, so later candidates are neither listed nor named as
      // readable.
      if (found.versions.size() > 99) break;
    }
  }

  // Descending by snapshot; being stable, the sort keeps equal ones in the order they were found.
  std::ranges::stable_sort(found.versions, std::greater<>(), &PreviousVersion::snapshot);
  if (found.problems.size() > kMaxProblems) found.problems.resize(kMaxProblems);
  out.versions = std::move(found.versions);
  out.problems = std::move(found.problems);
  out.truncated = found.truncated;
  return out;
}

namespace {

std::expected<VersionLister::Listing, ActionError> gio_listing(std::string_view address, const char* attributes,
                                                               std::size_t limit, GCancellable* cancellable) {
  using Listing = VersionLister::Listing;
  GFile* folder = g_file_new_for_uri(std::string(address).c_str());
  GError* error = nullptr;
  GFileEnumerator* children = g_file_enumerate_children(folder, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                                        cancellable, &error);
  if (children == nullptr) {
    g_object_unref(folder);
    return std::unexpected(gio_failure(error));
  }
  Listing out;
  for (;;) {
    GFileInfo* info = g_file_enumerator_next_file(children, cancellable, &error);
    // Null means the end or a failure; the error tells them apart after the loop.
    if (info == nullptr) break;
    // One entry past the limit is read to learn whether there is more: with a limit of 100,
    // exactly 100 entries leave more false and a 101st sets it, unkept.
    if (out.entries.size() >= limit) {
      out.more = true;
      g_object_unref(info);
      break;
    }
    GFile* child = g_file_enumerator_get_child(children, info);
    out.entries.push_back(Entry::from_file_info(child, info));
    g_object_unref(child);
    g_object_unref(info);
  }
  g_object_unref(children);
  g_object_unref(folder);
  // A failure midway discards the entries already read, so a partial listing is not taken for a
  // whole one.
  if (error != nullptr) return std::unexpected(gio_failure(error));
  return out;
}

}  // namespace

std::expected<VersionLister::Listing, ActionError> GioVersionLister::list(std::string_view address, std::size_t limit,
                                                                          GCancellable* cancellable) {
  return gio_listing(address, kListAttributes, limit, cancellable);
}

std::expected<VersionLister::Listing, ActionError> GioVersionLister::list_folders(std::string_view address,
                                                                                  std::size_t limit,
                                                                                  GCancellable* cancellable) {
  return gio_listing(address, kFolderListAttributes, limit, cancellable);
}

// The fallback for listers without a cheaper way: a full query, judged by walkable.
std::expected<bool, ActionError> VersionLister::query_walkable(std::string_view address, GCancellable* cancellable) {
  auto entry = query(address, cancellable);
  if (!entry) return std::unexpected(std::move(entry.error()));
  return walkable(*entry);
}

std::expected<bool, ActionError> GioVersionLister::query_walkable(std::string_view address,
                                                                  GCancellable* cancellable) {
  // A local folder is one lstat(2); any failure but a missing item is asked again through GIO,
  // for the same words in the problem text.
  if (address.starts_with("file://")) {
    // An address without escapes, query or fragment is its path after "file://" as it stands.
    const std::string_view plain = address.substr(7);
    const bool as_is = plain.starts_with('/') && plain.find_first_of("%?#") == std::string_view::npos;
    // GLib undoes the escapes; an address it cannot turn into a local path gives null and goes on
    // to GIO.
    GLibPtr<char> decoded{as_is ? nullptr : g_filename_from_uri(std::string(address).c_str(), nullptr, nullptr)};
    if (as_is || decoded) {
      const std::string path = as_is ? std::string(plain) : std::string(decoded.get());
      struct stat info {};
      // lstat describes a link itself, so a link to a folder answers false, as walkable does.
      if (lstat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
      // The text stays empty because walk drops a missing item without showing it.
      if (errno == ENOENT) return std::unexpected(ActionError{ActionError::Kind::NotFound, {}});
    }
  }
  GFile* file = g_file_new_for_uri(std::string(address).c_str());
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK,
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  g_object_unref(file);
  if (info == nullptr) return std::unexpected(gio_failure(error));
  // GIO answers a folder it may not look into with a record that has no type.
  const bool folder = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_TYPE) &&
                      g_file_info_get_file_type(info) == G_FILE_TYPE_DIRECTORY &&
                      !(g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK) &&
                        g_file_info_get_is_symlink(info));
  g_object_unref(info);
  return folder;
}

std::expected<Entry, ActionError> GioVersionLister::query(std::string_view address, GCancellable* cancellable) {
  GFile* file = g_file_new_for_uri(std::string(address).c_str());
  GError* error = nullptr;
  // Links are not followed, so a link in a snapshot comes back as a link and not as its target.
  GFileInfo* info = g_file_query_info(file, kListAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  if (info == nullptr) {
    g_object_unref(file);
    return std::unexpected(gio_failure(error));
  }
  Entry entry = Entry::from_file_info(file, info);
  g_object_unref(info);
  g_object_unref(file);
  return entry;
}

}  // namespace tw

namespace tw {

// Refuses a destination inside a known snapshot collection and returns the normalised address,
// which is the form that was tested; callers should go on with that one and not with their own
// text.
std::expected<std::string, VersionsError> check_restore_destination(const VersionsService& service,
                                                                   std::string_view text) {
  auto normalised = normalise_location(text);
  if (!normalised) return std::unexpected(VersionsError::message_kind(normalised.error()));
  const auto roots = SnapshotSources::load(service);
  const std::vector<std::string> known(roots.begin(), roots.end());
  if (is_snapshot_address(known, *normalised))
    return std::unexpected(VersionsError::fixed(VersionsError::Kind::InsideCollection));
  return *normalised;
}

// For text as typed: the normaliser, given the home folder, turns it into an address, which then
// passes the same collection test as a ready one.
std::expected<std::string, VersionsError> parse_restore_destination(const VersionsService& service,
                                                                   std::string_view text, std::string_view home) {
  auto typed = normalise_location_text(text, std::nullopt, home);
  if (!typed) return std::unexpected(VersionsError::message_kind(typed.error()));
  return check_restore_destination(service, *typed);
}

}  // namespace tw
