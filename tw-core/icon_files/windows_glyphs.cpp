/*
 * Renders the requested glyphs of a font into an icon theme kept on disk, in a cache folder named
 * by a hash of the requests, the font path and its stat data. import_windows_glyphs first asks
 * read_glyph_index for an earlier result under that key, and only without one reads the font and
 * has write_theme store the icons. Either way the names returned come from the index on disk, so
 * the index file is what makes a folder count as a result.
 */
#include "tw-core/icon_files/windows_glyphs.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

#include "tw-core/icon_files/bounded_file.hpp"
#include "tw-core/icon_files/key_folders.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

// The directory name must match icon_folder, and the sizes 1 to 512 match what
// valid_glyph_requests lets through.
constexpr std::string_view kIndexTheme =
    "[Icon Theme]\nName=Hicolor\nComment=Fallback icon theme\nHidden=true\nDirectories=scalable/actions\n\n"
    "[scalable/actions]\nSize=16\nMinSize=1\nMaxSize=512\nContext=Actions\nType=Scalable\n";

// Names become file names, and this set of characters leaves no slash or dot in them. The 9 is the
// length of "-symbolic" itself.
bool valid_name(std::string_view name) {
  return name.size() >= 9 && name.size() <= 96 && name.ends_with("-symbolic") &&
         std::ranges::all_of(name, [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::string_view font_message(TrueTypeError error) {
  switch (error) {
    case TrueTypeError::TooLarge: return "the font is too large";
    case TrueTypeError::NotTrueType: return "the file is not a TrueType font";
    case TrueTypeError::Damaged: return "the font is damaged";
    case TrueTypeError::BeyondLimit: return "the font holds more than Tidewell reads";
  }
  return "the font is damaged";
}

fs::path icon_folder(const fs::path& key_folder) { return key_folder / "hicolor" / "scalable" / "actions"; }

// Writes the theme of the rendered icons into the key folder; whether it is in place.
bool write_theme(const fs::path& cache, const std::string& key,
                 const std::vector<std::pair<std::string, std::string>>& icons) {
  const fs::path partial = partial_folder(cache, key);
  // mkdir fails on a folder that exists, so remains of an earlier attempt must go first.
  std::error_code ignored;
  fs::remove_all(partial, ignored);
  bool ok = ::mkdir(partial.c_str(), 0700) == 0 && g_mkdir_with_parents(icon_folder(partial).c_str(), 0700) == 0 &&
            write_new_file(partial / "hicolor" / "index.theme", text_bytes(kIndexTheme), false);
  std::string index;
  for (auto it = icons.begin(); ok && it != icons.end(); ++it) {
    ok = write_new_file(icon_folder(partial) / (it->first + ".svg"), text_bytes(it->second), false);
    index += it->first + "\n";
  }
  // Written after the icons it lists, and not at all if one of them failed.
  ok = ok && write_new_file(partial / "index", text_bytes(index), true);
  return settle_key_folder(partial, cache / key, ok);
}

}  // namespace

std::vector<GlyphRequest> valid_glyph_requests(const std::vector<GlyphRequest>& requests) {
  std::vector<GlyphRequest> out;
  for (const GlyphRequest& r : requests)
    if (valid_name(r.name) && r.glyph_size >= 1 && r.glyph_size <= 512 && r.canvas_size >= r.glyph_size &&
        r.canvas_size <= 512)
      out.push_back(r);
  return out;
}

// Nothing means no readable index, so the caller renders anew; an empty set is a valid result and
// spares reading a font that has none of the glyphs again.
std::optional<WindowsGlyphSet> read_glyph_index(const fs::path& key_folder) {
  std::ifstream in(key_folder / "index", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream stream;
  stream << in.rdbuf();
  const std::string text = stream.str();
  if (in.bad() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return std::nullopt;
  WindowsGlyphSet set;
  std::size_t start = 0;
  for (int lines = 0; start < text.size() && lines < 4096; ++lines) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::error_code ec;
    // A name whose SVG has gone is dropped, not reported as an icon.
    if (valid_name(line) && fs::exists(icon_folder(key_folder) / (std::string(line) + ".svg"), ec))
      set.names.emplace_back(line);
  }
  std::ranges::sort(set.names);
  set.names.erase(std::ranges::unique(set.names).begin(), set.names.end());
  if (!set.names.empty()) set.theme_folder = key_folder;
  return set;
}

WindowsGlyphSet import_windows_glyphs(const std::string& font_path, const std::vector<GlyphRequest>& requests,
                                      const fs::path& cache_folder) {
  std::vector<GlyphRequest> wanted = valid_glyph_requests(requests);
  // Sorting makes the key independent of the request order and lets unique keep one request per
  // name, the one with the lowest code point: of 59137 and 59136 it keeps 59136.
  std::ranges::stable_sort(wanted, {}, [](const GlyphRequest& r) {
    return std::tuple(std::string_view(r.name), r.code_point, r.glyph_size, r.canvas_size);
  });
  wanted.erase(std::ranges::unique(wanted, {}, &GlyphRequest::name).begin(), wanted.end());

  struct stat st{};
  if (::stat(font_path.c_str(), &st) != 0) return {{}, {}, "the file cannot be found or opened"};
  if (!S_ISREG(st.st_mode)) return {{}, {}, "the path is not a file"};
  // Held until the return, so the lookup, the writing and the clean-up of one cache folder run as
  // one step.
  std::lock_guard one_at_a_time(cache_folder_lock(cache_folder));
  if (g_mkdir_with_parents(cache_folder.c_str(), 0700) != 0) return {};

  KeyHash key_hash;
  key_hash.number(3, 4);
  for (const GlyphRequest& r : wanted) {
    key_hash.bytes(r.name);
    key_hash.number(r.code_point, 4);
    key_hash.number(std::uint32_t(r.glyph_size), 4);
    key_hash.number(std::uint32_t(r.canvas_size), 4);
  }
  key_hash.bytes(font_path);
  key_hash.file_state(st);
  const std::string key = key_hash.hex();
  const fs::path key_folder = cache_folder / key;

  WindowsGlyphSet result;
  if (auto cached = read_glyph_index(key_folder)) {
    result = std::move(*cached);
  } else {
    std::error_code ignored;
    fs::remove_all(key_folder, ignored);
    result = [&]() -> WindowsGlyphSet {
      if (std::uint64_t(st.st_size) > kFontBytesLimit) return {{}, {}, "the font is too large"};
      auto file = BoundedFile::open(font_path);
      // The size is tested again on the opened file, which may differ from the one stat saw.
      if (!file || file->size() > kFontBytesLimit) return {{}, {}, "the file cannot be read"};
      auto bytes = file->read_exact_at(0, std::size_t(file->size()));
      if (!bytes) return {{}, {}, "the file cannot be read"};
      auto font = parse_truetype(std::move(*bytes));
      if (!font) return {{}, {}, std::string(font_message(font.error()))};
      if (!write_theme(cache_folder, key, render_glyph_svgs(*font, wanted))) return {};
      // Read back from disk, so a fresh import and a later cached one go through the same checks.
      return read_glyph_index(key_folder).value_or(WindowsGlyphSet{});
    }();
  }
  remove_stale_key_folders(cache_folder, {key}, true);
  return result;
}

}  // namespace tw
