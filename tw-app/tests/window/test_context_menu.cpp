// Context-menu triggers on a view through real clicks and keys, and the shared entries that
// every context menu gets.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/window/context_menu/context_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"

namespace tw {
namespace {

using testing::wait_for;
using testing::xdotool;

std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.label);
  return out;
}

MenuItem entry(const char* label, const char* action) {
  MenuItem item;
  item.label = label;
  item.action = action;
  return item;
}

TEST(ContextMenuEntries, ExtrasGoAboveShowMoreOptionsOrAroundProperties) {
  const std::vector<MenuItem> extras = {entry("Service actions", "win.manage-service-actions"),
                                        entry("Open as administrator\u2026", "win.open-as-administrator")};
  std::vector<MenuItem> compact = {entry("Open", "win.open"), MenuItem::make_separator(),
                                   entry("Show more options", "win.show-more-options")};
  insert_menu_extras(compact, extras);
  EXPECT_EQ(labels(compact), (std::vector<std::string>{"Open", "-", "Service actions",
                                                       "Open as administrator\u2026", "-",
                                                       "Show more options"}));
  std::vector<MenuItem> classic = {entry("Open", "win.open"), entry("Properties", "win.properties")};
  insert_menu_extras(classic, extras);
  EXPECT_EQ(labels(classic), (std::vector<std::string>{"Open", "-", "Service actions",
                                                       "Open as administrator\u2026", "-",
                                                       "Properties"}));
  std::vector<MenuItem> plain = {entry("Open", "win.open")};
  insert_menu_extras(plain, extras);
  EXPECT_EQ(labels(plain).back(), "Open as administrator\u2026");
  std::vector<MenuItem> untouched = {entry("Open", "win.open")};
  insert_menu_extras(untouched, {});
  EXPECT_EQ(untouched.size(), 1u);

  const std::vector<ServiceActionEntry> actions = {{"a", "Resize <b>images</b>", true},
                                                   {"b", "Not enabled", true},
                                                   {"c", "Does not apply", false}};
  const std::vector<std::string> enabled = {"a", "c"};
  const auto services = service_action_menu_items(actions, enabled);
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(services[0].label, "Resize <b>images</b>");
  EXPECT_STREQ(g_variant_get_string(services[0].target.get(), nullptr), "a");

  EXPECT_EQ(labels(heading_entries(false)),
            (std::vector<std::string>{"Collapse group", "Expand all groups", "Collapse all groups", "-"}));
  EXPECT_EQ(heading_entries(true)[0].action, "win.expand-group");
  EXPECT_EQ(heading_entries(true)[0].accel_label, std::optional<std::string>("Right"));
  const GdkRectangle r = click_rectangle(12.9, -3.7);
  EXPECT_EQ(r.x, 12);
  EXPECT_EQ(r.y, -3);
  EXPECT_EQ(click_rectangle(NAN, 1e12).x, 0);
  EXPECT_EQ(click_rectangle(NAN, 1e12).y, 2147483647);
}

class ViewWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = GTK_WINDOW(g_object_new(GTK_TYPE_WINDOW, "title", "tw-context-test",
                                     "default-width", 400, "default-height", 300, nullptr));
    view = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_focusable(view, TRUE);
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    gtk_window_set_child(window, view);
    ContextMenuHooks hooks;
    hooks.select_for_click = [this](GtkWidget*, double, double) { ++presses; };
    hooks.popup_from_keyboard = [this](GtkWidget*, bool compact) { keyboard.push_back(compact); };
    hooks.build = [this](GtkWidget*, const ContextMenuRequest& request) {
      requests.push_back(request);
      show_context_menu(context_menu_of(view), {entry("Open", "win.open")}, {entry("Cut", "win.cut")}, request);
    };
    install_context_menu_triggers(view, std::move(hooks));
    EXPECT_TRUE(has_context_menu_triggers(view));
    menu = context_menu_of(view);
    gtk_window_present(window);
    ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(view); }, 3000));
  }
  void TearDown() override { gtk_window_destroy(window); }
  GtkWindow* window = nullptr;
  GtkWidget* view = nullptr;
  TwMenuPopover* menu = nullptr;
  int presses = 0;
  std::vector<bool> keyboard;
  std::vector<ContextMenuRequest> requests;
};

TEST_F(ViewWindow, TheMenuKeyAsksForTheMenuAndTheLooksShowAsAsked) {
  EXPECT_EQ(find_menu_popover_child(view), menu);
  EXPECT_EQ(context_menu_of(view), menu);  // one menu, whoever asks
  EXPECT_TRUE(context_menu_compact(view, GdkModifierType(0)));
  EXPECT_FALSE(context_menu_compact(view, GDK_SHIFT_MASK));  // Shift gives the classic look
  if (testing::have_xdotool()) {
    ASSERT_TRUE(xdotool("search --sync --name tw-context-test windowfocus --sync"));
    gtk_widget_grab_focus(view);
    wait_for([] { return false; }, 100);
    ASSERT_TRUE(xdotool("key Menu"));
    ASSERT_TRUE(wait_for([&] { return !keyboard.empty(); }, 3000));
    EXPECT_TRUE(keyboard[0]);
  }
  ContextMenuRequest request;
  request.rect = click_rectangle(100, 120);
  show_context_menu(menu, {entry("Open", "win.open")}, {entry("Cut", "win.cut")}, request);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "compact"));
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(menu), "legacy"));
  EXPECT_EQ(MenuPopover::of(menu).strip_items().size(), 1u);
  gtk_popover_popdown(GTK_POPOVER(menu));
  request.compact = false;
  request.keyboard = true;
  show_context_menu(menu, {entry("Open", "win.open")}, {entry("Cut", "win.cut")}, request);
  ASSERT_TRUE(wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 3000));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(menu), "legacy"));
  EXPECT_TRUE(MenuPopover::of(menu).underline_access_keys());
  EXPECT_TRUE(MenuPopover::of(menu).strip_items().empty());
  EXPECT_TRUE(MenuPopover::of(menu).items()[0].bold);  // the classic form
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace tw
