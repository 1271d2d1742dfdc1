#include "tw-app/icons/picture_set.hpp"

#include <gio/gio.h>

#include <utility>
#include <vector>

namespace tw {
namespace {

struct PictureSetState {
  std::optional<std::string> folder;
  std::uint64_t generation = 0;
  std::vector<std::function<bool()>> refresh;
  std::map<std::string, PictureBytes, std::less<>> cache;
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

bool same_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  GFile* fa = g_file_new_for_path(a.c_str());
  GFile* fb = g_file_new_for_path(b.c_str());
  const bool equal = g_file_equal(fa, fb);
  g_object_unref(fa);
  g_object_unref(fb);
  return equal;
}

void run_refreshes() {
  std::vector<std::function<bool()>> list;
  {
    Hold s;
    list.swap(s->refresh);
  }
  std::vector<std::function<bool()>> kept;
  for (auto& refresh : list)
    if (refresh()) kept.push_back(std::move(refresh));
  Hold s;
  for (auto& added : s->refresh) kept.push_back(std::move(added));  // registered while running
  s->refresh = std::move(kept);
}

}  // namespace

PictureBytes make_picture_bytes(GBytes* adopted) {
  if (adopted == nullptr) return {};
  return PictureBytes(adopted, g_bytes_unref);
}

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
  auto table = s->tables->find(std::string(kPictureVariantFolders[std::size_t(s->variant) & 3]));
  if (table == s->tables->end()) return std::nullopt;
  char* folded = g_utf8_strdown(key.data(), gssize(key.size()));
  auto entry = table->second.find(folded);
  g_free(folded);
  if (entry == table->second.end()) return std::nullopt;
  return entry->second;
}

PictureFolderChange set_picture_folder(std::optional<std::string> folder) {
  PictureFolderChange change;
  {
    Hold s;
    const bool same = (!s->folder && !folder) || (s->folder && folder && same_folder(*s->folder, *folder));
    if (same) return PictureFolderChange{false, s->generation};
    s->folder = std::move(folder);
    ++s->generation;
    s->tables.reset();
    s->cache.clear();
    change = PictureFolderChange{true, s->generation};
  }
  run_refreshes();
  return change;
}

std::optional<std::string> picture_folder() {
  Hold s;
  return s->folder;
}

void set_picture_name_tables(std::uint64_t generation, PictureNameTables tables) {
  Hold s;
  if (generation == s->generation) s->tables = std::move(tables);
}

void set_picture_variant(int variant) {
  {
    Hold s;
    if (s->variant == (variant & 3)) return;
    s->variant = variant & 3;
  }
  run_refreshes();
}

int picture_variant() {
  Hold s;
  return s->variant;
}

void add_picture_refresh(std::function<bool()> refresh) {
  Hold s;
  s->refresh.push_back(std::move(refresh));
}

}  // namespace tw
