/*
 * Holds the default accelerators as compile-time tables and hands them out as read-only spans.
 * Rows name their command in one of three ways: a target that command_name turns into text, a bare
 * window action id, or a complete command name. A separate list holds the extra keys, and
 * is_extra_key compares a given accelerator with it by parsed key and modifiers, not by spelling.
 */
#include "tw-app/shortcuts/default_tables.hpp"

#include <gtk/gtk.h>

#include <format>

namespace tw {

namespace {

using K = WindowTarget::Kind;

// Takes the id without its `win.` prefix, which command_name adds; writing the prefix here would
// double it.
constexpr WindowTarget act(std::string_view id) { return {K::Action, id, 0}; }
constexpr WindowTarget tab(std::uint32_t n) { return {K::ShowTab, {}, n}; }

// Keypad keys have key values of their own, so `<Alt>1` and `<Alt>KP_1` are both listed. Shift
// with Tab commonly arrives as ISO_Left_Tab, hence the two spellings for the previous tab. Some
// keys also stand in other tables, such as `<Alt>Left` in the history table, so a changed default
// has to be changed there as well.
constexpr WindowShortcutRow kWindowTable[] = {
    {act("hidden"), "<Primary>h"},
    {act("sidebar"), "F9"},
    {act("folder-tree"), "F7"},
    {{K::NewWindow, {}, 0}, "<Primary>n"},
    {act("new-tab"), "<Primary>t"},
    {act("close-tab"), "<Primary>w"},
    {act("reopen-closed-tab"), "<Primary><Shift>t"},
    {act("next-tab"), "<Primary>Tab|<Primary>KP_Tab|<Primary>Page_Down|<Primary>bracketright"},
    {act("previous-tab"),
     "<Primary><Shift>ISO_Left_Tab|<Primary><Shift>Tab|<Primary>Page_Up|<Primary>bracketleft"},
    {tab(1), "<Alt>1|<Alt>KP_1|<Primary>1"},
    {tab(2), "<Alt>2|<Alt>KP_2|<Primary>2"},
    {tab(3), "<Alt>3|<Alt>KP_3|<Primary>3"},
    {tab(4), "<Alt>4|<Alt>KP_4|<Primary>4"},
    {tab(5), "<Alt>5|<Alt>KP_5|<Primary>5"},
    {tab(6), "<Alt>6|<Alt>KP_6|<Primary>6"},
    {tab(7), "<Alt>7|<Alt>KP_7|<Primary>7"},
    {tab(8), "<Alt>8|<Alt>KP_8|<Primary>8"},
    {tab(9), "<Alt>9|<Alt>KP_9|<Primary>9"},
    {tab(0), "<Alt>0|<Alt>KP_0"},  // Control with 0 resets the text size
    {act("back"), "<Alt>Left"},
    {act("forward"), "<Alt>Right"},
    {act("up"), "<Alt>Up"},
    {{K::Reveal, {}, 0}, "<Primary><Shift>e"},
};

constexpr ActionShortcutRow kEditTable[] = {
    {"select-none", "Escape"},
    {"cut", "<Primary>x"},
    {"copy", "<Primary>c|<Primary>Insert"},
    {"paste", "<Primary>v|<Shift>Insert"},
    {"copy-path", "<Primary><Shift>c|<Primary><Alt>c"},
    {"rename", "F2"},
    {"bulk-rename", "<Primary><Shift>F2"},
    {"trash", "Delete|KP_Delete|<Primary>d"},
    {"delete-permanently", "<Shift>Delete|<Shift>KP_Delete"},
    {"new-folder", "<Primary><Shift>n"},
    {"new-folder-with-selection", "<Primary><Alt>n"},
    {"undo", "<Primary>z"},
    {"redo", "<Primary><Shift>z|<Primary>y"},
    {"select-all", "<Primary>a"},
};

// Names here are complete, unlike the bare ids of the edit table, which lists the same two keys.
constexpr PairShortcutRow kSelectionPair[] = {
    {0, "win.select-all", "<Primary>a"},
    {1, "win.select-none", "Escape"},
};

// The last three are the browser keys of multimedia keyboards.
constexpr ActionShortcutRow kHistoryTable[] = {
    {"back", "<Alt>Left"}, {"forward", "<Alt>Right"}, {"up", "<Alt>Up"},  {"home", "<Alt>Home"},
    {"back", "Back"},      {"forward", "Forward"},    {"home", "HomePage"},
};

constexpr PairShortcutRow kRegionPair[] = {
    {0, "region-next", "F6"},
    {1, "region-previous", "<Shift>F6"},
};

constexpr ActionShortcutRow kPaneKeys[] = {
    {"back", "BackSpace"},
    {"select-none", "Escape"},
};

constexpr NamedShortcutRow kFolderTreeKeys[] = {
    {"tree-open", "KP_Add"},
    {"tree-close", "KP_Subtract"},
    {"tree-open-all", "KP_Multiply"},
};

constexpr NamedShortcutRow kContextMenuKeys[] = {
    {"menu-key", "Menu"},
    {"win.context-menu", "<Shift>F10"},
};

}  // namespace

// Each element is a single accelerator, so one row of a table can be partly extra: of
// `<Alt>1|<Alt>KP_1|<Primary>1`, the first two are listed and the third is not. The length is part
// of the type declared in the header, so adding a key means changing it in both places.
const std::array<const char*, 39> kExtraKeys = {
    "<Primary>q",           "<Primary>h",         "F7",
    "F9",                   "<Shift>F4",          "<Primary><Shift>F4",
    "<Shift><Alt>F4",       "<Primary><Shift>f",  "<Primary><Shift>t",
    "<Primary>Page_Down",   "<Primary>Page_Up",   "<Primary>bracketright",
    "<Primary>bracketleft", "<Alt>1",             "<Alt>2",
    "<Alt>3",               "<Alt>4",             "<Alt>5",
    "<Alt>6",               "<Alt>7",             "<Alt>8",
    "<Alt>9",               "<Alt>0",             "<Alt>KP_1",
    "<Alt>KP_2",            "<Alt>KP_3",          "<Alt>KP_4",
    "<Alt>KP_5",            "<Alt>KP_6",          "<Alt>KP_7",
    "<Alt>KP_8",            "<Alt>KP_9",          "<Alt>KP_0",
    "<Primary><Alt>c",      "<Primary><Shift>z",  "<Primary><Alt>n",
    "<Primary><Shift>F2",   "<Primary>question",  "<Primary><Shift>p",
};

std::string command_name(const WindowTarget& target) {
  switch (target.kind) {
    case K::Action: return "win." + std::string(target.action);
    case K::NewWindow: return "app.new-window";
    // Tab 0 gives `win.show-tab-number::0`, the name that keyboard_options_rows titles "Go to the
    // last tab".
    case K::ShowTab: return std::format("win.show-tab-number::{}", target.tab);
    case K::Reveal: return "reveal-in-navigation-pane";
  }
  return {};
}

// The spans view arrays of static lifetime, so callers may keep them.
std::span<const WindowShortcutRow> window_shortcut_table() { return kWindowTable; }
std::span<const ActionShortcutRow> edit_shortcut_table() { return kEditTable; }
std::span<const PairShortcutRow> selection_shortcut_pair() { return kSelectionPair; }
std::span<const ActionShortcutRow> history_shortcut_table() { return kHistoryTable; }
std::span<const PairShortcutRow> region_shortcut_pair() { return kRegionPair; }
std::span<const ActionShortcutRow> pane_shortcut_keys() { return kPaneKeys; }
std::span<const NamedShortcutRow> folder_tree_shortcut_keys() { return kFolderTreeKeys; }
std::span<const NamedShortcutRow> context_menu_shortcut_keys() { return kContextMenuKeys; }

bool is_extra_key(std::string_view accelerator) {
  // GTK needs a null-terminated string, which a string_view does not promise.
  std::string text(accelerator);
  guint key = 0;
  GdkModifierType mods{};
  // Expects one alternative: a text still joined by "|" does not parse and gives false. The zero
  // test also refuses a text that names no key.
  if (!gtk_accelerator_parse(text.c_str(), &key, &mods) || key == 0) return false;
  for (const char* extra : kExtraKeys) {
    guint extra_key = 0;
    GdkModifierType extra_mods{};
    // Comparing parsed values makes spellings equal: `<Control>h` matches the listed `<Primary>h`.
    // The modifiers must be identical, so `<Primary><Shift>h` does not match.
    if (gtk_accelerator_parse(extra, &extra_key, &extra_mods) && extra_key == key &&
        extra_mods == mods)
      return true;
  }
  return false;
}

}  // namespace tw
