/*
 * Turns environment variables into a checked SnapshotRequest and turns scene steps and errors back
 * into readable text. SnapshotRequest::from_env wraps std::getenv as a lookup function and hands
 * it to from_lookup, which checks one variable after another and stops at the first bad one. A
 * scene string passes through parse_scene, which splits it into key and value pairs for
 * parse_step. The outcome is an empty optional when no snapshot is asked for, a filled request, or
 * a SnapshotError naming the variable, its value and what was expected.
 */
#include "tw-app/snapshot/snapshot_request.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <charconv>
#include <cstdlib>
#include <format>
#include <functional>

namespace tw {

namespace {

// At 4 bytes a pixel, 8192 x 8192 comes to 268,435,456 bytes, which still fits a signed 32-bit
// count. The size error in from_lookup spells the number out, so change both together.
constexpr std::int32_t kLargestSceneSide = 8192;

bool is_unicode_space(gunichar c) { return g_unichar_isspace(c) != 0; }

std::string_view trim(std::string_view text) {
  // Unicode white space at both ends.
  while (!text.empty()) {
    // The validated variant is bounded by the length, as a string_view need not end in a null
    // byte. Its two error values, -1 and -2, end the trimming, so malformed bytes stay in the
    // text.
    gunichar c = g_utf8_get_char_validated(text.data(), static_cast<gssize>(text.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || !is_unicode_space(c)) break;
    text.remove_prefix(static_cast<size_t>(g_utf8_next_char(text.data()) - text.data()));
  }
  while (!text.empty()) {
    const char* end = text.data() + text.size();
    // Steps back to the start of the last character, so a multi-byte space is removed whole rather
    // than byte by byte.
    const char* prev = g_utf8_find_prev_char(text.data(), end);
    if (prev == nullptr) break;
    gunichar c = g_utf8_get_char(prev);
    if (!is_unicode_space(c)) break;
    text.remove_suffix(static_cast<size_t>(end - prev));
  }
  return text;
}

// Accepts a number only if it fills the whole text: "12px", an empty string and a value too large
// for T all give nullopt. The sign is handled here because std::from_chars takes no leading plus.
template <typename T>
std::optional<T> parse_whole(std::string_view text, bool allow_minus) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+') {
    text.remove_prefix(1);
  } else if (text.front() == '-' && allow_minus) {
    negative = true;
    text.remove_prefix(1);
  }
  // Refuses a bare sign, a doubled one such as "+-5", and a minus that allow_minus did not permit,
  // which is still in place at this point.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // The minus goes back on before parsing so the lowest value works: -2147483648 fits
  // std::int32_t, but 2147483648 alone would overflow.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  T value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? std::format("Some({})", quote_text(*text)) : "None";
}

// SceneStep::debug_text indexes this table with the numeric value of kind, so the order must
// follow the enumerators of SceneStep::Kind.
constexpr const char* kStepNames[] = {
    "Select", "Action", "TabMenu", "TitlesMenu", "CommandMenu", "RightClick", "PlaceMenu",
    "Submenu", "Hover", "Tab", "Row", "Focus", "Wait", "Key", "TabKey", "Zoom", "Type",
    "ScrollToEnd", "Search", "Option", "Scrubber", "Choose"};

// Builds one step from a trimmed pair; an unknown key or an unacceptable value gives nullopt,
// which makes parse_scene reject the whole scene.
std::optional<SceneStep> parse_step(std::string_view key, std::string_view value) {
  using K = SceneStep::Kind;
  // The value starts out in text, and branches that keep their data elsewhere clear it.
  SceneStep step{K::Select, std::string(value), std::nullopt, 0, {}};
  struct TextKey {
    std::string_view key;
    K kind;
  };
  static constexpr TextKey kTextKeys[] = {
      {"select", K::Select}, {"titles-menu", K::TitlesMenu}, {"command-menu", K::CommandMenu},
      {"place-menu", K::PlaceMenu}, {"submenu", K::Submenu}, {"hover", K::Hover},
      {"tab", K::Tab}, {"row", K::Row}, {"focus", K::Focus}, {"key", K::Key}, {"type", K::Type},
      {"search", K::Search}, {"option", K::Option}};
  for (const auto& entry : kTextKeys) {
    if (key == entry.key) {
      step.kind = entry.kind;
      return step;
    }
  }
  if (key == "action") {
    step.kind = K::Action;
    // Only the first colon splits: "open:a:b" gives text "open" and second "a:b". With no colon,
    // text keeps the whole value and second stays unset.
    if (auto colon = value.find(':'); colon != std::string_view::npos) {
      step.text = std::string(value.substr(0, colon));
      step.second = std::string(value.substr(colon + 1));
    }
    return step;
  }
  if (key == "right-click") {
    step.kind = K::RightClick;
    // The word "blank" leaves second unset, which debug_text shows as RightClick(None); any other
    // value is held in both text and second.
    if (value == "blank") {
      step.text.clear();
    } else {
      step.second = std::string(value);
    }
    return step;
  }
  if (key == "choose") {
    auto colon = value.find(':');
    // The colon is required here, unlike for an action, and both sides are trimmed.
    if (colon == std::string_view::npos) return std::nullopt;
    step.kind = K::Choose;
    step.text = std::string(trim(value.substr(0, colon)));
    step.second = std::string(trim(value.substr(colon + 1)));
    return step;
  }
  if (key == "scroll") {
    if (value != "end") return std::nullopt;
    step.kind = K::ScrollToEnd;
    step.text.clear();
    return step;
  }
  // The remaining keys carry numbers, so text is emptied once for them all.
  step.text.clear();
  if (key == "tab-menu") {
    auto n = parse_whole<std::uint64_t>(value, false);
    if (!n || *n < 1) return std::nullopt;
    step.kind = K::TabMenu;
    step.tab = *n;
    return step;
  }
  if (key == "wait") {
    auto n = parse_whole<std::uint64_t>(value, false);
    // Milliseconds from 0 to 10000 inclusive, so a single step waits at most ten seconds.
    if (!n || *n > 10000) return std::nullopt;
    step.kind = K::Wait;
    step.wait = std::chrono::milliseconds(*n);
    return step;
  }
  if (key == "tab-key") {
    auto n = parse_whole<std::uint32_t>(value, false);
    if (!n || *n < 1) return std::nullopt;
    step.kind = K::TabKey;
    step.number = *n;
    return step;
  }
  if (key == "zoom") {
    // Zoom is the one step that may be negative.
    auto n = parse_whole<std::int32_t>(value, true);
    if (!n) return std::nullopt;
    step.kind = K::Zoom;
    step.number = *n;
    return step;
  }
  if (key == "scrubber") {
    auto n = parse_whole<std::uint32_t>(value, false);
    if (!n || *n > 100) return std::nullopt;
    step.kind = K::Scrubber;
    step.number = *n;
    return step;
  }
  return std::nullopt;
}

}  // namespace

std::optional<SceneViewMode> SceneViewMode::from_id(std::string_view id) {
  if (id == "details") return SceneViewMode{Kind::Details, 0};
  if (id == "compact") return SceneViewMode{Kind::Compact, 0};
  if (id == "tiles") return SceneViewMode{Kind::Tiles, 0};
  if (id == "content") return SceneViewMode{Kind::Content, 0};
  // For icon views the second member is the position in kIconSizeIds, so reordering that table
  // changes what a stored number refers to.
  for (int i = 0; i < static_cast<int>(std::size(kIconSizeIds)); ++i) {
    if (id == kIconSizeIds[i]) return SceneViewMode{Kind::Icons, i};
  }
  return std::nullopt;
}

std::string SceneStep::debug_text() const {
  std::string name = kStepNames[static_cast<int>(kind)];
  switch (kind) {
    case Kind::Action:
      return std::format("{} {{ name: {}, target: {} }}", name, quote_text(text), optional_text(second));
    case Kind::Choose:
      return std::format("{} {{ list: {}, label: {} }}", name, quote_text(text), quote_text(second.value_or("")));
    case Kind::RightClick:
      return std::format("{}({})", name, optional_text(second));
    case Kind::ScrollToEnd:
      return name;
    case Kind::TabMenu:
      return std::format("{}({})", name, tab);
    case Kind::TabKey:
    case Kind::Zoom:
    case Kind::Scrubber:
      return std::format("{}({})", name, number);
    case Kind::Wait:
      // Examples: 2000 prints Wait(2s), 1500 prints Wait(1.5s) and 250 prints Wait(250ms). The
      // test above zero keeps 0 as Wait(0ms), since 0 also divides evenly by 1000.
      if (wait.count() % 1000 == 0 && wait.count() > 0) return std::format("{}({}s)", name, wait.count() / 1000);
      if (wait.count() >= 1000) return std::format("{}({}s)", name, static_cast<double>(wait.count()) / 1000.0);
      return std::format("{}({}ms)", name, wait.count());
    default:
      return std::format("{}({})", name, quote_text(text));
  }
}

// The meaning of name and value depends on kind: a variable and its content, a step and its
// failure reason, or a file path and its failure reason.
std::string SnapshotError::message() const {
  switch (kind) {
    case Kind::BadVariable:
      return std::format("{} cannot be \u201c{}\u201d: expected {}", name, value, expected);
    case Kind::NotDrawn:
      return "the window has not been drawn yet";
    case Kind::StepFailed:
      return std::format("the scene step {} failed: {}", name, value);
    case Kind::HotspotsWrite:
      return std::format("could not write the hotspots to {}: {}", name, value);
    case Kind::SnapshotSave:
      return std::format("could not save the snapshot to {}: {}", name, value);
    case Kind::WindowGone:
      return "the window went away before the capture";
  }
  return {};
}

// One bad piece rejects the whole scene, while empty pieces are skipped. Empty text therefore
// gives an empty list, not nullopt.
std::optional<std::vector<SceneStep>> parse_scene(std::string_view text) {
  std::vector<SceneStep> steps;
  size_t begin = 0;
  // The comparison includes equality for text ending in a semicolon: "select=a;" has 9 characters,
  // so begin becomes 9 and a last pass sees an empty piece.
  while (begin <= text.size()) {
    size_t end = text.find(';', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = trim(text.substr(begin, end - begin));
    begin = end + 1;
    if (!piece.empty()) {
      // Splits at the first equals sign, so a value may contain more of them; a semicolon always
      // ends the piece.
      auto eq = piece.find('=');
      if (eq == std::string_view::npos) return std::nullopt;
      std::string_view key = trim(piece.substr(0, eq));
      std::string_view value = trim(piece.substr(eq + 1));
      if (value.empty()) return std::nullopt;
      auto step = parse_step(key, value);
      if (!step) return std::nullopt;
      steps.push_back(std::move(*step));
    }
    if (end == text.size()) break;
  }
  return steps;
}

// Accepts a URI or a plain path and returns the local path only if it is absolute and a directory
// at the time of the call.
std::optional<std::string> save_dialog_start_folder(std::string_view text) {
  std::string path;
  if (text.find("://") != std::string_view::npos) {
    GFile* file = g_file_new_for_uri(std::string(text).c_str());
    // Returns an allocated string, or null when the location has no local path; the GFile is
    // released before that check so both outcomes free it.
    char* local = g_file_get_path(file);
    g_object_unref(file);
    if (local == nullptr) return std::nullopt;
    path = local;
    g_free(local);
  } else {
    path = std::string(text);
  }
  if (!path.starts_with("/")) return std::nullopt;
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return std::nullopt;
  return path;
}

template <typename Lookup>
std::expected<std::optional<SnapshotRequest>, SnapshotError> SnapshotRequest::from_lookup(Lookup&& get) {
  // Unset, empty and invalid UTF-8 values all count as absent, so later code sees only non-empty
  // valid text.
  auto read = [&](const char* name) -> std::optional<std::string> {
    std::optional<std::string> value = get(name);
    if (!value || value->empty()) return std::nullopt;
    if (!g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) return std::nullopt;
    return value;
  };
  // This variable switches the feature on: without it the others are not even read, so a bad theme
  // raises no error.
  auto png = read("TIDEWELL_SNAPSHOT");
  if (!png) return std::optional<SnapshotRequest>{};
  SnapshotRequest request;
  request.png = *png;
  auto bad = [](const char* name, const std::string& value, const char* expected) {
    return std::unexpected(SnapshotError::bad_variable(name, value, expected));
  };
  if (auto theme = read("TIDEWELL_THEME")) {
    if (*theme == "system") request.theme = SceneTheme::System;
    else if (*theme == "light") request.theme = SceneTheme::Light;
    else if (*theme == "dark") request.theme = SceneTheme::Dark;
    else return bad("TIDEWELL_THEME", *theme, "light, dark or system");
  }
  if (auto view = read("TIDEWELL_VIEW")) {
    request.view = SceneViewMode::from_id(*view);
    if (!request.view) return bad("TIDEWELL_VIEW", *view, "details, compact, tiles, content or an icon size");
  }
  if (auto size = read("TIDEWELL_SIZE")) {
    std::string_view trimmed = trim(*size);
    // "1280x800" splits into 1280 and 800. "1280x800x2" fails because "800x2" is not a whole
    // number, and so does "1280 x 800" because of its inner spaces.
    auto x = trimmed.find('x');
    std::optional<std::int32_t> w, h;
    if (x != std::string_view::npos) {
      w = parse_whole<std::int32_t>(trimmed.substr(0, x), true);
      h = parse_whole<std::int32_t>(trimmed.substr(x + 1), true);
    }
    if (!w || !h || *w < 1 || *h < 1) return bad("TIDEWELL_SIZE", *size, "<width>x<height>");
    // The picture's bytes must stay countable: larger frames overflow on the way to the file.
    if (*w > kLargestSceneSide || *h > kLargestSceneSide)
      return bad("TIDEWELL_SIZE", *size, "<width>x<height>, each at most 8192");
    request.size = std::pair{*w, *h};
  }
  if (auto settings = read("TIDEWELL_SETTINGS")) {
    request.settings = SettingsTarget::from_id(*settings);
    if (!request.settings) return bad("TIDEWELL_SETTINGS", *settings, "a settings category or page");
  }
  if (auto scene = read("TIDEWELL_SCENE")) {
    auto steps = parse_scene(*scene);
    if (!steps)
      return bad("TIDEWELL_SCENE", *scene,
                 "select=<name> or action=<name>[:<target>] steps separated by ;");
    request.scene = std::move(*steps);
  }
  // Read before the Save dialog variable, whose check depends on it.
  request.start = read("TIDEWELL_START");
  if (auto save = read("TIDEWELL_SAVE_DIALOG")) {
    if (*save != "1") return bad("TIDEWELL_SAVE_DIALOG", *save, "1");
    // The folder is only tested; request.start keeps the text as given, so a URI stays a URI.
    // Without a Save dialog, the start value is stored unchecked.
    if (request.start && !save_dialog_start_folder(*request.start))
      return bad("TIDEWELL_START", *request.start,
                 "an absolute local folder, as a Save dialog (TIDEWELL_SAVE_DIALOG=1) starts in one");
    request.save_dialog = true;
  }
  request.settings_search = read("TIDEWELL_SETTINGS_SEARCH");
  request.search = read("TIDEWELL_SEARCH");
  request.hotspots = read("TIDEWELL_HOTSPOTS");
  if (auto dialog = read("TIDEWELL_DIALOG")) {
    if (*dialog != "1") return bad("TIDEWELL_DIALOG", *dialog, "1");
    request.dialog = true;
  }
  if (auto tab = read("TIDEWELL_PROPERTIES")) {
    // Checks the form only, 1 to 32 lower-case ASCII letters, not whether such a tab exists.
    bool ok = !tab->empty() && tab->size() <= 32;
    for (char c : *tab) ok = ok && c >= 'a' && c <= 'z';
    if (!ok) return bad("TIDEWELL_PROPERTIES", *tab, "a Properties tab such as customize");
    request.properties = *tab;
  }
  return std::optional<SnapshotRequest>{std::move(request)};
}

std::expected<std::optional<SnapshotRequest>, SnapshotError> SnapshotRequest::from_env() {
  return from_lookup([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    // Copies at once, because the buffer behind std::getenv may change when the environment is
    // modified.
    return std::string(value);
  });
}

// Tests read from a table.
template std::expected<std::optional<SnapshotRequest>, SnapshotError>
SnapshotRequest::from_lookup<std::function<std::optional<std::string>(const char*)>>(
    std::function<std::optional<std::string>(const char*)>&&);

}  // namespace tw
