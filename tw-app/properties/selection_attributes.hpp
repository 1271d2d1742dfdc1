// Read-only and Hidden of several selected items: the two three-state checks of their General
// tab, and applying them item by item (Read-only as a permission change, Hidden through the
// folder's ".hidden" list or a leading dot).
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/properties/item_window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/properties/item_facts.hpp"

namespace tw {

// 0 clear, 1 set, 2 mixed.
struct AttributeCheck {
  GtkCheckButton* button = nullptr;
  int initial = 2;
  int current = 2;
  bool updating = false;

  [[nodiscard]] bool has_change() const { return current != 2 && current != initial; }
  [[nodiscard]] bool three_state() const { return initial == 2; }
  void show(int state);
};

struct AttributeItem {
  std::string location;
  std::string name;
  bool is_folder = false;
  bool links_to_folder = false;
  bool listed = false;  // a line of its folder's ".hidden"

  [[nodiscard]] bool hidden() const { return name.starts_with('.') || listed; }
};

struct SelectionAttributes : std::enable_shared_from_this<SelectionAttributes> {
  WeakObject<GtkWindow> window;
  AttributeCheck read_only;
  AttributeCheck hidden;
  std::vector<std::string> snapshot_roots;
  ItemWriteHold begin_write;
  ItemRename rename;
  std::function<void(const std::string& folder)> refresh_folder_later;
  std::vector<AttributeItem> items;
  std::vector<std::function<void(const std::string& old_location, const std::string& new_location)>> renamed_listeners;
  bool contains_folder = false;  // a folder that is not a link

  void set_items(const std::vector<ItemFacts>& facts, bool read_only_enabled, bool hidden_enabled);
  void connect_renamed(std::function<void(const std::string&, const std::string&)> listener);
  // Reads the items' modes again after their permissions changed; a failed read changes nothing.
  void reload_read_only(std::function<void()> done);
  [[nodiscard]] bool has_changes() const { return read_only.has_change() || hidden.has_change(); }
};

using FactsList = std::vector<std::expected<ItemFacts, std::string>>;
// Every location's facts, read one after another on a worker; `done` runs on the main context.
void read_facts_in_order(std::vector<std::string> locations, std::function<void(FactsList)> done);

// A check with the label, insensitive, showing the state; a click moves it on (mixed, set,
// clear for a three-state check).
[[nodiscard]] AttributeCheck new_attribute_check(std::string_view label, int state);
// The check's toggled handler: `attributes` owns it, `check` is one of its two checks.
void connect_attribute_check(const std::shared_ptr<SelectionAttributes>& attributes, AttributeCheck& check);
// The common state of the items: 0 or 1 when they agree, else 2 (also for none).
[[nodiscard]] int common_read_only_state(const std::vector<ItemFacts>& facts, bool contains_folder);
[[nodiscard]] int common_hidden_state(const std::vector<AttributeItem>& items);
[[nodiscard]] std::vector<AttributeItem> attribute_items_from(const std::vector<ItemFacts>& facts);
// "{first}, {second} Properties", with ", ..." after the second name when there are more.
[[nodiscard]] std::string selection_window_title(const std::vector<std::string>& names);
[[nodiscard]] std::string name_not_changed_message();
// The previous-versions sentence for a location inside a snapshot, which stays read-only.
[[nodiscard]] std::optional<std::string> previous_version_refusal(std::span<const std::string> snapshot_roots,
                                                                  const std::string& location);

// Read-only first (with the question when folders are selected), then Hidden; the first failure
// stops it, the items before it keep their changes.
void apply_selection_attributes(std::shared_ptr<SelectionAttributes> attributes,
                                std::function<void(ApplyOutcome)> done);

}  // namespace tw
