/*
 * Ties the GTK application object to the C++ Application that lives inside it and answers
 * GApplication's life cycle. Application::create builds the object and sets the launch, which
 * later handlers read through ApplicationAccess::need. D-Bus registration puts up the file chooser
 * service, start-up then prepares theme, settings and the AppState, and command lines, opened
 * files and actions are passed on to that state. A snapshot launch takes a shorter road: it leaves
 * out the session, clean-up, update and bus service work and runs one scripted window. Shutdown
 * stops the search cache and waits for pending folder flushes before GTK ends.
 */
#include "tw-app/application/application.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <format>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/update/updates.hpp"
#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/theme/command_icons.hpp"
#include "tw-app/application/entry.hpp"
#include "tw-app/application/file_dialogs.hpp"
#include "tw-app/application/requests.hpp"
#include "tw-app/application/running_instance.hpp"
#include "tw-app/application/service_warm_up.hpp"
#include "tw-app/application/state.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/snapshot/scene_runner.hpp"
#include "tw-app/startup_trace/crash_log.hpp"
#include "tw-app/startup_trace/named_thread.hpp"
#include "tw-app/startup_trace/startup_trace.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-app/volume_monitor/volume_monitor.hpp"
#include "tw-app/window/file_ops/unfinished_startup.hpp"
#include "tw-core/admin_delete/elevation.hpp"
#include "tw-core/ops/admin_checks.hpp"
#include "tw-core/archive/copy_out/copy_out.hpp"
#include "tw-core/archive/preview.hpp"
#include "tw-core/archive/extract/staging.hpp"
#include "tw-core/base/session_bus.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/integration/file_chooser_bus.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/i18n/catalogue.hpp"

// The Application is built in `storage` by placement new, so it shares the GObject's memory and
// lifetime; `state` is the pointer to it. GObject allocates the instance without running C++
// constructors, hence the explicit construction and destruction in init and finalize.
struct _TwApplication {
  GtkApplication parent_instance;
  tw::Application* state;
  alignas(tw::Application) unsigned char storage[sizeof(tw::Application)];
};

G_DEFINE_FINAL_TYPE(TwApplication, tw_application, GTK_TYPE_APPLICATION)

namespace tw {

struct ApplicationAccess {
  static Application& need(GApplication* application) {
    Application& self = Application::of(TW_APPLICATION(application));
    if (!self.launch_) program_fault("Application::new sets the launch before GTK runs it");
    return self;
  }
  static std::unique_ptr<AppState>& state(Application& self) { return self.state_; }
  static std::unique_ptr<FileChooserService>& chooser(Application& self) { return self.file_chooser_; }
  static void start_stall_watchdog(Application& self);
};

namespace {

template <typename F>
void add_action(GApplication* application, const char* name, const GVariantType* parameter, F handler) {
  GSimpleAction* action = g_simple_action_new(name, parameter);
  // The application owns the action and the action owns this data, so a strong reference here
  // would be a cycle that keeps both alive. GLib keeps track of a GWeakRef by its address, so it
  // lives on the heap and is never moved.
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, application);
  auto* stored = new F(std::move(handler));
  struct Data {
    GWeakRef* weak;
    F* handler;
  };
  auto* data = new Data{weak, stored};
  g_signal_connect_data(
      action, "activate",
      G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer user) {
        auto* d = static_cast<Data*>(user);
        auto* app = static_cast<GtkApplication*>(g_weak_ref_get(d->weak));
        if (app == nullptr) {
          g_debug("Failed to upgrade `app`");
          return;
        }
        Application& self = Application::of(TW_APPLICATION(app));
        // Without a state, which is the case before start-up has built it or when there is no
        // display, the action does nothing.
        if (self.state() != nullptr) (*d->handler)(app, *self.state(), parameter);
        g_object_unref(app);
      }),
      data,
      +[](gpointer user, GClosure*) {
        // Runs when the signal handler is disconnected, normally as the action is finalized: the
        // one place where the weak reference and the handler are freed.
        auto* d = static_cast<Data*>(user);
        g_weak_ref_clear(d->weak);
        delete d->weak;
        delete d->handler;
        delete d;
      },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);
}

void new_window_action(GtkApplication* application, AppState& state) {
  AppContext& context = AppContext::of(state.context());
  // No window opens over a dialog the user is working in.
  if (GtkWindow* focused = gtk_application_get_active_window(application)) {
    TwBrowserWindow* picker = BrowserWindow::from(focused);
    // GTK's active window is the one that last had the focus, even while another program is in
    // front. The extra test limits the refusal to a file dialog that has the focus right now.
    if (picker != nullptr && BrowserWindow::of(picker).serves_file_chooser() && gtk_window_is_active(focused)) return;
  }
  TwBrowserWindow* active = active_browser_window(application);
  // While the context reports an update error no window is opened; the message goes to the active
  // browser window, or nowhere when there is none.
  if (auto blocked = context.update_error_message()) {
    if (active != nullptr) BrowserWindow::of(active).show_toast(*blocked);
    return;
  }
  std::optional<std::string> location;
  if (active != nullptr) location = new_window_address(BrowserWindow::of(active).current_location());
  BrowserWindow::of(context.new_window(application, location)).present_restored();
}

LoadedSettings load_settings() { return LoadedSettings{Settings::open()}; }

}  // namespace

// Main-loop stalls go into the picture trace, which opens its file safely (0600, no link).
void ApplicationAccess::start_stall_watchdog(Application& self) {
  if (!picture_trace_on()) return;
  self.stall_last_ = g_get_monotonic_time();
  // The timer can only run when the main loop is free, so the gap between two runs shows how long
  // a turn held it. A turn of 50 ms gives a gap of about 50 and is traced; 33.9 ms is cut to 33 by
  // the division and is not. The first gap is measured from the time taken above.
  self.stall_watchdog_ = g_timeout_add(
      5,
      +[](gpointer data) -> gboolean {
        auto* app = static_cast<Application*>(data);
        gint64 now = g_get_monotonic_time();
        gint64 gap_ms = (now - app->stall_last_) / 1000;
        app->stall_last_ = now;
        if (gap_ms >= 34) picture_trace("stall", std::to_string(gap_ms));
        return G_SOURCE_CONTINUE;
      },
      &self);
}

TwApplication* Application::create(std::optional<SnapshotRequest> snapshot) {
  bool interactive = !snapshot.has_value();
  GApplicationFlags flags = GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_HANDLES_COMMAND_LINE);
  // A snapshot run must not hand its work to an instance already running under the same id, so it
  // does without the unique name.
  if (!interactive) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  auto* application = TW_APPLICATION(
      g_object_new(TW_TYPE_APPLICATION, "application-id", kApplicationId, "flags", flags, nullptr));
  // Set after g_object_new, so tw_application_init and tw_application_constructed run without a
  // launch and must not ask for it.
  of(application).set_launch(Launch{std::move(snapshot)});
  return application;
}

Application::Application(TwApplication* owner)
    : owner_(owner), file_dialogs_(std::make_unique<FileDialogQueue>(G_APPLICATION(owner))) {}

Application::~Application() {
  // The timer's callback holds a plain pointer to this object, so it must be gone before the
  // memory is.
  if (stall_watchdog_ != 0) g_source_remove(stall_watchdog_);
}

Application& Application::of(TwApplication* application) { return *application->state; }

Application* Application::from(GtkApplication* application) {
  return TW_IS_APPLICATION(application) ? TW_APPLICATION(application)->state : nullptr;
}

const Launch& Application::launch() const {
  if (!launch_) program_fault("Application::new sets the launch before GTK runs it");
  return *launch_;
}

void Application::set_launch(Launch launch) {
  if (launch_) program_fault("a new application has no launch yet");
  launch_ = std::move(launch);
}

void later_with_context(guint seconds, TwAppContext* context, void (*run)(TwAppContext*)) {
  struct Later {
    GWeakRef context;
    void (*run)(TwAppContext*);
  };
  // Freed by the callback itself, which the once-only timer runs a single time.
  auto* later = new Later{{}, run};
  g_weak_ref_init(&later->context, context);
  g_timeout_add_seconds_once(
      seconds,
      +[](gpointer data) {
        auto* pending = static_cast<Later*>(data);
        // Only a weak hold: a context that went in the meantime is not brought back.
        if (auto* ctx = static_cast<TwAppContext*>(g_weak_ref_get(&pending->context))) {
          pending->run(ctx);
          g_object_unref(ctx);
        }
        g_weak_ref_clear(&pending->context);
        delete pending;
      },
      later);
}

void run_automatic_update_check(TwAppContext* context_object, std::uint64_t now) {
  AppContext& context = AppContext::of(context_object);
  const Preferences prefs = context.preferences_copy();
  if (!automatic_check_due(prefs.update_checks, prefs.update_checked_at, now)) return;
  // The time is stored before the check starts, so whatever the check finds, the next one is timed
  // from here. `prefs` is a copy from before the change, which does not touch the dismissed notice
  // passed on below.
  PreferencesPatch patch;
  patch.update_checked_at = now;
  context.change_settings(std::move(patch));
  Updates::of(context.updates()).check_automatically(prefs.update_notice_dismissed);
}

// The id may belong to a window closed since the caller learned it; then the active browser
// window, if there is one, says so instead.
void focus_window(GtkApplication* application, guint id) {
  if (GtkWindow* window = gtk_application_get_window_by_id(application, id)) {
    gtk_window_present(window);
    return;
  }
  if (TwBrowserWindow* active = active_browser_window(application))
    BrowserWindow::of(active).show_toast(translate("That window is no longer open."));
}

// The result is the exit status of the calling process: 1 without a state, 2 for a refused command
// line, 0 for a snapshot run handed to activation, otherwise what the request returned.
int handle_command_line(GtkApplication* application, GApplicationCommandLine* command_line) {
  Application& self = Application::of(TW_APPLICATION(application));
  AppState* state = self.state();
  if (state == nullptr) return 1;
  if (!self.launch().interactive()) {
    // The scripted window comes with its scene runner, which activation starts.
    g_application_activate(G_APPLICATION(application));
    return 0;
  }
  auto request = LaunchRequest::from_command_line(command_line);
  if (!request) {
    g_warning("Refused a command line: %s", request.error().message.c_str());
    return 2;
  }
  int status = state->carry_out_request(application, *request);
  GVariantDict* options = g_application_command_line_get_options_dict(command_line);
  // A running process keeps the renderer it started with, so the option on a later command line
  // cannot change it. The notice is shown only in that case, and not when GSK_RENDERER is already
  // cairo here.
  if (g_variant_dict_contains(options, "software-rendering") &&
      g_application_command_line_get_is_remote(command_line)) {
    const char* renderer = std::getenv("GSK_RENDERER");
    if (renderer == nullptr || std::string_view(renderer) != "cairo") {
      if (TwBrowserWindow* active = active_browser_window(application))
        BrowserWindow::of(active).show_toast(translate(
            "Tidewell is already running with hardware rendering. To use software rendering, "
            "run: tidewell --restart --software-rendering"));
    }
  }
  return status;
}

}  // namespace tw

using tw::Application;
using tw::ApplicationAccess;

static void tw_application_init(TwApplication* self) {
  self->state = new (self->storage) tw::Application(self);
}

static void tw_application_finalize(GObject* object) {
  // The destructor is called by hand and nothing is deleted, because the memory belongs to the
  // instance and goes with it. It runs before the parent's finalize, while the GObject is still
  // there for members that refer to it.
  TW_APPLICATION(object)->state->~Application();
  G_OBJECT_CLASS(tw_application_parent_class)->finalize(object);
}

static void tw_application_constructed(GObject* object) {
  G_OBJECT_CLASS(tw_application_parent_class)->constructed(object);
  GApplication* application = G_APPLICATION(object);
  // GTK's start-up adds "<base>/icons/" to the icon theme right before its first read of the
  // theme; a folder added after that read makes the theme drop it and read every theme again.
  // The base is the icon bundle's parent, so the bundle comes in that one read (no menus or
  // help overlay live under either base).
  g_application_set_resource_base_path(application, "/io/orvalend/Development/Native");
  for (const auto& option : tw::kAppOptions) {
    std::string description = option.translated ? tw::translate(option.description) : option.description;
    g_application_add_main_option(application, option.name, 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_NONE, description.c_str(), nullptr);
  }
  tw::add_action(application, "new-window", nullptr,
                 [](GtkApplication* app, tw::AppState& state, GVariant*) { tw::new_window_action(app, state); });
  // Declaring the type lets the handler read the parameter as a uint32 without checking:
  // GSimpleAction does not emit activate for another type.
  tw::add_action(application, "focus-window", G_VARIANT_TYPE_UINT32,
                 [](GtkApplication* app, tw::AppState&, GVariant* parameter) {
                   tw::focus_window(app, g_variant_get_uint32(parameter));
                 });
  tw::add_action(application, "windows", nullptr, [](GtkApplication* app, tw::AppState& state, GVariant*) {
    state.carry_out_request(app, tw::LaunchRequest{tw::LaunchKind::Windows, {}, false});
  });
  tw::add_action(application, "settings", nullptr, [](GtkApplication* app, tw::AppState& state, GVariant*) {
    state.carry_out_request(app, tw::LaunchRequest{tw::LaunchKind::Settings, {}, false});
  });
  tw::add_action(application, "quit", nullptr,
                 [](GtkApplication* app, tw::AppState& state, GVariant*) { state.request_quit(app); });
}

static void tw_application_startup(GApplication* application) {
  Application& self = ApplicationAccess::need(application);
  tw::keep_session_bus(g_application_get_dbus_connection(application));
  bool interactive = self.launch().interactive();
  if (interactive) {
    ApplicationAccess::start_stall_watchdog(self);
    tw::check_last_run();
    // GTK emits query-end only with this property on, and it is set before the parent's start-up,
    // where GTK registers with the session manager. The handler saves the windows and removes the
    // run marker, so a log-out does both even if shutdown is never reached.
    g_object_set(application, "register-session", TRUE, nullptr);
    g_signal_connect(application, "query-end", G_CALLBACK(+[](GtkApplication* app, gpointer) {
                       tw::save_all_window_sessions(app);
                       tw::remove_run_marker();
                     }),
                     nullptr);
    g_timeout_add_seconds_once(60, +[](gpointer) { tw::mark_run_started(); }, nullptr);
  }
  tw::startup_mark("startup");
  tw::register_icon_bundle();  // before GTK's start-up reads the icon theme
  G_APPLICATION_CLASS(tw_application_parent_class)->startup(application);
  // Identity.
  g_set_application_name("Tidewell");
  g_set_prgname(tw::kApplicationId);
  gtk_window_set_default_icon_name(tw::kApplicationId);
  tw::install_admin_folder_deleter();
  tw::install_admin_roads();
  // The places every window's threads read, before any thread does.
  for (const char* root : {"trash:///", "recent:///"}) tw::hold_mount_root(root);
  tw::register_runtime_info_action(application);

  tw::LoadedSettings loaded = tw::load_settings();
  GdkDisplay* display = gdk_display_get_default();
  // Without a display no state is made. Activation, opening, command lines and actions each test
  // for that and do nothing or return an error status.
  if (display != nullptr) {
    tw::shared_volume_monitor();
    tw::ThemeDetection detection = tw::detect_theme(display);
    auto skin = tw::Skin::with_providers(display);
    tw::add_builtin_icons_to_theme(display);
    tw::set_glyph_image_factory(+[](int code, int pixel_size) { return tw::new_glyph_image(code, pixel_size); });
    auto& state = ApplicationAccess::state(self);
    if (state) tw::program_fault("GTK starts an application once");
    state = tw::AppState::create(GTK_APPLICATION(application), std::move(skin), detection, std::move(loaded));
    // Dialogs asked for before start-up now get their windows.
    self.file_dialogs().set_file_dialog_presenter([application](tw::FileChooserRequest request) {
      return tw::present_file_dialog(GTK_APPLICATION(application), std::move(request));
    });
    tw::startup_mark("state");
  }
  if (!interactive) return;
  // Once per start, over the window that a folder argument or a plain start opens.
  tw::unfinished_operations_task(GTK_APPLICATION(application));
  // Copies taken out of archives by earlier runs, and extractions a killed run left unfinished.
  (void)tw::start_detached_thread("tw-archive-copies", [previews = tw::archive_previews_dir(),
                                                        copies = tw::zip_copies_dir(),
                                                        staging = tw::staging_records_dir()] {
    // Done on a detached thread, so that start-up does not wait for the disk. Whether the thread
    // started is ignored, as a later run goes through the same clean-up again.
    tw::remove_stale_preview_folders(previews, tw::kStagedPreviewAge);
    tw::remove_stale_copy_folders(copies, 86400);
    tw::remove_abandoned_staging_folders(staging);
    tw::remove_abandoned_work_folders();
  });
  if (tw::AppState* state = self.state()) {
    tw::AppContext& context = tw::AppContext::of(state->context());
    const char* no_update = std::getenv("TW_NO_UPDATE_CHECK");
    // Only the exact value 1 turns the check off; an unset variable or a 0 leaves it on.
    if (no_update == nullptr || std::string_view(no_update) != "1") {
      tw::later_with_context(10, state->context(), [](TwAppContext* ctx) {
        const gint64 seconds = g_get_real_time() / G_USEC_PER_SEC;
        tw::run_automatic_update_check(ctx, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds));
      });
    }
    tw::Preferences prefs = context.preferences_copy();
    if (!prefs.star_prompt_dismissed) {
      // Stops at the largest value instead of wrapping to 0. With 4 stored, this start stores 5
      // and the flag stays as it is; with 5 stored, it stores 6 and the prompt falls due. After a
      // dismissal the count is left alone.
      std::uint32_t launches =
          prefs.star_prompt_launches == UINT32_MAX ? UINT32_MAX : prefs.star_prompt_launches + 1;
      tw::PreferencesPatch patch;
      patch.star_prompt_launches = launches;
      context.change_settings(std::move(patch));
      if (launches >= 6) context.star_prompt_due_flag = true;
    }
    context.default_prompt_pending = true;
    tw::later_with_context(2, state->context(),
                           [](TwAppContext* ctx) {
                             tw::DesktopIntegration& hub = tw::AppContext::of(ctx).desktop_integration();
                             hub.repair_launch_shortcut();
                             hub.migrate_file_dialogs();
                           });
    // Started by the bus for a call (the file dialogs' back end): no window comes before it.
    if (tw::service_mode()) tw::start_service_warm_up(GTK_APPLICATION(application));
  }
}

static void tw_application_activate(GApplication* application) {
  Application& self = ApplicationAccess::need(application);
  tw::AppState* state = self.state();
  if (state == nullptr) return;
  if (!self.launch().interactive()) {
    // A snapshot run that gets no window records the failure on the Application before it quits,
    // so that it can still be read after the main loop ends.
    TwBrowserWindow* window = state->open_scripted_window(GTK_APPLICATION(application), *self.launch().snapshot);
    if (window == nullptr) {
      self.set_scripted_run_failed();
      g_application_quit(application);
      return;
    }
    tw::SceneRunner::start(window, *self.launch().snapshot, GTK_APPLICATION(application),
                           [](GtkApplication* app) { Application::of(TW_APPLICATION(app)).set_scripted_run_failed(); });
    return;
  }
  tw::AppContext::of(state->context()).open_start_windows(GTK_APPLICATION(application));
}

static void tw_application_open(GApplication* application, GFile** files, gint n_files, const gchar*) {
  Application& self = ApplicationAccess::need(application);
  tw::AppState* state = self.state();
  if (state == nullptr || !self.launch().interactive()) return;
  std::vector<std::string> locations;
  for (gint i = 0; i < n_files; ++i) {
    tw::GLibPtr<char> uri{g_file_get_uri(files[i])};
    // What reaches us over D-Bus passes the same normaliser as a command line.
    auto normalised = tw::normalise_outside_location(uri ? uri.get() : "");
    if (!normalised) {
      g_warning("Refused a location to open: %s", normalised.error().c_str());
      // One refused location does not stop the others: of three files with one refused, two are
      // opened. When all are refused no request is made, so no window opens for them.
      continue;
    }
    locations.push_back(tw::network_location_of_fuse_path(*normalised));
  }
  if (locations.empty()) return;
  state->carry_out_request(GTK_APPLICATION(application), tw::LaunchRequest{tw::LaunchKind::Open, locations, false});
}

static int tw_application_command_line(GApplication* application, GApplicationCommandLine* command_line) {
  ApplicationAccess::need(application);
  return tw::handle_command_line(GTK_APPLICATION(application), command_line);
}

static void tw_application_shutdown(GApplication* application) {
  Application& self = ApplicationAccess::need(application);
  // There is no state after a start without a display, and the search cache may not have been
  // made; either way there is nothing to stop.
  if (self.state() != nullptr)
    if (const auto& cache = tw::AppContext::of(self.state()->context()).search_cache) cache->stop();
  if (self.launch().interactive()) {
    tw::remove_stale_preview_folders(tw::archive_previews_dir(), tw::kStagedPreviewAge);
    tw::remove_run_marker();
  }
  // The last session file's folder flush is on disk before the process ends.
  tw::wait_for_folder_flushes();
  G_APPLICATION_CLASS(tw_application_parent_class)->shutdown(application);
}

static gboolean tw_application_dbus_register(GApplication* application, GDBusConnection* connection,
                                             const gchar* object_path, GError** error) {
  // GApplication calls this while it registers, before start-up, so there is no state yet. A file
  // dialog call that arrives early is kept in the FileDialogQueue, which the Application's
  // constructor makes, until start-up sets the presenter.
  Application& self = ApplicationAccess::need(application);
  if (!G_APPLICATION_CLASS(tw_application_parent_class)->dbus_register(application, connection, object_path, error))
    return FALSE;
  if (!self.launch().interactive()) return TRUE;
  // Copies of the handler share one GWeakRef through the shared_ptr, since a GWeakRef must not be
  // copied; the last copy clears and frees it.
  auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), application);
  tw::FileChooserBackend backend{tw::share(connection),
                                 [weak](tw::FileChooserRequest request) {
                                   auto* app = static_cast<GApplication*>(g_weak_ref_get(weak.get()));
                                   if (app == nullptr) return true;
                                   bool refused = tw::Application::of(TW_APPLICATION(app))
                                                      .file_dialogs()
                                                      .hold_for_file_dialog(std::move(request));
                                   g_object_unref(app);
                                   return refused;
                                 },
                                 tw::caller_process_name};
  auto service = std::make_unique<tw::FileChooserService>(std::move(backend));
  // A service that cannot start is only logged. Returning FALSE would fail the registration of the
  // whole application, which works without it.
  if (auto started = service->start(); !started) {
    g_warning("%s", started.error().c_str());
    return TRUE;
  }
  ApplicationAccess::chooser(self) = std::move(service);
  return TRUE;
}

static void tw_application_dbus_unregister(GApplication* application, GDBusConnection* connection,
                                           const gchar* object_path) {
  Application& self = ApplicationAccess::need(application);
  // Moving the service out leaves the member null, so a second call finds nothing to stop. The
  // service stops before the parent's own unregister step, so that it is taken down in the reverse
  // order of registration.
  if (auto service = std::move(ApplicationAccess::chooser(self))) service->stop();
  G_APPLICATION_CLASS(tw_application_parent_class)->dbus_unregister(application, connection, object_path);
}

// The handlers for constructed, finalize, startup, shutdown and the two D-Bus steps call the
// parent's version, which GTK depends on; those for activate, open and command_line take its
// place.
static void tw_application_class_init(TwApplicationClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GApplicationClass* app_class = G_APPLICATION_CLASS(klass);
  object_class->constructed = tw_application_constructed;
  object_class->finalize = tw_application_finalize;
  app_class->startup = tw_application_startup;
  app_class->activate = tw_application_activate;
  app_class->open = tw_application_open;
  app_class->command_line = tw_application_command_line;
  app_class->shutdown = tw_application_shutdown;
  app_class->dbus_register = tw_application_dbus_register;
  app_class->dbus_unregister = tw_application_dbus_unregister;
}
