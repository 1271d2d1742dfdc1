// The permissions of one or more items in plain words: an access level per class, the
// executable and sticky flags, the group (and as root the owner), recursion into folders and,
// when every item has the same mode, its twelve bits. One request is applied to every item.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/security_edit.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/permissions/permissions.hpp"

namespace tw {

struct EditorItem {
  std::string location;
  std::uint32_t mode = 0;  // 0 when unknown
  bool is_folder = false;
};

struct LevelChoice {
  GtkDropDown* dropdown = nullptr;
  AccessLevel initial = AccessLevel::Varying;
  [[nodiscard]] AccessLevel selected() const;
};

// 0 clear, 1 set, 2 mixed.
struct FlagCheck {
  GtkCheckButton* check = nullptr;
  int initial = 0;
  [[nodiscard]] FlagChoice choice() const;
};

struct AdvancedBits {
  std::vector<std::pair<GtkCheckButton*, std::uint32_t>> bit_checks;
  GtkExpander* expander = nullptr;
  std::uint32_t common_mode = 0;
};

struct EditorControls {
  PrincipalChoice group;
  std::optional<PrincipalChoice> owner;  // only as root
  std::optional<AdvancedBits> advanced;  // only when every item has the same mode
  LevelChoice owner_level;
  LevelChoice group_level;
  LevelChoice others_level;
  std::optional<FlagCheck> executable;  // with a file among the items
  std::optional<FlagCheck> sticky;      // with a folder among the items
  GtkCheckButton* recursive = nullptr;  // with a folder among the items
  bool folders_only = false;

  [[nodiscard]] bool recursion() const;
  [[nodiscard]] PermissionChoices simple_levels() const;
  [[nodiscard]] PermissionChange request() const;
};

struct PermissionsEditor {
  EditorControls controls;
  std::vector<std::string> snapshot_roots;
  ItemWriteHold begin_write;
  WeakObject<GtkButton> apply_button;
  std::vector<std::string> locations;  // a rename replaces the old location
  std::optional<PermissionChange> last_applied;
  // Each is run after every apply, failed or not, and calls its `done` when it has finished.
  std::vector<std::function<void(std::function<void()> done)>> applied_listeners;
  bool applying = false;

  [[nodiscard]] bool has_changes() const;
  void connect_applied(std::function<void(std::function<void()> done)> listener);
  void refresh_apply_state();
  void rename_item(const std::string& old_location, const std::string& new_location);
};

struct PermissionsEditorView {
  GtkWidget* root = nullptr;
  std::shared_ptr<PermissionsEditor> editor;
};

// `owner` and `group` are none when the items disagree.
[[nodiscard]] PermissionsEditorView build_permissions_editor(std::vector<EditorItem> items,
                                                             const std::optional<AccountEntry>& owner,
                                                             const std::optional<AccountEntry>& group,
                                                             std::vector<std::string> snapshot_roots,
                                                             ItemWriteHold begin_write);

// "No Access", "Can Only View", "Can View & Modify", and "Varying (No Change)" only for Varying.
[[nodiscard]] GtkDropDown* access_level_dropdown(std::string_view label, AccessLevel level);
// The level a mode gives one class (shift 6, 3 or 0); the execute bit plays no part.
[[nodiscard]] AccessLevel access_level_of(std::uint32_t mode, int shift);

// The editor's own "Apply permissions" button: a failure shows as an error of `window`.
void apply_permissions_task(GtkWindow* window, const std::shared_ptr<PermissionsEditor>& editor);
// The page's apply step in the properties window's OK and Apply.
void apply_permissions_for_window(const std::shared_ptr<PermissionsEditor>& editor,
                                  std::function<void(ApplyOutcome)> done);

}  // namespace tw
