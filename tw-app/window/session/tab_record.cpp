/*
 * Converts saved windows, tabs and panes to and from session JSON, dropping most unreadable values
 * instead of failing on them. Reading runs from the root down: saved_session_from_json takes the
 * first window from the root itself and the rest from otherWindows, and each window builds its
 * tabs, which build their pane records. Saved positions are recomputed on the way, because skipped
 * elements shift what follows. Credentials are removed in SavedTab, on reading and on writing;
 * TabRecord's own JSON methods do not remove them.
 */
#include "tw-app/window/session/tab_record.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tw-core/archive/zip_location.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/places/place_address.hpp"

namespace tw {

namespace {

using json = nlohmann::json;

std::string home_folder() { return g_get_home_dir(); }

std::optional<std::string> place_address(const json& value) {
  if (!value.is_string()) return std::nullopt;
  auto address = parse_place_address(value.get_ref<const std::string&>(), home_folder());
  if (!address) return std::nullopt;
  return *address;
}

std::optional<std::string> item_address(const json& value) {
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (auto zip = parse_zip_location(text)) {
    // The outer optional tells whether the text is a zip location, the inner result whether it
    // parsed. A broken zip location is dropped, not retried as an ordinary address.
    if (!*zip) return std::nullopt;
    return collapse_slashes(**zip);
  }
  auto address = normalise_location_text(text, std::nullopt, home_folder());
  if (!address) return std::nullopt;
  return *address;
}

// A non-negative JSON integer (1.0 is not one).
std::optional<std::uint64_t> unsigned_of(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

std::optional<double> scroll_of(const json& value) {
  double out = 0;
  if (value.is_number()) {
    out = value.get<double>();
  } else if (value.is_boolean()) {
    out = value.get<bool>() ? 1 : 0;
  } else if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    out = g_ascii_strtod(text.c_str(), &end);
    // Empty text needs its own test, since end then equals the end of the text. Otherwise all of
    // it must be used up: "12.5" gives 12.5, "12px" gives none.
    if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // g_ascii_strtod also accepts "inf" and "nan", and std::clamp would let a NaN through.
  if (!std::isfinite(out)) return std::nullopt;
  return std::clamp(out, 0.0, kRecordScrollLimit);
}

// The position of the matching word becomes the enum value, so each table must list its words in
// the order of its enum; to_json indexes the same tables. The match is exact, case included.
template <typename Enum, std::size_t N>
std::optional<Enum> word_of(const json& object, const char* key, const std::array<const char*, N>& words) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (it->get_ref<const std::string&>() == words[i]) return static_cast<Enum>(i);
  return std::nullopt;
}

constexpr std::array<const char*, 2> kViews{"details", "grid"};
constexpr std::array<const char*, 4> kSorts{"name", "modified", "type", "size"};
constexpr std::array<const char*, 6> kSections{"appearance", "search", "default", "brave", "windows", "sizes"};

// The credentials of an smb authority ("user:password@"), whole; other schemes keep theirs
// unless they hold a password, which never reaches a file.
std::string without_credentials(std::string_view address) {
  std::string out = strip_uri_credentials(address);
  const std::size_t sep = out.find("://");
  if (sep == std::string::npos) return out;
  const std::size_t start = sep + 3;
  const std::size_t end = std::min(out.find('/', start), out.size());
  const std::string_view authority = std::string_view(out).substr(start, end - start);
  // The last @ ends the credentials, since a password may hold one itself.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return out;
  const bool smb = g_ascii_strncasecmp(out.c_str(), "smb", 3) == 0 && sep == 3;
  if (!smb && authority.substr(0, at).find(':') == std::string_view::npos) return out;
  if (smb) return out.erase(start, at + 1);
  // Keep the user name, drop ":password".
  const std::size_t colon = authority.substr(0, at).find(':');
  // With the authority user:pw@host, colon is 4 and at is 7, so the three characters of :pw go and
  // user@host is left.
  return out.erase(start + colon, at - colon);
}

}  // namespace

std::string clean_stored_address(std::string_view address) {
  if (is_normal_file_address(address)) return std::string(address);  // holds no credentials
  std::string out;
  if (auto zip = parse_zip_location(address); zip && *zip) {
    ZipLocation location = **zip;
    // The archive is an address of its own inside the zip location and can carry credentials, so
    // it is cleaned before the two are joined again.
    location.archive = clean_stored_address(location.archive);
    out = collapse_slashes(location);
  } else {
    out = without_credentials(address);
  }
  // admin:/etc/hosts becomes file:/etc/hosts, so a stored place comes back through ordinary file
  // access.
  if (out.size() > 5 && out.starts_with("admin:")) out = "file:" + out.substr(6);
  return out;
}

// Bad entries are skipped one by one: a stray element or field loses only itself, so that one
// damaged value never costs the whole tab (and with it the window).
std::optional<TabRecord> TabRecord::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  TabRecord record;
  const auto uri_at = value.find("uri");
  // A missing uri means home:, while one that is present but unreadable gives up the whole record.
  const auto uri = place_address(uri_at == value.end() ? json("home:") : *uri_at);
  if (!uri) return std::nullopt;
  record.uri = *uri;

  std::optional<std::uint64_t> index;
  if (auto it = value.find("index"); it != value.end()) index = unsigned_of(*it);
  if (auto it = value.find("history"); it != value.end() && it->is_array() && !it->empty()) {
    const std::size_t count = std::min(it->size(), kRecordHistoryLimit);
    // An index that is missing, unreadable or beyond the entries read stands for the last of them.
    const std::size_t wanted = index && *index < count ? *index : count - 1;
    bool current_kept = false;
    for (std::size_t i = 0; i < count; ++i) {
      auto entry = place_address((*it)[i]);
      if (!entry) continue;
      if (i == wanted) {
        // Taken before the push, the size is the place this entry will get. With three entries,
        // the second unreadable and index 2, the current one ends up at 1.
        record.index = record.history.size();
        current_kept = true;
      }
      record.history.push_back(std::move(*entry));
    }
    // With the current entry dropped, the other steps have no known position around it, so the
    // history restarts from uri below.
    if (!current_kept) record.history.clear();
  }
  // After this block history is not empty and history[index] equals uri. The empty test must come
  // first, as it guards the lookup.
  if (record.history.empty() || record.history[record.index] != record.uri) {
    record.history = {record.uri};
    record.index = 0;
  }

  if (auto it = value.find("selection"); it != value.end() && it->is_array()) {
    for (const auto& element : *it) {
      if (record.selection.size() >= kRecordSelectionLimit) break;
      if (auto address = item_address(element)) record.selection.push_back(std::move(*address));
    }
  }
  if (auto it = value.find("scroll"); it != value.end()) record.scroll = scroll_of(*it).value_or(0.0);
  record.view = word_of<RecordView>(value, "view", kViews).value_or(RecordView::Details);
  record.sort = word_of<RecordSort>(value, "sort", kSorts).value_or(RecordSort::Name);
  if (auto it = value.find("descending"); it != value.end()) record.descending = it->is_boolean() && it->get<bool>();
  record.settings_section = word_of<RecordSettingsSection>(value, "settingsSection", kSections);
  return record;
}

// Writes the addresses as they stand: a caller that stores the result must call clean_for_storage
// first, as SavedTab::to_json does.
json TabRecord::to_json() const {
  json out = json::object();
  out["uri"] = uri;
  out["history"] = history;
  out["index"] = index;
  out["selection"] = selection;
  // A value that cannot be read back would cost the whole record: it is written as the top.
  out["scroll"] = std::isfinite(scroll) ? std::clamp(scroll, 0.0, kRecordScrollLimit) : 0.0;
  out["view"] = kViews[static_cast<std::size_t>(view)];
  out["sort"] = kSorts[static_cast<std::size_t>(sort)];
  out["descending"] = descending;
  out["settingsSection"] = settings_section ? json(kSections[static_cast<std::size_t>(*settings_section)]) : json();
  return out;
}

namespace {

// Equal addresses stay equal when uri and history are cleaned alike, so history[index] still
// matches uri. The test before the call spares ordinary file addresses a copy.
void clean_for_storage_in_place(TabRecord& record) {
  const auto clean = [](std::string& address) {
    if (!is_normal_file_address(address)) address = clean_stored_address(address);
  };
  clean(record.uri);
  for (auto& entry : record.history) clean(entry);
  for (auto& entry : record.selection) clean(entry);
}

}  // namespace

TabRecord TabRecord::clean_for_storage() const {
  TabRecord out = *this;
  clean_for_storage_in_place(out);
  return out;
}

std::optional<SavedTab> SavedTab::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto panes = value.find("panes");
  if (panes == value.end() || !panes->is_array() || panes->empty() || panes->size() > 2) return std::nullopt;
  std::optional<std::uint64_t> active;
  if (auto it = value.find("activePane"); it != value.end()) active = unsigned_of(*it);
  SavedTab tab;
  for (std::size_t i = 0; i < panes->size(); ++i) {
    auto record = TabRecord::from_json((*panes)[i]);
    if (!record) continue;
    // active counts panes in the file, active_pane those kept: with an unreadable first pane and
    // activePane 1, the second pane is stored at 0. A missing activePane matches no i.
    if (active == i) tab.active_pane = tab.panes.size();
    clean_for_storage_in_place(*record);
    tab.panes.push_back(std::move(*record));
  }
  if (tab.panes.empty()) return std::nullopt;
  if (tab.active_pane >= tab.panes.size()) tab.active_pane = 0;
  return tab;
}

json SavedTab::to_json() const {
  json list = json::array();
  for (const auto& pane : panes) list.push_back(pane.clean_for_storage().to_json());
  return {{"activePane", active_pane}, {"panes", std::move(list)}};
}

std::optional<WindowSession> WindowSession::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto tabs = value.find("tabs");
  if (tabs == value.end() || !tabs->is_array() || tabs->empty()) return std::nullopt;
  std::optional<std::uint64_t> active;
  if (auto it = value.find("activeTab"); it != value.end()) active = unsigned_of(*it);
  WindowSession window;
  // The limit counts tabs kept, so unreadable ones do not use it up.
  for (std::size_t i = 0; i < tabs->size() && window.tabs.size() < kSavedTabLimit; ++i) {
    auto tab = SavedTab::from_json((*tabs)[i]);
    if (!tab) continue;
    if (active == i) window.active_tab = window.tabs.size();
    window.tabs.push_back(std::move(*tab));
  }
  if (window.tabs.empty()) return std::nullopt;
  return window;
}

// window_text_from_tabs in session_file.cpp builds these same bytes by hand, with activeTab before
// tabs as the library sorts keys. A field added or renamed here must change there too.
json WindowSession::to_json() const {
  json list = json::array();
  for (const auto& tab : tabs) list.push_back(tab.to_json());
  return {{"activeTab", active_tab}, {"tabs", std::move(list)}};
}

// When the root itself gives no window the result is empty, and otherWindows is not looked at.
std::vector<WindowSession> saved_session_from_json(const json& root) {
  std::vector<WindowSession> windows;
  auto first = WindowSession::from_json(root);
  if (!first) return windows;
  windows.push_back(std::move(*first));
  for (WindowSession& other : other_saved_windows(root)) windows.push_back(std::move(other));
  return windows;
}

std::vector<WindowSession> other_saved_windows(const json& root) {
  std::vector<WindowSession> windows;
  if (!root.is_object()) return windows;
  if (auto others = root.find("otherWindows"); others != root.end() && others->is_array()) {
    for (const auto& other : *others) {
      // The added one stands for the window at the root, so both together stay within
      // kSavedWindowLimit.
      if (windows.size() + 1 >= kSavedWindowLimit) break;
      if (auto window = WindowSession::from_json(other)) windows.push_back(std::move(*window));
    }
  }
  return windows;
}

json session_json_value(const std::vector<WindowSession>& windows) {
  if (windows.empty()) return json::object();
  json root = windows.front().to_json();
  if (windows.size() > 1) {
    json others = json::array();
    // Starts at 1 because window 0 is the root object; windows from kSavedWindowLimit on are left
    // out, matching what other_saved_windows reads back.
    for (std::size_t i = 1; i < windows.size() && i < kSavedWindowLimit; ++i) others.push_back(windows[i].to_json());
    root["otherWindows"] = std::move(others);
  }
  return root;
}

}  // namespace tw
