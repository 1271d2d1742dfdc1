/*
 * Holds, per thread, the user's picture folder, its name tables and the files read from it, and
 * draws the picture that belongs to an icon. Choosing a folder raises a generation number; a
 * worker scans the folder and posts the tables back, and they are installed only if that
 * generation still stands. A lookup goes from code to picture name, through the current variant's
 * table to a path, and on to checked bytes in the cache. Changes end by notifying widgets and
 * listeners. The record is released before callbacks run, because holding it twice aborts the
 * program.
 */
#include "tw-app/icons/picture_set.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/theme/desktop_text.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/icon_files/explorer_pictures.hpp"

namespace tw {
namespace {

struct PictureSetState {
  std::optional<std::string> folder;
  // Goes up with each change of folder, so a scan can be matched to the folder it was started for.
  std::uint64_t generation = 0;
  std::vector<std::function<bool()>> refresh;
  std::vector<std::function<bool(const ExplorerIconStatus&)>> listeners;
  // By path. An empty pointer is a result too: the file was read and found unusable.
  std::map<std::string, PictureBytes, std::less<>> cache;
  // No value means no scan has been installed; an empty map means one was, and found no variant
  // folder.
  std::optional<PictureNameTables> tables;
  int variant = 0;
  bool busy = false;  // a change must never meet a lookup
};

PictureSetState& state() {
  thread_local PictureSetState s;
  return s;
}

// Holds the record for one accessor; a second hold is a program fault.
class Hold {
 public:
  Hold() : s_(state()) {
    // g_error aborts the process. The flag guards against re-entry on one thread, since each
    // thread has its own record, so a function must let its hold end before calling another
    // accessor.
    if (s_.busy) g_error("the picture set is already in use");
    s_.busy = true;
  }
  ~Hold() { s_.busy = false; }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  PictureSetState* operator->() { return &s_; }

 private:
  PictureSetState& s_;
};

// Compares the paths as GIO normalises them, without touching the disk: "/a/b" equals "/a/b/", but
// a symbolic link and its target count as different.
bool same_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  GFile* fa = g_file_new_for_path(a.c_str());
  GFile* fb = g_file_new_for_path(b.c_str());
  const bool equal = g_file_equal(fa, fb);
  g_object_unref(fa);
  g_object_unref(fb);
  return equal;
}

// Runs each callback of a list taken out of the state; the kept ones go back first, then those
// registered while they ran.
template <typename Callback, typename... Args>
void run_list(std::vector<Callback> PictureSetState::*member, const Args&... args) {
  std::vector<Callback> list;
  {
    Hold s;
    // Taking the list out lets the callbacks use the accessors and register more callbacks while
    // it is walked. A notification started from inside a callback meets only those registered
    // since.
    list.swap(s.operator->()->*member);
  }
  std::vector<Callback> kept;
  for (auto& callback : list)
    if (callback(args...)) kept.push_back(std::move(callback));
  // With A and B in the list, B answering false and C added meanwhile, the list ends as A, C.
  Hold s;
  std::vector<Callback>& now = s.operator->()->*member;
  for (auto& added : now) kept.push_back(std::move(added));
  now = std::move(kept);
}

// The names the program can ask for, each once.
const std::vector<std::string>& needed_picture_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all = explorer_picture_names();
    // Sorting comes first because unique drops only neighbouring duplicates.
    std::ranges::sort(all);
    all.erase(std::ranges::unique(all).begin(), all.end());
    return all;
  }();
  return names;
}

}  // namespace

void notify_explorer_icons_changed() {
  run_list(&PictureSetState::refresh);
  ArtImage::refresh_all();
  // The status is worked out here, after the redraws, and each listener gets the same one.
  run_list(&PictureSetState::listeners, explorer_icon_status());
}

// Takes over the caller's reference rather than adding one; the last copy of the pointer releases
// it.
PictureBytes make_picture_bytes(GBytes* adopted) {
  if (adopted == nullptr) return {};
  return PictureBytes(adopted, g_bytes_unref);
}

// Two levels of absence: no value means the path has not been read since the cache was last
// cleared, while a value holding an empty pointer means it was read and is unusable.
std::optional<PictureBytes> cached_picture(std::string_view path) {
  Hold s;
  auto it = s->cache.find(path);
  if (it == s->cache.end()) return std::nullopt;
  return it->second;
}

std::optional<PictureBytes> cache_picture(std::string_view path, PictureBytes bytes) {
  Hold s;
  auto it = s->cache.find(path);
  if (it == s->cache.end()) {
    s->cache.emplace(std::string(path), std::move(bytes));
    return std::nullopt;
  }
  return std::exchange(it->second, std::move(bytes));
}

std::optional<std::string> picture_path_for_key(std::string_view key) {
  Hold s;
  if (!s->tables) return std::nullopt;
  // Looks in the current variant alone: variant 1 reads "contrast-standard/theme-dark", and a key
  // missing there is not sought in another variant.
  auto table = s->tables->find(std::string(kPictureVariantFolders[std::size_t(s->variant) & 3]));
  if (table == s->tables->end()) return std::nullopt;
  // The tables hold lower-case keys, so the key is folded to match. Its length is passed because a
  // view need not end in a null byte.
  char* folded = g_utf8_strdown(key.data(), gssize(key.size()));
  auto entry = table->second.find(folded);
  g_free(folded);
  if (entry == table->second.end()) return std::nullopt;
  return entry->second;
}

// Starts no scan itself. The returned generation is what the loader needs to have its tables
// accepted.
PictureFolderChange set_explorer_folder(std::optional<std::string> folder) {
  PictureFolderChange change;
  {
    Hold s;
    const bool same = (!s->folder && !folder) || (s->folder && folder && same_folder(*s->folder, *folder));
    if (same) return PictureFolderChange{false, s->generation};
    s->folder = std::move(folder);
    ++s->generation;
    // Tables and cache belong to the old folder. Until new tables are installed, lookups find
    // nothing and icons show their glyphs.
    s->tables.reset();
    s->cache.clear();
    change = PictureFolderChange{true, s->generation};
  }
  // Outside the block above, because the notification takes the record again.
  notify_explorer_icons_changed();
  return change;
}

std::optional<std::string> picture_folder() {
  Hold s;
  return s->folder;
}

bool install_explorer_icon_set(std::uint64_t generation, PictureNameTables tables) {
  {
    Hold s;
    // If folder A was generation 4 and B made it 5, a late scan of A arrives with 4 and is
    // refused, leaving B's tables alone.
    if (generation != s->generation) return false;
    s->tables = std::move(tables);
  }
  notify_explorer_icons_changed();
  return true;
}

PictureNameTables scan_explorer_icon_set(const std::string& folder) {
  const auto scan = [](const std::filesystem::path& root) {
    PictureNameTables set;
    for (std::string_view variant : kPictureVariantFolders) {
      std::error_code error;
      const std::filesystem::path at = root / variant;
      // The error_code form makes a missing or unreadable folder count as absent instead of
      // throwing.
      if (!std::filesystem::is_directory(at, error)) continue;
      set.emplace(std::string(variant), scan_explorer_picture_folder(at.string()));
    }
    return set;
  };
  PictureNameTables set = scan(folder);
  // Tried only when the root has none of the variant folders; the two places are not merged.
  if (set.empty()) set = scan(std::filesystem::path(folder) / "images");
  return set;
}

void load_explorer_icon_set_task(std::string folder, std::uint64_t generation) {
  struct Load {
    std::string folder;
    std::uint64_t generation;
    GMainContext* home;
  };
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  // The context is taken on the calling thread, since the worker could not tell where the result
  // should return. The task frees this data through the function below.
  g_task_set_task_data(task, new Load{std::move(folder), generation, g_main_context_ref_thread_default()},
                       [](gpointer data) {
                         auto* load = static_cast<Load*>(data);
                         g_main_context_unref(load->home);
                         delete load;
                       });
  // The scan touches no state: the set comes back to the main thread to be installed.
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* load = static_cast<Load*>(data);
    // The scan runs while the capture is being built, still on the worker. Generation and tables
    // travel by value, so the posted call does not need the task's data.
    post_to_context(load->home, [generation = load->generation, set = scan_explorer_icon_set(load->folder)]() mutable {
      install_explorer_icon_set(generation, std::move(set));
    });
  });
  // The running task keeps a reference of its own, so the caller's can go.
  g_object_unref(task);
}

std::optional<PictureBytes> load_explorer_icon(const std::string& path) {
  if (std::optional<PictureBytes> known = cached_picture(path)) {
    if (!*known) return std::nullopt;
    return known;
  }
  PictureBytes bytes;
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type and size are then checked on the open
  // descriptor, so they describe the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st{};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= kExplorerPictureLimit) {
    std::string text(std::size_t(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += std::size_t(n);
    }
    // A file that grew meanwhile is read no further than its size said.
    text.resize(got);
    // Also refuses text containing a null byte.
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
      if (std::optional<std::string> framed = reframe_explorer_svg(text, 16, 16, 16)) {
        // A trial rendering at 16 units that is thrown away. The cache keeps the original text,
        // because each drawing frames it for its own size.
        const PictureBytes test = make_picture_bytes(g_bytes_new(framed->data(), framed->size()));
        if (Ref<GdkTexture> texture = adopt(gdk_texture_new_from_bytes(test.get(), nullptr)))
          bytes = make_picture_bytes(g_bytes_new(text.data(), text.size()));
      }
    }
  }
  if (fd >= 0) ::close(fd);
  // Failures are recorded as well, so a broken file is not opened again at each redraw.
  cache_picture(path, bytes);
  if (!bytes) return std::nullopt;
  return bytes;
}

std::optional<std::string> explorer_icon_for_location(int code, ExplorerIconRole role, std::string_view action) {
  std::vector<std::string_view> names;
  const auto add = [&](std::optional<std::string_view> name) {
    if (name) names.push_back(*name);
  };
  switch (role) {
    case ExplorerIconRole::None: break;
    case ExplorerIconRole::Icon: add(explorer_picture_for_icon(code)); break;
    case ExplorerIconRole::Location: add(explorer_picture_for_place(code)); break;
    case ExplorerIconRole::Command:
      add(explorer_picture_for_command(action, code));
      add(explorer_picture_for_icon(code));
      break;
  }
  // The first name that has a file which also loads wins, so an unusable command picture gives way
  // to the icon's. The role None adds no names and finds nothing.
  for (std::string_view name : names)
    if (std::optional<std::string> path = picture_path_for_key(name); path && load_explorer_icon(*path)) return path;
  return std::nullopt;
}

// The caller owns the returned texture. Null means no picture could be drawn, and the caller then
// shows the glyph.
GdkTexture* explorer_icon_texture(int code, ExplorerIconRole role, std::string_view action, int size, int base,
                                  int pixel_size, int scale) {
  const std::optional<std::string> path = explorer_icon_for_location(code, role, action);
  if (!path) return nullptr;
  // Answered from the cache, as the lookup above has just loaded this path.
  const std::optional<PictureBytes> bytes = load_explorer_icon(*path);
  if (!bytes || !*bytes) return nullptr;
  gsize length = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes->get(), &length));
  const std::optional<std::string> framed =
      reframe_explorer_svg(std::string_view(data, length), size, base, pixel_size * std::max(scale, 1));
  if (!framed) return nullptr;
  const PictureBytes svg = make_picture_bytes(g_bytes_new(framed->data(), framed->size()));
  return gdk_texture_new_from_bytes(svg.get(), nullptr);
}

void set_picture_variant(int variant) {
  {
    Hold s;
    // An unchanged variant returns before the notification, which would redraw everything. Only
    // the low two bits count, so 5 is the same as 1. The cache is kept, since its paths already
    // tell the variants apart.
    if (s->variant == (variant & 3)) return;
    s->variant = variant & 3;
  }
  notify_explorer_icons_changed();
}

int picture_variant() {
  Hold s;
  return s->variant;
}

void add_picture_refresh(std::function<bool()> refresh) {
  Hold s;
  s->refresh.push_back(std::move(refresh));
}

ExplorerIconStatus explorer_icon_status() {
  using Kind = ExplorerIconStatus::Kind;
  {
    Hold s;
    // The hold ends with this block, because picture_path_for_key below takes the record for
    // itself.
    if (!s->tables) return {s->folder ? Kind::Loading : Kind::Off, 0, 0};
    if (s->tables->empty()) return {Kind::NoPictures, 0, 0};
  }
  const std::vector<std::string>& names = needed_picture_names();
  unsigned found = 0;
  // Counts names that have an entry in the variant's table; the files are not opened for it.
  for (const std::string& name : names) found += picture_path_for_key(name) ? 1 : 0;
  return {Kind::Coverage, found, unsigned(names.size())};
}

void add_explorer_icon_listener(std::function<bool(const ExplorerIconStatus&)> listener) {
  Hold s;
  s->listeners.push_back(std::move(listener));
}

void follow_icon_appearance() {
  thread_local bool following = false;
  // Listens once per thread, however often it is called.
  if (std::exchange(following, true)) return;
  add_icon_appearance_listener([](int key) { set_picture_variant(key); });
  // Applies the present appearance at once, if it is known, instead of waiting for it to change.
  if (const std::optional<int> key = icon_appearance()) set_picture_variant(*key);
}

}  // namespace tw
