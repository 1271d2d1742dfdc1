/*
 * Turns copies of Windows resource files into lists of PNG files per icon kind, with one cache
 * folder on disk per source file. import_windows_icons drives it: under a lock it recognises paths
 * by file name, hashes path, file state and icon table into a key, and reads the index in that
 * key's folder. When no index can be read, the icon groups are decoded into a partial folder,
 * which is settled under the key, and the index is read back. The results per file are then merged
 * kind by kind, in the table's order of preference.
 */
#include "tw-core/icon_files/windows_icons.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <variant>

#include "tw-core/icon_files/icon_image.hpp"
#include "tw-core/icon_files/key_folders.hpp"
#include "tw-core/icon_files/pe_resources.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The position of a name is the file code used by Source::file and returned by
// classify_resource_file, so the order must agree with the constants below and the length with
// kUnrecognisedResourceFile. Names stay in lower case because the file name is lowered before it
// is compared.
constexpr std::array<std::string_view, 12> kResourceFiles{
    "imageres.dll", "shell32.dll", "ddores.dll", "wpdshext.dll", "networkexplorer.dll", "netshell.dll",
    "ntshrui.dll",  "zipfldr.dll", "mydocs.dll", "mycomput.dll", "explorerframe.dll",   "dmdskres.dll"};

struct Source {
  int file;
  std::uint16_t group;
};

// The second source is a fallback: the import turns to it only when the first gave no picture for
// the kind.
struct Kind {
  std::string_view name;
  Source first;
  std::optional<Source> second;
};

constexpr int kImageres = 0, kShell32 = 1, kDdores = 2, kWpdshext = 3, kNetworkExplorer = 4, kZipfldr = 7,
              kMydocs = 8, kMycomput = 9, kDmdskres = 11;

// The position is the kind number. Names become part of file names and index lines, and a line is
// split at its first space, so a name must not contain one.
const std::array<Kind, kIconKindCount> kKinds{{
    {"folder", {kImageres, 3}, {}},
    {"desktop", {kImageres, 183}, {}},
    {"downloads", {kImageres, 184}, {}},
    {"documents", {kImageres, 112}, Source{kMydocs, 101}},
    {"pictures", {kImageres, 113}, {}},
    {"music", {kImageres, 108}, {}},
    {"videos", {kImageres, 189}, {}},
    {"home", {kShell32, 51380}, {}},
    {"gallery", {kShell32, 51586}, {}},
    {"this-pc", {kImageres, 109}, Source{kMycomput, 101}},
    {"network", {kImageres, 25}, {}},
    {"network-computer", {kImageres, 109}, Source{kNetworkExplorer, 1}},
    {"network-share", {kImageres, 143}, {}},
    {"network-drive", {kImageres, 33}, {}},
    {"network-drive-disconnected", {kImageres, 31}, {}},
    {"drive", {kImageres, 32}, Source{kDmdskres, 31}},
    {"removable-drive", {kImageres, 35}, {}},
    {"optical-drive", {kImageres, 56}, {}},
    {"recycle-bin-empty", {kImageres, 55}, {}},
    {"recycle-bin-full", {kImageres, 54}, {}},
    {"zip-folder", {kImageres, 174}, Source{kZipfldr, 101}},
    {"text-file", {kImageres, 102}, {}},
    {"image-file", {kImageres, 132}, {}},
    {"audio-file", {kImageres, 131}, {}},
    {"video-file", {kImageres, 133}, {}},
    {"executable", {kImageres, 15}, {}},
    {"script", {kImageres, 68}, {}},
    {"shortcut", {kImageres, 15}, {}},
    {"generic-file", {kImageres, 2}, {}},
    {"settings", {kShell32, 16826}, {}},
    {"folder-back", {kImageres, 5}, {}},
    {"folder-front", {kImageres, 6}, {}},
    {"folder-with-files", {kImageres, 162}, {}},
    {"portable-device", {kWpdshext, 704}, Source{kDdores, 2010}},
    {"status-bar-details", {kShell32, 51681}, {}},
    {"status-bar-large-icons", {kShell32, 51685}, {}},
    {"delete-confirmation", {kShell32, 16777}, {}},
}};

std::optional<int> kind_of_name(std::string_view name) {
  for (int kind = 0; kind < kIconKindCount; ++kind)
    if (kKinds[std::size_t(kind)].name == name) return kind;
  return std::nullopt;
}

// Accepts 1 to 256 in plain digits with one optional plus sign: "48" and "+48" give 48, while "0",
// "257", "-5" and an empty text give nothing. A number too large for 32 bits is reported by
// from_chars through ec and is refused too.
std::optional<int> index_size(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 256) return std::nullopt;
  return int(value);
}

// The pictures of one source file, by (kind, size): for each size the image with the highest
// bit count, the first in its group among equals.
std::map<std::pair<int, int>, std::vector<std::uint8_t>> collect_pictures(const std::string& path, int code) {
  std::map<std::pair<int, int>, std::vector<std::uint8_t>> pictures;
  auto pe = open_pe_resources(path);
  if (!pe) return pictures;
  for (int kind = 0; kind < kIconKindCount; ++kind) {
    const Kind& k = kKinds[std::size_t(kind)];
    for (const std::optional<Source>& source : {std::optional(k.first), k.second}) {
      if (!source || source->file != code) continue;
      auto group = read_icon_group(*pe, source->group);
      if (!group || !*group) continue;
      std::vector<IconGroupImage>& images = **group;
      // With the deepest images first, the first one that decodes for a size is kept and later
      // ones are skipped. If 48-pixel images of 8, 32 and 32 bits are listed, the first 32-bit one
      // wins; should both 32-bit ones fail to decode, the 8-bit one still serves.
      std::ranges::stable_sort(images, std::greater<>{}, &IconGroupImage::bit_count);
      for (const IconGroupImage& image : images) {
        auto decoded = decode_icon_image(image.data);
        if (!decoded) continue;
        // The size comes from the decoded picture, so the file name and index tell what the PNG
        // really holds.
        const auto [width, height] =
            std::visit([](const auto& d) { return std::pair{d.width, d.height}; }, *decoded);
        if (width != height || pictures.contains({kind, width})) continue;
        // A picture stored as PNG keeps its bytes unchanged; only raw pixels are encoded.
        pictures[{kind, width}] = std::holds_alternative<IconPng>(*decoded)
                                      ? std::get<IconPng>(*decoded).bytes
                                      : encode_icon_png(std::get<IconRgba>(*decoded));
      }
    }
  }
  return pictures;
}

// Builds in a partial folder first, so that the folder under the final key isn't filled step by
// step where a reader could take it for complete. A source with no usable picture still gets an
// empty index, which reads back as an empty set and spares the next run from opening the file
// again.
bool build_key_folder(const std::string& path, int code, const fs::path& cache, const std::string& key) {
  std::error_code ignored;
  const fs::path key_folder = cache / key;
  fs::remove_all(key_folder, ignored);
  const auto pictures = collect_pictures(path, code);
  const fs::path partial = partial_folder(cache, key);
  fs::remove_all(partial, ignored);
  // mkdir fails when the folder still exists, so leftovers that could not be removed stop the
  // build instead of mixing with new files.
  bool ok = ::mkdir(partial.c_str(), 0700) == 0;
  std::string index;
  for (auto it = pictures.begin(); ok && it != pictures.end(); ++it) {
    const auto& [at, png] = *it;
    ok = write_new_file(partial / icon_file_name(at.first, at.second), png, false);
    // One line per picture, such as "folder 48", which read_icon_index turns back into the file
    // folder-48.png.
    index += std::string(icon_kind_name(at.first)) + " " + std::to_string(at.second) + "\n";
  }
  ok = ok && write_new_file(partial / "index", text_bytes(index), true);
  return settle_key_folder(partial, key_folder, ok);
}

}  // namespace

std::string_view icon_kind_name(int kind) {
  return kind >= 0 && kind < kIconKindCount ? kKinds[std::size_t(kind)].name : std::string_view();
}

// Only the last part of the path counts: "/x/ImageRes.dll.mun" is lowered, loses ".mun" and
// matches code 0. Lowering covers ASCII letters alone, so the result does not depend on the
// locale.
int classify_resource_file(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  if (name.empty() || !g_utf8_validate(name.data(), gssize(name.size()), nullptr)) return kUnrecognisedResourceFile;
  std::string lower = name;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (lower.ends_with(".mun")) lower.resize(lower.size() - 4);
  for (std::size_t i = 0; i < kResourceFiles.size(); ++i)
    if (kResourceFiles[i] == lower) return int(i);
  return kUnrecognisedResourceFile;
}

std::string icon_file_name(int kind, int size) {
  return std::string(icon_kind_name(kind)) + "-" + std::to_string(size) + ".png";
}

// Nothing is returned when the index cannot be opened or read or is not UTF-8, and the import then
// rebuilds the folder. Malformed lines and unknown kinds are merely skipped, so an index without a
// usable line yields an empty set, not a rebuild.
std::optional<WindowsIconSet> read_icon_index(const fs::path& key_folder) {
  std::ifstream in(key_folder / "index", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text_stream;
  text_stream << in.rdbuf();
  if (in.bad()) return std::nullopt;
  const std::string text = text_stream.str();
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
  WindowsIconSet set;
  std::size_t start = 0;
  // The limit of 37 * 64 = 2368 lines, skipped ones included, bounds the work on a damaged index.
  for (int line_count = 0; start < text.size() && line_count < kIconKindCount * 64; ++line_count) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) continue;
    const auto kind = kind_of_name(line.substr(0, space));
    const auto size = index_size(line.substr(space + 1));
    // The path is put together from the parsed kind and size, never taken from the text, so an
    // index line cannot name a file outside the key folder.
    if (kind && size) set[*kind].push_back({key_folder / icon_file_name(*kind, *size), *size});
  }
  for (auto& [kind, pictures] : set) {
    // unique drops only neighbours, so the sort has to come first.
    std::ranges::stable_sort(pictures, {}, &IconPicture::size);
    auto [first, last] = std::ranges::unique(pictures, {}, &IconPicture::size);
    pictures.erase(first, last);
  }
  return set;
}

std::optional<std::string> icon_source_key(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  KeyHash fnv;
  fnv.number(2, 4);
  // Hashing the whole table means that a changed kind name, file or group number gives new keys,
  // and pictures cached under the old table are not reused.
  for (const Kind& kind : kKinds) {
    fnv.bytes(kind.name);
    for (const std::optional<Source>& source : {std::optional(kind.first), kind.second}) {
      if (!source) continue;
      fnv.bytes(kResourceFiles[std::size_t(source->file)]);
      fnv.number(source->group, 2);
    }
  }
  fnv.bytes(path);
  fnv.file_state(st);
  return fnv.hex();
}

WindowsIconSet import_windows_icons(const std::vector<std::string>& paths, const fs::path& cache_folder) {
  std::lock_guard one_at_a_time(cache_folder_lock(cache_folder));
  if (g_mkdir_with_parents(cache_folder.c_str(), 0700) != 0) return {};
  std::set<std::string> keys;
  std::vector<std::pair<int, WindowsIconSet>> results;
  // The limit counts the paths given, so unrecognised ones use up places as well.
  for (std::size_t i = 0; i < std::min(paths.size(), kIconFilesUsed); ++i) {
    const std::string& path = paths[i];
    const int code = classify_resource_file(path);
    if (code == kUnrecognisedResourceFile) continue;
    const std::optional<std::string> key = icon_source_key(path);
    if (!key) continue;
    // Noted before the folder is read or built, so the key counts as current in the final clean-up
    // whatever comes of it.
    keys.insert(*key);
    const fs::path key_folder = cache_folder / *key;
    std::optional<WindowsIconSet> result = read_icon_index(key_folder);
    if (!result && build_key_folder(path, code, cache_folder, *key)) result = read_icon_index(key_folder);
    results.emplace_back(code, result.value_or(WindowsIconSet{}));
  }
  WindowsIconSet set;
  for (int kind = 0; kind < kIconKindCount; ++kind) {
    const Kind& k = kKinds[std::size_t(kind)];
    for (const std::optional<Source>& source : {std::optional(k.first), k.second}) {
      if (!source) continue;
      // Among several files with the same code, the first in the order of the paths that has
      // pictures for the kind wins. For "documents", group 112 of imageres.dll is looked for
      // first, then group 101 of mydocs.dll.
      auto found = std::ranges::find_if(results, [&](const auto& pair) {
        auto it = pair.second.find(kind);
        return pair.first == source->file && it != pair.second.end() && !it->second.empty();
      });
      if (found == results.end()) continue;
      set[kind] = found->second.at(kind);
      // Sizes of the two sources are not mixed, so a kind's pictures come from a single file.
      break;
    }
  }
  remove_stale_key_folders(cache_folder, keys, false);
  return set;
}

}  // namespace tw
