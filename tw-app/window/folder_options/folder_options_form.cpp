/*
 * Builds the three option pages from tables of row specs and tracks which settings the user has
 * changed but not yet stored. Each row pairs its buttons with a getter and a setter on the
 * preferences and a remembered value; a row whose buttons differ from that value is a pending
 * change. The start folder drop-down works the same way, with chosen_ as its remembered position.
 * collect_patch() turns pending changes into a patch and marks them as remembered, while refresh()
 * takes in new preferences without touching what is pending. build() has to run first, because the
 * other methods use the rows and widgets it creates.
 */
#include "tw-app/window/folder_options/folder_options_form.hpp"

#include <algorithm>

#include "tw-app/dialog/window.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_page/start_location.hpp"
#include "tw-app/tooltip_text/tooltip_text.hpp"
#include "tw-app/window/folder_options/folder_options.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

constexpr std::string_view kRecentFiles = "recent:///";
constexpr std::string_view kRecentLocations = "tw:recent-locations";

// Each macro expands to two lambdas with a comma between them, the getter and the setter that end
// an OptionRowSpec. The setter ignores the current preferences, since a single field can be
// replaced without merging.
#define TW_PLAIN(field)                                           \
  [](const Preferences& p) { return p.field; },                   \
      [](PreferencesPatch& q, const Preferences&, bool v) { q.field = v; }
// For fields stored as the opposite of their label. With hide_status_bar true, "Show status bar"
// reads as false and is unticked; ticking it passes v = true and writes hide_status_bar = false.
#define TW_INVERTED(field)                                        \
  [](const Preferences& p) { return !p.field; },                  \
      [](PreferencesPatch& q, const Preferences&, bool v) { q.field = !v; }

// The flag before the accessors says whether the first button stands for true. It is false here
// because the field means "own window", which is the second label, so add_row() makes the second
// button the true_button.
const OptionRowSpec kOwnWindow{OptionRowKind::Choice, mark_translatable("Browse folders"),
                               mark_translatable("Open each folder in the s_ame window"),
                               mark_translatable("Open each folder in its own _window"), false,
                               TW_PLAIN(open_folders_in_own_window)};
const OptionRowSpec kSingleClick{OptionRowKind::Choice, mark_translatable("Click items as follows"),
                                 mark_translatable("_Single-click to open an item (point to select)"),
                                 mark_translatable("Double-click to open an item (single-click to select)"), true,
                                 TW_PLAIN(single_click_open)};
const OptionRowSpec kUnderline{OptionRowKind::Choice, nullptr,
                               mark_translatable("Underline icon titles consistent with my _browser"),
                               mark_translatable("Underline icon titles only when I _point at them"), true,
                               TW_PLAIN(underline_titles_always)};
// This row and the next edit the same list, hidden_sidebar_places, so their setters need the
// preferences as well as the patch to merge their changes.
const OptionRowSpec kRecentRow{
    OptionRowKind::Check, mark_translatable("Show recently used files"), nullptr, nullptr, false,
    [](const Preferences& p) { return sidebar_place_shown(p, kRecentFiles); },
    [](PreferencesPatch& q, const Preferences& p, bool v) { toggle_hidden_sidebar_place(q, p, kRecentFiles, v); }};
const OptionRowSpec kFrequentRow{
    OptionRowKind::Check, mark_translatable("Show frequently used folders"), nullptr, nullptr, false,
    [](const Preferences& p) { return sidebar_place_shown(p, kRecentLocations); },
    [](PreferencesPatch& q, const Preferences& p, bool v) { toggle_hidden_sidebar_place(q, p, kRecentLocations, v); }};

// Table order is the order on the page and also the order in rows_.
const OptionRowSpec kViewRows[] = {
    {OptionRowKind::Check, mark_translatable("Always show icons, never thumbnails"), nullptr, nullptr, false,
     [](const Preferences& p) { return !p.view_options.show_previews; },
     [](PreferencesPatch& q, const Preferences& p, bool v) {
       // The whole record goes into the patch: it replaces the stored one.
       ViewOptions options = q.view_options.value_or(p.view_options);
       options.show_previews = !v;
       q.view_options = std::move(options);
     }},
    {OptionRowKind::Check, mark_translatable("Display file icon on thumbnails"), nullptr, nullptr, false,
     TW_INVERTED(hide_type_overlay)},
    {OptionRowKind::Check, mark_translatable("Display the full path in the title bar"), nullptr, nullptr, false,
     TW_PLAIN(full_path_in_title)},
    {OptionRowKind::Choice, mark_translatable("Hidden files and folders"),
     mark_translatable("Don't show hidden files, folders, or drives"),
     mark_translatable("Show hidden files, folders, and drives"), false, TW_PLAIN(show_hidden)},
    {OptionRowKind::Check, mark_translatable("Hide extensions for known file types"), nullptr, nullptr, false,
     TW_INVERTED(show_extensions)},
    {OptionRowKind::Check, mark_translatable("Remember each folder's view settings"), nullptr, nullptr, false,
     TW_PLAIN(per_folder_views)},
    {OptionRowKind::Check, mark_translatable("Restore previous folder windows at logon"), nullptr, nullptr, false,
     TW_PLAIN(restore_session)},
    {OptionRowKind::Check, mark_translatable("Show pop-up description for folder and desktop items"), nullptr, nullptr,
     false, TW_INVERTED(hide_infotips)},
    {OptionRowKind::Check, mark_translatable("Show preview handlers in preview pane"), nullptr, nullptr, false,
     TW_INVERTED(hide_preview_handlers)},
    {OptionRowKind::Check, mark_translatable("Show status bar"), nullptr, nullptr, false, TW_INVERTED(hide_status_bar)},
    {OptionRowKind::Check, mark_translatable("Use check boxes to select items"), nullptr, nullptr, false,
     TW_PLAIN(selection_marker)},
    {OptionRowKind::Choice, mark_translatable("When typing into list view"),
     mark_translatable("Automatically type into the Search Box"), mark_translatable("Select the typed item in the view"),
     true, TW_PLAIN(type_into_search_box)},
};

const OptionRowSpec kSearchRows[] = {
    {OptionRowKind::Check, mark_translatable("Include system directories"), nullptr, nullptr, false,
     TW_PLAIN(search_system_directories)},
    {OptionRowKind::Check, mark_translatable("Include compressed files (ZIP, 7Z, TAR...)"), nullptr, nullptr, false,
     TW_PLAIN(search_compressed_files)},
    {OptionRowKind::Check, mark_translatable("Always search file names and contents (this might take several minutes)"),
     nullptr, nullptr, false, TW_PLAIN(search_contents)},
};

#undef TW_PLAIN
#undef TW_INVERTED

std::string_view without_trailing_slash(std::string_view text) {
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// One trailing "/" may be missing on either side: "recent://" names "recent:///" too.
bool same_place(std::string_view a, std::string_view b) {
  const std::string_view a1 = without_trailing_slash(a);
  const std::string_view b1 = without_trailing_slash(b);
  return a == b || a1 == b || a == b1 || a1 == b1;
}

GtkLabel* option_heading(std::string_view text) {
  GtkLabel* label = GTK_LABEL(gtk_label_new(std::string(text).c_str()));
  gtk_widget_add_css_class(GTK_WIDGET(label), "option-heading");
  gtk_label_set_wrap(label, TRUE);
  gtk_label_set_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
  // Asks for one character of width and gets the rest through hexpand, so a long translated
  // heading wraps within the page instead of widening it. The list on the View page never scrolls
  // sideways, so its headings depend on this.
  gtk_label_set_width_chars(label, 1);
  gtk_widget_set_hexpand(GTK_WIDGET(label), TRUE);
  gtk_label_set_xalign(label, 0);
  return label;
}

// With `expand` true the footer takes the page's spare height and its end alignment puts it at the
// bottom. The View page passes false because its settings list should get that height.
GtkButton* options_tab_footer(GtkBox* page, bool expand) {
  GtkBox* footer = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(footer), "options-tab-footer");
  gtk_widget_set_valign(GTK_WIDGET(footer), GTK_ALIGN_END);
  gtk_widget_set_vexpand(GTK_WIDGET(footer), expand);
  GtkButton* button = GTK_BUTTON(gtk_button_new_with_mnemonic(translate("Restore _Defaults").c_str()));
  gtk_widget_set_halign(GTK_WIDGET(button), GTK_ALIGN_END);
  gtk_widget_set_hexpand(GTK_WIDGET(button), TRUE);
  gtk_box_append(footer, GTK_WIDGET(button));
  gtk_box_append(page, GTK_WIDGET(footer));
  return button;
}

// The underline choice only has meaning while single-click is on. Its buttons are greyed out
// otherwise but keep their state, so switching single-click off and on again loses nothing.
void sync_underline_rows(GtkCheckButton* single_click, const OptionRow& underline) {
  const bool on = gtk_check_button_get_active(single_click) != FALSE;
  gtk_widget_set_sensitive(GTK_WIDGET(underline.true_button), on);
  gtk_widget_set_sensitive(GTK_WIDGET(underline.false_button), on);
}

// Returns a new reference that the caller owns. The texts are in the same order as `choices`,
// which is what lets a drop-down position serve as an index into choices_.
GtkStringList* choice_texts(const std::vector<StartFolderChoice>& choices) {
  GtkStringList* texts = gtk_string_list_new(nullptr);
  for (const StartFolderChoice& choice : choices) {
    std::optional<std::string_view> address;
    if (choice) address = *choice;
    gtk_string_list_append(texts, start_location_label(address).c_str());
  }
  return texts;
}

}  // namespace

// A titled group with a glyph beside a column that takes the rows.
std::pair<GtkWidget*, GtkBox*> options_group(std::string_view title, std::string_view glyph) {
  PropertiesGroup group = new_properties_group(title);
  gtk_widget_set_overflow(GTK_WIDGET(group.group), GTK_OVERFLOW_VISIBLE);
  gtk_orientable_set_orientation(GTK_ORIENTABLE(group.content), GTK_ORIENTATION_HORIZONTAL);
  gtk_widget_add_css_class(GTK_WIDGET(group.content), "options-group-content");
  GtkWidget* art = new_glyph_image(glyph, 32);
  gtk_widget_set_valign(art, GTK_ALIGN_START);
  gtk_widget_add_css_class(art, "options-group-art");
  gtk_box_append(group.content, art);
  GtkBox* column = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_hexpand(GTK_WIDGET(column), TRUE);
  gtk_widget_add_css_class(GTK_WIDGET(column), "options-group-column");
  gtk_box_append(group.content, GTK_WIDGET(column));
  return {GTK_WIDGET(group.group), column};
}

// In a two-button group, switching the true button off would leave neither button on. False is
// therefore shown by activating the other button, and the group clears the true one. A single
// check box has no false_button and takes the value directly.
void OptionRow::show(bool value) const {
  if (false_button != nullptr && !value) gtk_check_button_set_active(false_button, TRUE);
  else gtk_check_button_set_active(true_button, value);
}

// The list starts with no start folder and "tw:pc", so positions 0 and 1 are fixed. Another stored
// address is added as a third entry: "/srv/data" gives three choices and position 2, while "tw:pc"
// gives two choices and position 1.
std::vector<StartFolderChoice> start_folder_choices(const std::optional<std::string>& stored) {
  std::vector<StartFolderChoice> choices{std::nullopt, std::string("tw:pc")};
  if (stored && *stored != "tw:pc") choices.push_back(*stored);
  return choices;
}

// Falls back to position 0, the entry for no start folder, when the stored value is not among the
// choices.
guint start_folder_position(const std::vector<StartFolderChoice>& choices, const std::optional<std::string>& stored) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == stored) return static_cast<guint>(i);
  return 0;
}

// The preferences list the hidden places, so an address that no entry names counts as shown, and
// an empty list shows everything.
bool sidebar_place_shown(const Preferences& prefs, std::string_view address) {
  return std::ranges::none_of(prefs.hidden_sidebar_places,
                              [&](const std::string& entry) { return same_place(entry, address); });
}

void toggle_hidden_sidebar_place(PreferencesPatch& patch, const Preferences& prefs, std::string_view address,
                                 bool shown) {
  TextList list = patch.hidden_sidebar_places.value_or(prefs.hidden_sidebar_places);
  // Erasing every spelling before adding keeps the place in the list at most once, and also
  // removes duplicates that differ only by a trailing slash.
  std::erase_if(list, [&](const std::string& entry) { return same_place(entry, address); });
  if (!shown) list.emplace_back(address);
  patch.hidden_sidebar_places = std::move(list);
}

// Appends the row's widgets to the end of `box` and returns the row without storing it; build()
// puts it into rows_. The remembered value starts equal to the one shown, so a new row is not a
// pending change.
OptionRow FolderOptionsForm::add_row(const OptionRowSpec& spec, const Preferences& prefs, OptionPage page,
                                     GtkBox* box) {
  OptionRow row;
  row.get = spec.get;
  row.set = spec.set;
  row.page = page;
  const bool value = spec.get(prefs);
  if (spec.kind == OptionRowKind::Check) {
    row.true_button = new_check_button(translate(spec.text));
    gtk_box_append(box, GTK_WIDGET(row.true_button));
  } else {
    GtkWidget* heading = nullptr;
    // On the General page the group's title already carries this text, so no heading is made
    // there. Without a heading, append_option_pair() also leaves out the indent and the
    // description relation.
    if (page != OptionPage::General && spec.text != nullptr) {
      heading = GTK_WIDGET(option_heading(translate(spec.text)));
      gtk_box_append(box, heading);
    }
    auto [first, second] = append_option_pair({spec.first, spec.second}, heading, box);
    // Grouping makes the two buttons exclude each other. It has to happen before show(), which
    // relies on the group to clear the opposite button.
    gtk_check_button_set_group(second, first);
    row.true_button = spec.first_is_true ? first : second;
    row.false_button = spec.first_is_true ? second : first;
  }
  row.show(value);
  row.remembered = value;
  return row;
}

// Fills the pages in the order General, View, Search. The form keeps plain pointers to widgets
// that belong to the pages, so it must not be used after those widgets are destroyed.
std::shared_ptr<FolderOptionsForm> FolderOptionsForm::build(std::array<GtkBox*, 3> pages, const Preferences& prefs) {
  auto form = std::make_shared<FolderOptionsForm>();
  GtkBox* general = pages[0];

  GtkBox* open_to = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(open_to), "options-open-to");
  GtkWidget* open_label = gtk_label_new_with_mnemonic(translate("Open Tidewell _to:").c_str());
  gtk_label_set_xalign(GTK_LABEL(open_label), 0);
  form->choices_ = start_folder_choices(prefs.startup_folder);
  // gtk_drop_down_new() takes over the reference from choice_texts(), so nothing is released here.
  // set_choices() differs, because gtk_drop_down_set_model() takes its own reference.
  form->drop_down_ = GTK_DROP_DOWN(gtk_drop_down_new(G_LIST_MODEL(choice_texts(form->choices_)), nullptr));
  gtk_widget_add_css_class(GTK_WIDGET(form->drop_down_), "properties-combo");
  gtk_widget_set_halign(GTK_WIDGET(form->drop_down_), GTK_ALIGN_START);
  gtk_label_set_mnemonic_widget(GTK_LABEL(open_label), GTK_WIDGET(form->drop_down_));
  gtk_accessible_update_relation(GTK_ACCESSIBLE(form->drop_down_), GTK_ACCESSIBLE_RELATION_LABELLED_BY, open_label,
                                 nullptr, -1);
  form->chosen_ = start_folder_position(form->choices_, prefs.startup_folder);
  gtk_drop_down_set_selected(form->drop_down_, form->chosen_);
  gtk_box_append(open_to, open_label);
  gtk_box_append(open_to, GTK_WIDGET(form->drop_down_));
  gtk_box_append(general, GTK_WIDGET(open_to));

  auto [browse, browse_column] = options_group(translate("Browse folders"), "Folder");
  form->rows_.push_back(form->add_row(kOwnWindow, prefs, OptionPage::General, browse_column));
  gtk_box_append(general, GTK_WIDGET(browse));

  auto [click, click_column] = options_group(translate("Click items as follows"), "Open");
  const OptionRow single = form->add_row(kSingleClick, prefs, OptionPage::General, click_column);
  form->rows_.push_back(single);
  // add_row() can only append, so the underline pair gets a box of its own, which can then be
  // placed between the two click buttons as one piece. The box also supplies the indent that pairs
  // without a heading lack.
  GtkBox* underline_box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_margin_start(GTK_WIDGET(underline_box), 16);
  const OptionRow underline = form->add_row(kUnderline, prefs, OptionPage::General, underline_box);
  form->rows_.push_back(underline);
  // The underline choice belongs to single-click, so it sits right under that button.
  GtkWidget* single_button = GTK_WIDGET(single.true_button);
  gtk_box_insert_child_after(click_column, GTK_WIDGET(underline_box), single_button);
  sync_underline_rows(single.true_button, underline);
  g_signal_connect_data(single.true_button, "toggled", G_CALLBACK(+[](GtkCheckButton* button, gpointer data) {
                          sync_underline_rows(button, *static_cast<OptionRow*>(data));
                        }),
                        new OptionRow(underline), +[](gpointer data, GClosure*) { delete static_cast<OptionRow*>(data); },
                        GConnectFlags(0));
  gtk_box_append(general, GTK_WIDGET(click));

  auto [privacy, privacy_column] = options_group(translate("Privacy"), "History");
  // The two indexes enclose the privacy rows for update_privacy_rows(). Three rows come before
  // them, so the range is 3 up to but not including 5; a row pushed between these two assignments
  // would be greyed out along with them.
  form->privacy_begin_ = form->rows_.size();
  form->rows_.push_back(form->add_row(kRecentRow, prefs, OptionPage::General, privacy_column));
  form->rows_.push_back(form->add_row(kFrequentRow, prefs, OptionPage::General, privacy_column));
  form->privacy_end_ = form->rows_.size();
  GtkBox* clear_row = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(clear_row), "options-clear-row");
  GtkWidget* clear_label = gtk_label_new(translate("Clear Tidewell history").c_str());
  gtk_label_set_xalign(GTK_LABEL(clear_label), 0);
  gtk_widget_set_hexpand(clear_label, TRUE);
  form->clear_button_ = properties_button(translate("C_lear"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(clear_label), GTK_WIDGET(form->clear_button_));
  gtk_accessible_update_relation(GTK_ACCESSIBLE(form->clear_button_), GTK_ACCESSIBLE_RELATION_DESCRIBED_BY,
                                 clear_label, nullptr, -1);
  gtk_box_append(clear_row, clear_label);
  gtk_box_append(clear_row, GTK_WIDGET(form->clear_button_));
  gtk_box_append(privacy_column, GTK_WIDGET(clear_row));
  gtk_box_append(general, GTK_WIDGET(privacy));
  // Has to come after privacy_end_ is set, because it walks that range.
  form->update_privacy_rows(prefs.more_navigation_pane_items);
  std::array<GtkButton*, 3> defaults{};
  defaults[0] = options_tab_footer(general, true);

  GtkBox* view = pages[1];
  GtkWidget* caption = gtk_label_new(translate("Advanced settings:").c_str());
  gtk_label_set_xalign(GTK_LABEL(caption), 0);
  gtk_widget_add_css_class(caption, "options-caption");
  gtk_box_append(view, caption);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_add_css_class(frame, "properties-list-frame");
  gtk_widget_add_css_class(frame, "advanced-settings");
  gtk_widget_set_vexpand(frame, TRUE);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 120);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkBox* tree = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_add_css_class(GTK_WIDGET(tree), "advanced-tree");
  gtk_accessible_update_relation(GTK_ACCESSIBLE(tree), GTK_ACCESSIBLE_RELATION_LABELLED_BY, caption, nullptr, -1);
  gtk_box_append(tree, GTK_WIDGET(option_heading(translate("Files and Folders"))));
  GtkBox* view_rows = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 4));
  gtk_widget_set_margin_start(GTK_WIDGET(view_rows), 16);
  for (const OptionRowSpec& spec : kViewRows) form->rows_.push_back(form->add_row(spec, prefs, OptionPage::View, view_rows));
  gtk_box_append(tree, GTK_WIDGET(view_rows));
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(tree));
  gtk_frame_set_child(GTK_FRAME(frame), scroller);
  gtk_box_append(view, frame);
  defaults[1] = options_tab_footer(view, false);

  GtkBox* search = pages[2];
  PropertiesGroup group = new_properties_group(translate("When searching non-indexed locations"));
  gtk_widget_set_overflow(GTK_WIDGET(group.group), GTK_OVERFLOW_VISIBLE);
  gtk_widget_add_css_class(GTK_WIDGET(group.content), "options-group-content");
  for (const OptionRowSpec& spec : kSearchRows)
    form->rows_.push_back(form->add_row(spec, prefs, OptionPage::Search, group.content));
  gtk_box_append(search, GTK_WIDGET(group.group));
  defaults[2] = options_tab_footer(search, true);

  // The array index is cast to OptionPage, so the footers must be stored in the order of its
  // values. The handlers hold the form weakly: a button does not keep it alive, and a click after
  // it is gone does nothing.
  for (std::size_t page = 0; page < defaults.size(); ++page) {
    std::weak_ptr<FolderOptionsForm> weak = form;
    connect(defaults[page], "clicked", [weak, page](GtkButton*) {
      if (auto alive = weak.lock()) alive->restore_page_defaults(static_cast<OptionPage>(page));
    }).release();
  }
  return form;
}

// Compares against the remembered values, not the stored preferences, so changing an option and
// changing it back counts as no change.
bool FolderOptionsForm::has_changes() const {
  for (const OptionRow& row : rows_)
    if (row.state() != row.remembered) return true;
  return gtk_drop_down_get_selected(drop_down_) != chosen_;
}

// Take this snapshot before collect_patch(), which overwrites the remembered values. Giving it to
// restore_remembered() afterwards makes the collected changes pending again.
FolderOptionsForm::Remembered FolderOptionsForm::remembered() const {
  Remembered out;
  for (const OptionRow& row : rows_) out.rows.push_back(row.remembered);
  out.chosen = chosen_;
  return out;
}

void FolderOptionsForm::restore_remembered(const Remembered& before) {
  // Values are matched by position, so the snapshot must come from a form with the same rows in
  // the same order. The buttons are not touched, only what they are compared with.
  for (std::size_t i = 0; i < rows_.size() && i < before.rows.size(); ++i) rows_[i].remembered = before.rows[i];
  chosen_ = before.chosen;
}

// Only changed rows enter the patch, so settings the user left alone are not written back. A
// second call with no further change returns nothing, because the first one moved the remembered
// values forward.
std::optional<PreferencesPatch> FolderOptionsForm::collect_patch(const Preferences& prefs) {
  PreferencesPatch patch;
  bool any = false;
  for (OptionRow& row : rows_) {
    const bool state = row.state();
    if (state == row.remembered) continue;
    // The setter gets the patch built so far, which lets rows that share a list or record add to
    // each other's change.
    row.set(patch, prefs, state);
    row.remembered = state;
    any = true;
  }
  const guint position = gtk_drop_down_get_selected(drop_down_);
  // A drop-down with nothing selected reports GTK_INVALID_LIST_POSITION, the largest guint; the
  // size check keeps that from being used as an index.
  if (position != chosen_ && position < choices_.size()) {
    // The empty text is the store's word for no start folder (Home).
    patch.startup_folder = choices_[position].value_or(std::string());
    chosen_ = position;
    any = true;
  }
  if (!any) return std::nullopt;
  return patch;
}

void FolderOptionsForm::refresh(const Preferences& prefs) {
  update_privacy_rows(prefs.more_navigation_pane_items);
  for (OptionRow& row : rows_) {
    // A row the user has changed keeps both its buttons and its remembered value, so the pending
    // choice survives a change of preferences from elsewhere.
    if (row.state() != row.remembered) continue;
    const bool value = row.get(prefs);
    if (value == row.remembered) continue;
    // Set before show(), which emits "toggled" at once; a listener asking for has_changes() must
    // not compare the new state with the old value.
    row.remembered = value;
    row.show(value);
  }
  // A pending selection also keeps the old choices, since its position is an index into them.
  if (gtk_drop_down_get_selected(drop_down_) != chosen_) return;
  std::vector<StartFolderChoice> next = start_folder_choices(prefs.startup_folder);
  if (next != choices_) set_choices(std::move(next));
  // Worked out again even if the choices are equal, because the stored folder may have moved
  // between them, such as from none (0) to "tw:pc" (1).
  chosen_ = start_folder_position(choices_, prefs.startup_folder);
  gtk_drop_down_set_selected(drop_down_, chosen_);
}

// Replaces the choices and the model together, so positions keep matching. The selection is not
// restored here; refresh() sets it afterwards.
void FolderOptionsForm::set_choices(std::vector<StartFolderChoice> choices) {
  choices_ = std::move(choices);
  Ref<GtkStringList> texts = adopt(choice_texts(choices_));
  gtk_drop_down_set_model(drop_down_, G_LIST_MODEL(texts.get()));
}

// Greys out the privacy rows while the navigation pane setting is off and gives the reason in both
// the tooltip and the accessible description. Both are cleared when the setting is on, so no
// outdated reason stays behind. The ticks are left as they are.
void FolderOptionsForm::update_privacy_rows(bool more_navigation_pane_items) {
  const std::string why =
      translate("These apply when “Show more items in the navigation pane” is on in Settings > Appearance.");
  for (std::size_t i = privacy_begin_; i < privacy_end_ && i < rows_.size(); ++i) {
    GtkWidget* button = GTK_WIDGET(rows_[i].true_button);
    gtk_widget_set_sensitive(button, more_navigation_pane_items);
    if (more_navigation_pane_items) {
      tw::set_tooltip_text(button, nullptr);
      gtk_accessible_reset_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    } else {
      tw::set_tooltip_text(button, why.c_str());
      gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, why.c_str(), -1);
    }
  }
}

// Changes only what the buttons show. The remembered values stay, so restored defaults are
// ordinary pending changes until collect_patch() takes them.
void FolderOptionsForm::restore_page_defaults(OptionPage page) {
  const Preferences defaults = default_preferences();
  for (const OptionRow& row : rows_)
    if (row.page == page) row.show(row.get(defaults));
  // Position 0 is the entry for no start folder, which start_folder_choices() puts first whatever
  // is stored.
  if (page == OptionPage::General) gtk_drop_down_set_selected(drop_down_, 0);
}

// Call it after build(), once rows_ is filled. `changed` must hold a function, and it also runs
// when refresh() or restore_page_defaults() switches a button, not just on clicks.
void FolderOptionsForm::watch_changes(std::function<void()> changed) {
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  for (const OptionRow& row : rows_)
    connect(row.true_button, "toggled", [shared](GtkCheckButton*) { (*shared)(); }).release();
  connect(drop_down_, "notify::selected", [shared](GtkDropDown*, GParamSpec*) { (*shared)(); }).release();
}

}  // namespace tw
