/*
 * Maps view modes to glyphs, menu items, action names and keyboard shortcuts. All the ways to
 * choose a view meet in one action, "win.view", whose string target is the word of the mode or
 * icon size. The Show submenu instead lists separate toggles that take their check from the
 * action's state.
 */
#include "tw-app/folder_view/view_menu.hpp"

#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

// The message id is the English text itself, so an English interface needs no lookup.
std::string menu_label(const char* id) { return english_ui() ? std::string(id) : translate(id); }

// Indices 0, 5 and 9 have glyphs of their own; any other, such as 13, gets the extra-large one.
const char* named_size_glyph(std::uint8_t named) {
  switch (named) {
    case 0: return "ViewSmall";
    case 5: return "ViewMedium";
    case 9: return "ViewLarge";
    default: return "ViewExtraLarge";
  }
}

}  // namespace

std::string view_mode_glyph(ViewMode mode) {
  switch (mode.kind) {
    case ViewMode::Kind::Details: return "TextDescription";
    case ViewMode::Kind::Compact: return "TextColumnTwo";
    case ViewMode::Kind::Tiles: return "AppsListDetail";
    case ViewMode::Kind::Content: return "ContentView";
    case ViewMode::Kind::Icons: return named_size_glyph(nearest_named_size(mode.icon_size));
  }
  // Reached only if kind holds none of the listed values.
  return "TextDescription";
}

int view_button_glyph_size(ViewMode mode) {
  if (mode.kind == ViewMode::Kind::Details) return 20;
  if (mode.kind == ViewMode::Kind::Icons && nearest_named_size(mode.icon_size) == 9) return 16;
  return 18;
}

std::optional<MenuItem> icon_size_menu_item(std::uint8_t index, std::string_view current_word) {
  // The remainder limits the lookup to entries 0 to 13. Entries without a label are sizes that get
  // no menu item.
  const IconSize& size = kViewIconSizes[index % 14];
  if (size.label.empty()) return std::nullopt;
  MenuItem item;
  item.label = translate(size.label);
  item.action = "win.view";
  item.target = MenuItem::make_parameter(g_variant_new_string(std::string(size.word).c_str()));
  item.radio = true;
  // The check is worked out once, from the word passed in, and not from the action's state.
  item.set_fixed_check(current_word == size.word);
  item.glyph = named_size_glyph(index);
  return item;
}

std::vector<MenuItem> build_show_submenu() {
  struct Row {
    const char* label;
    const char* action;
    const char* glyph;
  };
  // A row without a label is a separator.
  const Row rows[] = {{"Navigation pane", "win.sidebar", "PanelLeft"},
                      {nullptr, nullptr, nullptr},
                      {"Compact view", "win.compact-density", "ArrowAutofitHeight"},
                      {nullptr, nullptr, nullptr},
                      {"Item check boxes", "win.item-check-boxes", "CheckboxChecked"},
                      {"File name extensions", "win.file-name-extensions", "Document"},
                      {"Hidden items", "win.hidden", "Eye"}};
  std::vector<MenuItem> out;
  for (const Row& row : rows) {
    if (row.label == nullptr) {
      out.push_back(MenuItem::make_separator());
      continue;
    }
    MenuItem item;
    item.label = menu_label(row.label);
    item.action = row.action;
    item.glyph = row.glyph;
    // Checked while the toggle's state is on.
    item.check = MenuCheck::FromActionState;
    out.push_back(std::move(item));
  }
  return out;
}

std::vector<std::string> view_mode_action_names(const std::vector<ViewMode>& modes) {
  std::vector<std::string> out;
  // GTK's detailed action form: the part after the double colon is the string target.
  for (ViewMode m : modes) out.push_back("win.view::" + std::string(view_word(m)));
  return out;
}

const std::vector<ViewModeShortcut>& view_mode_default_shortcuts() {
  using K = ViewMode::Kind;
  static const std::vector<ViewModeShortcut> table{
      {{K::Icons, 13}, "<Primary><Shift>1"}, {{K::Icons, 9}, "<Primary><Shift>2"},
      {{K::Icons, 5}, "<Primary><Shift>3"},  {{K::Icons, 0}, "<Primary><Shift>4"},
      {{K::Compact}, "<Primary><Shift>5"},   {{K::Details}, "<Primary><Shift>6"},
      {{K::Tiles}, "<Primary><Shift>7"},     {{K::Content}, "<Primary><Shift>8"}};
  return table;
}

void install_view_mode_shortcuts(GtkShortcutController* controller,
                                 const std::function<std::vector<std::string>(ViewMode)>& accels) {
  // The table supplies only the modes and their order here; the key texts come from accels, and a
  // mode with none is passed over.
  for (const ViewModeShortcut& row : view_mode_default_shortcuts()) {
    std::vector<std::string> texts = accels(row.mode);
    if (texts.empty()) continue;
    // GTK reads "|" as a choice between triggers, so two texts joined as "<Primary>1|<Alt>1" make
    // one shortcut that either key sets off. If the joined string does not parse, the mode gets no
    // shortcut.
    std::string joined;
    for (const std::string& t : texts) {
      if (!joined.empty()) joined += '|';
      joined += t;
    }
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(joined.c_str());
    if (trigger == nullptr) continue;
    GtkShortcutAction* action = gtk_named_action_new("win.view");
    // The shortcut takes over the trigger and the action, and the controller takes over the
    // shortcut, so nothing is released here.
    GtkShortcut* shortcut = gtk_shortcut_new(trigger, action);
    gtk_shortcut_set_arguments(shortcut, g_variant_new_string(std::string(view_word(row.mode)).c_str()));
    gtk_shortcut_controller_add_shortcut(controller, shortcut);
  }
}

}  // namespace tw
