#include "tw-core/integration/file_dialogs.hpp"

#include "tw-core/i18n/plural.hpp"

namespace tw {

namespace {

constexpr std::string_view kOwnComment = "# Open and Save dialogs: set by Tidewell (Settings > Default apps).";

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

bool is_regular(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// The key of an entry line, or none for a line without "=".
std::optional<std::string_view> key_of(std::string_view trimmed) {
  std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return trim_white_space(trimmed.substr(0, equals));
}

}  // namespace

std::optional<std::filesystem::path> find_portal_settings(const std::filesystem::path& folder,
                                                          const std::vector<std::string>& desktops) {
  for (const std::string& desktop : desktops)
    if (auto path = folder / (desktop + "-portals.conf"); is_regular(path)) return path;
  if (auto path = folder / "portals.conf"; is_regular(path)) return path;
  return std::nullopt;
}

std::optional<std::filesystem::path> find_system_portal_settings(
    const std::vector<std::filesystem::path>& system_folders, const std::vector<std::string>& desktops) {
  for (const std::filesystem::path& folder : system_folders)
    if (auto found = find_portal_settings(folder / "xdg-desktop-portal", desktops)) return found;
  return std::nullopt;
}

std::filesystem::path portal_settings_path(const std::optional<std::filesystem::path>& custom_folder,
                                           const std::filesystem::path& config_folder,
                                           const std::vector<std::string>& desktops) {
  const std::filesystem::path folder = custom_folder ? *custom_folder : config_folder / "xdg-desktop-portal";
  if (auto found = find_portal_settings(folder, desktops)) return *found;
  return folder / (desktops.empty() ? std::string("portals.conf") : desktops.front() + "-portals.conf");
}

std::optional<std::string> preferred_value(std::string_view text, std::string_view key) {
  bool preferred = false;
  std::optional<std::string> value;
  for (std::string_view line : lines_of(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with('[')) {
      preferred = trimmed == "[preferred]";
      continue;
    }
    if (!preferred || trimmed.starts_with('#')) continue;
    if (key_of(trimmed) == key) value = std::string(trim_white_space(trimmed.substr(trimmed.find('=') + 1)));
  }
  return value;
}

std::string first_backend(std::string_view value) {
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view piece = trim_white_space(value.substr(start, end - start));
    if (!piece.empty()) return std::string(piece);
    start = end + 1;
  }
  return {};
}

bool names_backend(std::string_view text, std::string_view backend) {
  auto value = preferred_value(text, kFileChooserPortalKey);
  return value && first_backend(*value) == backend;
}

std::string remove_preferred_entry(std::string_view text, std::string_view key) {
  std::vector<std::string_view> kept;
  bool preferred = false;
  for (std::string_view line : lines_of(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with('[')) {
      preferred = trimmed == "[preferred]";
      kept.push_back(line);
      continue;
    }
    if (preferred && key_of(trimmed) == key) {
      // The comment the program wrote above its entry goes with it.
      if (!kept.empty() && trim_white_space(kept.back()) == kOwnComment) kept.pop_back();
      continue;
    }
    kept.push_back(line);
  }
  std::string out = join(kept, 0, kept.size());
  if (!text.empty() && text.ends_with('\n') && !out.empty()) out += '\n';
  return out;
}

std::string set_preferred_entry(std::string_view text, std::string_view key, std::string_view value) {
  const std::string cleaned = remove_preferred_entry(text, key);
  const std::string block = std::string(kOwnComment) + "\n" + std::string(key) + "=" + std::string(value) + "\n";
  std::vector<std::string_view> lines = lines_of(cleaned);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (trim_white_space(lines[at]) != "[preferred]") continue;
    std::size_t end = at + 1;
    while (end < lines.size() && !trim_white_space(lines[end]).starts_with('[')) ++end;
    while (end > at + 1 && trim_white_space(lines[end - 1]).empty()) --end;
    std::string out = join(lines, 0, end) + "\n" + block;
    if (end < lines.size()) out += join(lines, end, lines.size()) + "\n";
    return out;
  }
  std::string_view kept = cleaned;
  while (!kept.empty() && trim_white_space(kept.substr(kept.size() - 1)).empty()) kept.remove_suffix(1);
  std::string out(kept);
  if (!out.empty()) out += "\n\n";
  return out + "[preferred]\n" + block;
}

}  // namespace tw
