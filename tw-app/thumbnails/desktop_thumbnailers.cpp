/*
 * Makes thumbnails with the external programs that the desktop describes in its thumbnailers
 * folders. discover_desktop_thumbnailers reads those descriptions once per process and looks for a
 * sandbox to run them in; desktop_thumbnailer_job reads the user's settings anew for each job and
 * joins them to a copy of that shared set. run_desktop_thumbnailer then picks the first entry that
 * fits the type, runs it with a private temporary folder for its output, and brings the PNG from
 * there through read_thumbnailer_output and decode_thumbnailer_output into the cache.
 */
#include "tw-app/thumbnails/desktop_thumbnailers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/trace.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/thumbnail_cache/policy.hpp"
#include "tw-core/thumbnail_cache/png_text.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {

constexpr std::size_t kThumbnailerFileLimit = 65'536;
constexpr std::size_t kOutputLimit = 33'554'432;

// PNG stores its numbers with the high byte first, so 00 00 01 00 is 256. The caller must have
// made sure that four bytes are there.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}


}  // namespace

std::optional<DesktopThumbnailer> read_desktop_thumbnailer(const std::string& path) {
  struct stat st {};
  // stat follows links, so a linked description counts when its target is a regular file within
  // the limit.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kThumbnailerFileLimit)
    return std::nullopt;
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
  // The size is tested again on what was read, because the file may have grown since stat.
  const bool utf8 = length <= kThumbnailerFileLimit && g_utf8_validate_len(text, length, nullptr);
  GKeyFile* file = g_key_file_new();
  const bool parsed = utf8 && g_key_file_load_from_data(file, text, length, G_KEY_FILE_NONE, nullptr);
  g_free(text);
  std::optional<DesktopThumbnailer> entry;
  auto string_of = [&](const char* key) -> std::optional<std::string> {
    gchar* value = g_key_file_get_string(file, "Thumbnailer Entry", key, nullptr);
    if (value == nullptr) return std::nullopt;
    std::string out(value);
    g_free(value);
    return out;
  };
  if (parsed) {
    auto try_exec = string_of("TryExec");
    auto exec = string_of("Exec");
    auto types = string_of("MimeType");
    gint argc = 0;
    gchar** argv = nullptr;
    // Exec and MimeType are required; TryExec may be absent, but if present it must name an
    // available program. When Exec cannot be split, argv stays null, which g_strfreev below
    // accepts.
    if ((!try_exec || program_available(*try_exec)) && exec && types &&
        g_shell_parse_argv(exec->c_str(), &argc, &argv, nullptr) && argc >= 1) {
      DesktopThumbnailer t;
      bool words_ok = true;
      for (gint i = 0; i < argc; ++i) {
        // A single word that is not UTF-8 rejects the whole entry after the loop.
        words_ok = words_ok && g_utf8_validate(argv[i], -1, nullptr);
        t.exec.emplace_back(argv[i]);
      }
      // The bound includes the end of the text, so a last type without a semicolon is taken too.
      // "image/png;image/webp;" is cut at 9 and 20, and the empty part at 21 is dropped.
      for (std::size_t at = 0; at <= types->size();) {
        std::size_t end = types->find(';', at);
        if (end == std::string::npos) end = types->size();
        if (std::string part(trim_white_space(std::string_view(*types).substr(at, end - at))); !part.empty())
          t.mime_types.push_back(std::move(part));
        at = end + 1;
      }
      if (words_ok && !t.mime_types.empty()) entry = std::move(t);
    }
    g_strfreev(argv);
  }
  g_key_file_free(file);
  return entry;
}

// The order of the result decides which program runs, since run_desktop_thumbnailer takes the
// first match. Folders keep the order given, and the names in each are sorted so that the choice
// does not depend on how the folder was listed. A file name found in two folders gives two
// entries, the earlier folder's ahead.
std::vector<DesktopThumbnailer> find_desktop_thumbnailers(const std::vector<std::string>& folders) {
  std::vector<DesktopThumbnailer> entries;
  for (const std::string& folder : folders) {
    std::vector<std::string> names = thumbnailer_files(folder);
    std::ranges::sort(names);
    for (const std::string& name : names) {
      // A name with a slash in it is taken as a path already, so the folder is not put in front.
      const std::string path = name.find('/') == std::string::npos ? folder + "/" + name : name;
      if (auto entry = read_desktop_thumbnailer(path)) entries.push_back(std::move(*entry));
    }
  }
  return entries;
}

std::shared_ptr<const DesktopThumbnailers> discover_desktop_thumbnailers() {
  static std::once_flag once;
  // Never destroyed: worker threads may still read it while the process exits.
  static auto& set = *new std::shared_ptr<const DesktopThumbnailers>();
  std::call_once(once, [] {
    // The user's own data folder comes first, so a personal description wins over a system one for
    // the same type.
    std::vector<std::string> folders{std::string(g_get_user_data_dir()) + "/thumbnailers"};
    for (const gchar* const* d = g_get_system_data_dirs(); *d != nullptr; ++d)
      folders.push_back(std::string(*d) + "/thumbnailers");
    auto found = std::make_shared<DesktopThumbnailers>();
    found->entries = find_desktop_thumbnailers(folders);
    // The sandbox is looked for only when there is something to run. Without a runner the entries
    // are dropped as well, and later jobs find nothing that applies.
    if (!found->entries.empty()) {
      found->runner = detect_thumbnailer_sandbox();
      if (!found->runner) found->entries.clear();
    }
    set = std::move(found);
  });
  return set;
}

ThumbnailerSettings read_thumbnailer_settings() {
  ThumbnailerSettings settings;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return settings;
  // g_settings_new aborts on an unknown schema and the getters abort on an unknown key, so both
  // are looked up first. Whatever is missing keeps the default in ThumbnailerSettings.
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.thumbnailers", TRUE);
  if (schema == nullptr) return settings;
  GSettings* gsettings = g_settings_new("org.gnome.desktop.thumbnailers");
  if (g_settings_schema_has_key(schema, "disable")) {
    gchar** list = g_settings_get_strv(gsettings, "disable");
    for (gchar** s = list; s != nullptr && *s != nullptr; ++s) settings.disable.emplace_back(*s);
    g_strfreev(list);
  }
  if (g_settings_schema_has_key(schema, "disable-all")) settings.disable_all = g_settings_get_boolean(gsettings, "disable-all");
  g_object_unref(gsettings);
  g_settings_schema_unref(schema);
  return settings;
}

// The test has a direction: a text/x-csrc file fits a listed text/plain, but a text/plain file
// does not fit a listed text/x-csrc. The disable list goes through the same test, so turning off a
// parent type turns off its subtypes too.
bool mime_matches(const std::string& type, const std::string& listed) {
  return type == listed || g_content_type_is_mime_type(type.c_str(), listed.c_str()) ||
         g_content_type_is_a(type.c_str(), listed.c_str());
}

std::optional<std::vector<std::uint8_t>> read_thumbnailer_output(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps open
  // from waiting on a pipe that has no writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Checked on the open descriptor, so the file that was examined is the one that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kOutputLimit) {
    close(fd);
    return std::nullopt;
  }
  Bytes bytes(std::size_t(st.st_size));
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    // The file became shorter than fstat said; what was read is kept and the buffer is cut to it.
    // Bytes added after fstat are not read.
    if (n == 0) break;
    filled += std::size_t(n);
  }
  close(fd);
  bytes.resize(filled);
  return bytes;
}

// Rebuilds the PNG from its signature and the five chunk types named below, so text, colour
// profiles and other extras do not reach the decoder. The walk has to begin with IHDR and arrive
// at IEND; a truncated file runs out of bytes first and gives null. Whatever follows IEND is left
// out.
Ref<GdkPixbuf> decode_thumbnailer_output(std::vector<std::uint8_t> bytes, std::int32_t size, GCancellable* cancellable) {
  static constexpr std::uint8_t kSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return {};
  Bytes kept(std::begin(kSignature), std::end(kSignature));
  std::size_t at = 8;
  bool first = true, ended = false;
  while (!ended) {
    // A chunk takes at least 12 bytes: four each for length, type and checksum. This test also
    // keeps the subtraction in the next one from wrapping below zero.
    if (bytes.size() - at < 12) return {};
    const std::uint64_t length = be32(bytes.data() + at);
    if (length > bytes.size() - at - 12) return {};
    const std::string_view type(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    if (first) {
      if (type != "IHDR" || length != 13) return {};
      const std::uint32_t w = be32(bytes.data() + at + 8), h = be32(bytes.data() + at + 12);
      // The sides and the area are limited separately: 8000 by 4000 makes 32,000,000 pixels and
      // passes, 8000 by 5000 makes 40,000,000 and is refused. The product is taken in 64 bits so
      // that it cannot overflow.
      if (w < 1 || h < 1 || w > 16'384 || h > 16'384 || std::uint64_t(w) * h > 33'177'600) return {};
      first = false;
    } else if (type == "IHDR") {
      return {};
    }
    if (type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND")
      kept.insert(kept.end(), bytes.begin() + long(at), bytes.begin() + long(at + 12 + length));
    ended = type == "IEND";
    // Cannot pass the end, because length was checked against the bytes that remain. After the 13
    // data bytes of IHDR, at goes from 8 to 33.
    at += std::size_t(12 + length);
  }
  // Made by an outside program from an outside file: decoded in a helper where one runs.
  Ref<GdkPixbuf> decoded = decode_thumbnail_bytes(kept, size, cancellable);
  if (!decoded || gdk_pixbuf_get_width(decoded.get()) < 1 || gdk_pixbuf_get_height(decoded.get()) < 1) return {};
  return decoded;
}

Ref<GdkPixbuf> read_thumbnailer_png(const std::string& path, std::int32_t size) {
  auto bytes = read_thumbnailer_output(path);
  return bytes ? decode_thumbnailer_output(std::move(*bytes), size) : Ref<GdkPixbuf>();
}

ThumbnailerOutcome run_desktop_thumbnailer(const std::string& cache_home, const ThumbnailRequest& request,
                                           ThumbnailSizeClass size_class, const DesktopThumbnailers& set,
                                           GCancellable* cancellable) {
  const std::string& type = request.content_type;
  if (set.settings.disable_all) return ThumbnailerFailure::NotApplicable;
  if (std::ranges::any_of(set.settings.disable, [&](const std::string& d) { return mime_matches(type, d); }))
    return ThumbnailerFailure::NotApplicable;
  const DesktopThumbnailer* chosen = nullptr;
  for (const DesktopThumbnailer& entry : set.entries)
    if (std::ranges::any_of(entry.mime_types, [&](const std::string& l) { return mime_matches(type, l); })) {
      chosen = &entry;
      break;
    }
  if (chosen == nullptr || !set.runner) return ThumbnailerFailure::NotApplicable;
  Ref<GFile> file = adopt(g_file_new_for_uri(request.uri.c_str()));
  GLibPtr<char> path{g_file_get_path(file.get())};
  // Without a local path there is nothing to hand to the program, so such a URI is not applicable
  // rather than failed.
  if (!path) return ThumbnailerFailure::NotApplicable;
  auto dir = make_private_temp_dir();
  if (!dir) return ThumbnailerFailure::Interrupted;
  const std::int32_t size = size_class_pixels(size_class);
  const auto argv = build_sandboxed_command(*set.runner, chosen->exec, path.get(), dir->path(), size);
  picture_trace("thumbnailer", request.uri);
  if (!run_thumbnailer_command(argv, set.runner->pass_runtime_dir(), cancellable, 30))
    return ThumbnailerFailure::Interrupted;
  // The picture has to be read before the next line gives up the temporary folder.
  Ref<GdkPixbuf> picture = read_thumbnailer_png(dir->path() + "/tidewell-thumbnail.png", size);
  { PrivateTempDir gone = std::move(*dir); }
  // Tested before the missing picture, so that a cancelled run counts as Interrupted and not as a
  // failure of the file.
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return ThumbnailerFailure::Interrupted;
  if (!picture) return ThumbnailerFailure::Failed;
  GenerationResult stored = store_generated_thumbnail(cache_home, request, size_class, picture.get());
  if (auto* made = std::get_if<GeneratedThumbnail>(&stored)) return std::move(*made);
  // The program did deliver a picture here, so a store that yields no thumbnail is not reported as
  // Failed.
  return ThumbnailerFailure::Interrupted;
}

// Works on a copy, because the discovered set is const and shared between jobs, while the settings
// belong to one job.
DesktopThumbnailers with_settings(const DesktopThumbnailers& set, ThumbnailerSettings settings) {
  DesktopThumbnailers copy = set;
  copy.settings = std::move(settings);
  return copy;
}

// The second value of the result tells the outcomes apart: 0 with a thumbnail is success, 0
// without one means that nothing applied, 1 that the run gave no usable picture, 2 that the
// settings forbid it, and 3 that it was interrupted. The last value is true only if the
// cancellable was cancelled.
DesktopJobResult desktop_thumbnailer_job(const std::string& cache_home, const ThumbnailRequest& request,
                                         ThumbnailSizeClass size_class, bool limits_required, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return {std::nullopt, 3, true};
  const ThumbnailerSettings settings = read_thumbnailer_settings();
  // Answered before discovery, so a type that is switched off does not cause the folder scan or
  // the search for a sandbox.
  if (settings.disable_all ||
      std::ranges::any_of(settings.disable, [&](const std::string& d) { return mime_matches(request.content_type, d); }))
    return {std::nullopt, 2, false};
  const DesktopThumbnailers set = with_settings(*discover_desktop_thumbnailers(), settings);
  // When limits are demanded, a systemd scope is enough, but the per-process kind counts only with
  // prlimit. Otherwise the job ends here, before a program is started.
  if (limits_required) {
    const bool limited = set.runner && (std::holds_alternative<SystemdScope>(set.runner->limits) ||
                                        (std::holds_alternative<PerProcess>(set.runner->limits) &&
                                         std::get<PerProcess>(set.runner->limits).prlimit));
    if (!limited) return {std::nullopt, 0, false};
  }
  ThumbnailerOutcome outcome = run_desktop_thumbnailer(cache_home, request, size_class, set, cancellable);
  if (auto* made = std::get_if<GeneratedThumbnail>(&outcome)) return {std::move(*made), 0, false};
  switch (std::get<ThumbnailerFailure>(outcome)) {
    case ThumbnailerFailure::NotApplicable: return {std::nullopt, 0, false};
    case ThumbnailerFailure::Failed: return {std::nullopt, 1, false};
    case ThumbnailerFailure::Interrupted: break;
  }
  return {std::nullopt, 3, cancellable != nullptr && g_cancellable_is_cancelled(cancellable)};
}

}  // namespace tw
