/*
 * Turns the text of session.json into window records in one streaming pass, without building a
 * JSON tree. JsonEventReader drives SessionEvents, which tracks where it stands with a stack of
 * frames plus the last key seen, and hands each value to the fields of the innermost open record.
 * Closing a pane feeds its tab, closing a tab feeds its window, and closing an other window feeds
 * the list of others. Results are taken only after run() returned true, so text damaged near its
 * end yields nothing. The read_ functions add the bounded file access in front of that.
 */
#include "tw-core/session/saved/session_reader.hpp"

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/session/saved/json_events.hpp"
#include "tw-core/session/saved/saved_session.hpp"
#include "tw-core/session/tab/record_fields.hpp"

namespace tw {

namespace {

using json = nlohmann::json;

// Parser events go straight into the fields of the window, tab or pane record being read.
// The shape of the file is fixed, so each kind of object is open at most once at a time and
// one set of fields per kind is enough (two for windows: the first and an other one). Values
// nobody reads (unknown keys, elements past a bound) are skipped by depth, without recursion.
class SessionEvents {
 public:
  // Which windows are read: the others are still parsed when left out, so that the text is
  // checked whole either way.
  enum class Reads : std::uint8_t { All, First, Others };

  // The callers keep the string behind home in a local declared before this object, so the view
  // stays valid for the whole read.
  SessionEvents(std::string_view home, Reads reads) : record_(home), reads_(reads) {}

  bool null() { return value(JsonScalar{}); }
  bool boolean(bool v) {
    JsonScalar scalar = of_kind(JsonScalar::Kind::Boolean);
    scalar.boolean = v;
    return value(scalar);
  }
  bool number_integer(json::number_integer_t v) {
    JsonScalar scalar = of_kind(JsonScalar::Kind::Integer);
    scalar.integer = v;
    return value(scalar);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    JsonScalar scalar = of_kind(JsonScalar::Kind::Unsigned);
    scalar.unsigned_value = v;
    return value(scalar);
  }
  bool number_float(json::number_float_t v, const std::string&) {
    JsonScalar scalar = of_kind(JsonScalar::Kind::Float);
    scalar.real = v;
    return value(scalar);
  }
  // v is the reader's one reused buffer: its content holds only until the next string or key is
  // read.
  bool string(std::string& v) {
    JsonScalar scalar = of_kind(JsonScalar::Kind::String);
    scalar.text = v;
    return value(scalar);
  }
  // JsonEventReader never calls this or parse_error; they complete nlohmann's event interface.
  bool binary(json::binary_t&) { return value(container()); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool start_object(std::size_t) {
    // Inside a skipped value only the depth is counted. For "x":{"a":[1]} under an unknown key x,
    // skip_ goes 1, 2 at the array, 1 at its end and 0 at the closing brace, and frames_ is never
    // touched.
    if (skip_ > 0) return ++skip_, true;
    switch (slot()) {
      case Slot::Root: return open(Frame::Window, &root_);
      case Slot::OtherWindow:
        // Only windows that were kept count towards the limit, since others_ grows when a window
        // finishes with a result.
        if (reads_ == Reads::First || others_.size() >= kOtherWindowLimit) return skip();
        other_ = WindowFields{};
        return open(Frame::Window, &other_);
      case Slot::Tab:
        // value() has to run before skip(): once skip_ is above zero it returns early, and the
        // window would not be told about this tab.
        if (!window_->wants_tab()) return value(container()) && skip();
        tab_ = TabFields{};
        return open(Frame::Tab, window_);
      case Slot::Pane:
        if (!tab_.wants_pane()) return value(container()) && skip();
        record_.reset();
        return open(Frame::Record, window_);
      default: return value(container()) && skip();
    }
  }

  bool start_array(std::size_t) {
    if (skip_ > 0) return ++skip_, true;
    switch (slot()) {
      case Slot::WindowTabs:
        // The first window's own tabs are passed over when only the others are wanted; with skip_
        // set, nothing inside them reaches tab_ or record_.
        if (reads_ == Reads::Others && window_ == &root_) return skip();
        window_->start_tabs();
        return open(Frame::Tabs, window_);
      // Clearing here makes the last of several "otherWindows" keys win. A later scalar or object
      // under that key empties the list too, through value().
      case Slot::OtherWindows: others_.clear(); return open(Frame::Others, window_);
      case Slot::TabPanes: tab_.start_panes(); return open(Frame::Panes, window_);
      case Slot::RecordField:
        if (record_key_ == RecordKey::History) {
          record_.start_history();
          return open(Frame::History, window_);
        }
        if (record_key_ == RecordKey::Selection) {
          record_.start_selection();
          return open(Frame::Selection, window_);
        }
        return value(container()) && skip();
      // An array as the whole file lands here in the Root slot, where value() returns false and
      // the read ends.
      default: return value(container()) && skip();
    }
  }

  bool key(std::string& name) {
    if (skip_ > 0) return true;
    // frames_ is never empty here: a key comes only inside an object, which either pushed a frame
    // or is being skipped.
    switch (frames_.back()) {
      case Frame::Window:
        key_slot_ = name == "tabs"        ? Slot::WindowTabs
                    : name == "activeTab" ? Slot::WindowActive
                    // Only the file's own object lists other windows.
                    : name == "otherWindows" && window_ == &root_ ? Slot::OtherWindows
                                                                  : Slot::Ignore;
        break;
      case Frame::Tab:
        key_slot_ = name == "panes" ? Slot::TabPanes : name == "activePane" ? Slot::TabActive : Slot::Ignore;
        break;
      case Frame::Record:
        record_key_ = record_key(name);
        key_slot_ = record_key_ == RecordKey::Other ? Slot::Ignore : Slot::RecordField;
        break;
      default: break;
    }
    return true;
  }

  bool end_object() {
    if (skip_ > 0) return --skip_, true;
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame == Frame::Record) {
      // Copied out before the call below, because C++ does not fix the order in which the
      // arguments of one call are evaluated and finish() could otherwise run first.
      const bool stored_form = record_.stored_form;
      tab_.add_pane(record_.finish(), stored_form);
    } else if (frame == Frame::Tab) {
      window_->add_tab(tab_.finish());
    } else if (frame == Frame::Window && window_ == &other_) {
      if (auto window = other_.finish()) others_.push_back(std::move(*window));
      // Back to the file's own window. The writer puts "otherWindows" before "tabs", so without
      // this the first window's tabs would be added to other_.
      window_ = &root_;
    }
    return true;
  }

  bool end_array() {
    if (skip_ > 0) return --skip_, true;
    frames_.pop_back();
    return true;
  }

  // The root window is finished here and not in end_object(), so call this once, after a
  // successful run().
  std::optional<WindowSession> first() { return root_.finish(); }
  // Moves the list out, so a second call has nothing dependable to return.
  std::vector<WindowSession> others() { return std::move(others_); }

 private:
  enum class Frame : std::uint8_t { Window, Tabs, Tab, Panes, Record, History, Selection, Others };
  // What the next value is for.
  enum class Slot : std::uint8_t {
    Ignore, Root, WindowTabs, WindowActive, OtherWindows, OtherWindow, Tab, TabPanes, TabActive, Pane, RecordField,
    HistoryEntry, SelectionEntry,
  };

  static JsonScalar of_kind(JsonScalar::Kind kind) {
    JsonScalar scalar;
    scalar.kind = kind;
    return scalar;
  }
  static JsonScalar container() { return of_kind(JsonScalar::Kind::Container); }

  // In an array the frame alone decides what an element is for; in an object the last key does.
  Slot slot() const {
    if (frames_.empty()) return Slot::Root;
    switch (frames_.back()) {
      case Frame::Tabs: return Slot::Tab;
      case Frame::Panes: return Slot::Pane;
      case Frame::History: return Slot::HistoryEntry;
      case Frame::Selection: return Slot::SelectionEntry;
      case Frame::Others: return Slot::OtherWindow;
      default: return key_slot_;
    }
  }

  bool open(Frame frame, WindowFields* window) {
    // Object keys are read again for each object: a fresh one starts with none.
    key_slot_ = Slot::Ignore;
    window_ = window;
    frames_.push_back(frame);
    return true;
  }

  bool skip() {
    // Set to 1 for the container that just started; its own end event brings it back to 0.
    skip_ = 1;
    return true;
  }

  // A scalar, or a container that is not read, in the slot it arrived in.
  bool value(const JsonScalar& v) {
    // Scalars within a skipped container end here.
    if (skip_ > 0) return true;
    switch (slot()) {
      case Slot::Root: return false;  // the file is one window object
      case Slot::WindowTabs: window_->clear_tabs(); break;
      case Slot::WindowActive: window_->set_active(v); break;
      case Slot::OtherWindows: others_.clear(); break;
      // An unusable tab or pane is still reported to its parent, as an empty optional, while an
      // unusable other window is simply passed over.
      case Slot::Tab: window_->add_tab(std::nullopt); break;
      case Slot::TabPanes: tab_.clear_panes(); break;
      case Slot::TabActive: tab_.set_active(v); break;
      case Slot::Pane: tab_.add_pane(std::nullopt); break;
      case Slot::RecordField: record_.set(record_key_, v); break;
      case Slot::HistoryEntry: record_.add_history(v); break;
      case Slot::SelectionEntry: record_.add_selection(v); break;
      case Slot::OtherWindow:
      case Slot::Ignore: break;
    }
    return true;
  }

  // Never deeper than eight: window, others, window, tabs, tab, panes, record, history. Anything
  // nested further is counted in skip_ instead.
  std::vector<Frame> frames_;
  Slot key_slot_ = Slot::Ignore;
  RecordKey record_key_ = RecordKey::Other;
  std::size_t skip_ = 0;
  WindowFields root_;
  WindowFields other_;
  // Points into this same object, at root_ or other_, so a SessionEvents must not be copied or
  // moved: the copy would write into the source's fields.
  WindowFields* window_ = &root_;
  TabFields tab_;
  RecordFields record_;
  std::vector<WindowSession> others_;
  Reads reads_;
};

}  // namespace

std::vector<WindowSession> saved_session_from_text(std::string_view text) {
  const std::string home = g_get_home_dir();
  SessionEvents events(home, SessionEvents::Reads::All);
  if (!JsonEventReader(text, events).run()) return {};
  std::vector<WindowSession> out;
  auto first = events.first();
  // Without a usable first window the others are dropped as well, so element 0 of a non-empty
  // result is the file's own window.
  if (!first) return out;
  std::vector<WindowSession> others = events.others();
  out.reserve(1 + others.size());
  out.push_back(std::move(*first));
  for (WindowSession& other : others) out.push_back(std::move(other));
  return out;
}

std::optional<WindowSession> first_saved_window(std::string_view text) {
  const std::string home = g_get_home_dir();
  SessionEvents events(home, SessionEvents::Reads::First);
  if (!JsonEventReader(text, events).run()) return std::nullopt;
  return events.first();
}

// Unlike saved_session_from_text, this returns the others even when the first window has nothing
// usable, as first() is not consulted.
std::vector<WindowSession> other_saved_windows(std::string_view text) {
  const std::string home = g_get_home_dir();
  SessionEvents events(home, SessionEvents::Reads::Others);
  if (!JsonEventReader(text, events).run()) return {};
  return events.others();
}

// A file that cannot be opened, cannot be read or exceeds kSessionFileLimit gives the same empty
// result; the cause is not passed on. session_json_text shrinks its output towards that same
// bound.
std::optional<std::string> read_session_text(const std::string& config_folder) {
  std::filesystem::path path = std::filesystem::path(config_folder) / "session.json";
  auto file = open_private_file(path, PrivateOpenOptions{});
  if (!file) return std::nullopt;
  auto text = read_private_file(std::move(*file), path, kSessionFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<nlohmann::json> read_session_file(const std::string& config_folder) {
  auto text = read_session_text(config_folder);
  if (!text) return std::nullopt;
  // With exceptions turned off, nlohmann reports damaged text as a discarded value, which must be
  // tested before use.
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::vector<WindowSession> read_saved_session(const std::string& config_folder) {
  auto text = read_session_text(config_folder);
  if (!text) return {};
  return saved_session_from_text(*text);
}

// For a caller that already holds the parsed value from read_session_file; an empty optional gives
// no windows.
std::vector<WindowSession> saved_windows(const std::optional<nlohmann::json>& session) {
  if (!session) return {};
  return saved_session_from_json(*session);
}

}  // namespace tw
