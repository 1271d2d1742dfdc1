// The Location tab of a standard folder's properties window: the typed location with Use
// previous, Restore default and a picker of mounted network drives, Check location, the status
// line, the consent check box, Apply location and the network mount assistant.
// Applying is the window's work (it may move the old folder's files through a job of the
// browser window), so the window hands the panel its apply task.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/base/handoff.hpp"
#include "tw-core/folder_locations/relocation.hpp"

G_BEGIN_DECLS
G_DECLARE_FINAL_TYPE(TwLocationPanel, tw_location_panel, TW, LOCATION_PANEL, GtkBox)
G_END_DECLS

namespace tw {

enum class StatusTone : std::uint8_t { Plain, Valid, Error };

// Runs the apply of the panel; `done` gets the failure text for the properties window, none
// after a successful change.
using LocationApplyTask =
    std::function<void(TwLocationPanel* panel, std::function<void(std::optional<std::string> failure)> done)>;

class LocationPanel {
 public:
  struct Parts {
    GtkEntry* field = nullptr;
    GtkButton* check = nullptr;
    GtkButton* restore_default = nullptr;
    GtkButton* use_previous = nullptr;  // only when the folder was somewhere else before
    GtkDropDown* drives = nullptr;      // only with mounted network drives
    GtkLabel* status = nullptr;
    GtkCheckButton* consent = nullptr;
    // Shown only for Downloads, whose folder the browser may follow.
    GtkCheckButton* browser_integration = nullptr;
    GtkButton* apply = nullptr;
  };

  // The tab's page for the folder; the apply task runs when Apply location is pressed.
  static TwLocationPanel* create(StandardFolderKind folder, std::shared_ptr<FolderRelocation> relocation,
                                 LocationApplyTask apply);
  // Adds the panel as the "location" page of a properties window.
  static void append_to(GtkWindow* properties, TwLocationPanel* panel);
  // The panel in a properties window, or null.
  static TwLocationPanel* of_window(GtkWindow* properties);

  static Parts parts(TwLocationPanel* panel);
  static StandardFolderKind folder(TwLocationPanel* panel);
  static std::shared_ptr<FolderRelocation> relocation(TwLocationPanel* panel);

  // Apply location is on only while no change is applied, consent is given and the field still
  // shows the location that passed the check.
  static void refresh_apply_sensitivity(TwLocationPanel* panel);
  static void set_applying(TwLocationPanel* panel, bool applying);
  [[nodiscard]] static bool applying(TwLocationPanel* panel);
  [[nodiscard]] static bool destination_is_checked(TwLocationPanel* panel);
  // The status line's text, its classes exactly "location-status" plus the tone's.
  static void set_status(TwLocationPanel* panel, const std::string& text, StatusTone tone);
  // After a successful change: the field shows the new location, the check is forgotten and
  // consent is taken back; `previous` is what Use previous offers from now on.
  static void record_current(TwLocationPanel* panel, const std::filesystem::path& current,
                             const std::filesystem::path& previous);
  // Writes the field as the program (no edit), forgets the check and shows the status.
  static void set_destination(TwLocationPanel* panel, const std::string& text, const std::string& status);
  static void use_previous(TwLocationPanel* panel);
  static void restore_default(TwLocationPanel* panel);
  // Row 0 is the prompt; row i the i-th mounted network drive.
  static void pick_mounted_drive(TwLocationPanel* panel, guint row);
  static void use_mount_target(TwLocationPanel* panel, const std::string& path);
  // What the tab shows once loaded; the mounts are the mount table's records.
  static void fill(TwLocationPanel* panel, FolderLocationState state, const std::vector<MountRecord>& mounts);
  [[nodiscard]] static bool has_pending_change(TwLocationPanel* panel);
  // Starts the check of the typed location (the Check location button).
  static void check(TwLocationPanel* panel);
  // The Apply location button: refuses without consent or a check, else runs the apply task.
  static void apply_clicked(TwLocationPanel* panel);
};

// Runs `work` on GLib's worker pool and `done` on the main context with its value; `done`
// gets none when the worker ended without one.
template <typename T>
void run_on_pool(std::move_only_function<T()> work, std::move_only_function<void(std::optional<T>)> done) {
  struct Job {
    std::move_only_function<T()> work;
    std::move_only_function<void(std::optional<T>)> done;
  };
  auto* job = new Job{std::move(work), std::move(done)};
  GTask* task = task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<Job*>(data);
    auto* value = static_cast<T*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    job->done(value != nullptr ? std::optional<T>(std::move(*value)) : std::nullopt);
    delete value;
    delete job;
  }, job);
  g_task_set_task_data(task, job, nullptr);
  task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    task_return_pointer(t, new T(job->work()), +[](gpointer p) { delete static_cast<T*>(p); });
  });
  g_object_unref(task);
}

}  // namespace tw
