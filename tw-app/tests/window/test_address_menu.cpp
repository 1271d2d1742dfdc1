// The address bar's menu and the address copy and paste actions of a real window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/address_menu.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/toast.hpp"

namespace tw {
namespace {

using AddressMenu = WindowFixture;
namespace fs = std::filesystem;

using testing::uri_of;

std::string clipboard_text(GtkWidget* widget) {
  GdkContentProvider* content = gdk_clipboard_get_content(gtk_widget_get_clipboard(widget));
  if (content == nullptr) return "<none>";
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  std::string out = "<not text>";
  if (gdk_content_provider_get_value(content, &value, nullptr)) out = g_value_get_string(&value);
  g_value_unset(&value);
  return out;
}

std::string toast_text(BrowserWindow& window) { return gtk_label_get_text(Toast::of(window.parts().toast).label()); }

TEST_F(AddressMenu, CopiesWithoutPasswordsAndPastesTrimmedText) {
  AppContext& context = build();
  context.clear_typed_addresses();
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkWidget* widget = GTK_WIDGET(window);
  struct Case {
    const char* address;
    const char* forbidden;
  };
  for (const Case& c : {Case{"ftp://ann:secret@host/pub", "secret"}, Case{"smb://ann:secret@nas/share", "secret"},
                        Case{"davs://ann:secret@dav.example/x", "ann"}}) {
    g_action_group_activate_action(G_ACTION_GROUP(window), "copy-address-as-text", g_variant_new_string(c.address));
    const std::string copied = clipboard_text(widget);
    EXPECT_EQ(copied.find(c.forbidden), std::string::npos) << c.address << " gave " << copied;
    EXPECT_FALSE(copied.empty()) << c.address;
    EXPECT_EQ(toast_text(browser), "Address copied.");
  }
  g_action_group_activate_action(G_ACTION_GROUP(window), "copy-address-as-text", g_variant_new_string("file:///tmp"));
  EXPECT_EQ(clipboard_text(widget), "/tmp");

  gdk_clipboard_set_text(gtk_widget_get_clipboard(widget), "  /tmp \n");
  g_action_group_activate_action(G_ACTION_GROUP(window), "paste-address", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == "file:///tmp"; }, 5000));
  EXPECT_TRUE(context.typed_addresses().empty());
  // A pasted address is read as a typed one: the home folder's tilde is expanded.
  const fs::path pasted = fs::path(g_get_home_dir()) / "pasted";
  fs::create_directories(pasted);
  gdk_clipboard_set_text(gtk_widget_get_clipboard(widget), "~/pasted");
  g_action_group_activate_action(G_ACTION_GROUP(window), "paste-address", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return browser.current_location() == uri_of(pasted); }, 5000))
      << browser.current_location();
  EXPECT_TRUE(context.typed_addresses().empty());
  gdk_clipboard_set_text(gtk_widget_get_clipboard(widget), "   ");
  g_action_group_activate_action(G_ACTION_GROUP(window), "paste-address", nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return toast_text(browser) == "The clipboard holds no address."; }, 5000));
}

TEST_F(AddressMenu, ACrumbGivesItsOwnFolderAndTheRestTheShownOne) {
  const fs::path home = g_get_home_dir();
  fs::create_directories(home / "m" / "n");
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  ASSERT_FALSE(browser.navigate_to(uri_of(home / "m" / "n")));
  TwAddressBar* bar = browser.parts().address_bar;
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(bar)) > 0; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);

  const std::vector<GtkWidget*> crumbs = AddressBar::crumb_buttons(bar);
  ASSERT_GE(crumbs.size(), 2u);
  GtkWidget* parent_crumb = crumbs[crumbs.size() - 2];
  graphene_rect_t bounds;
  ASSERT_TRUE(gtk_widget_compute_bounds(parent_crumb, GTK_WIDGET(bar), &bounds));
  show_location_menu_at(browser, bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2);
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(bar), "location-menu");
  const auto& items = MenuPopover::of(menu).items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].label, "Copy Address");
  EXPECT_EQ(items[0].action, "win.copy-address-of");
  EXPECT_STREQ(g_variant_get_string(items[0].target.get(), nullptr), uri_of(home / "m").c_str());
  EXPECT_EQ(items[3].action, "win.delete-address-history");
  gtk_popover_popdown(GTK_POPOVER(menu));

  // A point no pointer gives (NaN, beyond int) still opens the menu, for the shown folder.
  for (double odd : {std::nan(""), 1e300, -1e300}) {
    show_location_menu_at(browser, odd, odd);
    EXPECT_STREQ(g_variant_get_string(MenuPopover::of(menu).items()[1].target.get(), nullptr),
                 uri_of(home / "m" / "n").c_str());
    gtk_popover_popdown(GTK_POPOVER(menu));
  }

  // Away from the crumbs (the far right of the bar) the menu is for the shown folder.
  show_location_menu_at(browser, gtk_widget_get_width(GTK_WIDGET(bar)) - 2, 2);
  EXPECT_STREQ(g_variant_get_string(MenuPopover::of(menu).items()[1].target.get(), nullptr),
               uri_of(home / "m" / "n").c_str());
  gtk_popover_popdown(GTK_POPOVER(menu));
}

}  // namespace
}  // namespace tw
