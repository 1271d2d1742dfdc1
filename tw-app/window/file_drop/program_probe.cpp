/*
 * Decides whether an item under a drag is a program, without blocking the window on file access. A
 * lookup answers from a cache attached to the window; on a miss it marks the address as being
 * probed and hands the blocking checks to a worker. The worker fills in a result of its own, and
 * the task's callback moves it into the cache, where the next lookup finds it. The mark must be
 * set before the probe starts, because the callback drops its answer when the address has no
 * entry.
 */
#include "tw-app/window/file_drop/program_probe.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/handoff.hpp"
#include "tw-core/entry/entry.hpp"
#include "tw-core/location/typed/typed.hpp"

namespace tw {

namespace {

constexpr const char* kProbeAttributes = "standard::type,standard::content-type,access::can-execute,metadata::trusted";
constexpr std::size_t kLauncherLimit = 65'536;

bool is_regular(GFileInfo* info) { return g_file_info_get_file_type(info) == G_FILE_TYPE_REGULAR; }

// Blocking: the file system of the address keeps execute bits that mean something.
bool location_keeps_exec_bits_now(GFile* file) {
  // A failed query leaves `type` null, which counts as not keeping execute bits.
  Ref<GFileInfo> info = adopt(g_file_query_filesystem_info(file, G_FILE_ATTRIBUTE_FILESYSTEM_TYPE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE) : nullptr;
  return type != nullptr && file_system_keeps_exec_bits(type);
}

// Blocking: the launcher's bytes, none when unreadable or larger than the limit.
std::optional<std::string> read_launcher(GFile* file) {
  Ref<GFileInputStream> stream = adopt(g_file_read(file, nullptr, nullptr));
  if (!stream) return std::nullopt;
  // One byte more than the limit is asked for, so that an oversized file shows itself: 65,536
  // bytes read is accepted, 65,537 means there is more than allowed.
  std::string bytes(kLauncherLimit + 1, '\0');
  gsize read = 0;
  const bool ok = g_input_stream_read_all(G_INPUT_STREAM(stream.get()), bytes.data(), bytes.size(), &read, nullptr, nullptr);
  if (!ok || read > kLauncherLimit) return std::nullopt;
  bytes.resize(read);
  return bytes;
}

// Belongs to the window's widget as object data: made on first use and deleted by the destroy
// callback when the widget lets go of its data.
struct ProgramCache {
  std::unordered_map<std::string, ProgramAnswer> answers;
};

constexpr const char* kCacheKey = "tw-program-cache";

ProgramCache& cache_of(BrowserWindow& window) {
  auto* cache = static_cast<ProgramCache*>(g_object_get_data(G_OBJECT(window.widget()), kCacheKey));
  if (cache == nullptr) {
    cache = new ProgramCache;
    g_object_set_data_full(G_OBJECT(window.widget()), kCacheKey, cache,
                           +[](gpointer p) { delete static_cast<ProgramCache*>(p); });
  }
  return *cache;
}

}  // namespace

std::optional<DropProgram> is_runnable_file(GFileInfo* info, const std::string& uri, const std::string& name) {
  const char* type = g_file_info_get_content_type(info);
  if (type == nullptr) return std::nullopt;
  static constexpr std::array<const char*, 5> kScripts = {"application/x-shellscript", "application/x-perl",
                                                         "application/x-ruby", "text/x-python", "text/x-python3"};
  static constexpr std::array<const char*, 5> kExecutables = {
      "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
      "application/vnd.appimage", "application/x-iso9660-appimage"};
  // Scripts match by subtype too, executables only by the exact type.
  const bool script = std::ranges::any_of(kScripts, [&](const char* t) { return g_content_type_is_a(type, t); });
  const bool executable = std::ranges::any_of(kExecutables, [&](const char* t) { return g_content_type_equals(type, t); });
  if (!script && !executable) return std::nullopt;
  // A script type that is not also plain text counts as an Executable and so starts without a
  // terminal.
  const DropProgramKind kind =
      script && g_content_type_is_a(type, "text/plain") ? DropProgramKind::Script : DropProgramKind::Executable;
  if (!is_regular(info) || !g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE))
    return std::nullopt;
  return DropProgram{uri, name, kind};
}

// Looks at no execute bit: the caller weighs that together with the launcher's folder.
bool is_desktop_launcher(GFileInfo* info) {
  const char* type = g_file_info_get_content_type(info);
  return is_regular(info) && type != nullptr && g_content_type_is_a(type, "application/x-desktop");
}

std::optional<std::string> read_launcher_name(std::string_view bytes) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> name;
  constexpr const char* kGroup = "Desktop Entry";
  if (g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr)) {
    GLibPtr<char> type{g_key_file_get_string(file, kGroup, "Type", nullptr)};
    GLibPtr<char> exec{g_key_file_get_string(file, kGroup, "Exec", nullptr)};
    // A launcher without a "Hidden" key gives false and sets an error; the error is only freed, so
    // a missing key means not hidden.
    GError* error = nullptr;
    const bool hidden = g_key_file_get_boolean(file, kGroup, "Hidden", &error);
    if (error != nullptr) g_error_free(error);
    // Stripping comes first, so an "Exec" of blanks alone counts as no command.
    const bool runs = exec && *g_strstrip(exec.get()) != '\0';
    if (type && g_strcmp0(type.get(), "Application") == 0 && runs && !hidden) {
      // The name in the user's language where the launcher has one. Without any "Name" the result
      // stays empty, and the probe then takes the launcher for no program.
      GLibPtr<char> shown{g_key_file_get_locale_string(file, kGroup, "Name", nullptr, nullptr)};
      if (shown) name = shown.get();
    }
  }
  g_key_file_free(file);
  return name;
}

std::optional<DropProgram> probe_drop_program(const std::string& uri, const std::string& name) {
  Ref<GFile> file = adopt(g_file_new_for_uri(uri.c_str()));
  Ref<GFileInfo> info = adopt(g_file_query_info(file.get(), kProbeAttributes, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return std::nullopt;
  if (!is_desktop_launcher(info.get())) return is_runnable_file(info.get(), uri, name);
  const std::optional<std::string> path = local_or_fuse_path(uri);
  if (!path) return std::nullopt;
  // A launcher passes by a meaningful execute bit or by its folder. On vfat, for example, the bit
  // is ignored even when set, so only a launcher in an applications folder gets through.
  const bool runs = location_keeps_exec_bits_now(file.get()) &&
                    g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_EXECUTE);
  if (!runs && !in_applications_folder(*path)) return std::nullopt;
  // The contents are read last, after the cheaper checks have ruled out launchers that could not
  // start.
  const std::optional<std::string> bytes = read_launcher(file.get());
  if (!bytes) return std::nullopt;
  std::optional<std::string> shown = read_launcher_name(*bytes);
  if (!shown) return std::nullopt;
  return DropProgram{uri, std::move(*shown), DropProgramKind::Launcher};
}

void record_program_probe(BrowserWindow& window, const std::string& uri, ProgramAnswer answer) {
  cache_of(window).answers.insert_or_assign(uri, std::move(answer));
}

// The pointer goes into the window's cache: clearing the cache leaves it dangling, and recording
// the same address again changes the answer behind it. Use it at once or copy from it.
const ProgramAnswer* program_cache_answer(BrowserWindow& window, const std::string& uri) {
  const ProgramCache& cache = cache_of(window);
  const auto found = cache.answers.find(uri);
  return found != cache.answers.end() ? &found->second : nullptr;
}

void clear_program_cache(BrowserWindow& window) { cache_of(window).answers.clear(); }

void probe_program_task(BrowserWindow& window, const Entry& entry) {
  struct Probe {
    std::string uri, name;
    std::optional<DropProgram> answer;
  };
  GTask* task = task_new(nullptr, nullptr,
                         +[](GObject*, GAsyncResult* result, gpointer data) {
                           // Takes back the weak reference allocated for the task, so that each
                           // early return below frees it.
                           std::unique_ptr<WeakObject<TwBrowserWindow>> weak(static_cast<WeakObject<TwBrowserWindow>*>(data));
                           auto* probe = static_cast<Probe*>(g_task_get_task_data(G_TASK(result)));
                           Ref<TwBrowserWindow> alive = weak->lock();
                           if (!alive) return g_debug("Failed to upgrade `window`");
                           BrowserWindow& w = BrowserWindow::of(alive.get());
                           // A drag that left meanwhile emptied the cache: its answer is not wanted.
                           if (program_cache_answer(w, probe->uri) == nullptr) return;
                           if (probe->answer) record_program_probe(w, probe->uri, *probe->answer);
                           else record_program_probe(w, probe->uri, ProgramProbe::NotProgram);
                         },
                         new WeakObject<TwBrowserWindow>(window.widget()));
  // The task owns the probe data. It holds copies of the address and name, as the entry may be
  // gone before the worker runs.
  g_task_set_task_data(task, new Probe{entry.uri, entry.name, std::nullopt},
                       +[](gpointer data) { delete static_cast<Probe*>(data); });
  // The worker touches only the probe data, never the window or its cache; those are left to the
  // callback.
  task_run_in_thread(task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* probe = static_cast<Probe*>(data);
    probe->answer = probe_drop_program(probe->uri, probe->name);
    task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

std::optional<DropProgram> program_drop_target(BrowserWindow& window, const Entry& entry) {
  // Folders and virtual entries are turned away before the cache, so they never get an entry or a
  // probe.
  if (entry.is_dir || entry.is_virtual) return std::nullopt;
  if (const ProgramAnswer* answer = program_cache_answer(window, entry.uri)) {
    // Still probing and known not to be a program look the same to the caller: no target for now.
    if (const auto* program = std::get_if<DropProgram>(answer)) return *program;
    return std::nullopt;
  }
  // Marked before the probe starts: further drag movements over the same item find this entry and
  // start no second probe, and the callback finds it and keeps its answer.
  record_program_probe(window, entry.uri, ProgramProbe::Probing);
  probe_program_task(window, entry);
  return std::nullopt;
}

}  // namespace tw
