#include "tw-app/app_context/known_folders.hpp"

#include <glib.h>

#include <algorithm>
#include <unordered_map>

#include "tw-core/base/handoff.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/normalise/normalise.hpp"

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

// A known folder carries its path; the settings hold it as the address they normalise it to
// (every stored list is normalised when it is read or written), so that is the text compared.
// A pin is stored as an address already.
std::string entry_address(std::string_view text) {
  if (!text.starts_with('/')) return std::string(text);
  auto address = normalise_location(text);
  return address ? *address : std::string(text);
}

}  // namespace

std::vector<KnownFolder> quick_access_entries(const SettingsData& data,
                                              std::vector<KnownFolder> standard) {
  // Each entry with the address it is compared by, byte for byte, with the stored texts.
  std::vector<std::pair<KnownFolder, std::string>> entries;
  // Hiding is for the known folders: a pin leaves Quick access by being removed.
  for (auto& record : standard) {
    std::string address = entry_address(record.path);
    if (std::ranges::find(data.hidden_quick, address) == data.hidden_quick.end())
      entries.emplace_back(std::move(record), std::move(address));
  }
  for (const auto& pin : data.pins)
    if (std::ranges::none_of(entries, [&](const auto& entry) { return entry.second == pin.uri; }))
      entries.emplace_back(KnownFolder{pin.label, pin.uri, -1}, pin.uri);
  // An address the order names twice takes its later place; one it does not name goes after
  // every named one, in the order it came.
  std::unordered_map<std::string_view, std::size_t> position;
  for (std::size_t i = 0; i < data.quick_order.size(); ++i) position[data.quick_order[i]] = i;
  auto rank = [&](const auto& entry) {
    auto it = position.find(entry.second);
    return it != position.end() ? it->second : data.quick_order.size();
  };
  std::ranges::stable_sort(entries, {}, rank);
  std::vector<KnownFolder> out;
  out.reserve(entries.size());
  for (auto& entry : entries) out.push_back(std::move(entry.first));
  return out;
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
