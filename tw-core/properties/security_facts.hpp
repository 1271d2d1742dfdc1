// The Linux owner, group and mode of an item in the terms of a Windows-like Security tab: three
// principals (owner, group, everyone else) and the rights their mode bits give them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tw-core/ops/accounts.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

using AccountEntry = AccountName;

struct SecurityFacts {
  std::string uri;
  std::string name;
  std::string object_name;
  std::optional<AccountEntry> owner;
  std::optional<AccountEntry> group;
  std::optional<std::string> mode_text;  // "0o755"
  std::optional<std::uint32_t> mode;     // masked to 0o7777
  bool is_folder = false;
  bool can_change = false;
};

enum class Principal : std::uint8_t { Owner = 0, Group = 1, Others = 2 };

enum class PermissionRight : std::uint8_t {
  FullControl = 0,
  Modify = 1,
  ReadExecute = 2,
  ListFolderContents = 3,
  Read = 4,
  Write = 5,
  SpecialPermissions = 6,
};

// The English title (its message id).
[[nodiscard]] const char* permission_right_title(PermissionRight right);
// A file's six rows; a folder's seven, "List folder contents" fourth.
[[nodiscard]] std::span<const PermissionRight> rights_for_kind(bool is_folder);
// Row 0, 1 or 2; anything else is the owner.
[[nodiscard]] Principal principal_of_row(int row);
// Whether the principal's bits of the mode (none: 0) give the right.
[[nodiscard]] bool principal_has_right(std::optional<std::uint32_t> mode, Principal principal, PermissionRight right,
                                       bool is_folder);
// The mode after the user ticks (or unticks) one right of a principal: a tick adds the bits the
// right needs, an untick removes the one bit that takes it away.
[[nodiscard]] std::uint32_t tick_right(std::uint32_t mode, Principal principal, PermissionRight right, bool ticked,
                                       bool is_folder);

// An account by its id: the name when one is known, else the id in decimal.
[[nodiscard]] std::optional<AccountEntry> principal_text(bool known, std::uint32_t id,
                                                         const std::optional<std::string>& name);
// "0o" and the octal digits of the lowest twelve bits.
[[nodiscard]] std::string mode_octal_text(std::uint32_t mode);
// The record the tab and its dialogs are built from; `object_name` is the location's title.
[[nodiscard]] SecurityFacts security_facts_from(const ItemFacts& facts, std::string shown_name, std::string object_name,
                                                bool can_change);

}  // namespace tw
