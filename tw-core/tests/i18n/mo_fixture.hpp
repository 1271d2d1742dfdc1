// Test helpers: message catalogue files made by hand (so damaged ones can be written) or by
// msgfmt from a .po text, and a temporary folder tree to hold them.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::test {

struct MoEntry {
  std::string id;           // context\x04id, singular\0plural
  std::string translation;  // forms separated by NULs
};

// The raw layout of a .mo file: header, the two tables, then the strings. Entries are written
// in the given order (real files sort them; the reader does not rely on that).
inline std::string build_mo(const std::vector<MoEntry>& entries, bool big_endian = false) {
  std::string out;
  auto put = [&](std::uint32_t value) {
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? (24 - 8 * i) : (8 * i);
      bytes[i] = static_cast<unsigned char>(value >> shift);
    }
    out.append(reinterpret_cast<const char*>(bytes), 4);
  };
  const auto n = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t ids = 28, translations = 28 + 8 * n;
  std::uint32_t strings = translations + 8 * n;
  put(0x950412de);
  put(0);
  put(n);
  put(ids);
  put(translations);
  put(0);
  put(0);
  std::string data;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> id_slots, tr_slots;
  for (const MoEntry& e : entries) {
    id_slots.emplace_back(static_cast<std::uint32_t>(e.id.size()), strings + data.size());
    data.append(e.id).push_back('\0');
  }
  for (const MoEntry& e : entries) {
    tr_slots.emplace_back(static_cast<std::uint32_t>(e.translation.size()),
                          strings + data.size());
    data.append(e.translation).push_back('\0');
  }
  for (auto [len, off] : id_slots) put(len), put(off);
  for (auto [len, off] : tr_slots) put(len), put(off);
  out.append(data);
  return out;
}

// Overwrites the 32-bit number at offset in the file's own byte order.
inline void poke(std::string& mo, std::size_t offset, std::uint32_t value, bool big_endian = false) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? (24 - 8 * i) : (8 * i);
    mo[offset + i] = static_cast<char>(value >> shift);
  }
}

// A folder that is removed with everything in it.
class TempTree {
 public:
  TempTree() {
    gchar* made = g_dir_make_tmp("tw-i18n-XXXXXX", nullptr);
    root_ = made != nullptr ? made : "";
    g_free(made);
  }
  ~TempTree() {
    if (!root_.empty()) {
      const gchar* argv[] = {"rm", "-rf", root_.c_str(), nullptr};
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }

  // Writes bytes to root/relative, making the folders on the way.
  std::string write(std::string_view relative, std::string_view bytes) const {
    std::string path = root_ + "/" + std::string(relative);
    gchar* dir = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(dir, 0700);
    g_free(dir);
    g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    return path;
  }

  // Compiles a .po text with msgfmt into root/relative; empty on failure.
  std::string compile(std::string_view relative, std::string_view po, bool big_endian = false) const {
    const std::string po_path = write(std::string(relative) + ".po", po);
    const std::string mo_path = root_ + "/" + std::string(relative);
    const std::string endianness = big_endian ? "--endianness=big" : "--endianness=little";
    const gchar* argv[] = {"msgfmt", endianness.c_str(), "-o", mo_path.c_str(), po_path.c_str(),
                           nullptr};
    gint status = -1;
    if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                      nullptr, nullptr, nullptr, &status, nullptr) ||
        !g_spawn_check_wait_status(status, nullptr))
      return {};
    g_unlink(po_path.c_str());
    return mo_path;
  }

 private:
  std::string root_;
};

inline std::string read_file(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return {};
  std::string out(contents, length);
  g_free(contents);
  return out;
}

}  // namespace tw::test
