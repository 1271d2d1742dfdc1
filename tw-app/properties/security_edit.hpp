// The Edit permissions dialog: the rights of each principal as Allow checks; applying sends the
// bits that differ from the mode it opened with.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-core/permissions/permissions.hpp"
#include "tw-core/properties/security_facts.hpp"

namespace tw {

// What applying a permission change needs besides the item.
struct SecurityApplyContext {
  std::vector<std::string> snapshot_roots;
  ItemWriteHold begin_write;
  std::function<void()> reload;  // reads the item again; its tabs follow
};

// Refused in a previous version and while writes are blocked; reloads the item on success.
void apply_security_change(PermissionChange request, const SecurityFacts& facts, const SecurityApplyContext& context,
                           std::function<void(ApplyOutcome)> done);

// A modal child of the properties window, opened at the principal's row.
GtkWindow* show_edit_permissions(GtkWindow* parent, const SecurityFacts& facts, SecurityApplyContext context,
                                 Principal principal);

// The first right (Special permissions aside) the principal holds, or "None".
[[nodiscard]] std::string access_summary(std::optional<std::uint32_t> mode, Principal principal, bool is_folder);

// An account choice: the offered accounts (the current one first when none matches it exactly)
// and, without a current account, a last "Varying (No Change)" entry.
struct PrincipalChoice {
  std::vector<AccountEntry> accounts;
  std::optional<std::uint32_t> current;
  GtkDropDown* dropdown = nullptr;
  // The chosen account's id; none for "Varying (No Change)".
  [[nodiscard]] std::optional<std::uint32_t> selected() const;
};
[[nodiscard]] PrincipalChoice principal_dropdown(std::string_view caption, const std::optional<AccountEntry>& current,
                                                 std::vector<AccountEntry> offered);

// Owner (only as root), group, special bits and, for a folder, the same permissions for all inside.
GtkWindow* show_advanced_security(GtkWindow* parent, const SecurityFacts& facts, SecurityApplyContext context);

}  // namespace tw
