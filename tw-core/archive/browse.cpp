/*
 * Turns an opened archive's flat member list into rows, either for one folder or for a name
 * search. Both paths open the archive through `sniff_archive_kind`, look for a cancel at each
 * member, drop members whose path or type is not accepted, and build rows with
 * `make_archive_entry`. The folder listing also admits links whose target stays inside, counts
 * what it leaves out, merges members that fall under the same subfolder and sorts the result. The
 * search leaves links out and keeps the archive's order.
 */
#include "tw-core/archive/browse.hpp"

#include <glib.h>

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/archive/worker.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

using Failure = std::unexpected<ArchiveError>;

// The upper half of the attributes holds a Unix mode, whose top four bits are the file type:
// 0xA1FF0000 gives 0xA000, a symbolic link.
std::uint32_t mode_type(const ArchiveMember& m) { return (m.external_attributes >> 16) & 0xF000; }
// Type 0 means that no Unix type was recorded; it passes along with folders (0x4000) and regular
// files (0x8000).
bool plain_type(const ArchiveMember& m) {
  const std::uint32_t type = mode_type(m);
  return type == 0 || type == 0x4000 || type == 0x8000;
}
bool consistent(const ArchiveMember& m) { return m.path == m.stored_path; }

std::string_view trim_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

// Empty pieces are kept, so callers can see doubled or trailing slashes: "a//b" gives "a", "", "b"
// and "a/" gives "a", "". The pieces point into `path` and must not outlive it.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t slash = path.find('/', at);
    out.push_back(path.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at));
    if (slash == std::string_view::npos) return out;
    at = slash + 1;
  }
}

}  // namespace

// A member deeper than one level stands for the folder above it: prefix "a/" with rest "b/c.txt"
// gives the folder "b" with path "a/b/". Such a folder carries the member's time but no sizes.
ArchiveEntry make_archive_entry(std::string_view prefix, std::string_view rest, const ArchiveMember& member) {
  ArchiveEntry entry;
  rest = trim_slashes(rest);
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    entry.folder = true;
    entry.name = rest.substr(0, slash);
  } else {
    entry.folder = member.path.ends_with('/');
    entry.name = rest;
  }
  if (!entry.folder) {
    entry.size = member.size.value_or(0);
    entry.compressed_size = member.compressed_size;
  }
  entry.path = std::string(prefix) + entry.name + (entry.folder ? "/" : "");
  entry.modified = dos_date_time_to_unix(member.dos_date, member.dos_time);
  const bool bit0 = (member.flags & 0x01) != 0;
  const bool strong = bit0 && (member.flags & 0x40) != 0;
  const bool aes = bit0 && member.method == MemberMethod::Other && member.method_number == 99;
  const bool unreadable_7z = member.method == MemberMethod::SevenZip &&
                             (member.seven_zip_status == 2 || member.seven_zip_status == 3);
  // Encryption alone does not rule out a preview: flags 0x01 with an ordinary method can pass,
  // while flags 0x41, or method 99 with bit 0 set, cannot.
  entry.previewable = !entry.folder && entry.size <= kPreviewSizeLimit && !strong && !aes && !unreadable_7z &&
                      has_preview_extension(entry.name);
  entry.encrypted = bit0;
  return entry;
}

// Works on the text alone and checks the depth at every step. For the link "a/b/link" the depth
// starts at 2, so "../../x" is accepted, while "../../../a/x" is refused at its third "..",
// although it would come back down. The length limit counts characters, not bytes.
std::expected<void, ArchiveError> validate_link_target(std::string_view member_path,
                                                       std::span<const std::string_view> segments,
                                                       std::string_view target) {
  const auto outside = [&] { return Failure(ArchiveError::link_outside(std::string(member_path))); };
  if (g_utf8_strlen(target.data(), static_cast<gssize>(target.size())) > 4096) return outside();
  for (char c : target) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || b < 0x20 || b == 0x7F) return outside();
  }
  if (target.empty() || target.starts_with('/')) return outside();
  // Resolved from the link's own folder, the target may never climb above the top.
  std::size_t depth = segments.empty() ? 0 : segments.size() - 1;
  for (std::string_view part : split(target)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (depth == 0) return outside();
      --depth;
    } else {
      ++depth;
    }
  }
  return {};
}

ArchiveBrowseResult browse_archive_folder(const ArchiveAccess& access, std::string_view archive,
                                          std::string_view folder, Ref<GCancellable> cancellable) {
  if (!folder.empty() && !is_safe_member_path(folder)) return Failure(ArchiveError::of(ArchiveError::Kind::InvalidFolder));
  const std::string_view trimmed = trim_slashes(folder);
  // The closing slash keeps the later prefix test on whole names: folder "doc" becomes "doc/",
  // which "docs/x" does not match. The top folder is the empty prefix, which every path matches.
  const std::string prefix = trimmed.empty() ? std::string() : std::string(trimmed) + "/";
  auto opened = sniff_archive_kind(access.source, archive, cancellable);
  if (!opened) return Failure(opened.error());
  const std::vector<ArchiveMember>& members = opened->members();
  const auto* links = opened->link_targets();

  ArchiveFolderListing listing;
  listing.archive = archive;
  listing.folder = prefix;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < members.size() && listing.entries.size() < kArchiveFolderLimit; ++i) {
    if (g_cancellable_is_cancelled(cancellable.get())) return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
    const ArchiveMember& m = members[i];
    // Links are looked up by the member's index. Without a link table this is only a placeholder
    // iterator, and the next line tests the pointer before comparing it.
    const auto link = links != nullptr ? links->find(i) : decltype(links->end()){};
    const bool is_link = links != nullptr && link != links->end();
    if (is_link) {
      const std::vector<std::string_view> segments = split(m.path);
      // A link skips the `plain_type` test that other members must pass, and is held to its target
      // instead. Empty pieces are refused because they would count as depth in
      // `validate_link_target`.
      const bool ok = is_safe_member_path(m.path) && consistent(m) &&
                      std::ranges::none_of(segments, [](std::string_view s) { return s.empty(); }) &&
                      validate_link_target(m.path, segments, link->second).has_value();
      if (!ok) {
        ++listing.skipped;
        continue;
      }
    } else if (!is_safe_member_path(m.path) || !consistent(m) || !plain_type(m)) {
      // Counted before the prefix test, so the number covers refused members in other folders too.
      ++listing.skipped;
      continue;
    }
    // The size test drops the folder's own record: "docs/" is not a row of "docs/", and would
    // leave an empty name.
    if (!m.path.starts_with(prefix) || m.path.size() <= prefix.size()) continue;
    ArchiveEntry entry = make_archive_entry(prefix, std::string_view(m.path).substr(prefix.size()), m);
    if (is_link && !entry.folder) entry.previewable = false;
    // The first member that yields a path wins.
    if (!seen.insert(entry.path).second) continue;
    listing.entries.push_back(std::move(entry));
  }
  listing.truncated = listing.entries.size() >= kArchiveFolderLimit;

  // Names are folded once here instead of at each comparison. `keys[i]` belongs to `entries[i]`,
  // so the entries must stay in place until the order is settled.
  std::vector<std::string> keys;
  keys.reserve(listing.entries.size());
  for (const ArchiveEntry& e : listing.entries) {
    char* folded = g_utf8_casefold(e.name.data(), static_cast<gssize>(e.name.size()));
    keys.emplace_back(folded);
    g_free(folded);
  }
  std::vector<std::size_t> order(listing.entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Folders come first, then names without regard to case. The sort is stable, so "Readme" and
  // "README", which fold alike, keep their archive order.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (listing.entries[a].folder != listing.entries[b].folder) return listing.entries[a].folder;
    return keys[a] < keys[b];
  });
  std::vector<ArchiveEntry> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(listing.entries[i]));
  listing.entries = std::move(sorted);
  return listing;
}

void list_archive_async(ArchiveAccess access, std::string archive, std::string folder, Ref<GCancellable> cancellable,
                        std::move_only_function<void(ArchiveBrowseResult)> done) {
  // This second reference must be taken before the call: the lambda moves `cancellable` away, and
  // the order in which arguments are evaluated is not fixed.
  Ref<GCancellable> watched = cancellable;
  run_archive_task<ArchiveBrowseResult>(
      std::move(watched),
      [access = std::move(access), archive = std::move(archive), folder = std::move(folder),
       cancellable = std::move(cancellable)]() {
        return browse_archive_folder(access, archive, folder, cancellable);
      },
      std::move(done));
}

std::string archive_listing_notice(const ArchiveFolderListing& listing) {
  std::string notice;
  if (listing.skipped > 0) {
    const std::string count = group_digits(number_style(), listing.skipped);
    notice = fill_placeholders(translate_plural("{hidden_unsafe_count} unsafe name or link is hidden.",
                                                "{hidden_unsafe_count} unsafe names or links are hidden.",
                                                listing.skipped),
                               {{"hidden_unsafe_count", count}});
  }
  // The number is written into the translated sentence, so it has to change together with
  // `kArchiveFolderLimit`.
  if (listing.truncated) notice += (notice.empty() ? "" : " ") + translate("Showing the first 5,000 entries.");
  return notice;
}

// A cancel can arrive as the archive error's own kind or inside the file operation behind it; both
// become the same cancelled action, without a message.
ActionError archive_action_error(const ArchiveError& error) {
  if (error.kind == ArchiveError::Kind::Cancelled) return ActionError::cancelled();
  if (error.operation && error.operation->kind == NodeError::Kind::NotFound)
    return {ActionError::Kind::NotFound, error.message()};
  if (error.operation && error.operation->kind == NodeError::Kind::Cancelled) return ActionError::cancelled();
  return {ActionError::Kind::Other, error.message()};
}

ArchiveAccess default_archive_access() { return {archive_previews_dir(), std::nullopt, location_archive_source()}; }

// Goes over recorded members only, so a folder known just from deeper paths is not found. Hits are
// not merged: two members with the same path give two rows.
std::expected<std::vector<ArchiveEntry>, ArchiveError> search_archive_members(
    const ArchiveAccess& access, std::string_view archive, const std::function<bool(std::string_view)>& matcher,
    Ref<GCancellable> cancellable) {
  auto opened = sniff_archive_kind(access.source, archive, cancellable);
  if (!opened) return Failure(opened.error());
  const auto* links = opened->link_targets();
  std::vector<ArchiveEntry> found;
  const std::vector<ArchiveMember>& members = opened->members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (g_cancellable_is_cancelled(cancellable.get())) return Failure(ArchiveError::of(ArchiveError::Kind::Cancelled));
    const ArchiveMember& m = members[i];
    if (links != nullptr && links->contains(i)) continue;
    if (!is_safe_member_path(m.path) || !consistent(m) || !plain_type(m)) continue;
    // The closing slash goes first so that a folder has a base name: "docs/sub/" is matched as
    // "sub", with "docs/" as its parent.
    const std::string_view path = trim_slashes(m.path);
    const std::size_t slash = path.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    char* lower = g_utf8_strdown(base.data(), static_cast<gssize>(base.size()));
    const bool match = matcher(lower);
    // The text the matcher saw ends here, so a matcher must not keep the view.
    g_free(lower);
    if (!match) continue;
    const std::string parent = slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
    found.push_back(make_archive_entry(parent, base, m));
    if (found.size() == kArchiveFolderLimit) break;
  }
  return found;
}

}  // namespace tw
