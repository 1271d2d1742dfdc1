/*
 * Puts translated texts on the widgets of a tree built from a named UI template. A constant table
 * ties a template and widget id to a property and its English text. The walk takes the root under
 * the id ".", then goes depth first through its descendants and looks each id up in the table. A
 * matching row goes through the caller's translator, and the result lands in an accessible
 * property, the tooltip or a string property. Nothing is kept between calls, so a tree can be
 * walked again with another translator.
 */
#include "tw-app/i18n/widget_texts.hpp"

#include <array>

#include "tw-app/tooltip_text/tooltip_text.hpp"

// Each row's context and text, marked for the catalogue's extraction.
#define TW_WIDGET_TEXT(text) nullptr, text
// Each macro expands to two initialisers, context then text, which fill the end of a row. A row
// without a context gets nullptr there, which apply_row turns into an empty optional.
#define TW_WIDGET_TEXT_IN_CONTEXT(context, text) context, text

namespace tw {
namespace {

// The flag after the property name decides what the name means: "label" with true is the name
// given to assistive technology, with false it is the widget's own label property. A widget may
// have several rows, as edit_button has for its accessible label and its tooltip. The lookup does
// not depend on the order of the rows, but if two rows named the same widget and property, both
// would be applied and the later text would stand.
constexpr WidgetTextRow kRows[] = {
    {"address-bar.ui", "clear_button", "label", true, TW_WIDGET_TEXT("Clear")},
    {"address-bar.ui", "edit_button", "label", true, TW_WIDGET_TEXT("Edit location")},
    {"address-bar.ui", "edit_button", "tooltip-text", false, TW_WIDGET_TEXT("Edit location (Ctrl+L)")},
    {"address-bar.ui", "entry", "label", true, TW_WIDGET_TEXT("Location")},
    {"brave-dialog.ui", ".", "title", false, TW_WIDGET_TEXT("Use this Downloads folder in Brave")},
    {"brave-dialog.ui", "apply_button", "label", false, TW_WIDGET_TEXT("Apply to Brave")},
    {"brave-dialog.ui", "cancel_button", "label", false, TW_WIDGET_TEXT("Cancel")},
    {"brave-dialog.ui", "consent_check", "label", false, TW_WIDGET_TEXT("Back up and update the selected Brave profiles.")},
    {"brave-dialog.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Use this Downloads folder in Brave")},
    {"brave-dialog.ui", "i18n_2", "label", false, TW_WIDGET_TEXT("One-time sync. Quit Brave before applying. Your browser’s other settings are left alone.")},
    {"brave-dialog.ui", "i18n_3", "label", false, TW_WIDGET_TEXT("Only detected native profiles are changed. Passwords and account data are not shown here. Backups remain private in your Tidewell configuration directory.")},
    {"brave-dialog.ui", "prompt_check", "label", false, TW_WIDGET_TEXT("Ask where to save each file before downloading")},
    {"brave-dialog.ui", "prompt_note", "label", false, TW_WIDGET_TEXT("Brave then opens a Save dialog for each download: Tidewell’s when “Other apps' Open and Save dialogs” is on in Settings > Default apps.")},
    {"brave-dialog.ui", "recheck_button", "label", false, TW_WIDGET_TEXT("Recheck profiles")},
    {"brave-dialog.ui", "restore_button", "label", false, TW_WIDGET_TEXT("Restore previous")},
    {"brave-dialog.ui", "status_label", "label", false, TW_WIDGET_TEXT("Checking native Brave profiles…")},
    {"command-bar.ui", ".", "label", true, TW_WIDGET_TEXT("File commands")},
    {"command-bar.ui", "appearance_button", "label", true, TW_WIDGET_TEXT("Appearance")},
    {"command-bar.ui", "details_toggle", "label", true, TW_WIDGET_TEXT_IN_CONTEXT("details pane", "Details")},
    {"command-bar.ui", "i18n_1", "label", false, TW_WIDGET_TEXT_IN_CONTEXT("details pane", "Details")},
    {"command-bar.ui", "settings_button", "label", true, TW_WIDGET_TEXT("Settings")},
    {"details-pane.ui", "details_heading", "label", false, TW_WIDGET_TEXT_IN_CONTEXT("details pane", "Details")},
    {"details-pane.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Share")},
    {"details-pane.ui", "i18n_3", "label", false, TW_WIDGET_TEXT("Properties")},
    {"details-pane.ui", "i18n_4", "label", false, TW_WIDGET_TEXT("Select a single file to get more information.")},
    {"network-sign-in.ui", "cancel_button", "label", false, TW_WIDGET_TEXT("Cancel")},
    {"network-sign-in.ui", "close_button", "label", true, TW_WIDGET_TEXT("Cancel sign-in")},
    {"network-sign-in.ui", "close_button", "tooltip-text", false, TW_WIDGET_TEXT("Cancel sign-in")},
    {"network-sign-in.ui", "connect_button", "label", false, TW_WIDGET_TEXT("OK")},
    {"network-sign-in.ui", "guest_button", "label", false, TW_WIDGET_TEXT("Connect as guest")},
    {"network-sign-in.ui", "i18n_2", "label", false, TW_WIDGET_TEXT("Enter network credentials")},
    {"network-sign-in.ui", "i18n_3", "label", false, TW_WIDGET_TEXT("User name")},
    {"network-sign-in.ui", "i18n_4", "label", false, TW_WIDGET_TEXT("Password")},
    {"network-sign-in.ui", "i18n_5", "label", false, TW_WIDGET_TEXT("Network connection")},
    {"network-sign-in.ui", "password_entry", "label", true, TW_WIDGET_TEXT("Password")},
    {"network-sign-in.ui", "password_entry", "placeholder-text", false, TW_WIDGET_TEXT("Password")},
    {"network-sign-in.ui", "remember_check", "label", false, TW_WIDGET_TEXT("Remember my credentials")},
    {"network-sign-in.ui", "reveal_button", "label", true, TW_WIDGET_TEXT("Show or hide password")},
    {"network-sign-in.ui", "reveal_button", "tooltip-text", false, TW_WIDGET_TEXT("Show password")},
    {"network-sign-in.ui", "username_entry", "label", true, TW_WIDGET_TEXT("User name")},
    {"network-sign-in.ui", "username_entry", "placeholder-text", false, TW_WIDGET_TEXT("User name")},
    {"open-with-dialog.ui", ".", "title", false, TW_WIDGET_TEXT("Open with")},
    {"open-with-dialog.ui", "always_button", "label", false, TW_WIDGET_TEXT("Always")},
    {"open-with-dialog.ui", "cancel_button", "label", false, TW_WIDGET_TEXT("Cancel")},
    {"open-with-dialog.ui", "choose_program_button", "label", false, TW_WIDGET_TEXT("Choose an app on your PC")},
    {"open-with-dialog.ui", "command_entry", "placeholder-text", false, TW_WIDGET_TEXT("Such as gimp %f (%f is the file, %u its address)")},
    {"open-with-dialog.ui", "custom_command_button", "label", false, TW_WIDGET_TEXT("Use a custom command…")},
    {"open-with-dialog.ui", "default_heading", "label", false, TW_WIDGET_TEXT("Current default")},
    {"open-with-dialog.ui", "default_list", "label", true, TW_WIDGET_TEXT("Current default")},
    {"open-with-dialog.ui", "filter_entry", "label", true, TW_WIDGET_TEXT("Find an application")},
    {"open-with-dialog.ui", "filter_entry", "placeholder-text", false, TW_WIDGET_TEXT("Find an application")},
    {"open-with-dialog.ui", "find_software_button", "label", false, TW_WIDGET_TEXT("Find an app in Software")},
    {"open-with-dialog.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Command")},
    {"open-with-dialog.ui", "just_once_button", "label", false, TW_WIDGET_TEXT("Just once")},
    {"open-with-dialog.ui", "keep_open_check", "label", false, TW_WIDGET_TEXT("Keep the terminal open when the command ends")},
    {"open-with-dialog.ui", "more_expander", "label", false, TW_WIDGET_TEXT("More apps")},
    {"open-with-dialog.ui", "more_list", "label", true, TW_WIDGET_TEXT("More apps")},
    {"open-with-dialog.ui", "suggested_heading", "label", false, TW_WIDGET_TEXT("Suggested apps")},
    {"open-with-dialog.ui", "suggested_list", "label", true, TW_WIDGET_TEXT("Suggested apps")},
    {"open-with-dialog.ui", "terminal_check", "label", false, TW_WIDGET_TEXT("Run in terminal")},
    {"progress-window.ui", "actions", "label", true, TW_WIDGET_TEXT("Running actions")},
    {"progress-window.ui", "details_label", "label", false, TW_WIDGET_TEXT("More details")},
    {"search-box.ui", "entry", "label", true, TW_WIDGET_TEXT("Search filenames and paths")},
    {"search-info-strip.ui", ".", "label", true, TW_WIDGET_TEXT("Search information")},
    {"search-info-strip.ui", "cache_button", "label", true, TW_WIDGET_TEXT("Cache this folder")},
    {"search-info-strip.ui", "cache_button", "tooltip-text", false, TW_WIDGET_TEXT("Cache this folder for search")},
    {"search-info-strip.ui", "clear_button", "label", true, TW_WIDGET_TEXT("Clear search")},
    {"search-info-strip.ui", "clear_button", "tooltip-text", false, TW_WIDGET_TEXT("Clear search")},
    {"search-info-strip.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Cache this folder")},
    {"search-info-strip.ui", "keep_button", "label", true, TW_WIDGET_TEXT("Keep search when changing folders")},
    {"search-info-strip.ui", "keep_button", "tooltip-text", false, TW_WIDGET_TEXT("Keep search when changing folders")},
    {"search-info-strip.ui", "save_button", "label", false, TW_WIDGET_TEXT("Save search")},
    {"search-info-strip.ui", "save_button", "tooltip-text", false, TW_WIDGET_TEXT("Save this search to the navigation pane")},
    {"settings-page.ui", "back_button", "label", true, TW_WIDGET_TEXT("Back to files")},
    {"settings-page.ui", "category_list", "label", true, TW_WIDGET_TEXT("Settings categories")},
    {"settings-page.ui", "heading", "label", false, TW_WIDGET_TEXT("Settings")},
    {"settings-page.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Back to files")},
    {"settings-page.ui", "navigation", "label", true, TW_WIDGET_TEXT("Settings categories")},
    {"settings-page.ui", "search_entry", "label", true, TW_WIDGET_TEXT("Search settings")},
    {"settings-page.ui", "search_entry", "placeholder-text", false, TW_WIDGET_TEXT("Search settings")},
    {"status-bar.ui", "check_updates_button", "label", true, TW_WIDGET_TEXT("Check for updates")},
    {"status-bar.ui", "count", "label", false, TW_WIDGET_TEXT("Ready")},
    {"status-bar.ui", "details_view_button", "label", true, TW_WIDGET_TEXT("Details view")},
    {"status-bar.ui", "details_view_button", "tooltip-text", false, TW_WIDGET_TEXT("Details view")},
    {"status-bar.ui", "icons_view_button", "label", true, TW_WIDGET_TEXT("Large icons")},
    {"status-bar.ui", "icons_view_button", "tooltip-text", false, TW_WIDGET_TEXT("Large icons")},
    {"status-bar.ui", "watch_state", "label", false, TW_WIDGET_TEXT("Not updated live")},
    {"tab-strip.ui", "scroll_back", "label", true, TW_WIDGET_TEXT("Scroll tab list backward")},
    {"tab-strip.ui", "scroll_back", "tooltip-text", false, TW_WIDGET_TEXT("Scroll tab list backward")},
    {"tab-strip.ui", "scroll_forward", "label", true, TW_WIDGET_TEXT("Scroll tab list forward")},
    {"tab-strip.ui", "scroll_forward", "tooltip-text", false, TW_WIDGET_TEXT("Scroll tab list forward")},
    {"tab-strip.ui", "tab_list", "label", true, TW_WIDGET_TEXT("Folder tabs")},
    {"transfer-panel.ui", "cancel_button", "label", true, TW_WIDGET_TEXT("Cancel")},
    {"transfer-panel.ui", "cancel_button", "tooltip-text", false, TW_WIDGET_TEXT("Cancel")},
    {"transfer-panel.ui", "pause_button", "label", true, TW_WIDGET_TEXT("Pause")},
    {"transfer-panel.ui", "pause_button", "tooltip-text", false, TW_WIDGET_TEXT("Pause")},
    {"transfer-panel.ui", "progress_bar", "label", true, TW_WIDGET_TEXT("Operation progress")},
    {"transfer-panel.ui", "space_cancel_button", "label", false, TW_WIDGET_TEXT("Cancel")},
    {"transfer-panel.ui", "space_retry_button", "label", false, TW_WIDGET_TEXT("Try Again")},
    {"update-dialog.ui", ".", "title", false, TW_WIDGET_TEXT("Software updates")},
    {"update-dialog.ui", "check_button", "label", false, TW_WIDGET_TEXT("Check again")},
    {"update-dialog.ui", "close_button", "label", false, TW_WIDGET_TEXT("Close")},
    {"update-dialog.ui", "i18n_1", "label", false, TW_WIDGET_TEXT("Software updates")},
    {"update-dialog.ui", "install_button", "label", false, TW_WIDGET_TEXT("Install update…")},
    {"update-dialog.ui", "restart_button", "label", false, TW_WIDGET_TEXT("Restart now")},
    {"window.ui", ".", "title", false, TW_WIDGET_TEXT("Tidewell")},
    {"window.ui", "navigation_row", "label", true, TW_WIDGET_TEXT("Navigation")},
    {"window.ui", "new_tab_button", "label", true, TW_WIDGET_TEXT("New tab")},
    {"window.ui", "new_tab_button", "tooltip-text", false, TW_WIDGET_TEXT("New tab (Ctrl+T)")},
};

#undef TW_WIDGET_TEXT
#undef TW_WIDGET_TEXT_IN_CONTEXT

// Translates one row and writes it by the first of three routes that fits: accessible property,
// tooltip, or plain GObject string property. The order matters, because the property name alone
// does not tell an accessible label from a visible one.
void apply_row(GtkWidget* widget, const WidgetTextRow& row, const TemplateTranslator& translator) {
  // A string_view must not be built from a null pointer, so a missing context is passed on as an
  // empty optional. The "Details" rows, for example, arrive with the context "details pane", and
  // "Cancel" with none.
  const std::optional<std::string_view> context =
      row.context != nullptr ? std::optional<std::string_view>(row.context) : std::nullopt;
  // The lookup starts from the table's English text and not from what the widget shows now, so a
  // second pass in another language still finds its entry.
  const std::string text = translator(context, row.english);
  // Without this early branch, clear_button's accessible "label" would go on to the property of
  // the same name and change the visible text of a widget that has one.
  if (row.accessible) {
    // A name other than "description" is taken as the label, with no warning; the table's
    // accessible rows all say "label".
    const GtkAccessibleProperty property = row.property == "description"
                                               ? GTK_ACCESSIBLE_PROPERTY_DESCRIPTION
                                               : GTK_ACCESSIBLE_PROPERTY_LABEL;
    // The -1 ends the variable list of property and value pairs; without it GTK would read past
    // the arguments.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), property, text.c_str(), -1);
    return;
  }
  // The copy gives the GObject calls below a null-terminated name.
  const std::string property(row.property);
  // GtkWidget has a "tooltip-text" property that would pass the check below, but tooltips have to
  // go through set_tooltip_text, so they leave here.
  if (property == "tooltip-text") {
    set_tooltip_text(widget, text.c_str());
    return;
  }
  // g_object_set reads its variable arguments by the property's declared type, so a string handed
  // to an integer property would be misread. Asking the class first turns a wrong row into a
  // warning and leaves the widget as it was. The spec belongs to the class and is not released
  // here.
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(widget), property.c_str());
  if (spec == nullptr || spec->value_type != G_TYPE_STRING) {
    g_warning("%s has no text property %s", G_OBJECT_TYPE_NAME(widget), property.c_str());
    return;
  }
  g_object_set(widget, property.c_str(), text.c_str(), nullptr);
}

void apply_rows(GtkWidget* widget, std::string_view template_name, std::string_view id,
                const TemplateTranslator& translator) {
  // visit_children passes an empty id for a widget that has none, and no row could match it, so
  // the pass over the table is spared.
  if (id.empty()) return;
  // The loop goes on after a match, because the widget's other properties have rows of their own.
  // For new_tab_button in window.ui it applies the accessible label "New tab" and then the tooltip
  // "New tab (Ctrl+T)".
  for (const WidgetTextRow& row : kRows) {
    if (row.template_name == template_name && row.widget_id == id)
      apply_row(widget, row, translator);
  }
}

// Works on the descendants only; the parent's own rows are the caller's task. A child whose type
// name starts with "Tw" is passed over together with everything below it, so a row that names such
// a child under the outer template is not applied by this walk. Its texts belong in rows of its
// own template, with "." for the widget itself.
void visit_children(GtkWidget* parent, std::string_view template_name,
                    const TemplateTranslator& translator) {
  // The sibling is read after the child has been worked on, so the child must still be in its
  // parent by then.
  for (GtkWidget* child = gtk_widget_get_first_child(parent); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Our own widget classes have templates of their own, which they translate themselves.
    if (std::string_view(G_OBJECT_TYPE_NAME(child)).starts_with("Tw")) continue;
    // The id may be null, which the next line turns into an empty one before it becomes a
    // string_view.
    const char* id = gtk_buildable_get_buildable_id(GTK_BUILDABLE(child));
    apply_rows(child, template_name, id != nullptr ? id : "", translator);
    // The descent comes after the child's own rows: if setting a label makes a widget replace its
    // inner children, the walk meets the new ones.
    visit_children(child, template_name, translator);
  }
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and nothing is
// copied.
std::span<const WidgetTextRow> widget_text_table() { return kRows; }

// The template name must equal the table's first column exactly, such as "window.ui"; with an
// unknown name the tree is walked but left unchanged. The test for "Tw" types covers children
// only, so a widget of such a class can be the root here and have its own template translated.
void translate_widget_tree(GtkWidget* root, std::string_view template_name,
                           const TemplateTranslator& translator) {
  if (root == nullptr) return;
  // The root is looked up as "." whatever buildable id it has. For "window.ui" that finds the
  // "title" row, and the root's title becomes the translation of "Tidewell" before its children
  // are visited.
  apply_rows(root, template_name, ".", translator);
  visit_children(root, template_name, translator);
}

}  // namespace tw
