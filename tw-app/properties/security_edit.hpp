// The Edit permissions dialog: the rights of each principal as Allow checks; applying sends the
// bits that differ from the mode it opened with.
#pragma once

#include <gtk/gtk.h>

#include <functional>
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

}  // namespace tw
