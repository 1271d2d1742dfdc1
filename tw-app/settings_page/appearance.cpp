/*
 * Builds the Appearance section from groups of rows and keeps its controls in step with the
 * preferences and the skin. The switches each store one preference field, while the theme cards go
 * through a window action and the text size changes the skin as well as the store. Refreshers
 * registered with the page read the values again and set the list or the skin under a
 * SyncingControls guard, which keeps the text size handler from storing what it has just been
 * shown. Callbacks hold the page, the widgets and the skin weakly, so a late one finds them gone
 * and returns.
 */
#include "tw-app/settings_page/appearance.hpp"

#include <memory>

#include "tw-app/settings_page/bindings.hpp"
#include "tw-app/settings_page/choice_list.hpp"
#include "tw-app/settings_page/file_icons.hpp"
#include "tw-app/settings_page/radio_cards.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/text_size/text_size.hpp"
#include "tw-app/theme/skin.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

namespace {

// Cuts a locale name at its encoding or modifier: de_DE.UTF-8 gives de_DE and sr@latin gives sr.
// Without either mark, find_first_of returns npos and the whole name is kept; a name that begins
// with a mark gives an empty string.
std::string cut_language(std::string_view name) {
  const std::size_t end = name.find_first_of("@.");
  return std::string(name.substr(0, end));
}

// The new box has a floating reference, which the container it is appended to takes over.
GtkWidget* box_of(const char* style_class, GtkOrientation orientation = GTK_ORIENTATION_VERTICAL) {
  GtkWidget* box = gtk_box_new(orientation, 0);
  gtk_widget_add_css_class(box, style_class);
  return box;
}

// Makes one card per theme, each a drawn preview above a radio button. The radios form one group
// bound to the win.theme action, so the action's state decides which is checked; nothing here
// reads or stores the theme itself. The card's look follows its radio through the "chosen" style
// class.
GtkWidget* theme_cards() {
  struct Theme {
    const char* label;
    const char* value;
  };
  // `value` serves twice, as the action's target and as a style class on the card, so changing one
  // means changing the action and the style sheet with it.
  static constexpr Theme kThemes[] = {{"System", "system"}, {"Light", "light"}, {"Dark", "dark"}};
  GtkWidget* flow = gtk_flow_box_new();
  gtk_widget_add_css_class(flow, "theme-cards");
  // The radios hold the choice, so the flow box's own selection is turned off; otherwise a card
  // could look selected without its theme being in use.
  gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_NONE);
  // At most three cards stand side by side, which fits them all on one line, and they wrap when
  // the page is narrow.
  gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), 3);
  gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(flow), 14);
  gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(flow), 14);
  gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(flow), TRUE);
  std::vector<GtkCheckButton*> radios;
  for (const Theme& theme : kThemes) {
    GtkWidget* radio = gtk_check_button_new_with_label(translate(theme.label).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(radio), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   translate(theme.label).c_str(), -1);
    gtk_widget_add_css_class(radio, "theme-radio");
    // Joining the first radio's group is enough to join them all; the first has nobody to join
    // yet.
    if (!radios.empty()) gtk_check_button_set_group(GTK_CHECK_BUTTON(radio), radios.front());
    gtk_actionable_set_action_name(GTK_ACTIONABLE(radio), "win.theme");
    // GTK checks the radio whose target equals the action's state, and activating a radio sends
    // its target to the action. That is why no card needs an initial value or a refresher.
    gtk_actionable_set_action_target_value(GTK_ACTIONABLE(radio), g_variant_new_string(theme.value));
    GtkWidget* card = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_widget_add_css_class(card, "theme-card");
    gtk_widget_add_css_class(card, theme.value);
    GtkWidget* preview = box_of("theme-preview");
    // Clips the drawn bars to the preview's own outline.
    gtk_widget_set_overflow(preview, GTK_OVERFLOW_HIDDEN);
    gtk_box_append(GTK_BOX(preview), box_of("preview-title"));
    GtkWidget* body = box_of("preview-body", GTK_ORIENTATION_HORIZONTAL);
    gtk_box_append(GTK_BOX(body), box_of("preview-sidebar"));
    GtkWidget* content = box_of("preview-content");
    // The content part takes the width that the sidebar part leaves.
    gtk_widget_set_hexpand(content, TRUE);
    for (const char* line : {"preview-accent-line", "preview-line", "preview-short-line"})
      gtk_box_append(GTK_BOX(content), box_of(line));
    gtk_box_append(GTK_BOX(body), content);
    gtk_box_append(GTK_BOX(preview), body);
    // A click anywhere on the picture chooses the card.
    GtkGesture* click = gtk_gesture_click_new();
    // The data is a heap-allocated weak reference, freed by the closure's destroy function; a
    // strong one would let the card keep its own radio alive.
    g_signal_connect_data(click, "released", G_CALLBACK(+[](GtkGestureClick*, int, double, double, gpointer data) {
      Ref<GtkWidget> radio = static_cast<WeakObject<GtkWidget>*>(data)->lock();
      if (!radio) return g_debug("Failed to upgrade `radio`");
      // Activating the radio takes the same path as choosing it directly, so the theme changes
      // through win.theme here too.
      gtk_widget_activate(radio.get());
    }), new WeakObject<GtkWidget>(radio), +[](gpointer data, GClosure*) { delete static_cast<WeakObject<GtkWidget>*>(data); },
                          GConnectFlags(0));
    // The widget takes ownership of the gesture, so there is no unref.
    gtk_widget_add_controller(preview, GTK_EVENT_CONTROLLER(click));
    gtk_box_append(GTK_BOX(card), preview);
    gtk_box_append(GTK_BOX(card), radio);
    // Connected before the radio is inside a window. The win.theme state can reach it only after
    // that, so the first check mark also puts "chosen" on its card.
    g_signal_connect_data(radio, "notify::active", G_CALLBACK(+[](GtkCheckButton* radio, GParamSpec*, gpointer data) {
      Ref<GtkWidget> card = static_cast<WeakObject<GtkWidget>*>(data)->lock();
      if (!card) return g_debug("Failed to upgrade `theme_card`");
      if (gtk_check_button_get_active(radio))
        gtk_widget_add_css_class(card.get(), "chosen");
      else
        gtk_widget_remove_css_class(card.get(), "chosen");
    }), new WeakObject<GtkWidget>(card), +[](gpointer data, GClosure*) { delete static_cast<WeakObject<GtkWidget>*>(data); },
                          GConnectFlags(0));
    // The flow box would wrap the card in a child of its own, and that child takes the keyboard
    // focus. Making it here allows it to be skipped, so Tab goes to the radios.
    GtkWidget* child = gtk_flow_box_child_new();
    gtk_widget_set_focusable(child, FALSE);
    gtk_flow_box_child_set_child(GTK_FLOW_BOX_CHILD(child), card);
    gtk_flow_box_append(GTK_FLOW_BOX(flow), child);
    radios.push_back(GTK_CHECK_BUTTON(radio));
  }
  return GTK_WIDGET(RadioCards::create(flow, radios));
}

// Returns the button that opens the size list. The list position and the step number are the same,
// from 0 to kSteps - 1, and the two directions are separate: `refresh` moves a value into the
// list, the notify::selected handler carries a choice out.
GtkWidget* text_size_choice(TwSettingsPage* page) {
  std::vector<TextSize> steps;
  // The labels must stay in step order, because a position is later turned back into a step
  // without any lookup.
  for (unsigned i = 0; i < TextSize::kSteps; ++i) steps.emplace_back(i);
  ChoiceButton choice = ChoiceList::create(text_size_choice_labels(steps));
  WeakObject<TwChoiceList> weak(choice.choices);
  // The step shown is the skin's; a page without a skin (only tests make one) shows the stored size.
  const Ref<GObject>& own_skin = SettingsPage::context(page).skin;
  // `with_skin` records whether there was a skin at the start. An empty lock alone cannot tell a
  // page that never had one, which shows the stored size, from a skin that has since gone, where
  // nothing is updated.
  auto refresh = [weak, weak_page = WeakObject<TwSettingsPage>(page), weak_skin = WeakObject<GObject>(own_skin.get()),
                  with_skin = bool(own_skin)] {
    Ref<TwChoiceList> list = weak.lock();
    if (!list) return g_debug("Failed to upgrade `list`");
    Ref<TwSettingsPage> page = weak_page.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    Ref<GObject> skin = weak_skin.lock();
    if (with_skin && !skin) return g_debug("Failed to upgrade `skin`");
    // The store holds a percentage and the list needs a step, so from_percent converts it when
    // there is no skin to ask.
    const unsigned step = skin ? Skin::of(TW_SKIN(skin.get())).text_size_step().step()
                               : TextSize::from_percent(SettingsPage::context(page.get()).preferences().text_size).step();
    // Selecting a row fires notify::selected; the handler below sees this guard and returns, so
    // showing a value does not store it.
    SyncingControls syncing(page.get());
    // A step outside the list shows the first row.
    ChoiceList::set_selected(list.get(), step < TextSize::kSteps ? step : 0);
  };
  // The first value is set before the handler is connected, and the same lambda then serves as the
  // page's refresher.
  refresh();
  SettingsPage::add_value_refresher(page, refresh);
  g_signal_connect_data(choice.choices, "notify::selected", G_CALLBACK(+[](TwChoiceList* list, GParamSpec*, gpointer data) {
    Ref<TwSettingsPage> page = static_cast<WeakObject<TwSettingsPage>*>(data)->lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    const guint index = ChoiceList::selected(list);
    // Having no selection gives a position far above kSteps, so it is dropped here together with
    // changes made by `refresh`.
    if (SettingsPage::syncing_controls(page.get()) || index >= TextSize::kSteps) return;
    const TextSize step(index);
    // The skin is changed before the store. `refresh` reads the skin, so a refresh set off by the
    // stored change must find the new step there, or the list would jump back to the old one.
    if (const Ref<GObject>& skin = SettingsPage::context(page.get()).skin)
      Skin::of(TW_SKIN(skin.get())).change_text_size_step(step);
    // The patch names the text size alone, so the other preferences are left as they are.
    PreferencesPatch patch;
    patch.text_size = step.percent();
    SettingsPage::change_setting(page.get(), patch);
  }), new WeakObject<TwSettingsPage>(page),
                        +[](gpointer data, GClosure*) { delete static_cast<WeakObject<TwSettingsPage>*>(data); },
                        GConnectFlags(0));
  return GTK_WIDGET(choice.button);
}

// The look follows the stored neutral colours, desktop font and sharp text (and the text size)
// after every change, in every window.
void follow_skin(TwSettingsPage* page) {
  auto follow = [weak = WeakObject<TwSettingsPage>(page)] {
    Ref<TwSettingsPage> page = weak.lock();
    if (!page) return g_debug("Failed to upgrade `page`");
    const SettingsContext& context = SettingsPage::context(page.get());
    // A page without a skin still registers the refresher, which then does nothing.
    if (!context.skin) return;
    Skin& skin = Skin::of(TW_SKIN(context.skin.get()));
    const Preferences& prefs = SettingsPage::preferences(page.get());
    // Changing the skin can make controls on this page move; the guard marks such moves as not
    // coming from the user.
    SyncingControls syncing(page.get());
    skin.apply_neutral_selection_colors(prefs.neutral_selection_colors);
    skin.apply_sharp_text(prefs.sharp_text);
    // The font goes in with the whole set, so the current theme, size, colors and sharpness are
    // passed along unchanged. Comparing first leaves this out of refreshes where the font is the
    // same.
    if (prefs.desktop_font != skin.desktop_font())
      skin.apply_preferences(AppearancePreferences{static_cast<int>(prefs.theme), static_cast<long>(prefs.text_size),
                                                   prefs.neutral_selection_colors, prefs.desktop_font,
                                                   prefs.sharp_text});
  };
  // Applied once now, so the skin matches the store from the moment the page is built, and again
  // on each refresh.
  follow();
  SettingsPage::add_value_refresher(page, follow);
}

}  // namespace

// Picks the line in two stages. A catalogue that names a language wins; otherwise the first
// desktop language with a usable name decides and later ones are not looked at. Without a
// catalogue, {fr_FR.UTF-8, fr, C} gives "English: no translation for fr_FR is installed", and
// {en_GB.UTF-8, C} gives "English".
std::string language_line(const std::optional<std::string>& catalogue_language,
                          const std::vector<std::string>& desktop_languages) {
  if (catalogue_language && !cut_language(*catalogue_language).empty())
    return translate_format("Your desktop's language ({language})", {{"language", cut_language(*catalogue_language)}});
  for (const std::string& name : desktop_languages) {
    const std::string cut = cut_language(name);
    // A name with nothing before its first mark says no language, so the next one is tried.
    if (cut.empty()) continue;
    // The part before the underscore is compared, so en, en_US and en_GB all count as English. A
    // name without an underscore is compared whole.
    if (cut == "C" || cut == "POSIX" || cut.substr(0, cut.find('_')) == "en") return translate("English");
    return translate_format("English: no translation for {language} is installed", {{"language", cut}});
  }
  // Reached when the list is empty or no name in it was usable.
  return translate("English");
}

// Builds the groups one after another and appends each to the body, so the order of the code is
// the order on screen. The section is returned for the caller to place.
TwSettingsSection* build_appearance_section(TwSettingsPage* page) {
  TwSettingsSection* section = SettingsSection::create(
      "Appearance", "Theme, text, window chrome, navigation pane, columns, and icons.", false);
  GtkBox* body = SettingsSection::body(section);

  TwSettingsGroup* theme = SettingsGroup::create(translate("Theme and text"));
  TwSettingRow* theme_row = append_setting_row(
      theme,
      {"Theme", "The app, menus, and network sign-in use the same theme.", "appearance dark light system colour color mode"},
      theme_cards());
  SettingRow::keep_stacked(theme_row);
  // This switch only stores the preference. The refresher from follow_skin carries it to the skin,
  // as it does for the desktop font and sharper text below.
  append_switch_row(theme, page,
                    {"Neutral selection colors (like Windows)",
                     "Hover and selection in the file list and the navigation pane keep Windows' colors whatever "
                     "your accent color, as in Windows 11. Off, your accent color tints them.",
                     "selection hover highlight color colour accent tint neutral blue grey file list windows look"},
                    TW_BOOL_FIELD(neutral_selection_colors));
  // The row's control comes from text_size_choice, which binds itself to the page; the row adds
  // just the text around it.
  append_setting_row(theme,
                     {"Text size", "Ctrl + and Ctrl − change it anywhere; Ctrl 0 resets. Desktop scaling is unchanged.",
                      "zoom font larger smaller ctrl plus minus reset accessibility scale. Ctrl + makes text larger, "
                      "Ctrl − smaller, and Ctrl 0 resets it. Saved for all windows; desktop scaling is unchanged."},
                     text_size_choice(page));
  append_switch_row(theme, page,
                    {"Ctrl+plus and Ctrl+minus change text size",
                     "Ctrl+plus and Ctrl+minus on the main keyboard make text larger and smaller. Off: they do "
                     "nothing, as in Windows; Ctrl+plus on the number pad still sizes the Details columns to fit, and "
                     "Text size still changes it.",
                     "ctrl plus minus equal keyboard shortcut keys text size larger smaller number pad numpad keypad "
                     "columns fit windows"},
                    TW_BOOL_FIELD(ctrl_plus_minus_text_size));
  append_switch_row(theme, page,
                    {"Show text size in the View menu",
                     "The View menu ends with Larger text, Smaller text and Reset text size. Off: it ends with Show, "
                     "as in Windows; Text size above still changes it.",
                     "view menu text size larger smaller reset items windows"},
                    TW_BOOL_FIELD(text_size_in_view_menu));
  append_switch_row(theme, page,
                    {"Use the desktop font", "Text uses your desktop's interface font and size instead of Segoe UI.",
                     "font typeface family desktop system interface noto segoe size accessibility"},
                    TW_BOOL_FIELD(desktop_font));
  append_switch_row(theme, page,
                    {"Sharper text",
                     "Places text on whole pixels and follows your desktop's hinting, which makes small text crisper. "
                     "Text can get slightly wider.",
                     "sharp sharper crisp blurry fuzzy soft font text hinting antialiasing smoothing rendering pixels "
                     "thunar gtk3"},
                    TW_BOOL_FIELD(sharp_text));
  // There is no control to set here, hence the null pointer; the row's label is filled in below.
  TwSettingRow* language = append_setting_row(
      theme,
      {"Language",
       "Tidewell shows its menus, buttons and messages in your desktop's language when a translation for it is "
       "installed, and in English otherwise. Change the language in your desktop's language or region settings, "
       "then start Tidewell again.",
       "language languages translation translations locale localization interface display chinese english region"},
      nullptr);
  std::vector<std::string> names;
  // GLib returns a null-terminated list in order of preference and keeps ownership of it, so the
  // names are copied. The order matters, since language_line stops at the first usable one.
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  const Catalogue* catalogue = installed_catalogue();
  // A missing catalogue and one that names no language are passed on alike, as an empty optional,
  // and the desktop's languages then decide the text. The label is computed once, which suits a
  // language that changes at the next start.
  SettingRow::set_optional_label(language, language_line(catalogue ? catalogue->language : std::nullopt, names));
  // Called after the rows exist, though it needs none of them: it works on the page's preferences
  // and skin.
  follow_skin(page);
  gtk_box_append(body, GTK_WIDGET(theme));

  TwSettingsGroup* window = SettingsGroup::create(translate("Window and layout"));
  // Each entry joins a row's text with the field it reads and the patch field it writes. The two
  // pointers must name the same setting: the compiler accepts any pair of the right types, and a
  // mixed pair would show one setting while storing another.
  const struct {
    RowText text;
    bool Preferences::*field;
    std::optional<bool> PreferencesPatch::*patch;
  } window_rows[] = {
      {{"Use system window decorations",
        "Use your desktop's title bar and window buttons, with the tabs below them. Open windows change at once. Where "
        "the desktop draws no title bars, GTK draws a standard one.",
        "appearance layout frame border borders titlebar title bar desktop native system decorations KDE KWin GNOME "
        "Wayland X11 CSD SSD minimize maximize close"},
       &Preferences::system_window_decorations, &PreferencesPatch::system_window_decorations},
      {{"Compact view", "Rows in the file list and the navigation pane stand closer, so more items fit.",
        "density spacing padding rows tight dense smaller"},
       &Preferences::compact_density, &PreferencesPatch::compact_density},
      {{"Animate menus when they open",
        "Menus slide and fade in as they open. Off, they appear at once, as in Windows 11 File Explorer. The "
        "desktop's animations setting can also turn it off.",
        "menu animation slide fade motion open reduced windows"},
       &Preferences::animate_menus, &PreferencesPatch::animate_menus},
      {{"Show the Settings button in the command bar",
        "The gear at the right of the command bar opens Settings. Off, the command bar looks like Windows 11's, and "
        "See more (…) lists Tidewell settings after Options. Ctrl+, opens Settings either way.",
        "settings button gear cog command bar toolbar see more options preferences ctrl comma windows"},
       &Preferences::show_settings_button, &PreferencesPatch::show_settings_button},
      {{"Show more in the status bar",
        "The status bar shows the letters you type to pick an item, and says Not updated live in a folder that "
        "doesn't show changes as they happen, such as some network shares. Off, it shows only what Windows 11's does.",
        "status bar type to select typed letters typing find item not updated live notes hint windows"},
       &Preferences::status_bar_notes, &PreferencesPatch::status_bar_notes},
      {{"Mark tabs that show a previous version",
        "A tab inside a snapshot gets an amber edge and a Previous version badge, and a banner under the command bar "
        "gives its date. Off, the snapshot looks like any folder, as in Windows 11. It stays read-only either way.",
        "previous version versions snapshot snapshots tab badge banner amber read-only restore backup windows"},
       &Preferences::mark_previous_versions, &PreferencesPatch::mark_previous_versions},
      {{"Confirm finished actions with a short message",
        "Says that an action worked in a short message at the bottom of the window, such as Address copied. Off, "
        "nothing is said when an action works, as in Windows. Messages about something that could not be done always "
        "show.",
        "toast message notification confirm done success copied opened saved feedback quiet windows"},
       &Preferences::confirm_finished_actions, &PreferencesPatch::confirm_finished_actions},
  };
  // The lambdas copy the member pointers out of the row, because the table is gone once this
  // function returns while the switches go on using them. Writing through `patch` fills that one
  // optional, so a click on Compact view sets compact_density and no other field.
  for (const auto& row : window_rows)
    append_switch_row(window, page, row.text, [field = row.field](const Preferences& p) { return p.*field; },
                      [patch = row.patch](PreferencesPatch& p, bool on) { p.*patch = on; });
  // A plain action button: win.reset-layout does the work in the window, and no preference is
  // bound to this row.
  GtkWidget* reset = setting_icon_button(translate("Reset"), "Refresh");
  gtk_actionable_set_action_name(GTK_ACTIONABLE(reset), "win.reset-layout");
  append_setting_row(window,
                     {"Sidebar and column widths", "Restore the default widths in every window.",
                      "reset layout widths sidebar resize columns"},
                     reset, true);
  gtk_box_append(body, GTK_WIDGET(window));

  TwSettingsGroup* pane = SettingsGroup::create(translate("Navigation pane"));
  append_switch_row(pane, page,
                    {"Hide expand arrows in the sidebar",
                     "As in Windows, the navigation pane's arrows (This PC, Network and the folder tree) show only "
                     "while you point at the pane or move through it with the keyboard.",
                     "hide expand arrows chevron expander triangle sidebar navigation pane tree folders windows"},
                    TW_BOOL_FIELD(hide_expand_arrows));
  append_switch_row(
      pane, page,
      {"Show more items in the navigation pane",
       "Adds Recent files, Recent locations, the Recycle Bin, saved searches, a Pin to Quick access row while Quick "
       "access is empty, and a bar under each drive that shows how full it is. Off, the navigation pane looks like "
       "Windows 11's: saved searches are listed with the pinned folders.",
       "navigation pane sidebar recent files locations recycle bin trash drive space capacity usage bar extra more "
       "rows saved searches pin quick access drop windows"},
      TW_BOOL_FIELD(more_navigation_pane_items));
  // Stored separately from the switch above. Its text makes it count only while more items are
  // shown, but nothing here greys it out when they are not.
  append_switch_row(pane, page,
                    {"Show Recent files in the navigation pane",
                     "Lists Recent files in the navigation pane while it shows more items. Off, recent files are on "
                     "Home only, as in Windows 11.",
                     "recent files navigation pane sidebar history row hide windows home"},
                    TW_BOOL_FIELD(recent_files_in_navigation_pane));
  append_switch_row(
      pane, page,
      {"Show more items in the navigation pane menus",
       "Adds Add entry…, Show all entries and the icon sizes to the menu of the navigation pane's empty space, and "
       "Hide to its rows. Off, the menus look like Windows 11's, and only This PC and Network can be hidden.",
       "navigation pane sidebar menu right-click add entry show all entries hide section icon size small medium large "
       "huge extra more items windows"},
      TW_BOOL_FIELD(more_navigation_pane_menu_items));
  append_switch_row(pane, page,
                    {"Show a Places button while the navigation pane is hidden",
                     "With the navigation pane off, a Places button after Up and Refresh lists the same places. Off, "
                     "nothing takes the pane's place, as in Windows 11; View > Show > Navigation pane brings it back.",
                     "places button navigation pane sidebar hidden off f9 folder list menu toolbar windows"},
                    TW_BOOL_FIELD(show_places_button));
  // As with the other switches, the effect on the sidebar, the address bar and the dialogs comes
  // from the code that reads show_drive_letters; this row just stores it.
  append_switch_row(
      pane, page,
      {"Show letters on mapped network folders",
       "Names a network folder mapped to a drive letter with its letter, as in Projects (Z:). Off, it is just "
       "Projects everywhere, and Map network drive asks for no letter. Typing a letter such as Z: in the address bar "
       "still opens its folder.",
       "drive letter letters mapped network drive folder share smb z: navigation pane sidebar map network drive label"},
      TW_BOOL_FIELD(show_drive_letters));
  gtk_box_append(body, GTK_WIDGET(pane));

  TwSettingsGroup* columns = SettingsGroup::create(translate("Columns"));
  // A choice among enum values, so bind_choice takes label and value pairs together with a reader
  // and a writer. The reader and the writer must name the same field, as in the window rows. A new
  // header style needs a pair here before users can pick it.
  append_setting_row(
      columns,
      {"Column header style",
       "How the Details view marks the sorted column. Tidewell puts an arrow after its title and colors a sort other "
       "than Name ascending; Windows shows only a small gray arrow above the title, as Windows 11 does.",
       "column header title sort sorted arrow chevron caret accent underline details view windows 11 style look"},
      bind_choice<ColumnHeaderStyle>(
          page, {{"Tidewell (default)", ColumnHeaderStyle::Tidewell}, {"Windows", ColumnHeaderStyle::Windows}},
          [](const Preferences& p) { return p.column_header_style; },
          [](PreferencesPatch& patch, ColumnHeaderStyle value) { patch.column_header_style = value; }));
  append_switch_row(columns, page,
                    {"Show a line under column titles",
                     "In the details view, a thin line separates the column titles from the list. Windows 11 draws "
                     "none.",
                     "column header title line border separator underline divider details view windows"},
                    TW_BOOL_FIELD(column_title_line));
  append_switch_row(columns, page,
                    {"Name column starts at Windows' width (256 px)",
                     "In the details view, Name starts 256 pixels wide, so the rows and their selection end after the "
                     "last column, as in Windows 11. Off: Name fills the room the other columns leave.",
                     "name column width wide fill details view selection row windows 256"},
                    TW_BOOL_FIELD(name_column_windows_width));
  gtk_box_append(body, GTK_WIDGET(columns));

  // This group is built elsewhere from the same page and comes last in the section.
  gtk_box_append(body, GTK_WIDGET(build_file_icons_group(page)));
  return section;
}

}  // namespace tw
