// The desktop's thumbnailer programs (".thumbnailer" files), found once per process, chosen by
// content type under the desktop's switch-offs, and run in the sandbox. Blocking: workers only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tw-app/thumbnails/generate.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/sandbox/sandbox.hpp"

namespace tw {

struct DesktopThumbnailer {
  std::vector<std::string> exec;
  std::vector<std::string> mime_types;
};

struct ThumbnailerSettings {
  std::vector<std::string> disable;
  bool disable_all = false;
};

struct DesktopThumbnailers {
  std::vector<DesktopThumbnailer> entries;
  ThumbnailerSettings settings;
  std::optional<SandboxRunner> runner;
};

// A copy of the set that carries `settings`.
[[nodiscard]] DesktopThumbnailers with_settings(const DesktopThumbnailers& set, ThumbnailerSettings settings);

enum class ThumbnailerFailure { NotApplicable, Failed, Interrupted };
using ThumbnailerOutcome = std::variant<GeneratedThumbnail, ThumbnailerFailure>;

// One ".thumbnailer" file, or none when it does not pass.
[[nodiscard]] std::optional<DesktopThumbnailer> read_desktop_thumbnailer(const std::string& path);
// The files of these "thumbnailers" folders in search order (sorted within a folder).
[[nodiscard]] std::vector<DesktopThumbnailer> find_desktop_thumbnailers(const std::vector<std::string>& folders);
// Once per process: the data folders' thumbnailers and, when there are any, the sandbox.
[[nodiscard]] std::shared_ptr<const DesktopThumbnailers> discover_desktop_thumbnailers();
[[nodiscard]] ThumbnailerSettings read_thumbnailer_settings();
[[nodiscard]] bool mime_matches(const std::string& type, const std::string& listed);
[[nodiscard]] ThumbnailerOutcome run_desktop_thumbnailer(const std::string& cache_home, const ThumbnailRequest& request,
                                                         ThumbnailSizeClass size_class, const DesktopThumbnailers& set,
                                                         GCancellable* cancellable);
// A program's output: a plain PNG file of at most 32 MiB, reduced to its critical chunks.
[[nodiscard]] Ref<GdkPixbuf> read_thumbnailer_png(const std::string& path, std::int32_t size);
// Its two halves: the bytes of a regular file of at most 32 MiB (links not followed), and their
// decoding into a `size` box.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_thumbnailer_output(const std::string& path);
[[nodiscard]] Ref<GdkPixbuf> decode_thumbnailer_output(std::vector<std::uint8_t> bytes, std::int32_t size,
                                                       GCancellable* cancellable = nullptr);

// The worker job: kind 0 not applicable, 1 failed, 2 switched off by the desktop, 3 interrupted.
struct DesktopJobResult {
  std::optional<GeneratedThumbnail> thumbnail;
  int kind = 0;
  bool cancelled = false;
};
[[nodiscard]] DesktopJobResult desktop_thumbnailer_job(const std::string& cache_home, const ThumbnailRequest& request,
                                                       ThumbnailSizeClass size_class, bool limits_required,
                                                       GCancellable* cancellable);

}  // namespace tw
