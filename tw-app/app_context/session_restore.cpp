#include "tw-app/app_context/session_restore.hpp"

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {
constexpr std::uint64_t kSessionLimit = 4194304;
constexpr std::size_t kWindowLimit = 20;
}  // namespace

std::optional<nlohmann::json> read_session_file(const std::string& config_folder) {
  std::filesystem::path path = std::filesystem::path(config_folder) / "session.json";
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return std::nullopt;
  auto text = read_private_file(std::move(*file), path, kSessionLimit);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<SavedWindow> read_window_session(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto tabs = value.find("tabs");
  if (tabs == value.end() || !tabs->is_array() || tabs->empty() || tabs->size() > 100)
    return std::nullopt;
  SavedWindow window;
  for (const auto& tab : *tabs) {
    if (!tab.is_object()) return std::nullopt;
    auto panes = tab.find("panes");
    if (panes == tab.end() || !panes->is_array() || panes->empty() || panes->size() > 2)
      return std::nullopt;
    std::size_t active = 0;
    if (auto a = tab.find("activePane"); a != tab.end() && a->is_number_unsigned() &&
                                         a->get<std::uint64_t>() < panes->size())
      active = a->get<std::size_t>();
    const auto& pane = (*panes)[active];
    if (!pane.is_object()) return std::nullopt;
    auto uri = pane.find("uri");
    if (uri == pane.end() || !uri->is_string()) return std::nullopt;
    window.tabs.push_back(uri->get<std::string>());
  }
  if (auto a = value.find("activeTab"); a != value.end() && a->is_number_unsigned() &&
                                        a->get<std::uint64_t>() < window.tabs.size())
    window.active_tab = a->get<std::size_t>();
  return window;
}

std::vector<SavedWindow> saved_windows(const std::optional<nlohmann::json>& session) {
  std::vector<SavedWindow> windows;
  if (!session) return windows;
  auto first = read_window_session(*session);
  if (!first) return windows;
  windows.push_back(std::move(*first));
  if (auto others = session->find("otherWindows"); others != session->end() && others->is_array()) {
    for (const auto& other : *others) {
      if (windows.size() >= kWindowLimit) break;
      if (auto window = read_window_session(other)) windows.push_back(std::move(*window));
    }
  }
  return windows;
}

}  // namespace tw
