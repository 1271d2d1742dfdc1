// What the window does for a pane's loading road; apart from the loading itself so that the
// window's side can name it without the folder model's headers.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/loader.hpp"
#include "tw-app/window/active_tab/tab_status.hpp"
#include "tw-app/gallery/gallery_loading.hpp"
#include "tw-app/network/window_network.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/session/tab/window_tabs.hpp"

namespace tw {

// Where an address came from: only a typed or activated address may launch a file.
enum class LoadOrigin : std::uint8_t { Navigation, Typed, Activated, Outside, History };

// A tab that shows what another program named loads it as named from outside.
[[nodiscard]] inline LoadOrigin load_origin_of(const TabState& tab) {
  return tab.named_outside ? LoadOrigin::Outside : LoadOrigin::Navigation;
}

// What the window does for the loading road.
class LoadHost {
 public:
  virtual ~LoadHost() = default;
  [[nodiscard]] virtual GtkWindow* window() = 0;
  // The window's network state: its prompts ask the mounts' sign-in questions over it.
  [[nodiscard]] virtual std::shared_ptr<WindowNetwork> network() {
    return std::make_shared<WindowNetwork>(window(), nullptr);
  }
  [[nodiscard]] virtual bool is_active_pane() = 0;
  // Undoes the last navigation when the failed address is the newest history entry.
  virtual bool step_back_after_failure(const std::string& address, bool refresh) = 0;
  virtual void navigate(const std::string& address, std::optional<std::string> select) = 0;
  virtual void launch(const std::string& address) = 0;
  // A pane that is not in front moves on to `address` as a new step of its tab's history.
  virtual void record_step(const std::string& /*address*/) {}
  // Before a pane lists once more after a load, as a refresh by the user does.
  virtual void before_reload_after_load() {}
  // An address that named a file: the pane's current history entry becomes its folder, which
  // is loaded, with `select` chosen in it when given.
  virtual void show_folder_of_file(const std::string& folder, std::optional<std::string> select) {
    navigate(folder, std::move(select));
  }
  virtual void show_toast(const std::string& text) = 0;
  // The listing was applied (selection, focus and counts follow) or failed (the note page).
  virtual void load_finished(std::uint64_t generation) = 0;
  // The load settled before any result was applied (the walk up from a vanished folder starts):
  // the loading controls stop offering Stop.
  virtual void load_settled_early() {}
  // The load changed state: the record of the tab the pane lists now keeps it.
  virtual void record_load(const TabLoad&) {}
  // Whether the pane's record counts it slow (busy for 300 ms); none without a record.
  [[nodiscard]] virtual std::optional<bool> pane_slow() { return std::nullopt; }
  // Keeps the pane's one slow check armed while it is busy.
  virtual void arm_slow_check() {}
  virtual void update_watch_state() = 0;
  [[nodiscard]] virtual std::uint32_t network_interval() = 0;
  [[nodiscard]] virtual std::string location_title(const std::string& address) = 0;
  // New display names of cloud folders are known: titles may read differently now.
  virtual void location_titles_changed() {}
  // A change seen in a folder the pane is not showing now: true when the tab marks itself to
  // read it again once shown, instead of listing it now.
  [[nodiscard]] virtual bool reload_when_shown(const std::string&) { return false; }
  // A change the folder watch saw in `address`: true when the window lists the pane again
  // through its own load of the active tab (as a refresh), false when the pane is left to list
  // itself.
  [[nodiscard]] virtual bool relist_through_window(const std::string& /*address*/) { return false; }
  // Puts an address in the tab's history without loading it (the tab lists it when shown).
  virtual void record_location(const std::string&) {}
  // The mount gave the place another address (an SFTP server's home folder): the tab's current
  // history entry, and the location shown for it, take that address.
  virtual void mounted_at(const std::string&) {}
  // Every listing that succeeded, refreshes too: network places remember their share, so a
  // server forgotten meanwhile comes back with its next listing.
  virtual void folder_listed(const std::string&) {}
  // A folder was opened (not refreshed): the search cache hears of it.
  virtual void folder_opened(const std::string&) {}
  // Where a tab goes when the drive it showed is removed.
  [[nodiscard]] virtual std::string disconnect_fallback_folder() {
    return std::string("file://") + g_get_home_dir();
  }
  // A local path at or below a network mount.
  [[nodiscard]] virtual bool is_network_path(const std::string&) { return false; }
  // The services network browsing found on the server an smb:// address names, if any.
  [[nodiscard]] virtual std::optional<std::vector<DiscoveredService>> discovered_services(const std::string&) {
    return std::nullopt;
  }
  // The Network page: the computers discovery finds, in batches, then why the page is empty
  // (none when nothing needs saying). Without a window nothing is looked for.
  virtual void load_network_page(std::function<void(std::vector<Entry>)> /*deliver*/,
                                 std::function<void(std::optional<std::string>)> finish) {
    finish(std::nullopt);
  }
  // A Network page load of this pane was applied with that reason.
  virtual void network_page_loaded(std::optional<std::string> /*problem*/) {}
  [[nodiscard]] virtual std::vector<std::string> gallery_sources() { return {}; }
  // The canvas that shows this pane's gallery, if any.
  [[nodiscard]] virtual GalleryCanvas* gallery_canvas() { return nullptr; }
  // The gallery's own photo listing; nothing when the gallery has none to run.
  [[nodiscard]] virtual std::unique_ptr<LoadTask> start_gallery_task(std::uint64_t /*generation*/) {
    return nullptr;
  }
};

// A host without a window: nothing to step back, navigate or tell; it counts finished loads.
class QuietLoadHost : public LoadHost {
 public:
  int finished = 0;
  GtkWindow* win = nullptr;
  GtkWindow* window() override { return win; }
  bool is_active_pane() override { return true; }
  bool step_back_after_failure(const std::string&, bool) override { return false; }
  void navigate(const std::string&, std::optional<std::string>) override {}
  void launch(const std::string&) override {}
  void show_toast(const std::string&) override {}
  void load_finished(std::uint64_t) override { ++finished; }
  void update_watch_state() override {}
  std::uint32_t network_interval() override { return 60; }
  std::string location_title(const std::string& address) override { return address; }
};

}  // namespace tw
