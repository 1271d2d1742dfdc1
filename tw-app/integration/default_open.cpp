/*
 * Resolves an address to a file and a suitable application, then starts that application and
 * reports one OpenOutcome. open_uri_with_default_app refuses snapshot addresses first, then moves
 * an OpenJob through a GTask: the worker fills `result` by way of resolve_open_target, and the
 * completion callback passes the job to launch on the caller's main context. An OpenTarget without
 * an app_id sends launch to GtkFileLauncher; with one, the application is looked up again by id
 * and started directly. open_external_uri is separate and gives an address straight to GIO's
 * handler for its scheme.
 */
#include "tw-app/integration/default_open.hpp"

#include <gio/gio.h>

#include <memory>
#include <string_view>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// Opening with the default never starts this program itself; the Native build is another
// program that may open the file.
bool usable(GAppInfo* app) {
  // Null is accepted so that application_for can test the result of a default lookup that found
  // nothing.
  if (app == nullptr) return false;
  // An application may have no desktop id, and a string_view must not be built from null. Such an
  // application passes here, but resolve_open_target turns it down later because launch needs the
  // id.
  const std::string_view id = g_app_info_get_id(app) != nullptr ? g_app_info_get_id(app) : "";
  if (id == "io.orvalend.Development.desktop" || id == "io.orvalend.Tidewell.desktop") return false;
  return g_app_info_supports_files(app) || g_app_info_supports_uris(app);
}

// The type's default when usable, else its first usable registered application (new reference).
GAppInfo* application_for(const std::string& content_type) {
  // FALSE means the default need not support URIs. Whether a path-only application fits depends on
  // the file, so resolve_open_target decides that.
  GAppInfo* chosen = g_app_info_get_default_for_type(content_type.c_str(), FALSE);
  if (usable(chosen)) return chosen;
  // Clearing also sets `chosen` to null, which is what the caller gets when the loop below finds
  // nothing.
  g_clear_object(&chosen);
  GList* all = g_app_info_get_all_for_type(content_type.c_str());
  for (GList* it = all; it != nullptr; it = it->next)
    if (usable(G_APP_INFO(it->data))) {
      // The list owns its elements and is freed with them below, so the chosen one needs a
      // reference of its own.
      chosen = G_APP_INFO(g_object_ref(it->data));
      break;
    }
  g_list_free_full(all, g_object_unref);
  return chosen;
}

}  // namespace

// Query takes its text from the wrapped error and Address from `text`; the other kinds have a
// fixed translated sentence. A new kind needs a case here, or it falls through to `text`.
std::string OpenTargetError::message() const {
  switch (kind) {
    case Kind::Query: return query.message();
    case Kind::NotRegular: return translate("This item is not a regular file or a readable folder.");
    case Kind::NoApplication: return translate("No application is installed for this file type. Use Open with… to choose one.");
    case Kind::Folder: return translate("This item is a folder.");
    case Kind::Special: return translate("Cannot open a special filesystem object.");
    case Kind::NeedsLocalPath:
      return translate(
          "This application needs a local path. Install gvfs-fuse or mount the share with CIFS, then reopen it; or "
          "choose a URI-capable application with Open with…");
    case Kind::Address: break;
  }
  return text;
}

bool launch_app_on_file(GAppInfo* app, GFile* file, GtkWidget* widget) {
  // Without a widget, as when the parent window has closed, the default display is used. With no
  // display at all the application is launched without a context.
  GdkDisplay* display = widget != nullptr ? gtk_widget_get_display(widget) : gdk_display_get_default();
  GdkAppLaunchContext* context = display != nullptr ? gdk_display_get_app_launch_context(display) : nullptr;
  // A one-element list on the stack: the launch reads it during the call, so neither the node nor
  // `file` changes owner.
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  // The launcher's own error text names nothing the user can act on; the caller words it.
  const bool launched = g_app_info_launch(app, &files, context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, &error);
  g_clear_error(&error);
  if (context != nullptr) g_object_unref(context);
  return launched;
}

GAppInfo* installed_app_by_id(const std::string& desktop_id) {
  GAppInfo* found = nullptr;
  GList* all = g_app_info_get_all();
  for (GList* it = all; it != nullptr && found == nullptr; it = it->next)
    if (g_strcmp0(g_app_info_get_id(G_APP_INFO(it->data)), desktop_id.c_str()) == 0)
      found = G_APP_INFO(g_object_ref(it->data));
  g_list_free_full(all, g_object_unref);
  return found;
}

// The checks run from the address to the file to the application, and the first failure decides
// the error. A folder therefore reports Folder even when no application would handle it.
std::expected<OpenTarget, OpenTargetError> resolve_open_target(const std::string& address, SandboxKind sandbox,
                                                               GCancellable* cancellable) {
  auto normalised = normalise_location(address);
  if (!normalised) return std::unexpected(OpenTargetError{OpenTargetError::Kind::Address, {}, normalised.error()});
  Ref<GFile> file = adopt(g_file_new_for_uri(normalised->c_str()));
  GError* error = nullptr;
  // No NOFOLLOW flag is given, so a symbolic link is judged by its target: a link to a folder ends
  // as Folder, not Special.
  Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), entry_attributes(file.get()).c_str(),
                                                G_FILE_QUERY_INFO_NONE, cancellable, &error));
  if (!info) return std::unexpected(OpenTargetError{OpenTargetError::Kind::Query, gio_error_text(error), {}});
  OpenTarget target;
  target.entry = Entry::from_file_info(file.get(), info.get());
  const GFileType type = g_file_info_get_file_type(info.get());
  if (type == G_FILE_TYPE_DIRECTORY) return std::unexpected(OpenTargetError{OpenTargetError::Kind::Folder, {}, {}});
  if (type != G_FILE_TYPE_REGULAR) return std::unexpected(OpenTargetError{OpenTargetError::Kind::Special, {}, {}});
  // A share mounted through the kernel or GVfs FUSE is opened by its path there.
  const std::string path = local_or_fuse_path(*normalised).value_or("");
  // `local` says how to read `file`. A share with a FUSE mount gives its mount path and true; the
  // same share without one gives the normalised address and false.
  target.local = !path.empty();
  target.file = target.local ? path : *normalised;
  // No application is chosen inside Flatpak. The empty app_id is the sign by which launch uses
  // GtkFileLauncher.
  if (sandbox == SandboxKind::Flatpak) {
    if (!target.local) return std::unexpected(OpenTargetError{OpenTargetError::Kind::NeedsLocalPath, {}, {}});
    return target;
  }
  const std::string content_type = target.entry.content_type.value_or("application/octet-stream");
  GAppInfo* app = application_for(content_type);
  if (app == nullptr) return std::unexpected(OpenTargetError{OpenTargetError::Kind::NoApplication, {}, {}});
  // Read both properties before the unref below: the id string belongs to `app`, and target.app_id
  // keeps a copy of it.
  const bool uris = g_app_info_supports_uris(app);
  const char* id = g_app_info_get_id(app);
  if (id != nullptr) target.app_id = id;
  g_object_unref(app);
  if (!target.local && !uris) return std::unexpected(OpenTargetError{OpenTargetError::Kind::NeedsLocalPath, {}, {}});
  // On the host a missing id must end here, since launch would take an empty app_id for the
  // Flatpak case.
  if (!target.app_id) return std::unexpected(OpenTargetError{OpenTargetError::Kind::NoApplication, {}, {}});
  return target;
}

namespace {

// What one open request carries to the worker and back. The parent is held weakly, so the window
// may close while the file is being read.
struct OpenJob {
  std::string address;
  SandboxKind sandbox = SandboxKind::Host;
  WeakObject<GtkWindow> parent;
  std::function<void(OpenOutcome)> done;
  // std::expected would otherwise start out as a success with an empty target; this way a job
  // counts as failed until the worker has stored its result.
  std::expected<OpenTarget, OpenTargetError> result = std::unexpected(OpenTargetError{});
};

void launch(std::unique_ptr<OpenJob> job) {
  if (!job->result) return job->done(OpenFailed{job->result.error().message()});
  OpenTarget& target = *job->result;
  // The default VFS may turn a path below a GVfs FUSE mount back into its remote file. The local
  // VFS keeps it a path, which is what a path-only application needs.
  Ref<GFile> file = adopt(target.local ? g_vfs_get_file_for_path(g_vfs_get_local(), target.file.c_str())
                                       : g_file_new_for_uri(target.file.c_str()));
  // The lock keeps the window alive during the launch, or gives null when it has closed; both
  // branches below accept that.
  Ref<GtkWindow> parent = job->parent.lock();
  if (!target.app_id) {
    GtkFileLauncher* launcher = gtk_file_launcher_new(file.get());
    // Ownership passes to the callback, which wraps the pointer again before anything else, so
    // each of its returns frees the job.
    auto* waiting = job.release();
    gtk_file_launcher_launch(
        launcher, parent.get(), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<OpenJob> job(static_cast<OpenJob*>(data));
          GError* error = nullptr;
          if (gtk_file_launcher_launch_finish(GTK_FILE_LAUNCHER(source), result, &error))
            return job->done(OpenOpened{std::move(*job->result)});
          const bool dismissed = g_error_matches(error, GTK_DIALOG_ERROR, GTK_DIALOG_ERROR_DISMISSED);
          const std::string sentence = dismissed ? std::string() : gio_error_text(error).message();
          // gio_error_text was not given the error in this case, so it is freed here.
          if (dismissed) {
            g_error_free(error);
            return job->done(OpenDismissed{});
          }
          job->done(OpenFailed{sentence});
        },
        waiting);
    g_object_unref(launcher);
    return;
  }
  // The worker passes on the id alone, so the application may have been removed since it was
  // chosen.
  GAppInfo* app = installed_app_by_id(*target.app_id);
  if (app == nullptr) return job->done(OpenFailed{translate("That application is no longer installed.")});
  const bool launched = launch_app_on_file(app, file.get(), parent ? GTK_WIDGET(parent.get()) : nullptr);
  g_object_unref(app);
  if (!launched) return job->done(OpenFailed{translate("The application did not accept this file.")});
  job->done(OpenOpened{std::move(target)});
}

}  // namespace

// A refusal calls `done` before this function returns; otherwise `done` runs later from the main
// context. Callers must cope with both. Null `versions` skips the snapshot check.
void open_uri_with_default_app(std::string address, const VersionsService* versions, SandboxKind sandbox,
                               GtkWindow* parent, std::function<void(OpenOutcome)> done) {
  // Files inside a snapshot stay closed: an application could change them.
  if (versions != nullptr)
    if (auto refused = check_previous_version_location(*versions, address); !refused)
      return done(OpenFailed{refused.error().message()});
  auto* job = new OpenJob{std::move(address), sandbox, WeakObject<GtkWindow>(parent), std::move(done)};
  // GTask calls back in the main context that is the thread default here. Call this on the GTK
  // thread, because launch uses widgets.
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    // The task frees its own record: the launch takes what it holds.
    auto* job = static_cast<OpenJob*>(g_task_get_task_data(G_TASK(result)));
    launch(std::make_unique<OpenJob>(std::move(*job)));
  }, nullptr);
  g_task_set_task_data(task, job, +[](gpointer data) { delete static_cast<OpenJob*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable* cancellable) {
    auto* job = static_cast<OpenJob*>(data);
    job->result = resolve_open_target(job->address, job->sandbox, cancellable);
    // The task itself reports success every time; a failure travels in job->result. Returning
    // comes after the store, so the callback sees a finished result.
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

void open_external_uri(const std::string& address, GAppLaunchContext* launch,
                       std::function<void(std::optional<std::string> failure)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  g_app_info_launch_default_for_uri_async(
      address.c_str(), launch, cancellable.get(),
      +[](GObject*, GAsyncResult* result, gpointer data) {
        // The heap copy made for this call is owned here and freed once `done` has run.
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        std::optional<std::string> failure;
        // Nothing here cancels the launch: a cancel is the user dismissing the desktop's chooser.
        if (!g_app_info_launch_default_for_uri_finish(result, &error) &&
            !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
          failure = system_error_from_glib(error).text();
        g_clear_error(&error);
        if (*done) (*done)(std::move(failure));
      },
      new Done(std::move(done)));
}

}  // namespace tw
