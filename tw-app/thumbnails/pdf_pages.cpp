#include "tw-app/thumbnails/pdf_pages.hpp"

#include <algorithm>
#include <mutex>

#include "tw-app/thumbnails/desktop_thumbnailers.hpp"

namespace tw {

namespace {

bool cancelled(GCancellable* c) { return c != nullptr && g_cancellable_is_cancelled(c); }

}  // namespace

Ref<GdkPixbuf> pdf_first_page_picture(const SandboxRunner& runner, const std::string& pdf, std::int32_t size,
                                      GCancellable* cancellable) {
  auto dir = make_private_temp_dir();
  if (!dir) return {};
  const std::vector<std::string> words{"pdftoppm", "-png", "-f", "1", "-l", "1", "-singlefile", "-scale-to",
                                       std::to_string(size), "%i", "/tmp/first-page"};
  const auto argv = build_sandboxed_command(runner, words, pdf, dir->path(), 0);
  if (!run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancellable, 15)) return {};
  return read_thumbnailer_png(dir->path() + "/first-page.png", size);
}

std::vector<std::string> page_files_in_order(const std::vector<std::string>& names) {
  std::vector<std::pair<std::uint64_t, std::string>> pages;
  for (const std::string& name : names) {
    if (!g_utf8_validate(name.c_str(), -1, nullptr) || !name.starts_with("page-") || !name.ends_with(".png")) continue;
    const std::string digits = name.substr(5, name.size() - 9);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t number = 0;
    bool fits = true;
    for (char c : digits) {
      number = number * 10 + std::uint64_t(c - '0');
      if (number > UINT32_MAX) fits = false;
    }
    if (fits) pages.emplace_back(number, name);
  }
  std::ranges::sort(pages);
  std::vector<std::string> out;
  for (auto& [number, name] : pages) out.push_back(std::move(name));
  return out;
}

std::optional<std::vector<Ref<GdkPixbuf>>> render_pdf_pages(const SandboxRunner& runner, const std::string& pdf,
                                                            std::uint32_t first, std::uint32_t last, std::int32_t width,
                                                            GCancellable* cancellable) {
  auto dir = make_private_temp_dir();
  if (!dir) return std::nullopt;
  const std::int64_t crop = std::clamp<std::int64_t>(std::int64_t(width) * 4, INT32_MIN, INT32_MAX);
  const std::vector<std::string> words{"pdftoppm", "-png", "-f", std::to_string(first), "-l", std::to_string(last),
                                       "-scale-to-x", std::to_string(width), "-scale-to-y", "-1", "-H",
                                       std::to_string(crop), "%i", "/tmp/page"};
  const auto argv = build_sandboxed_command(runner, words, pdf, dir->path(), 0);
  if (!run_thumbnailer_command(argv, runner.pass_runtime_dir(), cancellable, 30)) return std::nullopt;
  GDir* listing = g_dir_open(dir->path().c_str(), 0, nullptr);
  if (listing == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const char* name = g_dir_read_name(listing)) names.emplace_back(name);
  g_dir_close(listing);
  std::vector<Ref<GdkPixbuf>> pictures;
  for (const std::string& name : page_files_in_order(names)) {
    Ref<GdkPixbuf> page = read_thumbnailer_png(dir->path() + "/" + name, 16'384);
    if (!page) break;
    pictures.push_back(std::move(page));
  }
  if (pictures.empty() || cancelled(cancellable)) return std::nullopt;
  return pictures;
}

const std::optional<SandboxRunner>& pdf_page_runner() {
  static std::once_flag once;
  // Never destroyed: worker threads may still read it while the process exits.
  static auto& runner = *new std::optional<SandboxRunner>();
  std::call_once(once, [] {
    if (program_available("pdftoppm")) runner = detect_thumbnailer_sandbox();
  });
  return runner;
}

}  // namespace tw
