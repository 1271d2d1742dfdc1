// TwApplication: the program's GTK application object, one per process.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "tw-app/snapshot/snapshot_request.hpp"

typedef struct _TwAppContext TwAppContext;

G_BEGIN_DECLS
#define TW_TYPE_APPLICATION (tw_application_get_type())
G_DECLARE_FINAL_TYPE(TwApplication, tw_application, TW, APPLICATION, GtkApplication)
G_END_DECLS

namespace tw {

class AppState;
class FileChooserService;
class FileDialogQueue;

// How this process was started: interactive, or a scripted scene.
struct Launch {
  std::optional<SnapshotRequest> snapshot;
  bool interactive() const { return !snapshot.has_value(); }
};

class Application {
 public:
  static TwApplication* create(std::optional<SnapshotRequest> snapshot);
  static Application& of(TwApplication* application);
  // The Application behind a GtkApplication that is a TwApplication, or null.
  static Application* from(GtkApplication* application);

  explicit Application(TwApplication* owner);
  ~Application();

  const Launch& launch() const;
  void set_launch(Launch launch);
  AppState* state() const { return state_.get(); }
  bool scripted_run_failed() const { return scripted_run_failed_; }
  void set_scripted_run_failed() { scripted_run_failed_ = true; }
  FileChooserService* file_chooser_service() const { return file_chooser_.get(); }
  FileDialogQueue& file_dialogs() const { return *file_dialogs_; }

 private:
  friend struct ApplicationAccess;
  TwApplication* owner_;
  std::optional<Launch> launch_;
  std::unique_ptr<AppState> state_;
  std::unique_ptr<FileChooserService> file_chooser_;
  std::unique_ptr<FileDialogQueue> file_dialogs_;
  bool scripted_run_failed_ = false;
  guint stall_watchdog_ = 0;
  gint64 stall_last_ = 0;
};

// The command-line handler: the exit status of the sending process.
int handle_command_line(GtkApplication* application, GApplicationCommandLine* command_line);

// Presents the window with that id, or says it is gone.
void focus_window(GtkApplication* application, guint id);

// Runs `run` once after `seconds` on the main context, while the context still exists.
void later_with_context(guint seconds, TwAppContext* context, void (*run)(TwAppContext*));

// The automatic daily check, `now` in seconds since the epoch: at most once a day, and the
// time renewed even when another check already runs.
void run_automatic_update_check(TwAppContext* context, std::uint64_t now);

}  // namespace tw
