/*
 * Runs the window actions that open help, about, settings, palette, update and system information
 * views, and builds the shortcuts dialog itself. That dialog gets its rows from the application,
 * groups them by category into grids, and keeps the labels with their search text in one heap
 * object. The search entry's handler owns that object and shows or hides existing labels on each
 * change, so nothing is rebuilt while the user types.
 */
#include "tw-app/window/actions/help.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include <gio/gdesktopappinfo.h>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/update/dialog.hpp"
#include "tw-app/window/file_ops/running.hpp"
#include "tw-core/integration/launch.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-app/shortcuts/command_titles.hpp"
#include "tw-app/shortcuts/shortcut_keys.hpp"
#include "tw-app/window/shortcuts_window/shortcuts_content.hpp"
#include "tw-core/i18n/catalogue.hpp"

#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/command_palette/palette_window.hpp"
#include "tw-app/window/about/about_dialog.hpp"
#include "tw-app/window/pages/help_window.hpp"

namespace tw {

namespace {

// One row of the dialog: the text a search is matched against, and the two labels it shows or
// hides. The strings are copies, because the rows they come from are gone once the dialog has been
// built; the widgets belong to the grid.
struct ShortcutRowWidgets {
  std::string title, category_title;
  std::vector<std::string> key_labels;
  GtkWidget* title_label;
  GtkWidget* keys_label;
};
struct ShortcutSection {
  GtkWidget* grid;
  std::vector<ShortcutRowWidgets> rows;
};
// All that the filter needs for one dialog. It lives on the heap because it must outlast
// show_keyboard_shortcuts, and is deleted along with the signal handler.
struct ShortcutSections {
  std::vector<ShortcutSection> sections;
  // Said in place of the list when a search leaves no row, so an empty window is not mistaken for a fault.
  GtkWidget* none = nullptr;
};

// Hides or shows a grid together with its heading. The heading is not stored: it is found as the
// sibling just before the grid, and the class check keeps an unrelated widget in that place
// untouched.
void set_section_visible(GtkWidget* widget, bool visible) {
  GtkWidget* before = gtk_widget_get_prev_sibling(widget);
  if (before != nullptr && gtk_widget_has_css_class(before, "field-label")) gtk_widget_set_visible(before, visible);
  gtk_widget_set_visible(widget, visible);
}

// Builds a category's grid, one line per shortcut with the title on the left and the keys on the
// right. The rows must not be empty pointers, but they are needed just for the length of the call.
ShortcutSection shortcut_section_grid(ShortcutCategory category, const std::vector<const ShortcutRow*>& rows) {
  ShortcutSection section{gtk_grid_new(), {}};
  gtk_grid_set_column_spacing(GTK_GRID(section.grid), 24);
  gtk_grid_set_row_spacing(GTK_GRID(section.grid), 6);
  // The rows stand in from the list's edge, under their category's heading.
  gtk_widget_set_margin_start(section.grid, 12);
  int i = 0;
  for (const ShortcutRow* row : rows) {
    GtkWidget* title = gtk_label_new(row->title.c_str());
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_widget_set_hexpand(title, TRUE);
    gtk_label_set_wrap(GTK_LABEL(title), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(title), PANGO_WRAP_WORD_CHAR);
    std::string joined;
    // Several keys for one command share a label: "F5" and "Ctrl+R" become "F5, Ctrl+R", with no
    // separator before the first.
    for (const std::string& k : row->labels) joined += (joined.empty() ? "" : ", ") + k;
    GtkWidget* keys = gtk_label_new(joined.c_str());
    gtk_label_set_xalign(GTK_LABEL(keys), 1);
    gtk_label_set_justify(GTK_LABEL(keys), GTK_JUSTIFY_RIGHT);
    gtk_label_set_wrap(GTK_LABEL(keys), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(keys), PANGO_WRAP_WORD_CHAR);
    gtk_widget_add_css_class(keys, "dialog-hint");
    gtk_grid_attach(GTK_GRID(section.grid), title, 0, i, 1, 1);
    gtk_grid_attach(GTK_GRID(section.grid), keys, 1, i, 1, 1);
    section.rows.push_back({row->title, shortcut_category_title(category), row->labels, title, keys});
    ++i;
  }
  return section;
}

// Runs on each change of the search text. A row counts as matching through its title, its
// category's title or its keys, a section stays while at least one of its rows does, and the
// notice appears when no section is left.
void filter_shortcut_sections(GtkEditable* field, ShortcutSections* list) {
  const std::string query = gtk_editable_get_text(field);
  bool shown = false;
  for (ShortcutSection& section : list->sections) {
    bool any = false;
    for (const ShortcutRowWidgets& row : section.rows) {
      const bool match = shortcut_row_matches(query, row.title, row.category_title, row.key_labels);
      gtk_widget_set_visible(row.title_label, match);
      gtk_widget_set_visible(row.keys_label, match);
      any = any || match;
    }
    // Done after the rows, since the heading and grid depend on whether one of them matched.
    set_section_visible(section.grid, any);
    shown = shown || any;
  }
  gtk_widget_set_visible(list->none, !shown);
}

}  // namespace

void show_keyboard_shortcuts(BrowserWindow& window) {
  TwDialog* dialog = Dialog::create(GTK_WINDOW(window.widget()), translate("Keyboard shortcuts"), "");
  Dialog& d = Dialog::of(dialog);
  gtk_widget_set_margin_end(GTK_WIDGET(d.frame_state().body()), 12);
  GtkEntry* search = dialog_text_entry(dialog, translate("Search shortcuts"), "");
  std::vector<std::string> hidden;
  const Preferences prefs = window.preferences_snapshot();
  // Commands switched off in the preferences are named here so that they are left out of the list.
  if (!prefs.linux_file_manager_commands) hidden.emplace_back("win.new-folder-with-selection");
  if (!prefs.advanced_bulk_rename) hidden.emplace_back("win.bulk-rename");
  ShortcutsWindowContent content;
  // A window that belongs to no application leaves the content empty, and the dialog then opens
  // without sections.
  if (GtkApplication* application = gtk_window_get_application(GTK_WINDOW(window.widget())))
    content = build_shortcuts_window_rows(application, hidden);
  auto* list = new ShortcutSections();
  std::vector<ShortcutSection>* sections = &list->sections;
  // Walks the categories in enum order, which is the order on screen. TextSize has to stay the
  // last enumerator: a category placed after it would not be listed.
  for (unsigned code = 0; code <= static_cast<unsigned>(ShortcutCategory::TextSize); ++code) {
    const auto category = static_cast<ShortcutCategory>(code);
    // These pointers reach into `content.rows`, which stays unchanged while the sections are
    // built.
    std::vector<const ShortcutRow*> rows;
    for (const ShortcutRow& row : content.rows)
      if (row.category == category) rows.push_back(&row);
    // A category without rows gets neither grid nor heading.
    if (rows.empty()) continue;
    sections->push_back(shortcut_section_grid(category, rows));
    // The grid must be in the dialog before its heading can be looked up, because the heading is
    // found as its previous sibling.
    d.add_labelled_field(shortcut_category_title(category), sections->back().grid);
    // The category's title heads a section; it is no field's label.
    if (GtkWidget* heading = gtk_widget_get_prev_sibling(sections->back().grid))
      gtk_widget_add_css_class(heading, "section-heading");
  }
  list->none = gtk_label_new(translate("No shortcuts match your search.").c_str());
  gtk_label_set_xalign(GTK_LABEL(list->none), 0);
  gtk_label_set_wrap(GTK_LABEL(list->none), TRUE);
  gtk_widget_add_css_class(list->none, "dialog-hint");
  gtk_widget_set_visible(list->none, FALSE);
  gtk_box_append(d.frame_state().body(), list->none);
  // The handler takes ownership of `list`: the destroy notify deletes it when the handler goes, at
  // the latest with the search entry, so it must not be deleted anywhere else.
  g_signal_connect_data(search, "changed", G_CALLBACK(filter_shortcut_sections), list,
                        [](gpointer data, GClosure*) { delete static_cast<ShortcutSections*>(data); },
                        GConnectFlags(0));
  d.add_response(translate("Close"), DialogButtonStyle::Bordered);
  d.present();
  d.run([dialog](Answer answer) {
    if (answer) Dialog::of(dialog).close();
  });
}

void activate_keyboard_shortcuts(BrowserWindow& window, const ActionCall&) { show_keyboard_shortcuts(window); }

void activate_settings(BrowserWindow& window, const ActionCall&) { window.show_settings(); }
void activate_command_palette(BrowserWindow& window, const ActionCall&) { open_command_palette(GTK_WINDOW(window.widget())); }


void activate_help(BrowserWindow& window, const ActionCall&) { show_help(window, contextual_help_topic(window)); }
void activate_about(BrowserWindow& window, const ActionCall&) { show_about(window); }
void activate_license(BrowserWindow& window, const ActionCall&) { show_license(window); }
void activate_check_updates(BrowserWindow& window, const ActionCall&) {
  TwAppContext* context = window.context();
  if (context == nullptr) return;
  // The update dialog may call the check long after this handler has returned, so the application
  // is held weakly and locked anew each time. The answer thus reflects the operations of that
  // moment.
  auto application = std::make_shared<WeakObject<GtkApplication>>(gtk_window_get_application(GTK_WINDOW(window.widget())));
  UpdateDialog::present_for(GTK_WINDOW(window.widget()), AppContext::of(context).updates(), [application] {
    Ref<GtkApplication> alive = application->lock();
    return dialog_blocked_by_operation(alive.get());
  });
}
Ref<GAppInfo> find_system_info_app() {
  const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
  // The candidates are tried in the order given and the first one installed wins; an unset
  // variable is passed as an empty string.
  for (std::string_view id : system_info_app_ids(desktops != nullptr ? desktops : ""))
    if (GDesktopAppInfo* found = g_desktop_app_info_new(std::string(id).c_str()))
      return Ref<GAppInfo>::adopt(G_APP_INFO(found));
  return {};
}

// The desktop's system information program; none installed: nothing happens.
void activate_system_properties(BrowserWindow& window, const ActionCall&) {
  Ref<GAppInfo> app = find_system_info_app();
  if (!app) return;
  // The launch context comes from the window's own display, so that the program starts on the same
  // one.
  auto context = Ref<GdkAppLaunchContext>::adopt(
      gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window.widget()))));
  GError* error = nullptr;
  // The error is set just when the launch fails, so the success path has nothing to free.
  if (g_app_info_launch(app.get(), nullptr, G_APP_LAUNCH_CONTEXT(context.get()), &error)) return;
  window.show_toast(system_error_from_glib(error).text());
  g_error_free(error);
}

}  // namespace tw
