// Settings that change how the item views look, reached as a person reaches them: the switch
// in Settings or the check box in Folder Options pressed with the pointer, then what the window
// shows (a date in a real row, a tooltip under the pointer, the preview pane, the order of rows).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/columns.hpp"
#include "tw-app/folder_view/details/details_view.hpp"
#include "tw-app/properties/properties_window.hpp"
#include "tw-app/settings_page/category_row.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/dialog_probe.hpp"
#include "tw-app/tests/window/quick_preview/preview_helpers.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/command_bar/command_bar.hpp"
#include "tw-app/window/details_pane/contents.hpp"
#include "tw-app/window/details_pane/details_pane.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

bool wait(const std::function<bool()>& done, int ms = 10000) { return testing::wait_for(done, ms); }
void rest(int ms) { testing::wait_for([] { return false; }, ms); }

// Scrolls each scroller around the widget until the widget is in its view, as the wheel would.
void bring_into_view(GtkWidget* widget) {
  for (GtkWidget* at = gtk_widget_get_parent(widget); at != nullptr; at = gtk_widget_get_parent(at)) {
    if (!GTK_IS_SCROLLED_WINDOW(at)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, at, &bounds)) continue;
    // A third down the view: clear of anything laid over the scroller's edges.
    const double view = gtk_widget_get_height(at);
    if (bounds.origin.y >= view / 4 && bounds.origin.y + bounds.size.height <= view * 3 / 4) continue;
    GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(at));
    gtk_adjustment_set_value(v, gtk_adjustment_get_value(v) + bounds.origin.y - view / 3);
    rest(200);
  }
}

// Moves the real pointer over the middle of the widget, coming from beside it.
bool hover(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  const graphene_point_t centre = GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
  graphene_point_t at;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &at)) return false;
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(native)));
  const int x = int(at.x + sx), y = int(at.y + sy);
  return testing::xdotool("mousemove --sync --window " + xid + " " + std::to_string(x + 3) + " " + std::to_string(y + 3) +
                          " mousemove --sync --window " + xid + " " + std::to_string(x) + " " + std::to_string(y));
}

// The text of the tooltip the window shows now, or none.
std::optional<std::string> shown_tooltip(GtkWidget* window) {
  for (GtkWidget* c = gtk_widget_get_first_child(window); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (g_strcmp0(G_OBJECT_TYPE_NAME(c), "GtkTooltipWindow") == 0 && gtk_widget_get_visible(c))
      return testing::texts_under(c);
  return std::nullopt;
}

// The texts of each row the details list draws, top to bottom: the name, then the columns.
std::vector<std::vector<std::string>> drawn_rows(TwDetailsView* details) {
  std::vector<std::pair<double, std::vector<std::string>>> rows;
  GtkWidget* list = GTK_WIDGET(DetailsView::column_view(details));
  std::function<void(GtkWidget*, std::vector<std::string>&)> texts = [&](GtkWidget* at, std::vector<std::string>& out) {
    if (TW_IS_FILE_CELL(at)) out.emplace_back(gtk_label_get_text(file_cell::name_label(TW_FILE_CELL(at))));
    else if (GTK_IS_INSCRIPTION(at) && gtk_inscription_get_text(GTK_INSCRIPTION(at)) != nullptr)
      out.emplace_back(gtk_inscription_get_text(GTK_INSCRIPTION(at)));
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) texts(c, out);
  };
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* at) {
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (!gtk_widget_get_mapped(c)) continue;
      if (g_strcmp0(gtk_widget_get_css_name(c), "row") == 0) {
        std::vector<std::string> out;
        texts(c, out);
        graphene_point_t top;
        const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        if (!out.empty() && gtk_widget_compute_point(c, list, &origin, &top)) rows.emplace_back(top.y, std::move(out));
        continue;
      }
      walk(c);
    }
  };
  walk(list);
  std::ranges::sort(rows, {}, &std::pair<double, std::vector<std::string>>::first);
  std::vector<std::vector<std::string>> out;
  for (auto& [y, row] : rows) out.push_back(std::move(row));
  return out;
}

std::vector<std::string> drawn_names(TwDetailsView* details) {
  std::vector<std::string> names;
  for (const auto& row : drawn_rows(details)) names.push_back(row.front());
  return names;
}

// The texts of the drawn row of that name; empty when it is not drawn.
std::vector<std::string> drawn_row(TwDetailsView* details, const std::string& name) {
  for (auto& row : drawn_rows(details))
    if (row.front() == name) return row;
  return {};
}

TwSettingRow* row_titled(TwSettingsSection* section, const std::string& title) {
  GtkWidget* body = GTK_WIDGET(SettingsSection::body(section));
  for (GtkWidget* c = gtk_widget_get_first_child(body); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
    if (!TW_IS_SETTINGS_GROUP(c)) continue;
    for (TwSettingRow* row : SettingsGroup::rows(TW_SETTINGS_GROUP(c)))
      if (SettingRow::title(row) == title) return row;
  }
  return nullptr;
}

GtkWidget* find_check(GtkWidget* root, const std::string& label) {
  if (GTK_IS_CHECK_BUTTON(root) && gtk_check_button_get_label(GTK_CHECK_BUTTON(root)) != nullptr &&
      label == gtk_check_button_get_label(GTK_CHECK_BUTTON(root)))
    return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_check(c, label)) return found;
  return nullptr;
}

GtkWidget* find_with_class(GtkWidget* root, const char* css) {
  if (gtk_widget_has_css_class(root, css)) return root;
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkWidget* found = find_with_class(c, css)) return found;
  return nullptr;
}

class ViewSettings : public WindowFixture {
 protected:
  // A shown window at the folder in the details view, once it lists that many items.
  TwBrowserWindow* window_at(AppContext& context, const fs::path& folder, guint items) {
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 1300, 800);
    if (!testing::present_and_wait(GTK_WIDGET(window))) return nullptr;
    BrowserWindow& w = BrowserWindow::of(window);
    if (w.navigate_to(uri_of(folder)) != std::nullopt) return nullptr;
    FolderPane& pane = FolderPane::of(w.parts().folder_pane);
    if (!wait([&] { return pane.listed_address() == uri_of(folder) && pane.item_count() == items; })) return nullptr;
    activate(window, "view", g_variant_new_string("details"));
    return wait([&] { return !drawn_rows(details(window)).empty(); }) ? window : nullptr;
  }
  static TwDetailsView* details(TwBrowserWindow* window) {
    return FolderPaneWidget::details_view(BrowserWindow::of(window).parts().folder_pane);
  }
  // Settings opened with the command bar's button, at Files & folders picked in the list.
  TwSettingsSection* open_files_settings(TwBrowserWindow* window) {
    BrowserWindow& w = BrowserWindow::of(window);
    if (!testing::press(GTK_WIDGET(CommandBar::settings_button(w.parts().command_bar)))) return nullptr;
    TwSettingsPage* page = nullptr;
    if (!wait([&] { return (page = w.parts().settings_page) != nullptr && gtk_widget_get_mapped(GTK_WIDGET(page)); }))
      return nullptr;
    for (TwCategoryRow* row : SettingsNavigation::category_rows(page))
      if (CategoryRow::category(row) == SettingsCategory::FilesAndFolders && !testing::press(GTK_WIDGET(row)))
        return nullptr;
    TwSettingsSection* files = SettingsNavigation::section_of(page, SettingsCategory::FilesAndFolders);
    return wait([&] { return gtk_widget_get_mapped(GTK_WIDGET(files)); }) ? files : nullptr;
  }
  // Presses the switch of the row with the pointer; false when a person could not.
  static bool press_switch(TwSettingsSection* files, const std::string& title, bool now_on) {
    TwSettingRow* row = row_titled(files, title);
    if (row == nullptr) return false;
    GtkWidget* control = gtk_widget_get_last_child(GTK_WIDGET(SettingRow::control_slot(row)));
    if (!GTK_IS_SWITCH(control)) return false;
    bring_into_view(control);
    if (!testing::press(control)) return false;
    return wait([&] { return bool(gtk_switch_get_active(GTK_SWITCH(control))) == now_on; }, 3000);
  }
  // Folder Options opened from the command bar's See more menu.
  static GtkWindow* open_folder_options(TwBrowserWindow* window) {
    TwCommandBar* bar = BrowserWindow::of(window).parts().command_bar;
    GtkWidget* more = find_with_class(GTK_WIDGET(CommandBar::file_commands(bar)), "more-command");
    if (more == nullptr) ADD_FAILURE() << "no See more button";
    if (more == nullptr || !testing::press(more)) return nullptr;
    MenuPopover& menu = MenuPopover::of(CommandBar::more_popover(bar));
    if (!wait([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu.widget())) && menu.row_count() > 0; }, 5000))
      return nullptr;
    // The row that reads "Options", whatever rows the menu holds before it.
    GtkWidget* row = nullptr;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(menu.list())); c != nullptr; c = gtk_widget_get_next_sibling(c))
      if (GTK_IS_LIST_BOX_ROW(c) && ("\n" + testing::texts_under(c)).find("\n" + translate("Options") + "\n") != std::string::npos)
        row = c;
    if (row == nullptr) ADD_FAILURE() << "no Options row";
    if (row == nullptr || !testing::press(row)) return nullptr;
    GtkWindow* found = nullptr;
    wait([&] {
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        if (gtk_widget_has_css_class(w, "tw-folder-options") && gtk_widget_get_mapped(w)) found = GTK_WINDOW(w);
        g_object_unref(w);
      }
      return found != nullptr;
    }, 5000);
    return found;
  }
  // On the View tab, the check box pressed with the pointer, then OK; true once the window closed.
  static bool press_view_option(GtkWindow* options, const std::string& label, bool now_on) {
    if (!testing::press(testing::button_labelled(GTK_WIDGET(options), translate("View")))) return false;
    GtkWidget* check = find_check(GTK_WIDGET(options), translate(label));
    if (check == nullptr || !wait([&] { return gtk_widget_get_mapped(check) && gtk_widget_get_height(check) > 0; }, 3000))
      return false;
    bring_into_view(check);
    if (!testing::press(check)) return false;
    if (!wait([&] { return bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(check))) == now_on; }, 3000)) {
      ADD_FAILURE() << "the press did not change " << label;
      return false;
    }
    if (!testing::press(GTK_WIDGET(PropertiesWindow::buttons(options).ok))) return false;
    const auto shown = [&] {
      bool found = false;
      GListModel* toplevels = gtk_window_get_toplevels();
      for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
        found = found || (w == GTK_WIDGET(options) && gtk_widget_get_mapped(w));
        g_object_unref(w);
      }
      return found;
    };
    if (wait([&] { return !shown(); })) return true;
    ADD_FAILURE() << "OK left Folder Options open";
    return false;
  }
  AppContext& context() { return AppContext::of(state_->context()); }
  void SetUp() override {
    WindowFixture::SetUp();
    listed_ = folder_ / "listed";
  }
  fs::path listed_;
};

// "Relative dates (Today, Yesterday)" is off by default: a file changed now reads its full date.
// Turned on in one window's Settings, the other window's row reads "Today at ..." at once, and
// turned off again the full date comes back.
TEST_F(ViewSettings, RelativeDatesFollowTheirSwitchInEveryWindow) {
  fs::create_directories(listed_);
  std::ofstream(listed_ / "notes.txt") << "notes";
  struct stat st{};
  ASSERT_EQ(stat((listed_ / "notes.txt").c_str(), &st), 0);
  const std::string full = format_timestamp(std::int64_t(st.st_mtime));
  const auto relative = [](const std::string& text) {
    return text.starts_with("Today at ") || text.starts_with("Yesterday at ");
  };
  AppContext& app = build();
  TwBrowserWindow* shown = window_at(app, listed_, 1);
  ASSERT_NE(shown, nullptr);
  std::vector<std::string> row;
  EXPECT_TRUE(wait([&] { return (row = drawn_row(details(shown), "notes")).size() > 1 && row[1] == full; }, 3000))
      << "by default the date reads in full (" << full << "), not " << ::testing::PrintToString(row);

  TwBrowserWindow* settings = window_at(app, listed_, 1);
  ASSERT_NE(settings, nullptr);
  TwSettingsSection* files = open_files_settings(settings);
  ASSERT_NE(files, nullptr);
  ASSERT_TRUE(press_switch(files, "Relative dates (Today, Yesterday)", true));
  ASSERT_TRUE(wait([&] { return !app.preferences_copy().absolute_dates; }));
  EXPECT_TRUE(wait([&] { return (row = drawn_row(details(shown), "notes")).size() > 1 && relative(row[1]); }))
      << ::testing::PrintToString(row);

  ASSERT_TRUE(press_switch(files, "Relative dates (Today, Yesterday)", false));
  EXPECT_TRUE(wait([&] { return (row = drawn_row(details(shown), "notes")).size() > 1 && row[1] == full; }))
      << ::testing::PrintToString(row);
}

// "Sort folder shortcuts with folders" is off by default: a link to a folder sorts among the
// files. Turned on in another window's Settings, it moves up among the folders.
TEST_F(ViewSettings, FolderLinksSortWithFoldersOnceTheSwitchIsOn) {
  fs::create_directories(listed_ / "beta");
  fs::create_directories(folder_ / "elsewhere" / "target");
  for (const char* name : {"alpha.txt", "delta.txt"}) std::ofstream(listed_ / name) << name;
  fs::create_directory_symlink(folder_ / "elsewhere" / "target", listed_ / "gamma");
  AppContext& app = build();
  TwBrowserWindow* shown = window_at(app, listed_, 4);
  ASSERT_NE(shown, nullptr);
  const std::vector<std::string> among_files{"beta", "alpha", "delta", "gamma"};
  const std::vector<std::string> with_folders{"beta", "gamma", "alpha", "delta"};
  std::vector<std::string> names;
  EXPECT_TRUE(wait([&] { return (names = drawn_names(details(shown))) == among_files; }, 3000))
      << ::testing::PrintToString(names);

  TwBrowserWindow* settings = window_at(app, listed_, 4);
  ASSERT_NE(settings, nullptr);
  TwSettingsSection* files = open_files_settings(settings);
  ASSERT_NE(files, nullptr);
  ASSERT_TRUE(press_switch(files, "Sort folder shortcuts with folders", true));
  EXPECT_TRUE(wait([&] { return (names = drawn_names(details(shown))) == with_folders; }))
      << ::testing::PrintToString(names);
}

// A file's pop-up description shows under the pointer until "Show pop-up description for folder
// and desktop items" is unticked in Folder Options; then a name that fits shows no tooltip.
TEST_F(ViewSettings, UntickingPopUpDescriptionsTakesTheItemTooltipAway) {
  fs::create_directories(listed_);
  std::ofstream(listed_ / "notes.txt") << "notes";
  TwBrowserWindow* window = window_at(build(), listed_, 1);
  ASSERT_NE(window, nullptr);
  const auto name_label = [&]() -> GtkWidget* {
    const auto owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
    GtkWidget* cell = owners ? owners->cell_of_item(0, GTK_WIDGET(DetailsView::column_view(details(window)))) : nullptr;
    return cell != nullptr ? GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell))) : nullptr;
  };
  const std::string type_line = "Type: ";
  std::optional<std::string> tip;
  ASSERT_TRUE(wait([&] { return name_label() != nullptr && gtk_widget_get_mapped(name_label()); }));
  ASSERT_TRUE(hover(name_label()));
  EXPECT_TRUE(wait([&] { return (tip = shown_tooltip(GTK_WIDGET(window))) && tip->find(type_line) != std::string::npos; },
                   5000))
      << "no description under the pointer: " << tip.value_or("no tooltip");

  GtkWindow* options = open_folder_options(window);
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(press_view_option(options, "Show pop-up description for folder and desktop items", false));
  ASSERT_TRUE(wait([&] { return context().preferences_copy().hide_infotips; }));
  ASSERT_TRUE(hover(name_label()));
  // Longer than the tooltip delay that showed the description above.
  rest(2000);
  tip = shown_tooltip(GTK_WIDGET(window));
  EXPECT_FALSE(tip.has_value()) << *tip;
}

// The preview pane shows a selected text file's words until "Show preview handlers in preview
// pane" is unticked in Folder Options; ticked again, they come back.
TEST_F(ViewSettings, PreviewHandlersOffLeaveThePreviewPaneWithoutContents) {
  fs::create_directories(listed_);
  std::ofstream(listed_ / "notes.txt") << "the quick brown fox\n";
  TwBrowserWindow* window = window_at(build([](Preferences& p) {
                                        p.show_details_pane = true;
                                        p.preview_pane = true;
                                      }),
                                      listed_, 1);
  ASSERT_NE(window, nullptr);
  TwDetailsPane* pane = BrowserWindow::of(window).parts().details_pane;
  const auto words_shown = [&] {
    GtkTextView* text = PreviewContents::widgets(pane).text_view;
    return gtk_widget_get_mapped(GTK_WIDGET(text)) && testing::buffer_text(text).find("quick brown fox") != std::string::npos;
  };
  const auto owners = FolderPaneWidget::cell_owners(BrowserWindow::of(window).parts().folder_pane);
  GtkWidget* cell = owners->cell_of_item(0, GTK_WIDGET(DetailsView::column_view(details(window))));
  ASSERT_NE(cell, nullptr);
  GtkWidget* name = GTK_WIDGET(file_cell::name_label(TW_FILE_CELL(cell)));
  ASSERT_TRUE(testing::press(name, GRAPHENE_POINT_INIT(8, gtk_widget_get_height(name) / 2.0F)));
  ASSERT_TRUE(wait(words_shown)) << "the preview pane never showed the file";

  GtkWindow* options = open_folder_options(window);
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(press_view_option(options, "Show preview handlers in preview pane", false));
  ASSERT_TRUE(wait([&] { return context().preferences_copy().hide_preview_handlers; }));
  EXPECT_TRUE(wait([&] { return !words_shown(); })) << "the preview pane still shows the file's words";
  EXPECT_STREQ(gtk_stack_get_visible_child_name(DetailsPane::parts(pane).pages), "details");

  options = open_folder_options(window);
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(press_view_option(options, "Show preview handlers in preview pane", true));
  EXPECT_TRUE(wait(words_shown)) << "the words did not come back";
}

}  // namespace
}  // namespace tw
