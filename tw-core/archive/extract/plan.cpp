/*
 * Turns a list of archive members into a plan of folders, files and links, or refuses the whole
 * list with one error. Both planners run plan_members, which asks a step for each member's item
 * and hands it to add_item; there PathTree finds clashes between paths, and the running totals are
 * held to the limits. The check functions vet a member before its item reaches the tree, which
 * relies on paths without a trailing slash. Nothing is written and no data is unpacked: the work
 * rests on what the members record.
 */
#include "tw-core/archive/extract/plan.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/transfer/limits.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;
using Failure = std::unexpected<ArchiveError>;
Failure fail(Kind kind) { return Failure(ArchiveError::of(kind)); }

// The values of S_IFMT, S_IFREG and S_IFDIR, in octal.
constexpr std::uint32_t kTypeBits = 0170000;
constexpr std::uint32_t kRegular = 0100000;
constexpr std::uint32_t kFolder = 0040000;

// The Unix mode the member records; a ZIP made elsewhere than on Unix keeps none.
std::uint32_t member_mode(const ArchiveMember& m) {
  // In a ZIP the high byte of version_made_by names the host system, and 3 is Unix: 0x031E keeps
  // its mode, 0x0014 gives 0. With external attributes of 0x81A40000 the shift gives 0x81A4, which
  // is 0100644.
  const bool zip_like = m.method != MemberMethod::SevenZip && m.method != MemberMethod::Rar;
  if (zip_like && m.version_made_by != 0 && (m.version_made_by >> 8) != 3) return 0;
  return (m.external_attributes >> 16) & 0xFFFF;
}

// A folder "a/" and a file "a" have the same path afterwards, so they meet in the tree as
// duplicates.
std::string_view trim_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
}

// `step` for each piece of `path` split at "/", empty pieces kept, up to the first failure.
template <typename Step>
std::expected<void, ArchiveError> for_each_segment(std::string_view path, Step step) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (auto ok = step(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        !ok)
      return ok;
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  (void)for_each_segment(path, [&](std::string_view piece) -> std::expected<void, ArchiveError> {
    out.push_back(piece);
    return {};
  });
  return out;
}

std::size_t segment_count(std::string_view path) { return static_cast<std::size_t>(std::ranges::count(path, '/')) + 1; }

// Makes a comparison key, not a name to write: composing first lets an accented letter in one or
// two code points match, then case folding makes README and readme equal. Text that is not valid
// UTF-8 is compared by its bytes.
std::string fold(std::string_view segment) {
  gchar* composed = g_utf8_normalize(segment.data(), static_cast<gssize>(segment.size()), G_NORMALIZE_DEFAULT_COMPOSE);
  if (composed == nullptr) return std::string(segment);
  gchar* folded = g_utf8_casefold(composed, -1);
  std::string out(folded);
  g_free(folded);
  g_free(composed);
  return out;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::expected<void, ArchiveError> check_size(const ArchiveMember& m, const ExtractLimits& limits) {
  const std::uint64_t size = m.size.value_or(0);
  if (m.path.ends_with('/') && size != 0) return fail(Kind::InconsistentSizes);
  std::uint64_t cap = 0;
  // With a max_ratio of 100, 50 packed bytes allow 5,000 unpacked ones; a packed size of 0 counts
  // as 1 and allows 100. A product beyond 64 bits becomes the largest value, so the ratio no
  // longer limits and only max_file_bytes does.
  if (__builtin_mul_overflow(std::max<std::uint64_t>(m.compressed_size, 1), limits.max_ratio, &cap)) cap = UINT64_MAX;
  if (size > limits.max_file_bytes || size > cap) return fail(Kind::PerFileLimit);
  return {};
}

std::expected<void, ArchiveError> check_segments(std::string_view path, const ExtractLimits& limits) {
  if (segment_count(path) > limits.max_depth) return fail(Kind::NestingTooDeep);
  return for_each_segment(path, check_path_segment);
}

// The planned paths as a tree: each node is one segment under its parent's index, so a path
// costs a node for each new segment only, and a planned path is a mark on its last node.
class PathTree {
 public:
  // Two walks: the first only looks whether the same folded path is already planned, the second
  // adds what is missing. After "docs/a", the path "DOCS/A" is a duplicate and "Docs/b" a conflict
  // of spelling, while a later folder member "docs" finds the implied node and marks it. A
  // conflict can only come up on a node that exists, thus before the first new one, so a failed
  // insert adds nothing.
  std::expected<void, ArchiveError> insert(std::string_view path, PlanItemKind kind) {
    const std::vector<std::string_view> segments = split(path);
    folded_.resize(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) folded_[i] = fold(segments[i]);
    // The same folded path planned before, before any spelling or kind is compared.
    std::size_t at = kRoot;
    for (const std::string& f : folded_) {
      const auto found = index_.find(key(at, f));
      at = found == index_.end() ? kNone : found->second;
      if (at == kNone) break;
    }
    if (at != kNone && nodes_[at].planned) return fail(Kind::DuplicateNames);
    std::size_t parent = kRoot;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      // Segments before the last must be folders, so "a/b" conflicts with a file "a" in either
      // order.
      const PlanItemKind wanted = i + 1 == segments.size() ? kind : PlanItemKind::Folder;
      const std::string& k = key(parent, folded_[i]);
      if (auto found = index_.find(k); found != index_.end()) {
        const Node& node = nodes_[found->second];
        // One name is one kind, spelled one way: Docs/a beside docs/b is ambiguous.
        if (node.kind != wanted || node.segment != segments[i]) return fail(Kind::ConflictingPaths);
        parent = found->second;
        continue;
      }
      nodes_.push_back({std::string(segments[i]), wanted, false});
      index_.emplace(k, nodes_.size() - 1);
      parent = nodes_.size() - 1;
    }
    nodes_[parent].planned = true;
    return {};
  }
  [[nodiscard]] std::size_t size() const { return nodes_.size(); }
  [[nodiscard]] std::uint64_t folders() const {
    return static_cast<std::uint64_t>(std::ranges::count(nodes_, PlanItemKind::Folder, &Node::kind));
  }

 private:
  // kRoot is the parent of top-level segments and stands for no node; kNone says that nothing was
  // found. Both are marks only and never index nodes_.
  static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNone = static_cast<std::size_t>(-2);
  struct Node {
    std::string segment;
    PlanItemKind kind;
    bool planned;  // a member's own path, not only a folder implied by deeper paths
  };
  // The parent's index in its bytes, then the folded segment: short keys stay in the string.
  const std::string& key(std::size_t parent, std::string_view folded) {
    // The index has a fixed width, so two different pairs of parent and segment never give the
    // same key.
    key_.assign(reinterpret_cast<const char*>(&parent), sizeof parent);
    key_.append(folded);
    return key_;
  }
  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> folded_;
  std::string key_;
};

// Whether the path's first segments are `chosen`, byte for byte (no segments choose every path).
bool is_under(std::string_view path, const std::vector<std::string>& chosen) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // start is past the end once the path has no piece left: for "a" and the choice a, b it is 2
    // against a size of 1. Whole pieces are compared, so "ab" is not under "a".
    if (start > path.size()) return false;
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (path.substr(start, end - start) != chosen[i]) return false;
    start = end + 1;
  }
  return true;
}

bool cancelled(GCancellable* cancellable) { return cancellable != nullptr && g_cancellable_is_cancelled(cancellable); }

// What the whole archive's files may unpack to at the ratio limit. Bytes that a member
// shares with earlier data count as unpacked but not as packed, so data written many times
// over from one place is held to the limit as well; every member still counts as one byte.
std::uint64_t unpacked_allowance(std::span<const ArchiveMember> members, const ExtractLimits& limits) {
  std::uint64_t packed = 0;
  for (const ArchiveMember& m : members) {
    if (m.path.ends_with('/')) continue;
    // The minimum keeps the subtraction from wrapping: 500 packed bytes with 480 repeated add 20,
    // and with 600 repeated give 0, raised to 1 below.
    const std::uint64_t own = m.compressed_size - std::min(m.repeated_bytes, m.compressed_size);
    packed = saturating_add(packed, std::max<std::uint64_t>(own, 1));
  }
  std::uint64_t allowance = 0;
  if (__builtin_mul_overflow(std::max<std::uint64_t>(packed, 1), limits.max_ratio, &allowance)) allowance = UINT64_MAX;
  return allowance;
}

// Adds a planned item to the tree, the totals and the plan.
std::expected<void, ArchiveError> add_item(ExtractPlan& plan, PathTree& tree, PlanItem item, const ArchiveMember& m,
                                           const ExtractLimits& limits, std::uint64_t allowance) {
  // The tree comes first, since its size after the insert is what max_paths is tested against. The
  // total is tested twice, against the fixed limit and against the allowance from the packed
  // bytes, and a breach of the second gives the same error as a single file over its ratio.
  if (auto ok = tree.insert(item.path, item.kind); !ok) return ok;
  if (tree.size() > limits.max_paths) return fail(Kind::TooManyPaths);
  if (item.kind != PlanItemKind::Folder) {
    plan.total_bytes = saturating_add(plan.total_bytes, m.size.value_or(0));
    if (plan.total_bytes > limits.max_total_bytes) return fail(Kind::TotalSizeLimit);
    if (plan.total_bytes > allowance) return fail(Kind::PerFileLimit);
    ++plan.files;
    if (item.kind == PlanItemKind::Link) ++plan.links;
  }
  plan.items.push_back(std::move(item));
  return {};
}

}  // namespace

std::expected<void, ArchiveError> check_member_name(const ArchiveMember& m) {
  const std::string_view path = m.path;
  // A path that differs from the stored one is refused, not repaired. The UTF-8 check must come
  // before g_utf8_strlen, which needs valid text; the limit of 4096 counts characters, not bytes.
  if (path != m.stored_path || path.empty() || !g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr) ||
      g_utf8_strlen(path.data(), static_cast<gssize>(path.size())) > 4096)
    return fail(Kind::InvalidMemberName);
  if (path.starts_with('/')) return fail(Kind::UnsafeMemberPath);
  // The cast matters where char is signed: bytes of 0x80 and above would be negative and look like
  // control characters.
  for (const char c : path)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return fail(Kind::UnsafeMemberPath);
  return {};
}

std::expected<void, ArchiveError> check_path_segment(std::string_view s) {
  // The 255 counts bytes. Windows drops a dot or space at the end of a name and gives ":" a
  // meaning of its own, so such names would not arrive there as written.
  if (s.empty() || s == "." || s == ".." || s.find(':') != std::string_view::npos || s.size() > 255 ||
      s.ends_with('.') || s.ends_with(' '))
    return fail(Kind::PathUnsafeForDestination);
  if (is_reserved_device_name(s)) return fail(Kind::ReservedDeviceName);
  return {};
}

// Judges the target by its text alone. A link "a/b/l" has 3 segments and may climb 2 levels:
// "../../x" passes and "../../../x" does not. A ".." after an ordinary name is refused, since that
// name could itself be a link and the climb would then start elsewhere.
std::expected<void, ArchiveError> check_link_target(std::string_view link_path, std::size_t segments,
                                                    std::string_view target) {
  auto escapes = [&] { return Failure(ArchiveError::link_outside(std::string(trim_slashes(link_path)))); };
  if (target.empty() || target.starts_with('/') ||
      !g_utf8_validate(target.data(), static_cast<gssize>(target.size()), nullptr) ||
      g_utf8_strlen(target.data(), static_cast<gssize>(target.size())) > 4096)
    return escapes();
  for (const gchar* p = target.data(); p < target.data() + target.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return escapes();
  }
  std::size_t climbs = 0;
  bool ordinary = false;
  for (const std::string_view piece : split(target)) {
    if (piece == ".") continue;
    if (piece.empty()) return escapes();
    if (piece == "..") {
      if (ordinary) return escapes();
      ++climbs;
      continue;
    }
    ordinary = true;
  }
  // With 0 segments the subtraction would wrap, so that case is tested first.
  if (segments == 0 || climbs > segments - 1) return escapes();
  return {};
}

namespace {

// The checks of check_member without making its segments.
std::expected<void, ArchiveError> check_member_fully(const ArchiveMember& m, const ExtractLimits& limits) {
  if (auto ok = check_member_name(m); !ok) return Failure(ok.error());
  if (auto ok = check_segments(trim_slashes(m.path), limits); !ok) return Failure(ok.error());
  const std::uint32_t mode = member_mode(m);
  const std::uint32_t type = mode & kTypeBits;
  const bool folder_path = m.path.ends_with('/');
  // Below 010000 there are no type bits, so the member claims no type. 0100644 passes, 0040755
  // passes only with a trailing slash, and a link's 0120777 is refused.
  if (!(mode < 010000 || type == kRegular || (type == kFolder && folder_path))) return fail(Kind::LinkOrSpecialFile);
  const bool encrypted = (m.flags & 0x01) != 0;
  const bool strong = (m.flags & 0x40) != 0;
  if (m.method == MemberMethod::SevenZip) {
    if (encrypted && strong) return fail(Kind::Encrypted7z);
    if (m.seven_zip_status == 2) return fail(Kind::MethodUnsupported7z);
    if (m.seven_zip_status == 3) return fail(Kind::DecoderMemory);
  } else if (m.method == MemberMethod::Rar) {
    if (encrypted && strong) return fail(Kind::RarEncrypted);
  } else {
    // Folder entries too: a method or an encryption no reader here knows is refused for them.
    const bool unknown = m.method == MemberMethod::Other;
    // The order decides the error: an encrypted member with the unknown method 99 is reported for
    // its encryption, one with another unknown method and no strong flag for the method.
    if (encrypted && (strong || (unknown && m.method_number == 99))) return fail(Kind::ZipEncryptionUnsupported);
    if (unknown) return fail(Kind::ZipMethodUnsupported);
  }
  return check_size(m, limits);
}

}  // namespace

std::expected<std::vector<std::string>, ArchiveError> check_member(const ArchiveMember& m,
                                                                   const ExtractLimits& limits) {
  if (auto ok = check_member_fully(m, limits); !ok) return Failure(ok.error());
  std::vector<std::string> segments;
  for (const std::string_view piece : split(trim_slashes(m.path))) segments.emplace_back(piece);
  return segments;
}

// The views point into path, so they end with the item or with a change of its path.
std::vector<std::string_view> PlanItem::segments() const { return split(path); }

std::string_view PlanItem::name() const {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

std::string_view PlanItem::folder() const {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

namespace {

// The walk both planners share: `step` turns one member into its item, or none when the
// member is left out.
template <typename Step>
std::expected<ExtractPlan, ArchiveError> plan_members(std::span<const ArchiveMember> members,
                                                      const ExtractLimits& limits, GCancellable* cancellable,
                                                      Step step) {
  if (members.size() > limits.max_members) return fail(Kind::TooManyEntries);
  const std::uint64_t allowance = unpacked_allowance(members, limits);
  ExtractPlan plan;
  PathTree tree;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (cancelled(cancellable)) return fail(Kind::Cancelled);
    std::expected<std::optional<PlanItem>, ArchiveError> item = step(i, members[i], plan);
    if (!item) return Failure(item.error());
    if (!*item) continue;
    if (auto ok = add_item(plan, tree, std::move(**item), members[i], limits, allowance); !ok) return Failure(ok.error());
  }
  // Folders come from the tree, implied ones included, while members counts the planned items:
  // "a/b.txt" alone gives 1 folder and 1 member.
  plan.folders = tree.folders();
  plan.members = plan.items.size();
  return plan;
}

}  // namespace

std::expected<ExtractPlan, ArchiveError> plan_whole_archive(std::span<const ArchiveMember> members,
                                                            const LinkTargets* link_targets, const ExtractLimits& limits,
                                                            GCancellable* cancellable) {
  return plan_members(
      members, limits, cancellable,
      [&](std::size_t i, const ArchiveMember& m, ExtractPlan&) -> std::expected<std::optional<PlanItem>, ArchiveError> {
        PlanItem item;
        item.member_index = i;
        const auto target = link_targets != nullptr ? link_targets->find(i) : LinkTargets::const_iterator{};
        // A link does not go through check_member_fully, which refuses a link's mode, so name,
        // segments, target and size are checked one by one. Its path is not trimmed, and a
        // trailing slash fails as an empty segment.
        if (link_targets != nullptr && target != link_targets->end()) {
          if (auto ok = check_member_name(m); !ok) return Failure(ok.error());
          if (auto ok = check_segments(m.path, limits); !ok) return Failure(ok.error());
          if (auto ok = check_link_target(m.path, segment_count(m.path), target->second); !ok)
            return Failure(ok.error());
          item.path = m.path;
          if (auto ok = check_size(m, limits); !ok) return Failure(ok.error());
          item.kind = PlanItemKind::Link;
          item.link_target = target->second;
          return item;
        }
        if (auto ok = check_member_fully(m, limits); !ok) return Failure(ok.error());
        item.path = trim_slashes(m.path);
        item.kind = m.path.ends_with('/') ? PlanItemKind::Folder : PlanItemKind::File;
        return item;
      });
}

std::expected<ExtractPlan, ArchiveError> plan_selected_members(std::span<const ArchiveMember> members,
                                                               std::span<const std::vector<std::string>> selection,
                                                               const ExtractLimits& limits, GCancellable* cancellable) {
  return plan_members(
      members, limits, cancellable,
      [&](std::size_t i, const ArchiveMember& m,
          ExtractPlan& plan) -> std::expected<std::optional<PlanItem>, ArchiveError> {
        const std::string_view path = trim_slashes(m.path);
        const bool selected = std::ranges::any_of(selection, [&](const std::vector<std::string>& chosen) {
          return is_under(path, chosen);
        });
        if (!selected) return std::nullopt;
        const std::uint32_t type = member_mode(m) & kTypeBits;
        // A chosen member with an unsafe path, or of a link or special type, is counted and
        // skipped, while a failure of the checks below ends the whole plan. Members that were not
        // chosen reach neither.
        if (!is_safe_member_path(m.path) || m.path != m.stored_path ||
            (type != 0 && type != kRegular && type != kFolder)) {
          ++plan.left_out;
          return std::nullopt;
        }
        if (auto ok = check_member_fully(m, limits); !ok) return Failure(ok.error());
        return PlanItem{std::string(path), std::nullopt, i,
                        m.path.ends_with('/') ? PlanItemKind::Folder : PlanItemKind::File};
      });
}

}  // namespace tw
