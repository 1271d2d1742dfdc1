/*
 * Finds the applications that can open an item, starts the chosen one and edits the desktop's
 * associations, all through GIO's application registry. An Open with choice passes from a listing
 * to a resolve step, which lists again, and then to a launch that may set the default on a worker
 * thread. The per-type functions work from a content type alone. A typed command goes its own way:
 * the item becomes a subject, and command and subject are planned into arguments before anything
 * starts. Nothing is remembered between calls, so each one reads the registry afresh.
 */
#include "tw-app/integration/applications.hpp"

#include <gio/gdesktopappinfo.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "tw-app/integration/default_open.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/integration/app_records.hpp"
#include "tw-core/integration/file_info.hpp"
#include "tw-core/integration/host_command.hpp"
#include "tw-core/integration/launch.hpp"
#include "tw-core/integration/launch_shortcut.hpp"
#include "tw-core/integration/terminal.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

// Changes ASCII letters only and ignores the locale, which is enough for the extensions it is
// given: `default_support_for` has by then refused any other letters.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Names compared as a reader sees them: "Äpfel" and "äb" sort by their letters, not their case.
std::string unicode_lowered(std::string_view text) {
  gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string out = down != nullptr ? down : std::string(text);
  g_free(down);
  return out;
}

// The icon as text, printed with type annotations so that the text can be parsed back into the
// same variant without knowing its type. An application without an icon, or with one that cannot
// be serialised, gives none.
std::optional<std::string> serialised_icon(GAppInfo* app) {
  GIcon* icon = g_app_info_get_icon(app);
  if (icon == nullptr) return std::nullopt;
  GVariant* value = g_icon_serialize(icon);
  if (value == nullptr) return std::nullopt;
  gchar* text = g_variant_print(value, TRUE);
  std::string out = text;
  g_free(text);
  g_variant_unref(value);
  return out;
}

// `local` is set when the item can be reached by a file path; without it, only applications that
// accept URIs can be given the item.
struct Queried {
  Entry entry;
  std::optional<std::string> local;
};

// The common first step for listing applications and for planning a command. A cancelled look-up
// keeps its own kind of error instead of becoming a message, so a caller can tell it from a real
// failure.
std::expected<Queried, OpenWithError> query_item(const std::string& uri, GCancellable* cancellable) {
  auto entry = query_entry_for_address(uri, cancellable);
  if (!entry) {
    ActionError failed = entry.error().cancelled ? ActionError::cancelled()
                                                 : ActionError{ActionError::Kind::Message, entry.error().text};
    return std::unexpected(OpenWithError{OpenWithError::Kind::Query, std::move(failed), {}});
  }
  Queried out{std::move(*entry), std::nullopt};
  // The look-up follows links: a link still standing here is one that cannot be followed.
  if (out.entry.kind == EntryKind::Symlink) return std::unexpected(OpenWithError{OpenWithError::Kind::Link, {}, {}});
  // A share mounted through the kernel or GVfs FUSE has a path too.
  out.local = local_or_fuse_path(out.entry.uri);
  return out;
}

}  // namespace

// `Query` and `Message` carry their own text, the other kinds have a fixed one. `ListUnreadable`
// leaves the switch for the last return, which therefore also gives the function a result on every
// path.
std::string OpenWithError::message() const {
  switch (kind) {
    case Kind::Query: return query.message();
    case Kind::Message: return text;
    case Kind::Link: return translate("Open the link target first to choose an application.");
    case Kind::Unavailable: return translate("That installed application is unavailable for this file/location.");
    case Kind::Uninstalled: return translate("That application is no longer installed.");
    case Kind::StartFailed: return translate("The selected application could not be started.");
    case Kind::DefaultNotChanged: return translate("The default app could not be changed.");
    case Kind::ListUnreadable: break;
  }
  return translate("The list of installed applications could not be read.");
}

// Decides from the name which type a default could be set for. `type_text` depends on the kind: a
// content type for `KnownType`, but the bare lower-case extension for `UnknownType`, which
// `set_default_app` turns into a type of its own. Folders, names without an extension and unusable
// extensions get the empty answer.
DefaultSupport default_support_for(std::string_view name, bool is_folder, std::string_view content_type) {
  const auto dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (is_folder || dot == std::string_view::npos || dot == 0) return {};
  // The last dot counts, so "a.tar.gz" yields "gz". The permitted characters matter beyond this
  // function: the extension later becomes part of a file name, a glob pattern and an XML
  // attribute, and none of them has a special meaning there. An extension of 32 characters passes,
  // one of 33 does not.
  const std::string_view extension = name.substr(dot + 1);
  const bool usable = !extension.empty() && extension.size() <= 32 && std::ranges::all_of(extension, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '_';
  });
  if (!usable) return {};
  gboolean uncertain = FALSE;
  // No data is passed, so the guess rests on the name alone and the file is not read.
  gchar* guessed = g_content_type_guess(std::string(name).c_str(), nullptr, 0, &uncertain);
  const std::string type = guessed != nullptr ? guessed : "application/octet-stream";
  g_free(guessed);
  if (type == "application/octet-stream") return {DefaultSupport::Kind::UnknownType, lowered(extension)};
  // A name several types claim: the item's own type decides, if it has one.
  if (uncertain) {
    if (content_type == "application/octet-stream") return {};
    return {DefaultSupport::Kind::KnownType, std::string(content_type)};
  }
  return {DefaultSupport::Kind::KnownType, type};
}

// Builds the rows of the Open with list: reads the item, collects the registered ids and the
// default for its type, merges launchers that share a name, then sorts. For a folder every
// installed application is a candidate, whatever `include_all` says.
std::expected<AppListing, OpenWithError> list_open_with_apps(const std::string& uri, bool include_all,
                                                             GCancellable* cancellable) {
  auto item = query_item(uri, cancellable);
  if (!item) return std::unexpected(item.error());
  AppListing out;
  out.is_folder = item->entry.is_dir;
  out.content_type = out.is_folder ? "inode/directory" : item->entry.content_type.value_or("application/octet-stream");
  out.support = default_support_for(item->entry.name, out.is_folder, out.content_type);

  // Kept apart from the candidates because these ids mark a row as recommended even when the
  // candidates are all installed applications.
  std::set<std::string> registered;
  GList* for_type = g_app_info_get_all_for_type(out.content_type.c_str());
  for (GList* it = for_type; it != nullptr; it = it->next)
    if (const char* id = g_app_info_get_id(G_APP_INFO(it->data))) registered.insert(id);
  GAppInfo* default_app = g_app_info_get_default_for_type(out.content_type.c_str(), FALSE);
  // The id is copied before the application is released. Without a default it stays empty, and
  // then no row is marked as the default.
  const std::string default_id =
      default_app != nullptr && g_app_info_get_id(default_app) != nullptr ? g_app_info_get_id(default_app) : "";
  g_clear_object(&default_app);

  // May be the same list as `for_type`, which is why the clean-up below compares the two before
  // freeing.
  GList* candidates = include_all || out.is_folder ? g_app_info_get_all() : for_type;
  // One row per name: the default, else a code editor's own launcher, else the first id.
  const auto rank = [&](const std::string& id) {
    return std::tuple(id == default_id ? 0 : 1, id == "code.desktop" || id == "codium.desktop" ? 0 : 1, id);
  };
  // Holds borrowed pointers into `candidates`; that list may be freed only after the rows have
  // been built from this map.
  std::map<std::string, GAppInfo*> kept;
  for (GList* it = candidates; it != nullptr; it = it->next) {
    GAppInfo* app = G_APP_INFO(it->data);
    const char* id = g_app_info_get_id(app);
    // Only this build's own launcher: the other build is another program to open a file with.
    if (id == nullptr || !g_app_info_should_show(app) || id == kOwnDesktopComponent || is_url_handler_app(id)) continue;
    // An application that declares neither URIs nor files has no way to be handed the item.
    if (!g_app_info_supports_uris(app) && !g_app_info_supports_files(app)) continue;
    const char* name = g_app_info_get_display_name(app);
    auto [at, added] = kept.try_emplace(app_merge_key(name != nullptr ? name : "", id), app);
    // Tuples compare from the left and the lower one wins. If "b.desktop" is the default, its (0,
    // 1, "b.desktop") displaces (1, 1, "a.desktop"); with neither the default nor a code editor,
    // "a.desktop" stays because its id sorts first.
    if (!added && rank(id) < rank(g_app_info_get_id(at->second))) at->second = app;
  }
  // A row can open the item if the item has a local path or the application takes URIs. The others
  // are still listed, and `resolve_app_choice` turns them down.
  for (const auto& [key, app] : kept) {
    const std::string id = g_app_info_get_id(app);
    const bool uris = g_app_info_supports_uris(app);
    out.apps.push_back({id, g_app_info_get_display_name(app), serialised_icon(app), id == default_id,
                        registered.contains(id), item->local.has_value() || uris});
  }
  if (candidates != for_type) g_list_free_full(candidates, g_object_unref);
  g_list_free_full(for_type, g_object_unref);
  // The default comes first, then the recommended ones, then the rest, by name within each group.
  // Equal names keep the map's order, so the list comes out the same each time.
  std::ranges::stable_sort(out.apps, [](const AppChoice& a, const AppChoice& b) {
    if (a.is_default != b.is_default) return a.is_default;
    if (a.recommended != b.recommended) return a.recommended;
    return unicode_lowered(a.name) < unicode_lowered(b.name);
  });
  return out;
}

// Checks a picked id against a fresh listing, since applications or the item may have changed
// since the user saw the list. The listing covers all applications, so a choice from either form
// of the list is found. An id that lost its row to another launcher of the same name counts as
// unavailable.
std::expected<ResolvedChoice, OpenWithError> resolve_app_choice(const std::string& uri, const std::string& desktop_id,
                                                                GCancellable* cancellable) {
  auto listed = list_open_with_apps(uri, true, cancellable);
  if (!listed) return std::unexpected(listed.error());
  const auto row = std::ranges::find_if(listed->apps, [&](const AppChoice& app) { return app.id == desktop_id && app.can_open; });
  if (row == listed->apps.end()) return std::unexpected(OpenWithError{OpenWithError::Kind::Unavailable, {}, {}});
  auto normalised = normalise_location(uri);
  if (!normalised) return std::unexpected(OpenWithError{OpenWithError::Kind::Message, {}, normalised.error()});
  // Starts out as an address with `local` false; the path replaces it when there is one. `file`
  // and `local` must change together, because the launch reads `file` as a path or a URI according
  // to that flag.
  ResolvedChoice out{*row, *normalised, false, listed->content_type, listed->is_folder, listed->support};
  if (auto path = local_or_fuse_path(*normalised)) {
    out.file = std::move(*path);
    out.local = true;
  }
  return out;
}

namespace {

// A shared-mime-info package for the extension. The extension stays out of the XML comment: a
// "--" in it would end the comment early and spoil the whole document.
std::string extension_package(const std::string& extension) {
  // Upper case is for the description people read: "xyz" becomes "XYZ File". The type name and the
  // glob keep the lower-case form.
  std::string upper = extension;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- Added by Tidewell when Always was chosen for files of this extension. -->\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"application/x-extension-" + extension + "\">\n"
         "    <comment>" + upper + " File</comment>\n"
         "    <glob pattern=\"*." + extension + "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// Adds a type for the extension to the user's own MIME data and has the database rebuilt. One file
// per extension means that registering it again replaces the earlier package instead of adding a
// second. It waits for an external program, so it belongs on a worker thread.
std::expected<void, OpenWithError> register_extension(const std::string& extension) {
  const std::string mime = std::string(g_get_user_data_dir()) + "/mime";
  const std::string packages = mime + "/packages";
  const std::string path = packages + "/tidewell-extension-" + extension + ".xml";
  // The document is written beside its final name and then renamed. Both names are in one folder,
  // so the rename swaps the whole file in at once and a reader does not meet half a package.
  const std::string temporary = path + ".new";
  auto failed = [](std::string text) { return std::unexpected(OpenWithError{OpenWithError::Kind::Message, {}, std::move(text)}); };
  // As any folder the user makes: the umask decides its mode.
  if (g_mkdir_with_parents(packages.c_str(), 0777) != 0) return failed(g_strerror(errno));
  const std::string document = extension_package(extension);
  GError* error = nullptr;
  if (!g_file_set_contents(temporary.c_str(), document.c_str(), static_cast<gssize>(document.size()), &error)) {
    std::string text = error->message;
    g_error_free(error);
    return failed(std::move(text));
  }
  if (g_rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved before the clean-up, since `g_remove` may overwrite `errno`.
    const int code = errno;
    g_remove(temporary.c_str());
    return failed(g_strerror(code));
  }
  // The tool takes the `mime` folder, not `packages` inside it, and writes its result there.
  gchar* argv[] = {const_cast<gchar*>("update-mime-database"), const_cast<gchar*>(mime.c_str()), nullptr};
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, argv, nullptr,
                                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                         G_SPAWN_STDERR_TO_DEV_NULL),
                                nullptr, nullptr, nullptr, nullptr, &status, &error);
  // Starting the program is not enough: a non-zero exit status or death by a signal also counts as
  // failure.
  if (!ran || !g_spawn_check_wait_status(status, ran ? &error : nullptr)) {
    // The package stays: the next update of the database, by any program, takes the type in.
    std::string text = error != nullptr ? error->message : "update-mime-database failed";
    g_clear_error(&error);
    return failed(std::move(text));
  }
  return {};
}

}  // namespace

// Makes the application the default for the choice's type and returns its display name. An
// extension without a type gets one first: for "xyz" the package is registered, then the
// association is made for "application/x-extension-xyz". The order matters, as the association is
// of use only once files of that name are given the type. May block while the MIME database is
// rebuilt.
std::expected<std::string, OpenWithError> set_default_app(const std::string& desktop_id, const ResolvedChoice& choice) {
  GAppInfo* app = installed_app_by_id(desktop_id);
  if (app == nullptr) return std::unexpected(OpenWithError{OpenWithError::Kind::Uninstalled, {}, {}});
  Ref<GAppInfo> held = adopt(app);
  if (choice.is_folder || choice.support.kind == DefaultSupport::Kind::Unsupported)
    return std::unexpected(OpenWithError{OpenWithError::Kind::DefaultNotChanged, {}, {}});
  std::string type = choice.support.type_text;
  if (choice.support.kind == DefaultSupport::Kind::UnknownType) {
    // Why the type could not be made is for the log; the user is told only that nothing changed.
    if (auto registered = register_extension(choice.support.type_text); !registered) {
      g_message("open-with: the type for .%s was not registered: %s", choice.support.type_text.c_str(),
                registered.error().message().c_str());
      return std::unexpected(OpenWithError{OpenWithError::Kind::DefaultNotChanged, {}, {}});
    }
    type = "application/x-extension-" + choice.support.type_text;
  }
  GError* error = nullptr;
  if (!g_app_info_set_as_default_for_type(app, type.c_str(), &error)) {
    g_clear_error(&error);
    return std::unexpected(OpenWithError{OpenWithError::Kind::DefaultNotChanged, {}, {}});
  }
  return std::string(g_app_info_get_display_name(app));
}

// Starts the application on the calling thread, then changes the default if `always` is set.
// `done` gets an error only when nothing was started; trouble after that arrives as a notice,
// because the file did open. It may run before this function returns, or later from the main loop
// when a default had to be set.
void launch_app_choice(GtkWidget* widget, const ResolvedChoice& choice, bool always,
                       std::function<void(std::expected<std::optional<std::string>, OpenWithError>)> done) {
  GAppInfo* app = installed_app_by_id(choice.app.id);
  if (app == nullptr) return done(std::unexpected(OpenWithError{OpenWithError::Kind::Uninstalled, {}, {}}));
  Ref<GAppInfo> held = adopt(app);
  Ref<GFile> file = adopt(choice.local ? g_file_new_for_path(choice.file.c_str()) : g_file_new_for_uri(choice.file.c_str()));
  // The launch comes before any change of the default, so an application that fails to start is
  // not made the default.
  if (!launch_app_on_file(app, file.get(), widget)) return done(std::unexpected(OpenWithError{OpenWithError::Kind::StartFailed, {}, {}}));
  if (!always) return done(std::optional<std::string>{});
  if (choice.is_folder) return done(translate("Opened the folder. Its default file-manager association was not changed."));
  if (choice.support.kind == DefaultSupport::Kind::Unsupported) return done(std::optional<std::string>{});
  // Owns copies of all that the worker needs, since the caller's `choice` may be gone by then.
  // `changed` is written by the worker and read by the callback after the task has returned.
  struct Job {
    ResolvedChoice choice;
    std::function<void(std::expected<std::optional<std::string>, OpenWithError>)> done;
    bool changed = false;
  };
  GTask* task = g_task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
    if (job->changed) return job->done(std::optional<std::string>{});
    job->done(translate("Opened the file, but the default application could not be changed."));
  }, nullptr);
  g_task_set_task_data(task, new Job{choice, std::move(done)}, +[](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    job->changed = set_default_app(job->choice.app.id, job->choice).has_value();
    g_task_return_boolean(t, TRUE);
  });
  // The running task holds its own reference until the callback has finished, so this one can be
  // dropped here.
  g_object_unref(task);
}

namespace {

// The type's added associations in the user's own mimeapps.list.
std::set<std::string> user_added_apps(const std::string& content_type) {
  // A missing or unreadable file, or a type without an entry, gives an empty set. Blank items are
  // skipped, so "a.desktop;;b.desktop;" yields two ids.
  std::set<std::string> out;
  GKeyFile* file = g_key_file_new();
  const std::string path = (std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list").string();
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr))
    if (gchar** ids = g_key_file_get_string_list(file, "Added Associations", content_type.c_str(), nullptr, nullptr)) {
      for (gchar** id = ids; *id != nullptr; ++id)
        if (**id != '\0') out.insert(*id);
      g_strfreev(ids);
    }
  g_key_file_free(file);
  return out;
}

// Only this build's own launcher is left out of a type's lists.
bool listable(GAppInfo* app) {
  const char* id = g_app_info_get_id(app);
  return id != nullptr && g_app_info_should_show(app) && std::string_view(id) != "io.orvalend.Development.desktop";
}

}  // namespace

// The applications registered for a type, the default first and the rest by name. Each row also
// tells whether the user's own file adds the association, as opposed to the launcher or the system
// declaring it.
std::vector<TypeAppRow> list_type_apps(const std::string& content_type) {
  GAppInfo* default_app = g_app_info_get_default_for_type(content_type.c_str(), FALSE);
  const std::string default_id =
      default_app != nullptr && g_app_info_get_id(default_app) != nullptr ? g_app_info_get_id(default_app) : "";
  g_clear_object(&default_app);
  const std::set<std::string> added = user_added_apps(content_type);
  std::vector<TypeAppRow> rows;
  std::set<std::string> seen;
  GList* apps = g_app_info_get_all_for_type(content_type.c_str());
  for (GList* it = apps; it != nullptr; it = it->next) {
    GAppInfo* app = G_APP_INFO(it->data);
    // `listable` must be asked first: it rejects a null id, which could not be made into the
    // string that `seen` stores. An id that turns up twice keeps its first row.
    if (!listable(app) || !seen.insert(g_app_info_get_id(app)).second) continue;
    const std::string id = g_app_info_get_id(app);
    rows.push_back({id, g_app_info_get_display_name(app), id == default_id, added.contains(id)});
  }
  g_list_free_full(apps, g_object_unref);
  std::ranges::stable_sort(rows, [](const TypeAppRow& a, const TypeAppRow& b) {
    if (a.is_default != b.is_default) return a.is_default;
    return unicode_lowered(a.name) < unicode_lowered(b.name);
  });
  return rows;
}

// Offers what could still be added to the type: installed applications that `list_type_apps` does
// not already show. `taken` starts with those ids and also catches duplicates among the rest.
std::vector<OtherApp> list_other_apps(const std::string& content_type) {
  std::set<std::string> taken;
  for (const TypeAppRow& row : list_type_apps(content_type)) taken.insert(row.id);
  std::vector<OtherApp> out;
  GList* apps = g_app_info_get_all();
  for (GList* it = apps; it != nullptr; it = it->next) {
    GAppInfo* app = G_APP_INFO(it->data);
    // An application that opens no files could not take the type.
    if (!listable(app) || (!g_app_info_supports_files(app) && !g_app_info_supports_uris(app)) ||
        !taken.insert(g_app_info_get_id(app)).second)
      continue;
    out.push_back({g_app_info_get_id(app), g_app_info_get_display_name(app)});
  }
  g_list_free_full(apps, g_object_unref);
  std::ranges::stable_sort(out, [](const OtherApp& a, const OtherApp& b) {
    return unicode_lowered(a.name) < unicode_lowered(b.name);
  });
  return out;
}

// Carries out one change to a type's associations. None means success, a string is the message to
// show. The types in the first loop are refused for every action, reset included, before anything
// is touched.
std::optional<std::string> apply_type_action(const std::string& content_type, const TypeAction& action) {
  for (const char* kept : {"inode/directory", "x-scheme-handler/smb", "application/zip", "application/x-zip",
                           "application/x-zip-compressed"})
    if (content_type == kept) return translate("Folder, SMB and ZIP associations are changed in Settings > Default apps.");
  // A reset concerns the type alone, so it is done before the application is looked up and works
  // even if `action.id` names nothing installed.
  if (action.kind == TypeAction::Kind::Reset) {
    g_app_info_reset_type_associations(content_type.c_str());
    return std::nullopt;
  }
  GAppInfo* app = nullptr;
  GList* apps = g_app_info_get_all();
  // The loop ends at the first match, which takes its own reference so that it outlives the list.
  for (GList* it = apps; it != nullptr && app == nullptr; it = it->next)
    if (const char* id = g_app_info_get_id(G_APP_INFO(it->data)); id != nullptr && action.id == id)
      app = G_APP_INFO(g_object_ref(it->data));
  g_list_free_full(apps, g_object_unref);
  if (app == nullptr) return translate("That application is not installed.");
  GError* error = nullptr;
  gboolean done = FALSE;
  switch (action.kind) {
    case TypeAction::Kind::SetDefault: done = g_app_info_set_as_default_for_type(app, content_type.c_str(), &error); break;
    case TypeAction::Kind::Add: done = g_app_info_add_supports_type(app, content_type.c_str(), &error); break;
    case TypeAction::Kind::Remove: done = g_app_info_remove_supports_type(app, content_type.c_str(), &error); break;
    case TypeAction::Kind::Reset: break;
  }
  g_object_unref(app);
  if (done) return std::nullopt;
  return gio_error_text(error).message();  // frees the error
}

namespace {

// The desktop id a launcher has at `file` under the applications folder `folder`: its path below
// the folder with "-" between the parts, as the desktop names launchers in subfolders.
std::optional<std::string> id_below(const std::filesystem::path& folder, const std::filesystem::path& file) {
  const auto below = [](const std::filesystem::path& base, const std::filesystem::path& path) -> std::optional<std::string> {
    // For "/usr/share/applications/kde/viewer.desktop" under "/usr/share/applications" the
    // relative path is "kde/viewer.desktop" and the id "kde-viewer.desktop". A file outside the
    // folder gives a path that starts with "..", and the folder itself gives "."; the loop refuses
    // both.
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
    if (relative.empty()) return std::nullopt;
    std::string id;
    for (const std::filesystem::path& part : relative) {
      const std::string name = part.string();
      if (name.empty() || name == "." || name == ".." || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return std::nullopt;
      id += (id.empty() ? "" : "-") + name;
    }
    return id;
  };
  // The path as written is tried first, so a launcher that is a link inside the folder keeps the
  // name it has there, not its target's. Resolved paths come second, for a folder reached through
  // a link.
  if (auto id = below(folder, file)) return id;
  std::error_code failed;
  const std::filesystem::path real_folder = std::filesystem::canonical(folder, failed);
  if (failed) return std::nullopt;
  const std::filesystem::path real_file = std::filesystem::canonical(file, failed);
  if (failed) return std::nullopt;
  return below(real_folder, real_file);
}

}  // namespace

// Sorts a picked file into an installed launcher, given by its desktop id, or a program, given as
// command text. Anything else is refused with a message to show.
ProgramChoice classify_program_file(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() == ".desktop") {
    // The user's folder goes before the system ones, and the first folder that contains the file
    // decides the id.
    std::vector<std::filesystem::path> folders{std::filesystem::path(g_get_user_data_dir()) / "applications"};
    for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir)
      folders.push_back(std::filesystem::path(*dir) / "applications");
    std::optional<std::string> id;
    for (const std::filesystem::path& folder : folders)
      if ((id = id_below(folder, file))) break;
    // A copy elsewhere names the installed launcher of its name; that one is what starts.
    if (!id) {
      const std::string name = file.filename().string();
      if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) id = name;
    }
    if (id)
      if (GAppInfo* app = installed_app_by_id(*id)) {
        // The look-up serves only to prove that the id is installed; the reference it returned is
        // released at once.
        g_object_unref(app);
        return {ProgramChoice::Kind::Installed, *id};
      }
    return {ProgramChoice::Kind::Refused, translate("That app launcher is not installed.")};
  }
  struct stat facts{};
  // `stat` follows links, so a link to a program is accepted. Any one of the three execute bits is
  // enough; whether this user may run the file is not tested here.
  if (::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) && (facts.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
  {
    // The command line is text the user reads and edits: always quoted, and shown as UTF-8.
    gchar* quoted = g_shell_quote(path.c_str());
    gchar* valid = g_utf8_make_valid(quoted, -1);
    ProgramChoice out{ProgramChoice::Kind::Program, valid};
    g_free(valid);
    g_free(quoted);
    return out;
  }
  return {ProgramChoice::Kind::Refused, translate("Choose a program file or an app launcher (.desktop).")};
}

// Gathers what a command needs to know about the item. `file` is a path when `local` is set and
// otherwise the normalised address, and the planning step relies on that pairing.
std::expected<CommandSubject, OpenWithError> command_subject(const std::string& uri, GCancellable* cancellable) {
  auto item = query_item(uri, cancellable);
  if (!item) return std::unexpected(item.error());
  auto normalised = normalise_location(uri);
  if (!normalised) return std::unexpected(OpenWithError{OpenWithError::Kind::Message, {}, normalised.error()});
  CommandSubject out;
  out.is_folder = item->entry.is_dir;
  out.content_type = out.is_folder ? "inode/directory" : item->entry.content_type.value_or("application/octet-stream");
  out.local = item->local.has_value();
  out.file = item->local.value_or(*normalised);
  return out;
}

// Turns the typed line into arguments and a working folder without starting anything. The line is
// split by shell quoting rules, but no shell runs it, so variables, pipes and wildcards stay plain
// text.
std::expected<PlannedCommand, std::string> plan_custom_command(const CustomCommand& command,
                                                              const CommandSubject& subject) {
  gint argc = 0;
  gchar** parsed = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(command.command.c_str(), &argc, &parsed, &error)) {
    // An empty line is a parse error of its own in GLib; the user reads what to do instead.
    const bool empty = g_error_matches(error, G_SHELL_ERROR, G_SHELL_ERROR_EMPTY_STRING);
    std::string text = empty ? translate("Type a command to run.") : error->message;
    g_error_free(error);
    return std::unexpected(std::move(text));
  }
  std::vector<std::string> words(parsed, parsed + argc);
  g_strfreev(parsed);
  if (words.empty()) return std::unexpected(translate("Type a command to run."));
  PlannedCommand out;
  bool placed = false;
  // Placeholders are replaced after the split, so a path with spaces remains one argument. Only a
  // whole word counts: "--file=%f" stays as typed. Each placeholder in the line is filled in.
  for (std::string& word : words) {
    if (word == "%f" || word == "%F") {
      if (!subject.local) return std::unexpected(translate("This item has no local path for %f. Use %u, or mount its share first."));
      word = subject.file;
      placed = true;
    } else if (word == "%u" || word == "%U") {
      if (subject.local) {
        gchar* as_uri = g_filename_to_uri(subject.file.c_str(), nullptr, nullptr);
        word = as_uri != nullptr ? as_uri : subject.file;
        g_free(as_uri);
      } else {
        word = subject.file;
      }
      placed = true;
    }
  }
  // Without a placeholder the item goes last: "viewer -n" on "/tmp/a.png" runs with "-n" and
  // "/tmp/a.png".
  if (!placed) words.push_back(subject.file);
  out.argv = std::move(words);
  // A remote item has no folder to start in, so the home folder is used. A local folder is its own
  // working folder, and a file uses its parent.
  if (!subject.local) {
    out.folder = g_get_home_dir();
  } else if (subject.is_folder) {
    out.folder = subject.file;
  } else {
    gchar* parent = g_path_get_dirname(subject.file.c_str());
    out.folder = parent != nullptr && std::string_view(parent) != "." ? parent : "/";
    g_free(parent);
  }
  return out;
}

// Plans the command, wraps it in a terminal if asked, and starts it detached. Success means that
// it was started; how it ends is not reported.
std::expected<void, std::string> launch_custom_command(const CustomCommand& command, const CommandSubject& subject,
                                                       bool sandboxed) {
  auto planned = plan_custom_command(command, subject);
  if (!planned) return std::unexpected(planned.error());
  std::vector<std::string> argv = std::move(planned->argv);
  if (command.in_terminal) {
    auto choice = choose_terminal(detect_terminals(sandboxed), false);
    if (!choice) return std::unexpected(terminal_error_message({TerminalErrorKind::NoSupportedTerminal, {}, 0}));
    // The terminal's command line takes the place of the planned one and contains it, so the code
    // below starts either in the same way.
    argv = terminal_command_line(*choice, planned->folder, argv,
                                 command.keep_open ? std::optional<std::string_view>("tidewell-command") : std::nullopt);
  }
  // `argv` has at least one word here, as planning refuses an empty command, so taking the front
  // is valid.
  HostCommand host(argv.front());
  for (std::size_t i = 1; i < argv.size(); ++i) host.arg(argv[i]);
  // GNOME Terminal sets these for programs run inside it. They are removed so that the command
  // does not inherit a link to the terminal this program may have been started from.
  host.env_remove("GNOME_TERMINAL_SCREEN").env_remove("GNOME_TERMINAL_SERVICE");
  host.current_dir = planned->folder;
  // What the command prints is its own to show, as from a terminal.
  auto started = run_program_detached(sandboxed ? host.to_flatpak_spawn() : host.to_command());
  if (!started)
    return std::unexpected(translate_format("The command could not be started: {error}", {{"error", started.error()}}));
  return {};
}

}  // namespace tw
