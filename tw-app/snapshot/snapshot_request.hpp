// The scripted-scene variables (TIDEWELL_*) read into one request, and the errors of a
// scripted run.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-app/settings_page/settings_target.hpp"

namespace tw {

// The icon sizes of the icon view, smallest first.
inline constexpr std::string_view kIconSizeIds[] = {
    "small",    "icons-22", "icons-28",  "icons-32",  "icons-40",  "medium",   "icons-56",
    "icons-64", "icons-80", "large",     "icons-128", "icons-160", "icons-192", "extra-large"};

struct SceneViewMode {
  enum class Kind { Details, Compact, Icons, Tiles, Content } kind = Kind::Details;
  int icon_size = 0;  // index into kIconSizeIds for Icons
  static std::optional<SceneViewMode> from_id(std::string_view id);
  friend bool operator==(const SceneViewMode&, const SceneViewMode&) = default;
};

enum class SceneTheme { System, Light, Dark };

struct SceneStep {
  enum class Kind {
    Select, Action, TabMenu, TitlesMenu, CommandMenu, RightClick, PlaceMenu, Submenu, Hover, Tab,
    Row, Focus, Wait, Key, TabKey, Zoom, Type, ScrollToEnd, Search, Option, Scrubber, Choose
  } kind;
  std::string text;                    // the step's text value (Action: name; Choose: list)
  std::optional<std::string> second;   // Action: target; Choose: label; RightClick: none = blank
  std::int64_t number = 0;             // TabKey, Zoom, Scrubber
  std::uint64_t tab = 0;               // TabMenu: any whole number from 1 up, kept unsigned
  std::chrono::milliseconds wait{0};   // Wait

  // The step as the failure message names it, e.g. Select("a") or Action { name: "x", target: None }.
  std::string debug_text() const;
  friend bool operator==(const SceneStep&, const SceneStep&) = default;
};

struct SnapshotError {
  enum class Kind { BadVariable, NotDrawn, StepFailed, HotspotsWrite, SnapshotSave, WindowGone } kind;
  std::string name;    // variable, step text, or path
  std::string value;   // value as set, or what went wrong / the error text
  std::string expected;
  std::string message() const;

  static SnapshotError bad_variable(std::string name, std::string value, std::string expected) {
    return {Kind::BadVariable, std::move(name), std::move(value), std::move(expected)};
  }
  static SnapshotError not_drawn() { return {Kind::NotDrawn, {}, {}, {}}; }
  static SnapshotError window_gone() { return {Kind::WindowGone, {}, {}, {}}; }
  static SnapshotError step_failed(std::string step, std::string what) {
    return {Kind::StepFailed, std::move(step), std::move(what), {}};
  }
  static SnapshotError hotspots_write(std::string path, std::string error) {
    return {Kind::HotspotsWrite, std::move(path), std::move(error), {}};
  }
  static SnapshotError snapshot_save(std::string path, std::string error) {
    return {Kind::SnapshotSave, std::move(path), std::move(error), {}};
  }
};

struct SnapshotRequest {
  std::string png;
  std::optional<std::string> start;
  std::optional<SceneTheme> theme;
  std::optional<SceneViewMode> view;
  std::optional<std::pair<std::int32_t, std::int32_t>> size;
  std::optional<SettingsTarget> settings;
  std::optional<std::string> settings_search;
  std::optional<std::string> search;
  std::vector<SceneStep> scene;
  std::optional<std::string> hotspots;
  std::optional<std::string> properties;
  bool save_dialog = false;
  bool dialog = false;

  // No request (normal launch), a request, or the first malformed variable.
  static std::expected<std::optional<SnapshotRequest>, SnapshotError> from_env();
  // The same over a lookup of variable values (for tests).
  template <typename Lookup>
  static std::expected<std::optional<SnapshotRequest>, SnapshotError> from_lookup(Lookup&& get);
};

std::optional<std::vector<SceneStep>> parse_scene(std::string_view text);

// The local folder a Save dialog starts in, or nothing.
std::optional<std::string> save_dialog_start_folder(std::string_view text);

}  // namespace tw
