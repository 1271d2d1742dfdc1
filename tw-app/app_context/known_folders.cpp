#include "tw-app/app_context/known_folders.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

IconFileState& icon_state() {
  static IconFileState state;
  return state;
}

IconFileHooks& icon_hooks() {
  static IconFileHooks hooks;
  return hooks;
}

}  // namespace

std::string standard_folder_name(StandardFolder kind) { return standard_folder_title(kind); }

std::vector<KnownFolder> standard_quick_access_folders() {
  // user-dirs.dirs may have changed since the last look.
  const StandardFolderPaths paths = FolderLocations::create().read_paths();
  std::vector<KnownFolder> records;
  for (int kind = 0; kind < kQuickAccessKinds; ++kind)
    records.push_back(standard_folder_place(static_cast<StandardFolder>(kind), paths));
  return records;
}

KnownFolder standard_folder_place(StandardFolder kind, const StandardFolderPaths& paths) {
  auto found = paths.find(kind);
  if (found == paths.end()) g_error("FolderLocations::read_paths fills in every standard folder");
  const std::string& bytes = found->second.native();
  gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  KnownFolder record{standard_folder_name(kind), text, static_cast<int>(kind)};
  g_free(text);
  return record;
}

void set_known_folder_lookup(std::span<const KnownFolder> records) {
  std::vector<std::pair<std::string, StandardFolder>> pairs;
  for (const auto& record : records)
    if (record.kind >= 0 && record.kind < kQuickAccessKinds)
      pairs.emplace_back(record.path, static_cast<StandardFolder>(record.kind));
  set_known_folder_table(std::move(pairs));
}

std::optional<StandardFolder> known_folder_kind(std::string_view path) { return known_folder_of(path); }

const IconFileState& icon_file_state() { return icon_state(); }

void set_icon_file_hooks(IconFileHooks hooks) { icon_hooks() = std::move(hooks); }

bool apply_icon_files(bool use_icon_files, const std::vector<std::string>& icon_files) {
  std::optional<std::vector<std::string>> wanted;
  if (use_icon_files && !icon_files.empty()) wanted = icon_files;
  auto& state = icon_state();
  // Order and repeats count: the list is compared exactly.
  if (wanted == state.files) return false;
  state.files = wanted;
  ++state.generation;
  state.loaded.clear();
  state.in_use = wanted.has_value();
  if (icon_hooks().refresh_icon_widgets) icon_hooks().refresh_icon_widgets();
  if (wanted && icon_hooks().start_loading)
    icon_hooks().start_loading(*wanted, windows_icons_cache_folder(), state.generation);
  return true;
}

std::filesystem::path windows_icons_cache_folder() {
  return std::filesystem::path(g_get_user_cache_dir()) / "orvalend" / "windows-icons";
}

namespace {

// Known folders carry paths, pins and the stored lists addresses: compare them as addresses.
std::string place_key(std::string_view text) {
  std::string out(text);
  if (out.starts_with('/')) {
    if (gchar* uri = g_filename_to_uri(out.c_str(), nullptr, nullptr)) {
      out = uri;
      g_free(uri);
    }
  }
  if (out.ends_with('/') && !out.ends_with(":///")) out.pop_back();
  return out;
}

}  // namespace

std::vector<KnownFolder> quick_access_entries(const SettingsData& data,
                                              std::vector<KnownFolder> standard) {
  auto listed = [](const std::vector<KnownFolder>& entries, std::string_view path) {
    return std::ranges::any_of(entries, [&](const KnownFolder& entry) { return place_key(entry.path) == place_key(path); });
  };
  // Hiding is for the known folders: a pin leaves Quick access by being removed.
  auto hidden = [&](std::string_view path) {
    return std::ranges::any_of(data.hidden_quick, [&](const std::string& h) { return place_key(h) == place_key(path); });
  };
  std::vector<KnownFolder> entries;
  for (auto& record : standard)
    if (!hidden(record.path)) entries.push_back(std::move(record));
  for (const auto& pin : data.pins)
    if (!listed(entries, pin.uri)) entries.push_back({pin.label, pin.uri, -1});
  // An address the order names twice takes its later place; one it does not name goes after
  // every named one, in the order it came.
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < data.quick_order.size(); ++i) position[place_key(data.quick_order[i])] = i;
  auto rank = [&](const KnownFolder& entry) {
    auto it = position.find(place_key(entry.path));
    return it != position.end() ? it->second : data.quick_order.size();
  };
  std::ranges::stable_sort(entries, {}, rank);
  return entries;
}

std::vector<PinRecord> known_folders_list(const SettingsData& data, std::vector<KnownFolder> standard) {
  std::vector<PinRecord> list;
  for (auto& entry : quick_access_entries(data, std::move(standard)))
    list.push_back({std::move(entry.path), std::move(entry.name)});
  return list;
}


namespace {

bool same_folders(const std::vector<KnownFolder>& a, const std::vector<KnownFolder>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].path != b[i].path || a[i].kind != b[i].kind) return false;
  return true;
}

}  // namespace

void AppContext::refresh_known_folders() {
  const unsigned generation = ++known_folders_generation_;
  struct Refresh {
    GWeakRef context;
    unsigned generation;
    std::vector<KnownFolder> folders;
  };
  auto* refresh = new Refresh{{}, generation, {}};
  g_weak_ref_init(&refresh->context, owner_);
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* r = static_cast<Refresh*>(g_task_get_task_data(G_TASK(result)));
    if (!g_task_propagate_boolean(G_TASK(result), nullptr)) return;
    auto* owner = static_cast<TwAppContext*>(g_weak_ref_get(&r->context));
    if (owner == nullptr) return;
    AppContext& self = AppContext::of(owner);
    // A later refresh has started: its result is the one that counts.
    if (self.known_folders_generation_ == r->generation) {
      const bool changed = !same_folders(self.known_folders, r->folders);
      self.known_folders = std::move(r->folders);
      if (changed) self.broadcast_places_changed();
    }
    g_object_unref(owner);
  }, nullptr);
  g_task_set_task_data(task, refresh, +[](gpointer data) {
    auto* r = static_cast<Refresh*>(data);
    g_weak_ref_clear(&r->context);
    delete r;
  });
  tw::task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    static_cast<Refresh*>(data)->folders = standard_quick_access_folders();
    tw::task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

void AppContext::watch_known_folders() {
  if (user_dirs_monitor_) return;
  const std::filesystem::path file = FolderLocations::create().user_dirs_file;
  GFile* watched = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  GFileMonitor* monitor = g_file_monitor_file(watched, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  g_object_unref(watched);
  if (monitor == nullptr) {
    // The folders are still read at start; only later edits of the file go unseen.
    g_warning("Could not watch %s: %s", file.c_str(), error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  user_dirs_monitor_ = Ref<GFileMonitor>::adopt(monitor);
  g_signal_connect(monitor, "changed", G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT || event == G_FILE_MONITOR_EVENT_CREATED ||
        event == G_FILE_MONITOR_EVENT_DELETED || event == G_FILE_MONITOR_EVENT_MOVED_IN ||
        event == G_FILE_MONITOR_EVENT_MOVED_OUT || event == G_FILE_MONITOR_EVENT_RENAMED)
      AppContext::of(TW_APP_CONTEXT(data)).refresh_known_folders();
  }), owner_);
}

}  // namespace tw
