/*
 * Reads and updates the XBEL bookmark files in which GTK's file choosers keep recently used
 * servers. Reading gathers the network addresses of both files as visits, then sorts them, drops
 * duplicates and cuts the list. Writing strips the password first, then loads, changes and saves
 * one file under a process-wide mutex. The asynchronous form runs the same write on a worker and
 * posts the callback to the main context of the thread that asked.
 */
#include "tw-core/places/recent_servers.hpp"

#include <glib.h>

#include <algorithm>
#include <mutex>
#include <cstdint>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"

namespace tw {

namespace {

// A bookmark without a visited date keeps `when` at 0, so it sorts behind the dated ones.
struct Visit {
  std::int64_t when = 0;
  std::string address;
};

void read_file(const std::filesystem::path& path, std::vector<Visit>& out) {
  GBookmarkFile* file = g_bookmark_file_new();
  if (g_bookmark_file_load_from_file(file, path.c_str(), nullptr)) {
    gsize count = 0;
    gchar** uris = g_bookmark_file_get_uris(file, &count);
    for (gsize i = 0; i < count; ++i) {
      // An address that carries a sign-in does not normalise, so what another program saved of
      // one is never shown or opened from the menu.
      auto normal = normalise_location(uris[i]);
      if (!normal || normal->empty()) continue;
      const auto scheme = address_scheme(*normal);
      if (!scheme) continue;
      const SchemeKind kind = location_scheme_kind(scheme->scheme);
      if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) continue;
      std::int64_t when = 0;
      // The lookup uses the address as the file spells it, since the normalised spelling may not
      // be a key there. The date belongs to the bookmark file and is not released here.
      if (GDateTime* visited = g_bookmark_file_get_visited_date_time(file, uris[i], nullptr)) {
        when = g_date_time_to_unix(visited);
      }
      out.push_back({when, std::move(*normal)});
    }
    g_strfreev(uris);
  }
  g_bookmark_file_free(file);
}

}  // namespace

std::vector<std::string> recent_servers(const std::filesystem::path& gtk4_file, const std::filesystem::path& gtk3_file) {
  std::vector<Visit> visits;
  read_file(gtk4_file, visits);
  read_file(gtk3_file, visits);
  // Stable, so visits with equal times keep the order of reading: GTK 4's file before GTK 3's.
  std::ranges::stable_sort(visits, [](const Visit& a, const Visit& b) { return a.when > b.when; });
  std::vector<std::string> out;
  for (Visit& visit : visits) {
    if (out.size() == kRecentServerLimit) break;
    // The visits are sorted by now, so the first sighting of an address is its newest: A at 300, B
    // at 200 and A at 100 give A, B.
    if (std::ranges::find(out, visit.address) == out.end()) out.push_back(std::move(visit.address));
  }
  return out;
}

std::filesystem::path gtk4_servers_file() { return std::filesystem::path(g_get_user_data_dir()) / "gtk-4.0" / "servers"; }
std::filesystem::path gtk3_servers_file() { return std::filesystem::path(g_get_user_config_dir()) / "gtk-3.0" / "servers"; }

}  // namespace tw

namespace tw {

namespace {

// The file is shared with every program's file dialogs: a password never reaches it, whatever
// the scheme.
std::string without_password(const std::string& address) {
  const std::size_t sep = address.find("://");
  if (sep == std::string::npos) return address;
  const std::size_t start = sep + 3;
  const std::size_t slash = address.find('/', start);
  const std::string authority = address.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  return address.substr(0, start) + authority_without_password(authority) +
         (slash == std::string::npos ? std::string() : address.substr(slash));
}

std::mutex& write_queue() {
  static std::mutex queue;
  return queue;
}

}  // namespace

bool write_recent_server(const std::filesystem::path& file, const std::string& address, const std::string& name,
                         GError** error) {
  // The password goes before anything else reads the address.
  auto normal = normalise_location(without_password(address));
  // An address that does not normalise, or whose scheme is not wanted, counts as success: nothing
  // is written and `error` stays unset.
  if (!normal) return true;
  const std::string uri = without_password(strip_uri_credentials(*normal));
  const auto scheme = address_scheme(uri);
  if (!scheme) return true;
  const SchemeKind kind = location_scheme_kind(scheme->scheme);
  if (kind != SchemeKind::Smb && kind != SchemeKind::Server && kind != SchemeKind::Cloud) return true;

  // Held from the load to the save: two updates that both loaded the old file would each save it
  // without the other's bookmark.
  std::lock_guard one_at_a_time(write_queue());
  GBookmarkFile* bookmarks = g_bookmark_file_new();
  const auto done = [&](bool ok) {
    g_bookmark_file_free(bookmarks);
    return ok;
  };
  std::error_code ec;
  // A missing file starts an empty list; one that exists but does not load ends here, before
  // anything could overwrite it.
  if (std::filesystem::exists(file, ec) && !g_bookmark_file_load_from_file(bookmarks, file.c_str(), error))
    return done(false);
  // An empty name leaves a title already in the file alone.
  if (!name.empty()) g_bookmark_file_set_title(bookmarks, uri.c_str(), name.c_str());
  GDateTime* now = g_date_time_new_now_utc();
  if (now == nullptr) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "Invalid date");
    return done(false);
  }
  // Creates the bookmark when the file has none for this address.
  g_bookmark_file_set_visited_date_time(bookmarks, uri.c_str(), now);
  g_bookmark_file_add_application(bookmarks, uri.c_str(), "Tidewell", "tidewell %u");
  g_date_time_unref(now);
  if (file.has_parent_path() && g_mkdir_with_parents(file.parent_path().c_str(), 0777) != 0) {
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, g_strerror(errno));
    return done(false);
  }
  return done(g_bookmark_file_to_file(bookmarks, file.c_str(), error) != FALSE);
}

void record_recent_server(std::filesystem::path file, std::string address, std::string name,
                          std::function<void()> done) {
  // Owned by the task and freed with its data, so the context reference lasts until the worker has
  // posted `done`.
  struct Update {
    std::filesystem::path file;
    std::string address, name;
    std::function<void()> done;
    GMainContext* context;
  };
  auto* update = new Update{std::move(file), std::move(address), std::move(name), std::move(done),
                            g_main_context_ref_thread_default()};
  GTask* task = task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, update, +[](gpointer data) {
    auto* u = static_cast<Update*>(data);
    g_main_context_unref(u->context);
    delete u;
  });
  task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* u = static_cast<Update*>(data);
    GError* error = nullptr;
    if (!write_recent_server(u->file, u->address, u->name, &error)) {
      g_warning("Could not update the recent servers: %s", error != nullptr ? error->message : "");
      g_clear_error(&error);
    }
    // Posted after a failed write too, so `done` says only that the attempt is over.
    if (u->done) post_to_context(u->context, std::move(u->done));
  });
  g_object_unref(task);
}

}  // namespace tw
