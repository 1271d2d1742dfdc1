// The Security tab of one item: its owner, group and everyone else as principals, with the
// rights the mode gives the selected one in an Allow / Deny grid.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/properties/security_facts.hpp"

namespace tw {

// What the tab's buttons open; a button without a handler stays off.
struct SecurityActions {
  std::function<void(GtkWindow* properties, const SecurityFacts& facts, Principal selected)> edit;
  std::function<void(GtkWindow* properties, const SecurityFacts& facts)> advanced;
};

struct PermissionRow {
  PermissionRight right;
  GtkWidget* allow = nullptr;  // a check mark glyph, or a check button when editable
};

struct PermissionList {
  std::vector<PermissionRow> rows;
  GtkGrid* heading = nullptr;
  GtkLabel* heading_label = nullptr;
  GtkWidget* body = nullptr;  // the framed grid
  bool is_folder = false;
};

// "{name} (Owner)", "{name} (Group)" ("Unknown" without one), "Everyone else (Others)".
[[nodiscard]] std::string principal_title(const SecurityFacts& facts, Principal principal);
[[nodiscard]] PermissionList build_permission_list(bool is_folder, bool editable);
void show_principal_rights(PermissionList& list, std::optional<std::uint32_t> mode, Principal principal,
                           std::string_view principal_text);
// The framed names list (owner, group, others), the first row selected.
[[nodiscard]] GtkListBox* build_principal_list(const SecurityFacts& facts, GtkWidget** framed);
// The principal of the list's selected row; the owner without one.
[[nodiscard]] Principal selected_principal(GtkListBox* list);

// Empties the page and fills it from the facts.
void build_security_tab(GtkBox* page, const SecurityFacts& facts, SecurityActions actions);

}  // namespace tw
