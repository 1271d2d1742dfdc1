#include "tw-app/folder_view/recent_locations.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/network_places.hpp"

namespace tw {

namespace {

// One share reached by addresses that differ in the path's case, a trailing "/" or the
// default port is one place.
std::string dedup_key(const std::string& address) {
  auto parts = parse_address(address);
  if (!parts || location_scheme_kind(parts->scheme) != SchemeKind::Smb) return address;
  const SmbShareKey key = smb_share_key(address);
  const SmbShareId* share = key ? std::get_if<SmbShareId>(&*key) : nullptr;
  if (share == nullptr) return address;
  return "smb-share:" + share->host + ":" + std::to_string(share->port) + "/" + share->path;
}

}  // namespace

std::vector<RecentLocation> recent_items_snapshot() {
  std::vector<RecentLocation> out;
  const RecentPrivacy policy = recent_privacy_policy();
  if (!policy.remember) return out;
  GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
  std::vector<std::pair<std::int64_t, std::string>> folders;
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    const char* mime = gtk_recent_info_get_mime_type(info);
    if (mime == nullptr || std::string_view(mime) != "inode/directory") continue;
    if (policy.max_age_days) {
      const int age = gtk_recent_info_get_age(info);
      if (age < 0 || static_cast<std::uint32_t>(age) > *policy.max_age_days) continue;
    }
    GDateTime* visited = gtk_recent_info_get_visited(info);
    folders.emplace_back(visited != nullptr ? g_date_time_to_unix(visited) : 0, gtk_recent_info_get_uri(info));
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::unordered_set<std::string> seen;
  for (auto& [visited, uri] : folders) {
    if (!seen.insert(dedup_key(uri)).second) continue;
    out.push_back({std::move(uri), visited});
    if (out.size() >= 50) break;
  }
  return out;
}

void query_recent_location(RecentLocation location, std::function<void(std::optional<Entry>)> done) {
  struct Query {
    RecentLocation location;
    std::function<void(std::optional<Entry>)> done;
    GCancellable* cancellable;
    guint timeout;
  };
  auto* q = new Query{std::move(location), std::move(done), g_cancellable_new(), 0};
  // A server that does not answer cannot hold the page: the query gives up after a while.
  q->timeout = g_timeout_add_once(kRecentQueryTimeoutMs, +[](gpointer c) {
    g_cancellable_cancel(G_CANCELLABLE(c));
  }, q->cancellable);
  GFile* file = g_file_new_for_uri(q->location.address.c_str());
  g_file_query_info_async(
      file, entry_attributes(file).c_str(), G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
      q->cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Query> query(static_cast<Query*>(data));
        if (!g_cancellable_is_cancelled(query->cancellable)) g_source_remove(query->timeout);
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        g_object_unref(query->cancellable);
        std::optional<Entry> entry;
        if (info != nullptr) {
          Entry e = Entry::from_file_info(G_FILE(source), info);
          g_object_unref(info);
          if (e.is_dir) {
            e.meta.recent_used = query->location.visited;
            // Tags of a local folder are one small attribute read.
            read_colour_tags_into_entry(e, G_FILE(source));
            entry = std::move(e);
          }
        }
        query->done(std::move(entry));
      },
      q);
  g_object_unref(file);
}

void list_recent_locations(std::function<void(std::vector<Entry>)> done) {
  struct Walk {
    std::vector<RecentLocation> snapshot;
    std::size_t next = 0;
    std::vector<Entry> entries;
    std::function<void(std::vector<Entry>)> done;
  };
  auto walk = std::make_shared<Walk>();
  walk->snapshot = recent_items_snapshot();
  walk->done = std::move(done);
  auto step = std::make_shared<std::function<void()>>();
  *step = [walk, step] {
    if (walk->next >= walk->snapshot.size()) {
      auto finish = std::move(walk->done);
      std::vector<Entry> entries = std::move(walk->entries);
      *step = nullptr;
      finish(std::move(entries));
      return;
    }
    query_recent_location(walk->snapshot[walk->next++], [walk, step](std::optional<Entry> entry) {
      if (entry) walk->entries.push_back(std::move(*entry));
      if (!recent_privacy_policy().remember) {
        walk->entries.clear();
        walk->next = walk->snapshot.size();
      }
      (*step)();
    });
  };
  (*step)();
}

void register_recent_item(const std::string& uri, const std::string& mime_type) {
  // One name for files and folders alike, and the installed command: another program that
  // reopens an item with the application that registered it runs this one. The process's
  // program name is the application id, which is no command.
  GtkRecentData data{};
  data.mime_type = const_cast<char*>(mime_type.c_str());
  data.app_name = const_cast<char*>("Tidewell");
  data.app_exec = const_cast<char*>("tidewell %u");
  gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri.c_str(), &data);
}

void add_recent_location(const std::string& address) {
  if (!recent_privacy_policy().remember || address.starts_with("admin:")) return;
  // The desktop's store is shared with every program: no sign-in travels with the address.
  register_recent_item(strip_uri_credentials(address), "inode/directory");
}

namespace {

bool own_application(std::string_view name) {
  const char* program = g_get_prgname();
  const char* application = g_get_application_name();
  return name == "tidewell" || name == "Tidewell" || (program != nullptr && name == program) ||
         (application != nullptr && name == application);
}

// The desktop's store is shared with every program: only entries that no other program
// registered are ours to remove.
bool registered_only_by_us(GtkRecentInfo* info) {
  gsize count = 0;
  gchar** apps = gtk_recent_info_get_applications(info, &count);
  bool ours = count > 0;
  for (gsize i = 0; i < count && ours; ++i) ours = own_application(apps[i]);
  g_strfreev(apps);
  return ours;
}

bool is_folder_item(GtkRecentInfo* info) {
  const char* mime = gtk_recent_info_get_mime_type(info);
  return mime != nullptr && std::string_view(mime) == "inode/directory";
}

std::size_t forget_items(GtkRecentManager* manager, bool (*forgotten)(GtkRecentInfo*)) {
  GList* items = gtk_recent_manager_get_items(manager);
  std::size_t failures = 0;
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* info = static_cast<GtkRecentInfo*>(l->data);
    if (!forgotten(info)) continue;
    if (!gtk_recent_manager_remove_item(manager, gtk_recent_info_get_uri(info), nullptr)) ++failures;
  }
  g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));
  return failures;
}

}  // namespace

// The page lists every remembered folder, but the store is every program's: clearing it forgets
// only the folders this program alone registered, as clearing the recent files does.
std::size_t forget_recent_folders() {
  return forget_items(gtk_recent_manager_get_default(),
                      [](GtkRecentInfo* info) { return is_folder_item(info) && registered_only_by_us(info); });
}

std::size_t forget_own_recent_items(GtkRecentManager* manager) { return forget_items(manager, registered_only_by_us); }

std::string recent_locations_cleared_text(std::size_t failures) {
  if (failures == 0) return translate("Recent locations cleared.");
  return fill_placeholders(translate_plural("{count} recent location could not be removed.",
                                            "{count} recent locations could not be removed.", failures),
                           {{"count", std::to_string(failures)}});
}

}  // namespace tw
