// The saved form of tabs: one record per pane (address, history, selection, scroll and four
// view fields carried through files), a tab of one or two panes, and a window of tabs. The
// readers refuse what breaks a bound; the caller drops what holds a refused part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

enum class RecordView : std::uint8_t { Details, Grid };
enum class RecordSort : std::uint8_t { Name, Modified, Type, Size };
enum class RecordSettingsSection : std::uint8_t { Appearance, Search, Default, Brave, Windows, Sizes };

inline constexpr std::size_t kRecordHistoryLimit = 200;
inline constexpr std::size_t kRecordSelectionLimit = 10000;
inline constexpr double kRecordScrollLimit = 1e9;

struct TabRecord {
  std::string uri;
  std::vector<std::string> history;
  std::uint64_t index = 0;
  std::vector<std::string> selection;
  double scroll = 0.0;
  RecordView view = RecordView::Details;
  bool descending = false;
  RecordSort sort = RecordSort::Name;
  std::optional<RecordSettingsSection> settings_section;

  static std::optional<TabRecord> from_json(const nlohmann::json& value);
  [[nodiscard]] nlohmann::json to_json() const;
  [[nodiscard]] TabRecord clean_for_storage() const;
  friend bool operator==(const TabRecord&, const TabRecord&) = default;
};

// The address as session files store it: no credentials, administrator places as plain files.
std::string clean_stored_address(std::string_view address);

struct SavedTab {
  std::vector<TabRecord> panes;  // one, or start side then end side
  std::uint64_t active_pane = 0;

  static std::optional<SavedTab> from_json(const nlohmann::json& value);
  [[nodiscard]] nlohmann::json to_json() const;
  friend bool operator==(const SavedTab&, const SavedTab&) = default;
};

inline constexpr std::size_t kSavedTabLimit = 100;
inline constexpr std::size_t kSavedWindowLimit = 20;

struct WindowSession {
  std::vector<SavedTab> tabs;
  std::uint64_t active_tab = 0;

  static std::optional<WindowSession> from_json(const nlohmann::json& value);
  [[nodiscard]] nlohmann::json to_json() const;
  friend bool operator==(const WindowSession&, const WindowSession&) = default;
};

// The windows of session.json: the first, then the readable other windows, at most 20 in all;
// empty when the first is refused.
std::vector<WindowSession> saved_session_from_json(const nlohmann::json& root);
// The whole session without size bounds: the first window with "otherWindows" when there are more.
nlohmann::json session_json_value(const std::vector<WindowSession>& windows);

}  // namespace tw
