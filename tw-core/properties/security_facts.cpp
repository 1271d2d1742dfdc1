/*
 * Translates between Unix mode bits and the rows of rights shown for an owner, a group and others.
 * principal_has_right reads a tick from the mode, tick_right gives the mode after a tick changes,
 * and both select a principal's three bits with the same shift. security_facts_from packs an
 * item's facts into the record used for display. These functions only compute values and change
 * nothing on disk.
 */
#include "tw-core/properties/security_facts.hpp"

#include <format>

namespace tw {
namespace {

// The order here is the order of the rows.
constexpr std::array kFileRights{PermissionRight::FullControl, PermissionRight::Modify,
                                 PermissionRight::ReadExecute, PermissionRight::Read,
                                 PermissionRight::Write,       PermissionRight::SpecialPermissions};
constexpr std::array kFolderRights{PermissionRight::FullControl,        PermissionRight::Modify,
                                   PermissionRight::ReadExecute,        PermissionRight::ListFolderContents,
                                   PermissionRight::Read,               PermissionRight::Write,
                                   PermissionRight::SpecialPermissions};

// The values of read, write and execute within one octal digit of a mode.
constexpr std::uint32_t kR = 4, kW = 2, kX = 1;

}  // namespace

const char* permission_right_title(PermissionRight right) {
  switch (right) {
    case PermissionRight::FullControl: return "Full control";
    case PermissionRight::Modify: return "Modify";
    case PermissionRight::ReadExecute: return "Read & execute";
    case PermissionRight::ListFolderContents: return "List folder contents";
    case PermissionRight::Read: return "Read";
    case PermissionRight::Write: return "Write";
    case PermissionRight::SpecialPermissions: break;
  }
  return "Special permissions";
}

// The spans refer to constant arrays with static lifetime, so callers may keep them.
std::span<const PermissionRight> rights_for_kind(bool is_folder) {
  if (is_folder) return kFolderRights;
  return kFileRights;
}

Principal principal_of_row(int row) {
  if (row == 1) return Principal::Group;
  if (row == 2) return Principal::Others;
  return Principal::Owner;
}

bool principal_has_right(std::optional<std::uint32_t> mode, Principal principal, PermissionRight right, bool is_folder) {
  const std::uint32_t m = mode.value_or(0);
  const int shift = principal == Principal::Owner ? 6 : principal == Principal::Group ? 3 : 0;
  // For mode 0o754 and the group, the shift by 3 and the mask leave 5: read and execute, but not
  // write.
  const std::uint32_t bits = (m >> shift) & 7u;
  auto has = [bits](std::uint32_t needed) { return (bits & needed) == needed; };
  switch (right) {
    case PermissionRight::FullControl: return has(kR | kW | kX);
    // A folder also needs execute, because without it the entries inside cannot be reached or
    // changed.
    case PermissionRight::Modify: return has(is_folder ? (kR | kW | kX) : (kR | kW));
    case PermissionRight::ReadExecute: return has(kR | kX);
    case PermissionRight::ListFolderContents: return is_folder && has(kR | kX);
    case PermissionRight::Read: return has(kR);
    case PermissionRight::Write: return has(kW);
    case PermissionRight::SpecialPermissions: break;
  }
  // Special permissions are the setuid bit for the owner, setgid for the group and the sticky bit
  // for others.
  const std::uint32_t special = principal == Principal::Owner ? 04000u : principal == Principal::Group ? 02000u : 01000u;
  return (m & special) != 0;
}

// Unticking takes away one bit, so lesser rights survive. Unticking the owner's full control on a
// file turns 0o755 into 0o655, which still gives Modify; on a folder it gives 0o555, which still
// gives Read & execute.
std::uint32_t tick_right(std::uint32_t mode, Principal principal, PermissionRight right, bool ticked, bool is_folder) {
  std::uint32_t added = 0, removed = 0;
  switch (right) {
    case PermissionRight::FullControl:
      added = kR | kW | kX;
      removed = is_folder ? kW : kX;
      break;
    case PermissionRight::Modify:
      added = is_folder ? (kR | kW | kX) : (kR | kW);
      removed = kW;
      break;
    case PermissionRight::ReadExecute:
    case PermissionRight::ListFolderContents:
      added = kR | kX;
      removed = kX;
      break;
    case PermissionRight::Read: added = removed = kR; break;
    case PermissionRight::Write: added = removed = kW; break;
    // Both masks stay 0, so ticking this row returns the mode unchanged.
    case PermissionRight::SpecialPermissions: break;
  }
  const int shift = principal == Principal::Owner ? 6 : principal == Principal::Group ? 3 : 0;
  // Bits outside the principal's three are carried over, including the special bits.
  return ticked ? mode | (added << shift) : mode & ~(removed << shift);
}

// Id 1000 without a name, or with an empty one, is shown as "1000".
std::optional<AccountEntry> principal_text(bool known, std::uint32_t id, const std::optional<std::string>& name) {
  if (!known) return std::nullopt;
  return AccountEntry{name && !name->empty() ? *name : std::to_string(id), id};
}

// The mask drops the file type: 0o100644 becomes "0o644".
std::string mode_octal_text(std::uint32_t mode) { return std::format("0o{:o}", mode & 07777u); }

SecurityFacts security_facts_from(const ItemFacts& facts, std::string shown_name, std::string object_name,
                                  bool can_change) {
  SecurityFacts out;
  out.uri = facts.entry.uri;
  out.name = std::move(shown_name);
  out.object_name = std::move(object_name);
  // The 0 is only a filler for a missing id; has_value goes along with it, so an unknown owner is
  // not shown as root.
  out.owner = principal_text(facts.uid.has_value(), facts.uid.value_or(0), facts.owner);
  out.group = principal_text(facts.gid.has_value(), facts.gid.value_or(0), facts.group);
  // Without a mode both fields stay empty, which differs from a mode of 0.
  if (facts.mode) {
    out.mode = *facts.mode & 07777u;
    out.mode_text = mode_octal_text(*facts.mode);
  }
  out.is_folder = facts.entry.is_dir;
  out.can_change = can_change;
  return out;
}

}  // namespace tw
