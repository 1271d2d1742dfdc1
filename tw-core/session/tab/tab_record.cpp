/*
 * Turns saved JSON into window, tab and pane records and back, dropping damaged parts where the
 * rest can still be used. Reading goes through three collectors, RecordFields, TabFields and
 * WindowFields: values are fed in as their keys are met, and finish() then resolves them together,
 * because keys may come in any order. Indexes in the text count the elements as written, so each
 * finish() translates them to the places left once unreadable elements are gone. Addresses are
 * cleaned of credentials when a tab is read and again when it is written.
 */
#include "tw-core/session/tab/tab_record.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tw-core/session/tab/record_fields.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/places/place_address.hpp"

namespace tw {

namespace {

using json = nlohmann::json;

std::string home_folder() { return g_get_home_dir(); }

std::optional<std::string> place_address(std::string_view text, std::string_view home) {
  auto address = parse_place_address(text, home);
  if (!address) return std::nullopt;
  return std::move(*address);
}

std::optional<std::string> place_address(const JsonScalar& value, std::string_view home) {
  if (value.kind != JsonScalar::Kind::String) return std::nullopt;
  return place_address(value.text, home);
}

// The zip parser's answer has two layers: an outer value with nothing inside refuses the text
// outright, and only an empty outer value lets it go on to the ordinary address reading.
std::optional<std::string> item_address(const JsonScalar& value, std::string_view home) {
  if (value.kind != JsonScalar::Kind::String || value.text.empty()) return std::nullopt;
  const std::string_view text = value.text;
  if (auto zip = parse_zip_location(text)) {
    if (!*zip) return std::nullopt;
    return collapse_slashes(**zip);
  }
  auto address = normalise_location_text(text, std::nullopt, home);
  if (!address) return std::nullopt;
  return std::move(*address);
}

// A non-negative JSON integer (1.0 is not one).
std::optional<std::uint64_t> unsigned_of(const JsonScalar& value) {
  if (value.kind == JsonScalar::Kind::Unsigned) return value.unsigned_value;
  // A JSON value built in code from a signed number has the Integer kind even when it is not
  // negative, so both kinds are accepted.
  if (value.kind == JsonScalar::Kind::Integer && value.integer >= 0) return static_cast<std::uint64_t>(value.integer);
  return std::nullopt;
}

std::optional<double> scroll_of(const JsonScalar& value) {
  double out = 0;
  switch (value.kind) {
    case JsonScalar::Kind::Unsigned: out = static_cast<double>(value.unsigned_value); break;
    case JsonScalar::Kind::Integer: out = static_cast<double>(value.integer); break;
    case JsonScalar::Kind::Float: out = value.real; break;
    case JsonScalar::Kind::Boolean: out = value.boolean ? 1 : 0; break;
    case JsonScalar::Kind::String: {
      // g_ascii_strtod needs a terminated string, which a view does not promise. It reads a
      // decimal point in every locale.
      const std::string text(value.text);
      char* end = nullptr;
      out = g_ascii_strtod(text.c_str(), &end);
      // The whole text must be a number: "12.5" gives 12.5, while "12px" stops at the "p" and is
      // refused. Empty text needs its own test, since there the end pointer equals the end of the
      // text.
      if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
      break;
    }
    default: return std::nullopt;
  }
  // Strings such as "nan" and "inf" do parse, so this test has to come before the clamp, which
  // would let NaN through and turn infinity into the limit.
  if (!std::isfinite(out)) return std::nullopt;
  return std::clamp(out, 0.0, kRecordScrollLimit);
}

// The position of the word in the array becomes the enum value, and to_json indexes the same
// arrays with it. The order of the words must therefore follow the order of the enumerators. The
// match is exact, including case.
template <typename Enum, std::size_t N>
std::optional<Enum> word_of(const JsonScalar& value, const std::array<const char*, N>& words) {
  if (value.kind != JsonScalar::Kind::String) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i)
    if (value.text == words[i]) return static_cast<Enum>(i);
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
  // An address without a slash after the authority gives npos here, which min turns into the end
  // of the text.
  const std::size_t end = std::min(out.find('/', start), out.size());
  const std::string_view authority = std::string_view(out).substr(start, end - start);
  // The last "@" is taken, so that a password that itself contains "@" is removed whole.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return out;
  // The separator position is checked too, so that a longer scheme that merely begins with "smb"
  // is not treated as one.
  const bool smb = g_ascii_strncasecmp(out.c_str(), "smb", 3) == 0 && sep == 3;
  if (!smb && authority.substr(0, at).find(':') == std::string_view::npos) return out;
  if (smb) return out.erase(start, at + 1);
  // Keep the user name, drop ":password".
  const std::size_t colon = authority.substr(0, at).find(':');
  // In the authority "ann:pw@host" the colon is at 3 and the "@" at 6, so three characters go and
  // "ann@host" stays.
  return out.erase(start + colon, at - colon);
}

// An object of one list and the place of its active element (a tab's panes, a window's tabs),
// key by key in order, so that a key given twice counts with its last value.
template <typename Fields, typename AddElement>
void read_list_object(const json& value, std::string_view list_key, std::string_view active_key, Fields& fields,
                      void (Fields::*start_list)(), void (Fields::*clear_list)(), AddElement add_element) {
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (it.key() == list_key) {
      if (!it->is_array()) {
        (fields.*clear_list)();
        continue;
      }
      (fields.*start_list)();
      for (const json& element : *it) add_element(element);
    } else if (it.key() == active_key) {
      fields.set_active(JsonScalar::of(*it));
    }
  }
}

}  // namespace

// Gives the form of an address that may be written to a file. A zip location is taken apart first,
// because its archive has an address of its own that can hold credentials; that one is cleaned by
// recursion and the location put together again.
std::string clean_stored_address(std::string_view address) {
  if (is_normal_file_address(address)) return std::string(address);  // holds no credentials
  std::string out;
  if (auto zip = parse_zip_location(address); zip && *zip) {
    ZipLocation location = **zip;
    location.archive = clean_stored_address(location.archive);
    out = collapse_slashes(location);
  } else {
    out = without_credentials(address);
  }
  if (out.size() > 5 && out.starts_with("admin:")) out = "file:" + out.substr(6);
  return out;
}

// For a string, text is a view into the JSON value and not a copy, so the result must not outlive
// that value. Arrays, objects and binary values all become Container, which the field readers
// treat as a wrong type.
JsonScalar JsonScalar::of(const json& value) {
  JsonScalar out;
  switch (value.type()) {
    case json::value_t::null: break;
    case json::value_t::boolean: out.kind = Kind::Boolean; out.boolean = value.get<bool>(); break;
    case json::value_t::number_unsigned: out.kind = Kind::Unsigned; out.unsigned_value = value.get<std::uint64_t>(); break;
    case json::value_t::number_integer: out.kind = Kind::Integer; out.integer = value.get<std::int64_t>(); break;
    case json::value_t::number_float: out.kind = Kind::Float; out.real = value.get<double>(); break;
    case json::value_t::string: out.kind = Kind::String; out.text = value.get_ref<const std::string&>(); break;
    default: out.kind = Kind::Container; break;
  }
  return out;
}

RecordKey record_key(std::string_view key) {
  static constexpr std::pair<std::string_view, RecordKey> kKeys[] = {
      {"uri", RecordKey::Uri},       {"history", RecordKey::History}, {"index", RecordKey::Index},
      {"selection", RecordKey::Selection}, {"scroll", RecordKey::Scroll}, {"view", RecordKey::View},
      {"sort", RecordKey::Sort},     {"descending", RecordKey::Descending}, {"settingsSection", RecordKey::Section},
  };
  for (const auto& [name, value] : kKeys)
    if (name == key) return value;
  return RecordKey::Other;
}

// Each case overwrites what an earlier value of the key left, even when the new value is bad: a
// scroll of 40 followed by an unreadable one ends as 0. A bad "uri" is the strict case, since
// uri_given stays true with no address and finish() then refuses the record.
void RecordFields::set(RecordKey key, const JsonScalar& value) {
  switch (key) {
    case RecordKey::Uri:
      uri_given = true;
      uri = read_place(value);
      break;
    case RecordKey::History:
      // Something other than an array counts as no history at all, so finish() falls back to the
      // address alone.
      history_given = false;
      history_count = 0;
      history.clear();
      break;
    case RecordKey::Index: index = unsigned_of(value); break;
    case RecordKey::Selection: selection.clear(); break;
    case RecordKey::Scroll: scroll = scroll_of(value).value_or(0.0); break;
    case RecordKey::View: view = word_of<RecordView>(value, kViews).value_or(RecordView::Details); break;
    case RecordKey::Sort: sort = word_of<RecordSort>(value, kSorts).value_or(RecordSort::Name); break;
    case RecordKey::Descending: descending = value.kind == JsonScalar::Kind::Boolean && value.boolean; break;
    case RecordKey::Section: section = word_of<RecordSettingsSection>(value, kSections); break;
    case RecordKey::Other: break;
  }
}

void RecordFields::start_history() {
  history_given = true;
  history_count = 0;
  history.clear();
}

// Entries past the limit are never looked at.
void RecordFields::add_history(const JsonScalar& element) {
  if (history_count >= kRecordHistoryLimit) return;
  ++history_count;
  // An unreadable entry is stored as an empty one instead of being skipped, so that positions
  // still agree with the saved index until finish() has used it.
  history.push_back(read_place(element));
}

// Nearly every address of a session is a plain file address: it is taken as it is, and the
// record is not cleaned again for it.
std::optional<std::string> RecordFields::read_place(const JsonScalar& value) {
  if (value.kind == JsonScalar::Kind::String && is_normal_file_address(value.text)) return std::string(value.text);
  // The flag is not raised again when a later value replaces this one; that costs at most a
  // needless cleaning.
  stored_form = false;
  return place_address(value, home);
}

void RecordFields::reset() {
  // The vector is moved out before the assignment below replaces every field, and clear() keeps
  // its capacity for the next record.
  std::vector<std::optional<std::string>> room = std::move(history);
  room.clear();
  *this = RecordFields(home);
  history = std::move(room);
}

void RecordFields::start_selection() { selection.clear(); }

void RecordFields::add_selection(const JsonScalar& element) {
  // Only readable addresses are stored, so unreadable ones do not use up the limit, unlike in the
  // history.
  if (selection.size() >= kRecordSelectionLimit) return;
  if (auto address = item_address(element, home)) {
    if (!is_normal_file_address(*address)) stored_form = false;
    selection.push_back(std::move(*address));
  }
}

// Bad entries are skipped one by one: a stray element or field loses only itself, so that one
// damaged value never costs the whole tab (and with it the window).
std::optional<TabRecord> RecordFields::finish() {
  // The address made from "home:" below has not been tested for the plain file form, so cleaning
  // is requested. This makes stored_form final only after finish() has run. The call also moves
  // the collected strings out, so reset() must come before the next record.
  if (!uri_given) stored_form = false;
  auto read_uri = uri_given ? std::move(uri) : place_address("home:", home);
  if (!read_uri) return std::nullopt;
  TabRecord record;
  record.uri = std::move(*read_uri);
  if (history_given && history_count > 0) {
    // An index that is missing or too large selects the last entry.
    const std::size_t wanted = index && *index < history_count ? *index : history_count - 1;
    bool current_kept = false;
    record.history.reserve(history_count);
    for (std::size_t i = 0; i < history_count; ++i) {
      if (!history[i]) continue;
      if (i == wanted) {
        // With the history a, unreadable, c and index 2, only a has been kept when c is reached,
        // so the record's index becomes 1.
        record.index = record.history.size();
        current_kept = true;
      }
      record.history.push_back(std::move(*history[i]));
    }
    // When the current entry itself was unreadable, no other entry can stand in for it, and the
    // whole history is given up.
    if (!current_kept) record.history.clear();
  }
  // "uri" decides where the two disagree: the history is then cut down to that one address. The
  // test for empty comes first because the index is not valid in an empty list. Afterwards the
  // entry at the index equals uri in every record returned.
  if (record.history.empty() || record.history[record.index] != record.uri) {
    record.history = {record.uri};
    record.index = 0;
  }
  record.selection = std::move(selection);
  record.scroll = scroll;
  record.view = view;
  record.sort = sort;
  record.descending = descending;
  record.settings_section = section;
  return record;
}

std::optional<TabRecord> TabRecord::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  // RecordFields keeps only a view of the home folder, so this string has to live as long as
  // fields does.
  const std::string home = home_folder();
  RecordFields fields(home);
  for (auto it = value.begin(); it != value.end(); ++it) {
    const RecordKey key = record_key(it.key());
    if (key == RecordKey::History && it->is_array()) {
      fields.start_history();
      for (const json& element : *it) fields.add_history(JsonScalar::of(element));
    } else if (key == RecordKey::Selection && it->is_array()) {
      fields.start_selection();
      for (const json& element : *it) fields.add_selection(JsonScalar::of(element));
    } else {
      // An array under any other key also lands here, as a Container, and gives that field its
      // default or, for "uri", a refusal.
      fields.set(key, JsonScalar::of(*it));
    }
  }
  return fields.finish();
}

// Writes the addresses as they stand; SavedTab::to_json cleans the record before calling this.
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
  // A missing section is written as null, which reads back as no section because word_of accepts
  // only strings.
  out["settingsSection"] = settings_section ? json(kSections[static_cast<std::size_t>(*settings_section)]) : json();
  return out;
}

namespace {

// The address and the history go through the same function, so the current entry still equals uri
// afterwards and finish() will accept the history when the file is read again.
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

void TabFields::start_panes() {
  panes_given = true;
  pane_count = 0;
  panes.clear();
}

// Resets the list like a new array and then marks it as not given, so an earlier good "panes" does
// not survive a later bad one.
void TabFields::clear_panes() {
  start_panes();
  panes_given = false;
}

void TabFields::add_pane(std::optional<TabRecord> record, bool stored) {
  // Counts unreadable and surplus panes as well, since finish() refuses a tab by the number of
  // panes written, not by the number read.
  ++pane_count;
  // Leaving here for a third pane also keeps the index below inside the two places of stored_form.
  if (panes.size() >= 2) return;
  stored_form[panes.size()] = stored;
  panes.push_back(std::move(record));
}

void TabFields::set_active(const JsonScalar& value) { active = unsigned_of(value); }

std::optional<SavedTab> TabFields::finish() {
  if (!panes_given || pane_count == 0 || pane_count > 2) return std::nullopt;
  SavedTab tab;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    if (!panes[i]) continue;
    // If the first of two panes is unreadable and the saved index is 1, the second pane is found
    // at i = 1 while the new list is still empty, so it becomes active pane 0. An absent index
    // equals no i.
    if (active == i) tab.active_pane = tab.panes.size();
    if (!stored_form[i]) clean_for_storage_in_place(*panes[i]);
    tab.panes.push_back(std::move(*panes[i]));
  }
  if (tab.panes.empty()) return std::nullopt;
  if (tab.active_pane >= tab.panes.size()) tab.active_pane = 0;
  return tab;
}

std::optional<SavedTab> SavedTab::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  TabFields fields;
  read_list_object(value, "panes", "activePane", fields, &TabFields::start_panes, &TabFields::clear_panes,
                   [&](const json& element) {
                     // No stored_form is passed, so its default of false makes TabFields::finish
                     // clean every pane read this way.
                     fields.add_pane(fields.wants_pane() ? TabRecord::from_json(element) : std::nullopt);
                   });
  return fields.finish();
}

json SavedTab::to_json() const {
  json list = json::array();
  // Cleaning works on a copy, so the live record keeps its credentials.
  for (const auto& pane : panes) list.push_back(pane.clean_for_storage().to_json());
  return {{"activePane", active_pane}, {"panes", std::move(list)}};
}

void WindowFields::start_tabs() {
  tabs_given = true;
  tab_count = 0;
  tabs.clear();
}

void WindowFields::clear_tabs() {
  start_tabs();
  tabs_given = false;
}

void WindowFields::add_tab(std::optional<SavedTab> tab) {
  // The place is taken before the tab is judged, so that unreadable tabs are counted too and
  // "activeTab" can be matched against the numbering of the file.
  const std::size_t place = tab_count++;
  if (tab && wants_tab()) tabs.emplace_back(place, std::move(*tab));
}

void WindowFields::set_active(const JsonScalar& value) { active = unsigned_of(value); }

std::optional<WindowSession> WindowFields::finish() {
  if (!tabs_given || tab_count == 0) return std::nullopt;
  WindowSession window;
  for (auto& [place, tab] : tabs) {
    // For an unreadable tab followed by A and B, the stored places are 1 and 2; a saved index of 2
    // matches B, which becomes active tab 1.
    if (active == place) window.active_tab = window.tabs.size();
    window.tabs.push_back(std::move(tab));
  }
  if (window.tabs.empty()) return std::nullopt;
  return window;
}

std::optional<WindowSession> WindowSession::from_json(const json& value) {
  if (!value.is_object()) return std::nullopt;
  WindowFields fields;
  read_list_object(value, "tabs", "activeTab", fields, &WindowFields::start_tabs, &WindowFields::clear_tabs,
                   [&](const json& element) {
                     // Once enough readable tabs are held, the rest are counted but not parsed.
                     fields.add_tab(fields.wants_tab() ? SavedTab::from_json(element) : std::nullopt);
                   });
  return fields.finish();
}

json WindowSession::to_json() const {
  json list = json::array();
  for (const auto& tab : tabs) list.push_back(tab.to_json());
  return {{"activeTab", active_tab}, {"tabs", std::move(list)}};
}

// The root object is itself the first window, with the others listed under an extra key. Without a
// readable first window the result is empty, even when others could be read.
std::vector<WindowSession> saved_session_from_json(const json& root) {
  std::vector<WindowSession> windows;
  auto first = WindowSession::from_json(root);
  if (!first) return windows;
  windows.push_back(std::move(*first));
  if (auto others = root.find("otherWindows"); others != root.end() && others->is_array()) {
    for (const auto& other : *others) {
      // The limit includes the first window and counts readable ones only, so a damaged window
      // does not take the place of a later good one.
      if (windows.size() >= kSavedWindowLimit) break;
      if (auto window = WindowSession::from_json(other)) windows.push_back(std::move(*window));
    }
  }
  return windows;
}

json session_json_value(const std::vector<WindowSession>& windows) {
  // An empty object has no "tabs" and so reads back as no windows.
  if (windows.empty()) return json::object();
  json root = windows.front().to_json();
  if (windows.size() > 1) {
    json others = json::array();
    // The loop starts at 1 and stops below the limit, so the first window and the others together
    // stay within it.
    for (std::size_t i = 1; i < windows.size() && i < kSavedWindowLimit; ++i) others.push_back(windows[i].to_json());
    root["otherWindows"] = std::move(others);
  }
  return root;
}

}  // namespace tw
