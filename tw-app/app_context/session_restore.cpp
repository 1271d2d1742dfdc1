#include "tw-app/app_context/session_restore.hpp"

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

namespace {
constexpr std::uint64_t kSessionLimit = 4194304;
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

std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session) {
  if (!session) return {};
  return saved_session_from_json(*session);
}

}  // namespace tw
