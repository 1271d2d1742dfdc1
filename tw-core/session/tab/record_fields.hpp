// The fields of the saved tab forms as a reader meets them, one value at a time, and the
// records made of them at the end of their object. Both session readers fill these: the one
// over a parsed JSON value and the one that reads session.json as it is parsed, so that a key
// means the same to both. A key given twice counts with its last value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tw-core/session/tab/tab_record.hpp"

namespace tw {

// A JSON value as far as a field looks at it: a scalar, or a container it does not read.
struct JsonScalar {
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Integer, Float, String, Container };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;

  static JsonScalar of(const nlohmann::json& value);
};

enum class RecordKey : std::uint8_t { Other, Uri, History, Index, Selection, Scroll, View, Sort, Descending, Section };
RecordKey record_key(std::string_view key);

struct RecordFields {
  explicit RecordFields(std::string_view home_folder) : home(home_folder) {}

  std::string_view home;
  bool uri_given = false;
  std::optional<std::string> uri;  // given and read as a place
  bool history_given = false;      // an array
  std::size_t history_count = 0;   // its elements, counted up to the limit
  std::vector<std::optional<std::string>> history;
  std::optional<std::uint64_t> index;
  std::vector<std::string> selection;
  double scroll = 0.0;
  RecordView view = RecordView::Details;
  RecordSort sort = RecordSort::Name;
  bool descending = false;
  std::optional<RecordSettingsSection> section;
  // Every address read is a plain file address, which cleaning for storage leaves as it is.
  bool stored_form = true;

  // A value for `key` that is not an array being read element by element (an array for a
  // scalar key, or any value for "history" and "selection" that is not an array).
  void set(RecordKey key, const JsonScalar& value);
  void start_history();
  void add_history(const JsonScalar& element);
  void start_selection();
  void add_selection(const JsonScalar& element);
  // The record, or a refusal.
  std::optional<TabRecord> finish();
  // Ready for the next record, keeping the room already taken.
  void reset();

 private:
  std::optional<std::string> read_place(const JsonScalar& value);
};

struct TabFields {
  bool panes_given = false;
  std::size_t pane_count = 0;
  std::vector<std::optional<TabRecord>> panes;  // the first two
  std::array<bool, 2> stored_form{};             // the pane's addresses need no cleaning
  std::optional<std::uint64_t> active;

  // Whether the next element of "panes" is worth reading (a third refuses the tab anyway).
  [[nodiscard]] bool wants_pane() const { return pane_count < 2; }
  void start_panes();
  // "panes" holds something other than an array.
  void clear_panes();
  void add_pane(std::optional<TabRecord> record, bool stored_form = false);
  void set_active(const JsonScalar& value);
  std::optional<SavedTab> finish();
};

struct WindowFields {
  bool tabs_given = false;
  std::size_t tab_count = 0;
  std::vector<std::pair<std::size_t, SavedTab>> tabs;  // each with its place in "tabs"
  std::optional<std::uint64_t> active;

  // Whether the next element of "tabs" is read at all (later ones are left out).
  [[nodiscard]] bool wants_tab() const { return tabs.size() < kSavedTabLimit; }
  void start_tabs();
  // "tabs" holds something other than an array.
  void clear_tabs();
  void add_tab(std::optional<SavedTab> tab);
  void set_active(const JsonScalar& value);
  std::optional<WindowSession> finish();
};

// The other windows a session holds besides the first.
inline constexpr std::size_t kOtherWindowLimit = kSavedWindowLimit - 1;

}  // namespace tw
