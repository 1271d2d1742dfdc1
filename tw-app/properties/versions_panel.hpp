// The Previous Versions page of a file's or folder's properties: it looks the item's versions up
// on a worker, lists them under headings of their age, and opens or restores the one chosen
// through the browser window's actions; "Snapshot source..." maps the live folder to a folder of
// snapshots in its place. It does nothing until its page is first shown.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tw-core/location/titles.hpp"
#include "tw-core/versions/lookup.hpp"

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(TwVersionsPanel, tw_versions_panel, TW, VERSIONS_PANEL, GtkBox)
G_END_DECLS

namespace tw {

class VersionsPanel {
 public:
  // `restores_over_original` answers the browser window's preference that Restore copies the
  // version back over the item; it words the Restore button's tooltip.
  [[nodiscard]] static TwVersionsPanel* create(std::string location, bool is_folder,
                                               std::shared_ptr<VersionsService> service, Environment titles,
                                               std::function<bool()> restores_over_original = {});
  // Builds the page the first time it is shown; later showings keep it.
  static void start_when_shown(TwVersionsPanel* panel);
  static void set_location(TwVersionsPanel* panel, std::string location);
  // Rebuilds the whole page and starts a new lookup; an older lookup's answer is then dropped.
  static void build(TwVersionsPanel* panel);
  static void cancel_lookup(TwVersionsPanel* panel);
  static void apply_lookup(TwVersionsPanel* panel, std::uint64_t generation,
                           std::expected<VersionsLookup, VersionsError> result);
  [[nodiscard]] static std::optional<PreviousVersion> selected_version(TwVersionsPanel* panel);
  // Open shows a version in a tab of the browser window; Restore copies it.
  static void act(TwVersionsPanel* panel, bool open);
};

// A list row's widget name read as its version's index: digits, one leading "+" allowed.
[[nodiscard]] std::optional<std::size_t> version_row_index(std::string_view name, std::size_t count);

}  // namespace tw
