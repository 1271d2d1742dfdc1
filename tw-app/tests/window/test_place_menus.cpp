// Place menus and the sidebar's menus: the entries each kind of place gets in both styles,
// and a real sidebar's background, head-row and hidden-place menus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <fstream>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/tests/window/menu_rows.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/search/cache.hpp"
#include "tw-app/window/actions/action_params.hpp"
#include "tw-app/window/actions/help.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/home_page/home_menu.hpp"
#include "tw-app/window/actions/window_action.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/window/place_menus.hpp"
#include "tw-app/window/place_popup/place_popup.hpp"
#include "tw-app/window/quick_access.hpp"
#include "tw-app/snapshot/scene_runner.hpp"
#include "tw-app/window/sidebar/menu.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/toast.hpp"
#include "tw-app/tests/support/press.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-core/integration/terminal_icon.hpp"
#include "tw-core/location/crumbs.hpp"

namespace tw {
namespace {

using SidebarMenus = WindowFixture;

// Flattens a menu to one string for each entry in its order, with "-" for a separator, so one
// comparison checks both the entries and where the dividers stand. Submenus are not entered: a
// submenu gives just the label of its head.
std::vector<std::string> labels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.label);
  return out;
}

// The window shown and its sidebar laid out, as a person sees it before pointing at a row.
GtkListBox* laid_out_sidebar(TwBrowserWindow* window, TwSidebar* sidebar) {
  // A null list tells the caller that the window was not shown or that the list got no height
  // within five seconds. Row bounds read before that would not give usable pointer positions.
  if (!testing::present_and_wait(GTK_WIDGET(window))) return nullptr;
  GtkListBox* list = Sidebar::list(sidebar);
  if (!testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000)) return nullptr;
  // The condition is never true, so this is a plain pause of 200 ms for the layout to settle. Its
  // result is meant to be dropped.
  testing::wait_for([] { return false; }, 200);
  return list;
}

// Compares whole labels at the top level only: "Copy" is not found in a menu that has just "Copy
// as path", and an entry inside a submenu does not count.
bool has(const std::vector<MenuItem>& items, const std::string& label) {
  return std::ranges::any_of(items, [&](const MenuItem& i) { return i.label == label; });
}

TEST(PlaceMenus, EntriesByKindOfPlace) {
  // One facts object serves the whole test, and own_commands is switched on the way: off for the
  // first ejecting checks and the phone, on for the classic drive and the volume, off again for
  // the saved location. A block moved elsewhere in the test is checked under other facts.
  PlaceMenuFacts facts;
  // An empty bin: the clearing entry is there, dimmed.
  auto bin = place_menu(place_target::RecycleBin{false}, facts, true);
  EXPECT_EQ(labels(bin.items), (std::vector<std::string>{"Open", "Open in new tab", "Open in new window", "-", "Empty Recycle Bin"}));
  // The comparison above has already shown that the last entry is "Empty Recycle Bin", so back()
  // is that entry.
  EXPECT_EQ(bin.items.back().availability, MenuAvailability::Refused);

  place_target::Drive drive{.address = "file:///media/usb", .can_eject = true, .can_stop = true, .removable = true};
  facts.own_commands = false;
  // The drive can both eject and stop. With false as the second argument the two are folded into
  // one entry, and ejecting wins; with true each gets an entry of its own.
  auto plain = eject_entries(drive, false);
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].action, "win.eject");
  auto both = eject_entries(drive, true);
  EXPECT_EQ(labels(both), (std::vector<std::string>{"Eject", "Safely remove"}));
  place_target::Drive stop_only{.address = "file:///media/x", .can_stop = true};
  // A drive that can stop but not eject still shows the label "Eject", yet the command behind it
  // is win.safely-remove. That is why both label and action are checked: the label alone does not
  // tell which command runs.
  auto stop = eject_entries(stop_only, false);
  ASSERT_EQ(stop.size(), 1u);
  EXPECT_EQ(stop[0].label, "Eject");
  EXPECT_EQ(stop[0].action, "win.safely-remove");

  // A phone: "Disconnect device", and the compact strip's Copy is refused with the reason.
  place_target::Drive phone{.address = "mtp://phone/", .can_disconnect = true, .drive_kind = 1};
  auto phone_menu = place_menu(phone, facts, true);
  EXPECT_TRUE(has(phone_menu.items, "Disconnect device"));
  // The refusal is text kept on the entry itself, so the entry stays in the strip and can give its
  // reason. This differs from the pinned share below, whose Copy is left out altogether.
  EXPECT_EQ(phone_menu.strip[0].refusal, "A phone or camera cannot be copied. Open it and select what to copy.");
  EXPECT_FALSE(has(phone_menu.items, "Format\u2026"));

  // Classic removable drive with a disk tool: Format once, then Open in Disks, then ejecting.
  facts.own_commands = true;
  drive.has_disk_tool = true;
  // The false here asks for the classic look. The labels are copied into a vector of their own, so
  // the iterator found below stays valid after the menu model is gone.
  auto classic = labels(place_menu(drive, facts, false).items);
  EXPECT_EQ(std::ranges::count(classic, std::string("Format\u2026")), 1);
  const auto format = std::ranges::find(classic, std::string("Format\u2026"));
  // The neighbours are read by stepping from this iterator, so the test has to stop here when the
  // entry is missing; stepping from end() would read outside the vector.
  ASSERT_NE(format, classic.end());
  EXPECT_EQ(*(format - 1), "-");
  EXPECT_EQ(*(format + 1), "Open in Disks");
  EXPECT_EQ(*(format + 2), "Eject");

  EXPECT_EQ(labels(place_menu(place_target::UnmountedVolume{"vol-1"}, facts, true).items),
            (std::vector<std::string>{"Mount volume"}));
  // A pinned folder at an SMB share has no Copy anywhere.
  auto share = place_menu(place_target::PinnedFolder{"smb://nas/share"}, facts, true);
  // Nothing has been put on the clipboard for this menu, and the strip is empty.
  // APinnedShareOffersOnlyPasteInItsStrip checks the other case, where a copied folder brings in
  // Paste.
  EXPECT_TRUE(share.strip.empty());
  EXPECT_FALSE(has(share.items, "Copy"));
  // A saved location without own commands and no disconnect address ends with Remove.
  facts.own_commands = false;
  auto saved = place_menu(place_target::SavedNetworkLocation{"smb://nas/share", std::nullopt}, facts, true);
  EXPECT_EQ(saved.items.back().label, "Remove saved location");
  // The count takes in separators as well as entries, because labels() gives a "-" for each
  // divider.
  EXPECT_EQ(labels(favorites_menu("file:///f.txt", true, false).items).size(), 13u);
}

// Each place entry shows the picture its command names.
TEST(PlaceMenus, EntriesShowTheirCommandsPictures) {
  // Looks an entry up by its label and gives the code of its glyph. A missing entry gives nullopt,
  // which equals no number, so the comparisons below fail for a lost entry just as they do for a
  // wrong picture.
  const auto code_of = [](const std::vector<MenuItem>& items, const std::string& label) {
    const auto found = std::ranges::find(items, label, &MenuItem::label);
    return found == items.end() ? std::nullopt : glyph_id_code(found->glyph);
  };
  const auto pinned = place_menu(place_target::PinnedFolder{"file:///home/u/Work"}, PlaceMenuFacts{}, true).items;
  EXPECT_EQ(code_of(pinned, "Open in new window"), 13);
  EXPECT_EQ(code_of(pinned, "Unpin from Quick access"), 14);
  EXPECT_EQ(code_of(pinned, "Properties"), 157);
  // The second argument says whether the file is a favourite already. False gives the adding entry
  // and true the removing one, and each must name a glyph of its own: 134 against 135.
  EXPECT_EQ(code_of(favorites_menu("file:///f.txt", false, true).items, "Add to Favorites"), 134);
  EXPECT_EQ(code_of(favorites_menu("file:///f.txt", true, true).items, "Remove from Favorites"), 135);
}

TEST_F(SidebarMenus, BackgroundHeadAndHiddenPlaceMenus) {
  // The preference is set while the context is built, so the window opens with the gallery already
  // hidden and no later settings change has to be waited for.
  AppContext& context = build([](Preferences& prefs) { prefs.hidden_sidebar_places = {"tw:gallery"}; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // Lists the hidden places too. The loop below needs this to meet the gallery row, whose menu
  // offers just "Show".
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-show-all", nullptr);
  // Handles up to twenty pending events without blocking: with FALSE an iteration returns at once
  // when nothing is waiting, so an idle loop cannot hang the test.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  GtkListBox* list = Sidebar::list(sidebar);
  // Gives the vertical middle of a row in the coordinates of the list, which is what
  // sidebar_menu() expects. Entry i and list row i belong together, so an index into the entries
  // serves for the widget too.
  auto y_of = [&](std::size_t index) {
    GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(index)));
    graphene_rect_t b;
    EXPECT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(list), &b));
    return double(b.origin.y + b.size.height / 2);
  };
  // Has to come before the first y_of() call: until the list has a height the rows have no bounds
  // worth asking for.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));

  // A y of one million lies below every row, so the point hits the background and not a place. The
  // show_sidebar_menu() call further down uses the same trick.
  const auto background = sidebar_menu(sidebar, true, 1, 1e6);
  ASSERT_TRUE(background);
  EXPECT_EQ(background->items[0].label, "Show This PC");
  EXPECT_TRUE(background->items[0].checked);
  EXPECT_TRUE(has(background->items, "Show all entries"));

  const auto& entries = Sidebar::entries(sidebar);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A row may have no address, and address() is then null, so the pointer is tested before it is
    // read.
    if (entries[i].address() != nullptr && *entries[i].address() == "tw:gallery") {
      // The hidden states run parallel to the entries: the same index names the same row, and 1
      // marks a place that is listed although it is hidden.
      ASSERT_EQ(Sidebar::hidden_states(sidebar)[i], 1);
      const auto shown = sidebar_menu(sidebar, true, 1, y_of(i));
      ASSERT_TRUE(shown);
      EXPECT_EQ(labels(shown->items), (std::vector<std::string>{"Show"}));
    }
    // A kind of 1 together with the section picks the head row of This PC.
    if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc) {
      const auto head = sidebar_menu(sidebar, false, 1, y_of(i));
      ASSERT_TRUE(head);
      EXPECT_EQ(head->items[0].label, "Collapse");
      EXPECT_EQ(glyph_id_code(head->items[0].glyph), 40);  // the small arrow of an open section
      EXPECT_TRUE(has(head->items, "Add a network location"));
      EXPECT_EQ(head->items.back().label, "Hide section \u201cThis PC\u201d");
      // No network drive is mapped: the disconnect entry says so.
      const auto disconnect = std::ranges::find_if(head->items, [](const MenuItem& i) { return i.label == "Disconnect network drive"; });
      ASSERT_NE(disconnect, head->items.end());
      EXPECT_EQ(disconnect->refusal, "No network drive is connected.");
      // The entry depends on whether the desktop has a system information program. Comparing both
      // sides as booleans lets the test hold on a machine with one and on a machine without.
      EXPECT_EQ(has(head->items, "Properties"), bool(find_system_info_app()));
    }
  }
  TwMenuPopover* below = show_sidebar_menu(sidebar, 1, 1e6);
  EXPECT_NE(below, nullptr);
  // Closed first: a click outside an open menu only closes it.
  if (below != nullptr) gtk_popover_popdown(GTK_POPOVER(below));

  // A real middle click on a place row opens it in a background tab, on the row's expander
  // button too; below the rows, nothing.
  if (!testing::have_xdotool()) return;
  // The tab count and the address are noted before the click, because the place may open as a new
  // tab or in the current one; the wait after the click accepts either change.
  const std::size_t tabs = browser.tabs().size();
  const std::string shown = browser.current_location();
  // An ASSERT inside a lambda leaves the lambda and not the test, so after a failed pointer move
  // the lines below a call still run. The pause of 400 ms gives the window time to react, which
  // matters most where nothing is expected to happen.
  const auto middle_click = [&](GtkWidget* widget, double x, double y) {
    ASSERT_TRUE(testing::pointer_to(widget, x, y));
    ASSERT_TRUE(testing::xdotool("click 2"));
    testing::wait_for([] { return false; }, 400);
  };
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].address() != nullptr && *entries[i].address() == "tw:pc") {
      // Finds the expander among the buttons of the row by its style class and clicks its middle,
      // so the press lands on a child widget and not on the bare row. The loop ends after this one
      // click.
      GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)));
      GtkWidget* expander = nullptr;
      for (GtkWidget* button : collect_child_buttons(row))
        if (gtk_widget_has_css_class(button, "side-expander")) expander = button;
      ASSERT_NE(expander, nullptr);
      middle_click(expander, gtk_widget_get_width(expander) / 2.0, gtk_widget_get_height(expander) / 2.0);
      break;
    }
  // The tab actions decide how the place opens; it opens.
  EXPECT_TRUE(testing::wait_for([&] { return browser.tabs().size() == tabs + 1 || browser.current_location() != shown; }, 3000));
  // Noted afresh, since the click on the place has changed the count or the address. The check of
  // the empty space compares with this later state.
  const std::size_t opened = browser.tabs().size();
  const std::string now = browser.current_location();
  GtkWidget* last = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(entries.size()) - 1));
  graphene_rect_t end;
  ASSERT_TRUE(gtk_widget_compute_bounds(last, GTK_WIDGET(list), &end));
  // The click goes 2 pixels above the lower edge of the list, so more than 4 pixels of free space
  // are required. With the last row ending at 600 and a list height of 610, the click lands at
  // 608, below the rows; when the rows fill the list, the check is left out.
  if (gtk_widget_get_height(GTK_WIDGET(list)) > end.origin.y + end.size.height + 4) {
    middle_click(GTK_WIDGET(list), 20, gtk_widget_get_height(GTK_WIDGET(list)) - 2.0);
    EXPECT_EQ(browser.tabs().size(), opened);
    EXPECT_EQ(browser.current_location(), now);
  }
}

// A pinned folder compresses and creates things in itself: every entry of both submenus names
// the folder, the heads none.
// Pins the folder, shows the window and gives the middle of the pinned row, in list coordinates.
std::optional<double> pinned_row_middle(BrowserWindow& browser, const std::string& address) {
  TwSidebar* sidebar = browser.parts().sidebar;
  // Pinning goes on after this call returns, so the function waits first for the pin to end and
  // then for its row to appear. A pin that does not end, a row that does not come or bounds that
  // cannot be computed give nullopt.
  pin_location(browser, address);
  if (!testing::wait_for([&] { return !pin_in_progress(browser); }, 10000)) return std::nullopt;
  gtk_window_present(GTK_WINDOW(browser.widget()));
  GtkListBox* list = Sidebar::list(sidebar);
  std::optional<int> index;
  // The entries are read again at each poll, because the row for the new pin arrives some time
  // after the pin itself has ended. The address must match to the letter, and the row must carry
  // the pin mark.
  if (!testing::wait_for([&] {
        const auto& entries = Sidebar::entries(sidebar);
        for (std::size_t i = 0; i < entries.size(); ++i)
          if (entries[i].pinned && entries[i].address() && *entries[i].address() == address) index = int(i);
        return index && gtk_widget_get_height(GTK_WIDGET(list)) > 0;
      }, 5000))
    return std::nullopt;
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  graphene_rect_t b;
  // The bounds are taken relative to the list and not to the window, so callers can pass the
  // result straight to sidebar_menu() or to pointer_to() on the list.
  if (!gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, *index)), GTK_WIDGET(list), &b))
    return std::nullopt;
  return b.origin.y + b.size.height / 2;
}

TEST(PlaceMenus, NewItemsCreateInThePlace) {
  // Gives "(none)" both for an entry without a target and for a target that is not a string, so
  // neither can be mistaken for an entry whose target is an empty string. The type is tested first
  // because g_variant_get_string() accepts only string types.
  const auto text_of = [](const MenuItem& item) {
    return item.target && g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_STRING)
               ? std::string(g_variant_get_string(item.target.get(), nullptr))
               : std::string("(none)");
  };
  // The label is set to the action name so that the loop below can tell, entry by entry, that
  // wrapping changes the action but leaves the label alone.
  const auto with_target = [](const char* action, GVariant* target) {
    MenuItem item;
    item.label = action;
    item.action = action;
    if (target != nullptr) item.target = MenuItem::make_parameter(target);
    return item;
  };
  MenuItem templates = with_target("win.show-templates", nullptr);
  templates.accel_label = "T";
  templates.submenu = {with_target("win.new-from-template", g_variant_new_string("/t/Letter.odt"))};
  std::vector<MenuItem> items = {
      with_target("win.new-folder", nullptr),
      with_target("app.new-window", g_variant_new_string("x")),
      with_target("win.new-number", g_variant_new_uint32(7)),
      with_target("win.new-path", g_variant_new_object_path("/a/b")),
      with_target("win.new-sig", g_variant_new_signature("as")),
      MenuItem::make_separator(),
      templates,
  };
  const std::vector<MenuItem> made = new_in_place_items(items, "file:///p");
  ASSERT_EQ(made.size(), items.size());
  // Two literals are split in the middle because a hex escape takes in every hex digit that
  // follows it: in "\x1fapp" the "a" would become part of the escape. Object paths and signatures
  // pass through as text like strings; the number 7 leaves the last piece empty.
  const char* expected[] = {"file:///p\x1fwin.new-folder\x1f", "file:///p\x1f" "app.new-window\x1fx",
                            "file:///p\x1fwin.new-number\x1f", "file:///p\x1fwin.new-path\x1f/a/b",
                            "file:///p\x1fwin.new-sig\x1f" "as"};
  // Covers just the first five entries. The separator at index 5 and the submenu head at index 6
  // follow other rules and are checked on their own below.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(made[i].action, "win.new-in") << i;
    EXPECT_EQ(text_of(made[i]), expected[i]) << i;
    EXPECT_EQ(made[i].label, items[i].label);
  }
  // A separator must come through as a separator and without an action; wrapped like the others it
  // would become an entry that can be chosen.
  EXPECT_TRUE(made[5].separator);
  EXPECT_EQ(made[5].action, "");
  // A submenu head and its entries alike; the head keeps its extra text.
  EXPECT_EQ(text_of(made[6]), "file:///p\x1fwin.show-templates\x1f");
  EXPECT_EQ(made[6].accel_label, "T");
  ASSERT_EQ(made[6].submenu.size(), 1u);
  // The entry inside the submenu is wrapped in the same way as the top level, so it names the
  // place too and keeps its own template path as the last piece.
  EXPECT_EQ(text_of(made[6].submenu[0]), "file:///p\x1fwin.new-from-template\x1f/t/Letter.odt");
}

TEST(PlaceMenus, DriveEntriesDropFormatAndFollowTheIncludeFlag) {
  std::vector<MenuItem> items = {MenuItem::create("Open in Disks", "Settings", WindowAction::OpenInDisks),
                                 MenuItem::create("Format\u2026", "HardDrive", WindowAction::FormatDrive),
                                 MenuItem::create("Eject", "Eject", WindowAction::Eject)};
  // With the flag off nothing is left at all, not merely the formatting entry. With it on, only
  // the formatting entry goes and the others keep their order.
  EXPECT_TRUE(drive_menu_entries(items, false).empty());
  EXPECT_EQ(labels(drive_menu_entries(items, true)), (std::vector<std::string>{"Open in Disks", "Eject"}));
}

TEST(SidebarWidgets, ButtonsAndWidgetsBelowAWidgetInTreeOrder) {
  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // A new widget starts with a floating reference. Sinking it makes the test the owner of the
  // root, and the single unref at the end then frees the whole tree.
  g_object_ref_sink(root);
  GtkWidget* outer = gtk_button_new();
  GtkWidget* inner = gtk_button_new_with_label("inner");
  // A button inside a button shows that the search goes on below a button it has already listed
  // and does not stop at the first match on a branch.
  gtk_button_set_child(GTK_BUTTON(outer), inner);
  GtkWidget* label = gtk_label_new("text");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* toggle = gtk_toggle_button_new();
  gtk_box_append(GTK_BOX(box), toggle);
  gtk_widget_set_visible(toggle, FALSE);  // hidden buttons are listed too
  gtk_box_append(GTK_BOX(root), outer);
  gtk_box_append(GTK_BOX(root), label);
  gtk_box_append(GTK_BOX(root), box);
  EXPECT_EQ(collect_child_buttons(root), (std::vector<GtkWidget*>{outer, inner, toggle}));
  // The expected order is each widget before its own children, and those before its next sibling:
  // outer, inner, the label made for inner, the text label, the box and the toggle, which makes
  // six.
  const std::vector<GtkWidget*> all = collect_descendant_widgets(root);
  // The inner button's own label comes right after it; the root is not listed.
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], outer);
  EXPECT_EQ(all[1], inner);
  EXPECT_TRUE(GTK_IS_LABEL(all[2]));
  EXPECT_EQ(all[3], label);
  EXPECT_EQ(all[4], box);
  EXPECT_EQ(all[5], toggle);
  EXPECT_TRUE(collect_child_buttons(label).empty());
  g_object_unref(root);
}

TEST_F(SidebarMenus, PinnedFolderOffersCompressAndNewForItself) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "pinned");
  const std::string address = testing::uri_of(home / "pinned");
  const auto text_of = [](const MenuItem& item) {
    return item.target && g_variant_is_of_type(item.target.get(), G_VARIANT_TYPE_STRING)
               ? std::string(g_variant_get_string(item.target.get(), nullptr))
               : std::string("(none)");
  };
  // Serves both menus of this test. The flag tells whether a "New" entry must be present: the bare
  // place_menu() call has none, while the menu of the sidebar in a real window adds it.
  const auto check = [&](const std::vector<MenuItem>& items, bool with_new) {
    const auto compress = std::ranges::find_if(items, [](const MenuItem& i) { return i.label == "Compress to\u2026"; });
    ASSERT_NE(compress, items.end());
    // The head of the submenu only opens it and so carries no address; each of the four entries
    // inside names the folder to compress.
    EXPECT_EQ(text_of(*compress), "(none)");
    ASSERT_EQ(compress->submenu.size(), 4u);
    EXPECT_EQ(compress->submenu[0].action, "win.compress-to-zip-of");
    EXPECT_EQ(compress->submenu[3].action, "win.compress-to-of");
    for (const MenuItem& kind : compress->submenu) EXPECT_EQ(text_of(kind), address);
    const auto made = std::ranges::find_if(items, [](const MenuItem& i) { return i.label == "New"; });
    ASSERT_EQ(made != items.end(), with_new);
    // The iterator is end() in this case, so the checks that read through it must not run.
    if (!with_new) return;
    EXPECT_EQ(made->action, "win.new-in");
    EXPECT_EQ(text_of(*made), "(none)");
    ASSERT_FALSE(made->submenu.empty());
    EXPECT_EQ(made->submenu[0].action, "win.new-in");
    EXPECT_EQ(text_of(made->submenu[0]), address + "\x1fwin.new-folder\x1f");
    // The text made for the menu must also be readable by the function that takes it apart, or the
    // entry would look right and still not run.
    EXPECT_TRUE(parse_new_in(text_of(made->submenu[0])));
  };
  check(place_menu(place_target::PinnedFolder{address}, PlaceMenuFacts{}, true).items, false);

  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::optional<double> middle = pinned_row_middle(browser, address);
  ASSERT_TRUE(middle);
  const auto menu = sidebar_menu(sidebar, true, 1, *middle);
  ASSERT_TRUE(menu);
  check(menu->items, true);
}

// A pinned share is an ordinary folder to its strip: with files copied it offers Paste, and
// Copy, Cut, Rename and Delete are left out rather than shown unavailable.
TEST_F(SidebarMenus, APinnedShareOffersOnlyPasteInItsStrip) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "copied");
  const std::string share = "smb://nas/share";
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  // The folder has to be on the clipboard before the menu is asked for, since it is the clipboard
  // that brings Paste into the strip. Without this step the list compared at the end would have no
  // "Paste".
  g_action_group_activate_action(G_ACTION_GROUP(window), "copy-folder",
                                 g_variant_new_string(testing::uri_of(home / "copied").c_str()));
  const std::optional<double> middle = pinned_row_middle(browser, share);
  ASSERT_TRUE(middle);
  const auto menu = sidebar_menu(sidebar, true, 1, *middle);
  ASSERT_TRUE(menu);
  // Comparing the whole strip proves that the refused commands are absent; looking for Paste alone
  // would also accept dimmed entries beside it.
  EXPECT_EQ(labels(menu->strip), std::vector<std::string>{"Paste"});
}

// What each built row of a shown menu says, and the pictures its images draw.
struct ShownRow {
  // Joined from every visible label of the row, so it can hold more than the name of the entry.
  // Callers therefore search it for a piece of text and do not compare it whole.
  std::string text;
  // Borrowed pointers to widgets of the popover. They may be used only while the menu keeps the
  // rows they were read from, so the rows are collected anew after the menu is reopened.
  std::vector<GtkImage*> images;
  // Measured from the top of the popover; both stay 0 when the bounds of the row cannot be
  // computed.
  float top = 0, height = 0;
};

std::vector<ShownRow> shown_rows(TwMenuPopover* popover) {
  std::vector<ShownRow> rows;
  // Walks the widget tree from the top down. The row argument is null until a list row is met;
  // from there its descendants add their texts and images to that row, and labels outside any row
  // are ignored. A hidden widget is skipped together with everything below it.
  std::function<void(GtkWidget*, ShownRow*)> walk = [&](GtkWidget* at, ShownRow* row) {
    if (!gtk_widget_get_visible(at)) return;
    if (GTK_IS_LIST_BOX_ROW(at)) {
      rows.emplace_back();
      row = &rows.back();
      graphene_rect_t box;
      if (gtk_widget_compute_bounds(at, GTK_WIDGET(popover), &box)) row->top = box.origin.y, row->height = box.size.height;
    }
    if (row != nullptr && GTK_IS_LABEL(at)) row->text += gtk_label_get_text(GTK_LABEL(at));
    if (row != nullptr && GTK_IS_IMAGE(at)) row->images.push_back(GTK_IMAGE(at));
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      walk(c, row);
      if (row != nullptr && GTK_IS_LIST_BOX_ROW(at)) row = &rows.back();
    }
  };
  walk(GTK_WIDGET(popover), nullptr);
  return rows;
}

// Whether an image draws a picture the icon theme (our own icons included) really has.
bool draws_known_picture(GtkImage* image) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(image)));
  // A themed icon is shown by its name or GIcon string.
  if (const char* shown = themed_image_icon_name(image)) {
    // The stored text may be a plain icon name or the written form of a GIcon, and this call reads
    // both. It gives null for text it cannot read, which counts as an unknown picture.
    Ref<GIcon> icon = adopt(g_icon_new_for_string(shown, nullptr));
    if (!icon) return false;
    // An icon that is a file is not looked up in the theme, so the question for it is whether the
    // file exists.
    if (G_IS_FILE_ICON(icon.get())) return g_file_query_exists(g_file_icon_get_file(G_FILE_ICON(icon.get())), nullptr);
    return gtk_icon_theme_has_gicon(theme, icon.get());
  }
  // Reached when no themed name is kept for the image; what GTK itself stores then decides. There
  // is no default branch, so a storage type not listed here ends in the false after the switch.
  switch (gtk_image_get_storage_type(image)) {
    case GTK_IMAGE_ICON_NAME: return gtk_icon_theme_has_icon(theme, gtk_image_get_icon_name(image));
    case GTK_IMAGE_GICON: {
      GIcon* icon = gtk_image_get_gicon(image);
      if (G_IS_FILE_ICON(icon)) return g_file_query_exists(g_file_icon_get_file(G_FILE_ICON(icon)), nullptr);
      return gtk_icon_theme_has_gicon(theme, icon);
    }
    case GTK_IMAGE_PAINTABLE: return gtk_image_get_paintable(image) != nullptr;
    // An empty image draws nothing, so there is no wrong picture to report and it passes.
    case GTK_IMAGE_EMPTY: return true;
  }
  return false;
}

// A right click on a pinned folder: no row of the menu is blank and a divider takes no row's room
// (the sidebar's own section lines are spaced apart), and "Open in Terminal" there and in "Show
// more options" draws a picture the icon theme has (xterm's "mini.xterm" is its red and blue X).
TEST_F(SidebarMenus, TheTerminalRowDrawsAKnownPictureAndNoRowIsBlank) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "pinned");
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::optional<double> middle = pinned_row_middle(browser, testing::uri_of(home / "pinned"));
  ASSERT_TRUE(middle);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  // The terminal icon becomes known some time after the window is up. Waiting for it keeps the
  // menu from being judged too early, and the failure message below also reads its value.
  ASSERT_TRUE(testing::wait_for([] { return kept_terminal_icon().has_value(); }, 10000));
  testing::wait_for([] { return false; }, 200);
  // The synthetic clicks below are real input, so the window is given the focus first.
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  GtkListBox* list = Sidebar::list(sidebar);
  auto* menu = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), 40, *middle));
  testing::wait_for([] { return false; }, 100);
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)); }, 3000));
  testing::wait_for([] { return false; }, 300);

  const auto check = [](TwMenuPopover* shown) {
    const std::vector<ShownRow> rows = shown_rows(shown);
    ASSERT_FALSE(rows.empty());
    bool terminal = false;
    std::string seen;
    // The texts of all rows go into one string, so that a failed check can show the whole menu and
    // not just the row it stopped at.
    for (const ShownRow& row : rows) seen += "[" + row.text + "]";
    // Compares the gap above each row with half the height of that row. For rows 32 high, a row
    // ending at 132 followed by one at 140 leaves 8, below the limit of 16; a blank row between
    // them would add about 32 and fail.
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_LT(rows[i].top - (rows[i - 1].top + rows[i - 1].height), rows[i].height / 2)
          << "a blank row's room above \"" << rows[i].text << "\" in " << seen;
    for (const ShownRow& row : rows) {
      EXPECT_FALSE(row.text.empty()) << "a blank row in " << seen;
      if (row.text.find("Open in Terminal") == std::string::npos) continue;
      terminal = true;
      ASSERT_FALSE(row.images.empty());
      for (GtkImage* image : row.images) EXPECT_TRUE(draws_known_picture(image)) << "terminal icon " << *kept_terminal_icon();
    }
    // Without this check a menu that has no terminal row would pass, since the loop above looks at
    // pictures only in the row it finds.
    EXPECT_TRUE(terminal) << seen;
  };
  {
    SCOPED_TRACE("the menu");
    check(menu);
  }
  // "Show more options" reopens it in the classic look.
  const std::vector<ShownRow> rows = shown_rows(menu);
  const auto more = std::ranges::find_if(rows, [](const ShownRow& r) { return r.text.find("Show more options") != std::string::npos; });
  ASSERT_NE(more, rows.end());
  // A collected row keeps no pointer to its own widget, so the widget is found by climbing from
  // its first image to the list row around it. A row without an image leaves a null pointer, which
  // the check below catches.
  GtkWidget* more_row = GTK_WIDGET(more->images.empty() ? nullptr : more->images.front());
  while (more_row != nullptr && !GTK_IS_LIST_BOX_ROW(more_row)) more_row = gtk_widget_get_parent(more_row);
  ASSERT_NE(more_row, nullptr);
  ASSERT_TRUE(testing::pointer_to(more_row, 30, gtk_widget_get_height(more_row) / 2.0));
  testing::wait_for([] { return false; }, 100);
  ASSERT_TRUE(testing::xdotool("click 1"));
  // The same popover is used again for the classic look, so being visible is not enough: the
  // compact menu could still be showing. Only the look tells that the new menu has come.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(menu)) && MenuPopover::of(menu).legacy(); }, 3000));
  testing::wait_for([] { return false; }, 300);
  {
    SCOPED_TRACE("show more options");
    check(menu);
  }
  gtk_popover_popdown(GTK_POPOVER(menu));
}

// The keyboard's menus (Menu, Shift+F10), "Show more options" and Ctrl-click on real rows.
TEST_F(SidebarMenus, KeyboardMenusMoreOptionsAndCtrlClick) {
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  gtk_window_present(GTK_WINDOW(window));
  GtkListBox* list = Sidebar::list(sidebar);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  const auto& entries = Sidebar::entries(sidebar);
  int head = -1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc) head = int(i);
  // The index starts at -1, so this stops the test when no head row was found, before the index is
  // used to fetch a widget.
  ASSERT_GE(head, 0);
  GtkWidget* row = GTK_WIDGET(gtk_list_box_get_row_at_index(list, head));
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(row, GTK_WIDGET(list), &b));
  const double middle = b.origin.y + b.size.height / 2;

  // Nothing focused: the Menu key opens nothing and is not taken.
  EXPECT_FALSE(sidebar_menu_key(sidebar, GDK_KEY_Menu, GdkModifierType(0)));
  // The keyboard has no pointer position, so the focused row decides which menu opens. The call
  // before this one, made with no row focused, had to return false.
  ASSERT_TRUE(gtk_widget_grab_focus(row));
  EXPECT_TRUE(sidebar_menu_key(sidebar, GDK_KEY_Menu, GdkModifierType(0)));
  // The popover is found by its name on the sidebar. The pointer stays in use for the rest of the
  // test, because reopening the menu fills the same popover again.
  TwMenuPopover* menu = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  EXPECT_EQ(MenuPopover::of(menu).items().front().label, "Collapse");
  EXPECT_FALSE(MenuPopover::of(menu).legacy());  // the compact style is the default
  gtk_popover_popdown(GTK_POPOVER(menu));
  EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_has_focus(row); }, 2000));  // back on its row
  // "Show more options" opens the same menu again, classic.
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-more-options", nullptr);
  // Checked without waiting: the action has to open the menu before it returns. The row is not
  // named again either, so the menu must come from what was remembered at the last opening.
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  EXPECT_TRUE(MenuPopover::of(menu).legacy());
  EXPECT_EQ(MenuPopover::of(menu).items().front().label, "Collapse");
  gtk_popover_popdown(GTK_POPOVER(menu));
  ASSERT_TRUE(gtk_widget_grab_focus(row));
  EXPECT_TRUE(sidebar_menu_key(sidebar, GDK_KEY_F10, GDK_SHIFT_MASK));
  gtk_popover_popdown(GTK_POPOVER(menu));
  // Opens a real menu for the row of that name, so it has to be closed again; a name that no row
  // has gives null and opens nothing.
  EXPECT_NE(sidebar_menu_for_name(sidebar, entries[std::size_t(head)].name), nullptr);
  gtk_popover_popdown(GTK_POPOVER(menu));
  EXPECT_EQ(sidebar_menu_for_name(sidebar, "No such row"), nullptr);
  // The scenes' PlaceMenu step opens a row's menu by its name.
  SceneStep step{SceneStep::Kind::PlaceMenu, entries[std::size_t(head)].name};
  EXPECT_TRUE(run_scene_step(window, step).pause);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(menu)));
  gtk_popover_popdown(GTK_POPOVER(menu));
  step.text = "No such row";
  EXPECT_EQ(run_scene_step(window, step).failure, "the navigation pane has no row \u201cNo such row\u201d with a menu");

  // The places menu: one go-to entry per place row, a separator between sections.
  const std::vector<MenuItem> places = sidebar_places_menu_items(sidebar);
  // Counts what the menu should hold from the entries themselves, so the test does not depend on
  // which places this machine offers.
  std::size_t rows = 0, separators = 0;
  std::optional<SidebarSection> previous;
  for (const SidebarEntry& entry : entries) {
    if (entry.address() == nullptr) continue;
    // Adds one when the section differs from that of the previous row with an address; the first
    // such row has no previous one and adds nothing. Four rows in the sections A, A, B, C give two
    // separators, so six menu entries.
    separators += previous && *previous != entry.section;
    previous = entry.section;
    ++rows;
  }
  ASSERT_EQ(places.size(), rows + separators);
  EXPECT_EQ(places.front().label, entries.front().name);
  EXPECT_EQ(places.front().action, "win.go-to");
  EXPECT_EQ(std::ranges::count_if(places, [](const MenuItem& i) { return i.separator; }), long(separators));
  // Guards the counts above: with places of only one section they would agree without a separator
  // ever being tested.
  EXPECT_GT(separators, 0u);
  // With the sidebar shown, the Places button is not.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(BrowserWindow::of(window).built().places_button)));

  // Ctrl-click: on the row's name a tab opens, in front with Shift; on the section's expander
  // button, or without Ctrl, nothing.
  struct Case {
    double x;
    GdkModifierType state;
    const char* action;  // "" for none
  };
  GtkWidget* expander = nullptr;
  // Searches the tree below the row without recursion: down to the first child where there is one,
  // otherwise up to the nearest widget that has a next sibling and over to it. Climbing back to
  // the row itself means that all of it has been seen, and the search ends with a null pointer.
  for (GtkWidget* w = gtk_widget_get_first_child(row); w != nullptr && expander == nullptr;) {
    if (gtk_widget_has_css_class(w, "side-expander")) expander = w;
    else if (GtkWidget* c = gtk_widget_get_first_child(w)) w = c;
    else {
      while (w != row && gtk_widget_get_next_sibling(w) == nullptr) w = gtk_widget_get_parent(w);
      w = w == row ? nullptr : gtk_widget_get_next_sibling(w);
    }
  }
  ASSERT_NE(expander, nullptr);
  graphene_rect_t e;
  ASSERT_TRUE(gtk_widget_compute_bounds(expander, GTK_WIDGET(list), &e));
  const double on_expander = e.origin.x + e.size.width / 2;
  // Picks a point on the name well away from the expander, whichever side that is on. For a row
  // from 0 to 200 with the expander at 12, the point is 120; with the expander in the right half
  // it is 40 from the left edge.
  const double on_name = on_expander < b.origin.x + b.size.width / 2 ? b.origin.x + b.size.width * 0.6 : b.origin.x + 40;
  const Case cases[] = {
      {on_name, GDK_CONTROL_MASK, "win.open-tab-background"},
      {on_name, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "win.open-tab"},
      {on_name, GdkModifierType(0), ""},
      {on_expander, GDK_CONTROL_MASK, ""},
  };
  for (const Case& c : cases) {
    const auto target = sidebar_ctrl_click_target(sidebar, c.x, middle, c.state);
    // No target is read as an empty action, so the table can write "nothing happens" as "" and one
    // comparison serves all four cases.
    EXPECT_EQ(target ? target->second : std::string(), c.action) << c.x << " " << int(c.state);
    if (target) {
      EXPECT_EQ(target->first, "tw:pc");
    }
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The window shows the Places button while the navigation pane is hidden; a real press on it
// opens one go-to entry per place.
TEST_F(SidebarMenus, ThePlacesButtonOfAHiddenPaneOpensThePlaces) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  TwBrowserWindow* window = open_window([](Preferences& p) {
    p.hide_sidebar = true;
    p.show_places_button = true;
  });
  gtk_window_present(GTK_WINDOW(window));
  GtkMenuButton* places_button = BrowserWindow::of(window).built().places_button;
  ASSERT_NE(places_button, nullptr);
  // Waits until the button is mapped, because being created is not enough for a press: the window
  // must have decided to show it while the pane is hidden.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(places_button)); }, 5000))
      << "the window does not show its Places button while the pane is hidden";
  GtkWidget* glyph = gtk_menu_button_get_child(places_button);
  ASSERT_NE(glyph, nullptr) << "the button shows the folder glyph";
  EXPECT_EQ(glyph_image_id(glyph), "Folder");
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(glyph)), 16);
  // A GtkMenuButton wraps an inner button that takes the click. It is the first child, and the
  // press has to go to it.
  GtkWidget* toggle = gtk_widget_get_first_child(GTK_WIDGET(places_button));
  ASSERT_TRUE(GTK_IS_BUTTON(toggle));
  ASSERT_TRUE(tw::testing::press(toggle));
  GtkPopover* places_popover = gtk_menu_button_get_popover(places_button);
  ASSERT_TRUE(TW_IS_MENU_POPOVER(places_popover));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(places_popover)); }, 3000));
  // The expected entries come from the same function that lists the places of the sidebar, so the
  // button must offer those places although the sidebar is not on screen.
  const std::vector<MenuItem> places = sidebar_places_menu_items(BrowserWindow::of(window).parts().sidebar);
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(labels(MenuPopover::of(TW_MENU_POPOVER(places_popover)).items()), labels(places));
  EXPECT_EQ(places.front().action, "win.go-to");
  gtk_menu_button_popdown(places_button);
}

// Real pointer input: the sidebar's menus open when button 3 is let go, not when it goes down,
// over a place row, a section head and the empty space below the rows alike.
TEST_F(SidebarMenus, TheMenusOpenOnTheReleaseOfTheSecondaryButton) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  GtkListBox* list = laid_out_sidebar(window, sidebar);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  // Fetched before anything is opened, so the same pointer can show that the menu is still closed
  // while the button is down and open after it is let go.
  GtkPopover* popover = GTK_POPOVER(MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu"));

  const auto& entries = Sidebar::entries(sidebar);
  // Finds the first row the given test accepts and gives a point at 60 percent of its width and
  // half its height, in list coordinates.
  const auto row_middle = [&](auto&& pick) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!pick(entries[i])) continue;
      graphene_rect_t b;
      EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i))), GTK_WIDGET(list), &b));
      return std::pair{double(b.origin.x + b.size.width * 0.6), double(b.origin.y + b.size.height / 2)};
    }
    // ASSERT cannot be used in a lambda that returns a value, so the failure is recorded and a
    // dummy point is returned. Both returns must have the same type, hence the written-out
    // doubles.
    ADD_FAILURE() << "no such row";
    return std::pair{0.0, 0.0};
  };
  std::vector<std::pair<std::string, std::pair<double, double>>> points = {
      {"place", row_middle([](const SidebarEntry& e) { return e.address() && *e.address() == "file:///"; })},
      {"section", row_middle([](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::ThisPc; })},
  };
  GtkWidget* last = GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(entries.size()) - 1));
  graphene_rect_t end;
  ASSERT_TRUE(gtk_widget_compute_bounds(last, GTK_WIDGET(list), &end));
  // The background is pressed 10 pixels below the last row, so at least 20 pixels must be free.
  // With rows that fill the list this point is left out and the two others are still tested.
  if (end.origin.y + end.size.height + 20 < gtk_widget_get_height(GTK_WIDGET(list)))
    points.push_back({"background", {10.0, double(end.origin.y + end.size.height + 10)}});

  for (const auto& [what, point] : points) {
    SCOPED_TRACE(what);
    // The expected menu is built for the very point that is pressed next, in the compact look,
    // which is also what a plain right click opens.
    const std::optional<ContextMenuModel> expected = sidebar_menu(sidebar, true, point.first, point.second);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), point.first, point.second));
    testing::wait_for([] { return false; }, 100);
    ASSERT_TRUE(testing::xdotool("mousedown 3"));
    // The button stays down during this pause. A menu that opened on the press would have appeared
    // by the end of it, so the check that follows means something.
    testing::wait_for([] { return false; }, 400);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(popover))) << "open while the button is still down";
    ASSERT_TRUE(testing::xdotool("mouseup 3"));
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
    EXPECT_EQ(labels(MenuPopover::of(TW_MENU_POPOVER(popover)).items()), labels(expected->items));
    gtk_popover_popdown(popover);
    // The popover must be gone before the next round, or that round's press would only close it
    // and open no new menu.
    testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(popover)); }, 2000);
  }
}

TEST_F(SidebarMenus, PlaceMenusPopUpAtThePointWithTheWindowsFacts) {
  AppContext& context = build([](Preferences& prefs) { prefs.disk_usage_analyzer = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  const PlaceMenuTarget drive = place_target::Drive{.address = "file:///media/usb", .removable = true};
  GtkWidget* sidebar = GTK_WIDGET(browser.parts().sidebar);

  EXPECT_TRUE(place_menu_flags(drive, sidebar).disk_usage) << "a local drive in a browser window";
  // The label belongs to no browser window, so the facts for it cannot draw on one. The test sinks
  // the floating reference to keep the label alive through the checks and drops it afterwards.
  GtkWidget* loose = gtk_label_new("outside");
  g_object_ref_sink(loose);
  const PlaceMenuFacts outside = place_menu_flags(drive, loose);
  EXPECT_FALSE(outside.disk_usage);
  EXPECT_TRUE(outside.own_commands);
  // The same value that SidebarFactsFollowTheWindowsRules sees for a place such as "tw:home" or
  // the Recycle Bin; a cached folder gives 0 there and one not yet cached gives 1.
  EXPECT_EQ(outside.cache_state, 2);
  g_object_unref(loose);

  // The modern look ends with "Show more options"; the classic one does not.
  TwMenuPopover* modern = popup_place_menu(drive, sidebar, true, nullptr, 10.6, 20.2);
  ASSERT_NE(modern, nullptr);
  EXPECT_EQ(MenuPopover::of(modern).items().back().label, "Show more options");
  GdkRectangle at{};
  // The menu points at a rectangle of one pixel, and the fractions of the given point are cut off
  // and not rounded: 10.6 and 20.2 become 10 and 20.
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(modern), &at));
  EXPECT_EQ((std::array{at.x, at.y, at.width, at.height}), (std::array{10, 20, 1, 1}));
  gtk_popover_popdown(GTK_POPOVER(modern));
  TwMenuPopover* classic = popup_place_menu(drive, sidebar, false, nullptr, 0, 0);
  ASSERT_NE(classic, nullptr);
  EXPECT_NE(MenuPopover::of(classic).items().back().label, "Show more options");
  gtk_popover_popdown(GTK_POPOVER(classic));

  // From a widget inside a pane, the menu hangs on the pane at the converted point.
  GtkWidget* pane = GTK_WIDGET(browser.parts().folder_pane);
  GtkWidget* inner = GTK_WIDGET(FolderPane::of(browser.parts().folder_pane).overlay());
  // Coordinates can be converted only after both widgets have been laid out, so the overlay has to
  // be mapped first.
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(inner); }, 5000));
  graphene_point_t from = GRAPHENE_POINT_INIT(5, 7), expected;
  // Converts the point 5, 7 from the inner widget to the pane with GTK's own function; the popover
  // hanging on the pane must point at the same place, with fractions cut off as above.
  ASSERT_TRUE(gtk_widget_compute_point(inner, pane, &from, &expected));
  TwMenuPopover* in_pane = popup_place_menu_at(drive, inner, true, 5, 7);
  ASSERT_NE(in_pane, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(in_pane)), pane);
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(in_pane), &at));
  EXPECT_EQ(at.x, int(expected.x));
  EXPECT_EQ(at.y, int(expected.y));
  gtk_popover_popdown(GTK_POPOVER(in_pane));
}

// "Show more options" reopens the last place menu, classic, at the same point; a request whose
// anchor is gone is dropped without a menu.
TEST_F(SidebarMenus, MoreOptionsReopensTheLastPlaceMenuInTheClassicStyle) {
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* sidebar = GTK_WIDGET(browser.parts().sidebar);
  const PlaceMenuTarget bin = place_target::RecycleBin{true};
  const auto more_options = [&] { g_action_group_activate_action(G_ACTION_GROUP(window), "place-more-options", nullptr); };

  TwMenuPopover* modern = popup_place_menu(bin, sidebar, true, nullptr, 12, 30);
  ASSERT_NE(modern, nullptr);
  ASSERT_EQ(MenuPopover::of(modern).items().back().action, "win.place-more-options");
  // The expected labels come straight from the classic menu of the same bin with default facts, so
  // the reopened menu is compared with the rule set and not with a copied list.
  const std::vector<std::string> classic_labels = labels(place_menu(bin, PlaceMenuFacts{}, false).items);
  gtk_popover_popdown(GTK_POPOVER(modern));
  // The action is given neither place nor point. Both have to come from what the last popup
  // remembered, and closing that popup beforehand must not have cleared it.
  more_options();
  TwMenuPopover* classic = MenuPopover::attached_to(sidebar, "place-menu");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(classic)));
  EXPECT_TRUE(MenuPopover::of(classic).legacy());
  EXPECT_EQ(labels(MenuPopover::of(classic).items()), classic_labels);
  GdkRectangle at{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(classic), &at));
  EXPECT_EQ((std::array{at.x, at.y}), (std::array{12, 30}));
  gtk_popover_popdown(GTK_POPOVER(classic));

  GtkWidget* gone = gtk_label_new("gone");
  g_object_ref_sink(gone);
  // Remembers a menu for a label that the next line lets go of, so the action that follows finds a
  // request whose anchor no longer exists. Asking directly with show_place_menu() must then give
  // null as well.
  remember_place_menu(browser, bin, gone, nullptr, 1, 1);
  g_object_unref(gone);
  more_options();
  EXPECT_EQ(show_place_menu(browser), nullptr);
}

// The sidebar's menus take their facts from the one rule set of the place popup: disk usage
// by kind of address, and the search-cache state of the folder, shown on a pinned row.
TEST_F(SidebarMenus, SidebarFactsFollowTheWindowsRules) {
  const std::filesystem::path home = g_get_home_dir();
  std::filesystem::create_directories(home / "cached");
  const std::string address = testing::uri_of(home / "cached");
  AppContext& context = build([](Preferences& prefs) { prefs.disk_usage_analyzer = true; });
  TwBrowserWindow* window = context.new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  TwSidebar* sidebar = browser.parts().sidebar;

  // One address of each kind with the expected answer: a local folder, SFTP and a phone can be
  // analysed, while SMB with or without a share, Google Drive and HTTP cannot. The preference is
  // on for this window, so a false comes from the address alone.
  const std::pair<const char*, bool> drives[] = {
      {"file:///media/usb", true}, {"smb://server/share", false}, {"smb://server", false},
      {"sftp://host/srv", true},   {"mtp://phone/", true},       {"google-drive://me/", false}, {"http://example.com/", false}};
  for (auto [drive, analysable] : drives)
    EXPECT_EQ(sidebar_place_menu_flags(sidebar, place_target::Drive{.address = drive}).disk_usage, analysable) << drive;

  ASSERT_TRUE(context.search_cache);
  // Gives the state as a number, so a failed comparison prints a value that can be read. The same
  // folder goes from 1 to 0 once it has been cached.
  const auto cache_state = [&](const std::string& folder) {
    return int(sidebar_place_menu_flags(sidebar, place_target::PinnedFolder{folder}).cache_state);
  };
  EXPECT_EQ(cache_state(address), 1);
  EXPECT_EQ(cache_state("tw:home"), 2);
  EXPECT_EQ(cache_state("smb://server"), 2);
  // Cached through the real index of the test's home.
  std::optional<SearchCacheResult<void>> added;
  context.search_cache->add_root(address, "", false, [&](SearchCacheResult<void> r) { added = std::move(r); });
  // Waits for the callback and for the new state together, since either alone would not show that
  // the folder is both accepted and reported as cached. The long limit leaves room for the real
  // indexing.
  ASSERT_TRUE(wait_until([&] { return added && cache_state(address) == 0; }, 30000));
  ASSERT_TRUE(*added);
  EXPECT_EQ(cache_state(address + "/"), 0) << "a trailing slash is ignored";
  EXPECT_EQ(int(sidebar_place_menu_flags(sidebar, place_target::RecycleBin{}).cache_state), 2);

  // The pinned row's classic menu shows the cache entry checked.
  const std::optional<double> middle = pinned_row_middle(browser, address);
  ASSERT_TRUE(middle);
  const auto menu = sidebar_menu(sidebar, false, 1, *middle);
  ASSERT_TRUE(menu);
  const auto cache = std::ranges::find_if(menu->items, [](const MenuItem& i) { return i.label == "Cache this folder for search"; });
  ASSERT_NE(cache, menu->items.end());
  EXPECT_EQ(cache->check, MenuCheck::Fixed);
  EXPECT_TRUE(cache->checked);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The root of a folder is the longest one that holds it; a root never holds a sibling whose
// name only starts like it.
TEST(PlaceRoots, TheLongestHoldingRootWins) {
  // "Documents" and "Docs again" name the same folder, one without and one with a trailing slash,
  // and "Home" holds both. This lets the first match and the longest match give different answers.
  const std::vector<NamedRoot> roots = {{"Home", "file:///home/ann"},
                                        {"Documents", "file:///home/ann/Documents"},
                                        {"Stick", "file:///media/ann/STICK"},
                                        {"Docs again", "file:///home/ann/Documents/"}};
  const struct {
    const char* folder;
    const char* first;    // "" for none
    const char* longest;  // "" for none
  } cases[] = {
      {"file:///home/ann/Documents/letters", "Home", "Docs again"},
      {"file:///home/ann/Documents", "Home", "Docs again"},
      {"file:///home/ann/Music", "Home", "Home"},
      {"file:///home/ann2/Music", "", ""},
      {"file:///media/ann/STICK/photos", "Stick", "Stick"},
      {"file:///media/ann/STICKY", "", ""},
  };
  for (const auto& c : cases) {
    Ref<GFile> file = adopt(g_file_new_for_uri(c.folder));
    // The first match goes by the order of the list: for ".../Documents/letters" it is "Home",
    // although the longest match is "Docs again". A folder under "ann2" has no root at all, since
    // containment goes by whole path parts and not by leading text.
    const auto first = first_containing_folder(roots, file.get());
    const auto longest = longest_containing_folder(roots, file.get());
    EXPECT_EQ(first ? first->name : "", c.first) << c.folder;
    EXPECT_EQ(longest ? longest->name : "", c.longest) << c.folder;
  }
  Ref<GFile> home = adopt(g_file_new_for_uri("file:///home/ann"));
  // The first argument is the item and the second the folder that may hold it. A folder counts as
  // within itself, with a trailing slash or without, but a parent is not within its child.
  EXPECT_TRUE(file_within(home.get(), "file:///home/ann/"));
  EXPECT_FALSE(file_within(home.get(), "file:///home/ann/Documents"));
}

// A place the window knows as a network place is marked so for the menu, one trailing "/"
// either way; a place of a loose widget gets no window facts at all.
TEST_F(SidebarMenus, KnownNetworkPlacesAreMarkedInTheFacts) {
  SettingsData data;
  data.shares.push_back(Bookmark{"smb://nas/projects/", "Projects"});
  // The settings file has to be on disk before build(), so that the share is already known when
  // the window asks about it.
  std::ofstream(folder_ / "settings.json") << SettingsData::to_file_text(data);
  build();
  TwBrowserWindow* window = AppContext::of(state_->context()).new_window(app_, std::nullopt);
  BrowserWindow& browser = BrowserWindow::of(window);
  GtkWidget* sidebar = GTK_WIDGET(browser.parts().sidebar);
  // The share is stored with a trailing slash and asked for without one. A single slash is
  // overlooked; the case with two slashes in the table below is a different address.
  EXPECT_TRUE(is_known_network_place(browser, "smb://nas/projects"));
  EXPECT_FALSE(is_known_network_place(browser, "smb://nas/other"));
  const struct {
    PlaceMenuTarget place;
    bool known;
  } cases[] = {
      {place_target::NetworkPlace{.address = "smb://nas/projects", .name = "Projects"}, true},
      {place_target::SavedNetworkLocation{.address = "smb://nas/projects/", .disconnect_address = std::nullopt}, true},
      {place_target::PinnedFolder{.address = "smb://nas/projects//"}, false},
      {place_target::NetworkPlace{.address = "smb://nas/elsewhere", .name = "Elsewhere"}, false},
      {place_target::RecycleBin{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(place_menu_flags(c.place, sidebar).known_network_place, c.known);
  GtkWidget* loose = gtk_label_new("outside");
  g_object_ref_sink(loose);
  // The first case is the place that the window has just recognised. From a widget outside any
  // browser window it must not be marked, so the answer depends on the window and not on the
  // address alone.
  EXPECT_FALSE(place_menu_flags(cases[0].place, loose).known_network_place);
  g_object_unref(loose);
}

// The two looks of a Recent file's menu: the order of each, what each drops, the favourite
// entry from the row's flag, and a name without an extension giving "Open with" without the
// application pieces.
TEST(HomeFileMenu, EachLookKeepsItsOwnEntriesInOrder) {
  // Builds a fresh set for each call, so one menu cannot change the pieces that the next one is
  // given.
  const auto pieces = [] {
    HomeItemPieces p;
    p.share = MenuItem::create("Share", "Share", WindowAction::Share);
    p.share_with = MenuItem::create("Share with", "Share", WindowAction::SendTo);
    p.open_with_submenu = MenuItem::create("Open with", "OpenWith", WindowAction::OpenWith);
    p.open_with_entries = {MenuItem::create("Open with\u2026", "OpenWith", WindowAction::OpenWith)};
    p.send_to = MenuItem::create("Send to", "Share", WindowAction::SendTo);
    p.create_shortcut = MenuItem::create("Create shortcut", "Link", WindowAction::CreateShortcut);
    p.open_in = {MenuItem::create("Edit in Gedit", "Edit", WindowAction::OpenWith)};
    p.first_app_icon = "app-icon";
    return p;
  };
  const std::string notes = "file:///home/ann/notes.txt";
  // The second argument is the favourite flag of the row and the last one chooses the look, true
  // for the compact one. The flag turns "Add to Favorites" here into "Remove from Favorites" in
  // the classic menu below.
  ContextMenuModel modern = HomePage::item_menu(notes, false, pieces(), true);
  EXPECT_EQ(labels(modern.strip), (std::vector<std::string>{"Copy", "Share"}));
  EXPECT_EQ(labels(modern.items),
            (std::vector<std::string>{"Open", "Open with", "Share with", "Open file location", "Remove from list",
                                      "Add to Favorites", "Compress to\u2026", "Copy as path", "Properties", "-",
                                      "Edit in Gedit"}));
  // The icon of the first application goes on "Open" in the compact look alone; the classic look
  // marks the same entry in bold instead. Both sides are checked, so neither mark can slip into
  // the other look.
  EXPECT_EQ(modern.items.front().app_icon, "app-icon");
  EXPECT_FALSE(modern.items.front().bold);
  ContextMenuModel classic = HomePage::item_menu(notes, true, pieces(), false);
  EXPECT_TRUE(classic.strip.empty());
  EXPECT_EQ(labels(classic.items),
            (std::vector<std::string>{"Open", "Edit in Gedit", "Remove from Favorites", "Remove from list",
                                      "Open with\u2026", "-", "Copy as path", "Share", "Restore previous versions",
                                      "-", "Send to", "-", "Copy", "-", "Create shortcut", "-", "Open file location",
                                      "-", "Properties"}));
  EXPECT_TRUE(classic.items.front().bold);
  EXPECT_FALSE(classic.items.front().app_icon);
  // The file's own entries carry its address.
  for (const MenuItem& item : classic.items)
    if (!item.separator && item.label != "Share" && item.label != "Send to" && item.label != "Create shortcut" &&
        item.label != "Edit in Gedit" && item.label != "Open with\u2026") {
      // The entries left out above are the ready-made pieces handed in, which were given no
      // address. For the others the target must exist before it is read as a string.
      ASSERT_TRUE(item.target) << item.label;
      EXPECT_STREQ(g_variant_get_string(item.target.get(), nullptr), notes.c_str()) << item.label;
    }

  // Three ways of having no extension: no dot at all, only the leading dot of a hidden file, and a
  // dot with nothing after it. In each case the first entry is "Open with" in place of "Open", and
  // it is the only one beginning with those words.
  for (const char* uri : {"file:///home/ann/README", "file:///home/ann/.bashrc", "file:///home/ann/draft."}) {
    for (bool look : {true, false}) {
      ContextMenuModel m = HomePage::item_menu(uri, false, pieces(), look);
      EXPECT_EQ(m.items.front().label, "Open with") << uri;
      EXPECT_EQ(std::ranges::count_if(m.items, [](const MenuItem& i) { return i.label.starts_with("Open with"); }), 1)
          << uri << " " << look << ": the application pieces go";
      EXPECT_EQ(m.items.front().action, "win.open-item-at");
    }
  }
  HomeItemPieces bare;
  EXPECT_EQ(labels(HomePage::item_menu(notes, false, bare, true).strip), std::vector<std::string>{"Copy"});
  const std::vector<std::string> classic_bare = labels(HomePage::item_menu(notes, false, bare, false).items);
  // The full classic menu above has six separators. Without "Send to" and "Create shortcut" the
  // two groups they stood in are empty and lose their dividers, which leaves four.
  EXPECT_EQ(std::ranges::count(classic_bare, "-"), 4) << "no separator stands for a missing piece";
}

// A Recent file of the home page gets the window's pieces in a browser window: the classic
// look lists sharing, Send to and "Create shortcut"; the modern one puts Share in its top row
// and leaves Send to and shortcuts out. A favourite file that is no home item gets neither.
TEST_F(SidebarMenus, HomeFilesGetTheirShareAndShortcutEntries) {
  auto [context, window, browser] = open_browser();
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkWidget* sidebar = GTK_WIDGET(browser.parts().sidebar);
  const std::string file = uri_of(std::filesystem::path(g_get_home_dir()) / "notes.txt");
  for (bool modern : {true, false}) {
    TwMenuPopover* home = popup_place_menu(place_target::FavoriteFile{.address = file, .home_item = true}, sidebar,
                                           modern, nullptr, 4, 4);
    ASSERT_NE(home, nullptr);
    const std::vector<MenuItem> items = MenuPopover::of(home).items();
    EXPECT_EQ(has(items, "Create shortcut"), !modern) << modern;
    EXPECT_EQ(has(items, "Send to"), !modern) << modern;
    // In the compact look Share sits in the strip at the top and so is missing from the rows
    // looked at here; the classic look lists it as a row.
    EXPECT_EQ(has(items, "Share"), !modern) << modern;
    EXPECT_TRUE(has(items, "Remove from list")) << modern;
    EXPECT_EQ(items.back().label == "Show more options", modern);
    gtk_popover_popdown(GTK_POPOVER(home));
  }
  const HomeItemPieces pieces = place_share_and_shortcut_entries(browser, file);
  EXPECT_TRUE(pieces.share) << "a single file outside a picker can be shared";
  EXPECT_TRUE(pieces.send_to);
  // The same file without the home_item mark. It must lose both the window's pieces and "Remove
  // from list", so these hang on the mark and not on the address.
  TwMenuPopover* plain = popup_place_menu(place_target::FavoriteFile{.address = file}, sidebar, false, nullptr, 4, 4);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(has(MenuPopover::of(plain).items(), "Create shortcut"));
  EXPECT_FALSE(has(MenuPopover::of(plain).items(), "Remove from list"));
  gtk_popover_popdown(GTK_POPOVER(plain));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using testing::menu_row_labelled;

// The known folders in Quick access are pins: each shows the pin mark and the pinned-folder
// menu, in both looks, and "Unpin from Quick access" chosen with the real pointer takes it out
// of Quick access (the settings then keep it hidden). Only the user's own pin is edited, cut,
// renamed or deleted from its menu.
TEST_F(SidebarMenus, KnownFoldersInQuickAccessAreUnpinnedFromTheirMenu) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path home = g_get_home_dir();
  // The folders have to exist before the window opens, so that the known ones can be listed in
  // Quick access from the start and the user's own can be pinned.
  for (const char* name : {"Documents", "Music", "mine"}) std::filesystem::create_directories(home / name);
  const std::string documents = uri_of(home / "Documents"), music = uri_of(home / "Music"), mine = uri_of(home / "mine");
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::optional<double> mine_middle = pinned_row_middle(browser, mine);
  ASSERT_TRUE(mine_middle);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkListBox* list = Sidebar::list(sidebar);
  // Looks only in the Quick access section, since the same folder may be listed elsewhere in the
  // sidebar. The index holds only until the rows change, so it is asked for again after each pin,
  // unpin or show.
  const auto index_of = [&](const std::string& address) -> std::optional<std::size_t> {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].section == SidebarSection::QuickAccess && entries[i].address() && same_place(*entries[i].address(), address))
        return i;
    return std::nullopt;
  };
  const auto middle_of = [&](const std::string& address) -> std::optional<std::pair<double, double>> {
    const auto index = index_of(address);
    if (!index) return std::nullopt;
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(*index))), GTK_WIDGET(list), &b))
      return std::nullopt;
    return std::pair{double(b.origin.x + b.size.width * 0.5), double(b.origin.y + b.size.height / 2)};
  };
  ASSERT_TRUE(testing::wait_for([&] { return index_of(documents) && index_of(music); }, 5000));
  for (const std::string& address : {documents, music, mine})
    EXPECT_TRUE(Sidebar::entries(sidebar)[*index_of(address)].pinned) << address;

  // The classic pinned-folder menu of a known folder and of the user's own pin.
  const struct {
    std::string address;
    bool user_pin;
  } looks[] = {{documents, false}, {mine, true}};
  for (const auto& c : looks) {
    SCOPED_TRACE(c.address);
    const auto at = middle_of(c.address);
    ASSERT_TRUE(at);
    const auto classic = sidebar_menu(sidebar, false, at->first, at->second);
    ASSERT_TRUE(classic);
    for (const char* label : {"Open", "Open in new tab", "Open in new window", "Unpin from Quick access",
                              "Previous versions", "Properties"})
      EXPECT_TRUE(has(classic->items, label)) << label;
    // The known folder and the user's own pin share one menu and differ in the editing entries:
    // Edit, Cut, Rename and Delete appear for the user's pin alone, so a known folder cannot be
    // deleted from here.
    EXPECT_EQ(has(classic->items, "Edit\u2026"), c.user_pin);
    for (const char* label : {"Cut", "Rename", "Delete"}) EXPECT_EQ(has(classic->items, label), c.user_pin) << label;
    EXPECT_FALSE(has(classic->items, "Hide")) << "a pin is unpinned, not hidden";
    const auto compact = sidebar_menu(sidebar, true, at->first, at->second);
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->items.front().label, "Open in new tab");
    EXPECT_TRUE(has(compact->items, "Unpin from Quick access"));
  }

  // Unpinning with the pointer, from the compact menu and (Shift held) the classic one.
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  const std::pair<std::string, bool> unpins[] = {{documents, false}, {music, true}};
  for (const auto& [address, shift] : unpins) {
    SCOPED_TRACE(address);
    TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
    // The rows are laid out again after the last unpin.
    testing::wait_for([] { return false; }, 300);
    // Measured anew in each round: after the first folder has left the list, the rows below it
    // have moved up and an older point would hit another row.
    const auto at = middle_of(address);
    ASSERT_TRUE(at);
    ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), at->first, at->second));
    testing::wait_for([] { return false; }, 100);
    // Shift is down only around the click that opens the menu, where it chooses the classic look.
    // It is let go before an entry is pressed, so it cannot change what the entry does.
    if (shift) {
      ASSERT_TRUE(testing::xdotool("keydown shift"));
    }
    ASSERT_TRUE(testing::xdotool("click 3"));
    if (shift) {
      ASSERT_TRUE(testing::xdotool("keyup shift"));
    }
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
    EXPECT_EQ(MenuPopover::of(popover).legacy(), shift);
    GtkWidget* unpin = menu_row_labelled(popover, "Unpin from Quick access");
    ASSERT_NE(unpin, nullptr) << "no Unpin in the menu of a known folder";
    ASSERT_TRUE(testing::press(unpin));
    EXPECT_TRUE(testing::wait_for([&] { return !index_of(address); }, 5000)) << "still in Quick access";
    // The row leaving the list is not enough: the folder also has to be recorded as hidden in the
    // settings, or it could come back the next time the list is built.
    const TextList hidden = context.settings()->copy_data().hidden_quick;
    EXPECT_TRUE(std::ranges::any_of(hidden, [&](const std::string& h) { return same_place(h, address); }));
    testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(popover)); }, 2000);
  }
  EXPECT_TRUE(index_of(mine));

  // "Show all entries" lists the unpinned known folders dimmed after the last Quick access row;
  // "Show" on one, with the pointer, puts it back in Quick access.
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-show-all", nullptr);
  // The state is returned with a reference that belongs to the caller, so the test gives it back
  // after reading it.
  GVariant* all = g_action_group_get_action_state(G_ACTION_GROUP(window), "sidebar-show-all");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(all));
  g_variant_unref(all);
  ASSERT_TRUE(testing::wait_for([&] { return index_of(documents) && index_of(music); }, 5000));
  for (const std::string& address : {documents, music}) {
    // A shown but hidden folder differs from a pin in several ways at once: it stands after the
    // user's own pin, has lost the pin mark, is marked in the parallel hidden states, and its row
    // widget carries the style class that dims it.
    const std::size_t at = *index_of(address);
    EXPECT_GT(at, *index_of(mine)) << address;
    EXPECT_FALSE(Sidebar::entries(sidebar)[at].pinned) << address;
    EXPECT_EQ(Sidebar::hidden_states(sidebar)[at], 1) << address;
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(at))), "hidden-place"));
  }
  testing::wait_for([] { return false; }, 300);
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  const auto at = middle_of(documents);
  ASSERT_TRUE(at);
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), at->first, at->second));
  testing::wait_for([] { return false; }, 100);
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
  GtkWidget* show = menu_row_labelled(popover, "Show");
  ASSERT_NE(show, nullptr) << "no Show in the menu of a hidden known folder";
  ASSERT_TRUE(testing::press(show));
  EXPECT_TRUE(testing::wait_for([&] {
    const TextList hidden = context.settings()->copy_data().hidden_quick;
    return std::ranges::none_of(hidden, [&](const std::string& h) { return same_place(h, documents); });
  }, 5000));
  // Switches the listing of hidden entries off again. Only now does the presence of Documents
  // prove that it is back as a pin; Music, which is still hidden, has to disappear.
  g_action_group_activate_action(G_ACTION_GROUP(window), "sidebar-show-all", nullptr);
  EXPECT_TRUE(testing::wait_for([&] {
    const auto back = index_of(documents);
    return back && Sidebar::entries(sidebar)[*back].pinned && !index_of(music);
  }, 5000));
}

// Records in the desktop's recently-used.xbel, of one MIME type: this program's own, one it made
// twice under its old and new names, another program's, and one both programs made.
struct RecentRecords {
  std::string ours, old_ours, theirs, shared;
  // Every pair that was registered. It is what add_recent_records() waits for on disk, so an
  // address with two applications appears twice.
  std::vector<std::pair<std::string, std::string>> made;  // address, application
};

// The records as the file on disk holds them: each address with its applications.
std::map<std::string, std::set<std::string>> recent_records_on_disk() {
  const std::string xbel = std::string(g_get_user_data_dir()) + "/recently-used.xbel";
  std::map<std::string, std::set<std::string>> found;
  GBookmarkFile* file = g_bookmark_file_new();
  // A file that is missing or cannot be read leaves the map empty and is no failure here; the
  // callers poll this function and simply see no records yet.
  if (g_bookmark_file_load_from_file(file, xbel.c_str(), nullptr)) {
    gsize n = 0;
    gchar** uris = g_bookmark_file_get_uris(file, &n);
    for (gsize i = 0; i < n; ++i) {
      gsize m = 0;
      gchar** apps = g_bookmark_file_get_applications(file, uris[i], &m, nullptr);
      // The names are copied into the set before the array from GLib is freed on the next line, so
      // nothing in the result points into freed memory.
      found[uris[i]] = std::set<std::string>(apps, apps + m);
      g_strfreev(apps);
    }
    g_strfreev(uris);
  }
  g_bookmark_file_free(file);
  return found;
}

RecentRecords add_recent_records(const char* mime, const std::string& suffix,
                                 std::string (*uri_of)(const std::filesystem::path&)) {
  const std::filesystem::path home = g_get_home_dir();
  RecentRecords r{uri_of(home / ("ours" + suffix)), uri_of(home / ("old" + suffix)),
                  uri_of(home / ("theirs" + suffix)), uri_of(home / ("shared" + suffix)), {}};
  GtkRecentManager* manager = gtk_recent_manager_get_default();
  // Earlier versions registered opened items under the process's program name as well, the
  // application id in a started program.
  if (g_get_prgname() == nullptr) g_set_prgname("io.orvalend.Development");
  // The registrations of one address add up: old_ours belongs to this program under two names,
  // shared to this program and to "gedit". Clearing has to tell these apart, although both have
  // two registrations.
  r.made = {{r.ours, "Tidewell"}, {r.old_ours, g_get_prgname()}, {r.old_ours, "Tidewell"},
            {r.theirs, "gedit"},  {r.shared, "Tidewell"},        {r.shared, "gedit"}};
  for (const auto& [uri, app] : r.made) {
    // Fields that are not set stay null. The casts are needed only because the C struct declares
    // its texts as changeable; the strings stay owned by the test and live through the call.
    GtkRecentData data{};
    data.mime_type = const_cast<char*>(mime);
    data.app_name = const_cast<char*>(app.c_str());
    data.app_exec = const_cast<char*>("x %u");
    gtk_recent_manager_add_full(manager, uri.c_str(), &data);
  }
  // The recent manager does not write its file at once. Waiting until each pair can be read back
  // makes sure that a record found missing later was removed and not merely late.
  EXPECT_TRUE(testing::wait_for(
      [&] {
        const auto found = recent_records_on_disk();
        return std::ranges::all_of(r.made, [&](const auto& m) { return found.contains(m.first) && found.at(m.first).contains(m.second); });
      },
      5000))
      << "the records were not written";
  return r;
}

// What this program alone recorded is gone from the file; another program's record stays, and
// so does its registration of a record both programs made.
void expect_only_own_records_gone(const RecentRecords& r) {
  // Waits for the first of this program's records to go, then reads the file once for all the
  // other checks, so they describe one and the same state of the file.
  ASSERT_TRUE(testing::wait_for([&] { return !recent_records_on_disk().contains(r.ours); }, 5000)) << "our own record stayed";
  const auto left = recent_records_on_disk();
  EXPECT_FALSE(left.contains(r.old_ours)) << "registered twice, by this program alone";
  ASSERT_TRUE(left.contains(r.theirs)) << "another program's record went";
  // Nothing may have been added to or taken from the other program's record, so the whole set is
  // compared. For the shared record below only the "gedit" registration is required.
  EXPECT_EQ(left.at(r.theirs), std::set<std::string>{"gedit"});
  ASSERT_TRUE(left.contains(r.shared)) << "a record another program made too is theirs as well";
  EXPECT_TRUE(left.at(r.shared).contains("gedit"));
}

// "Clear recent files" of the Recent files row forgets what this program alone recorded in the
// desktop's recently-used.xbel: another program's record stays, and so does its registration of
// a record both programs made.
TEST_F(SidebarMenus, ClearRecentFilesKeepsOtherProgramsRecords) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const RecentRecords records = add_recent_records("text/plain", ".txt", &uri_of);
  auto [context, window, browser] = open_browser();
  testing::press_sidebar_menu_row(window, browser.parts().sidebar, "recent:///", "Clear recent files");
  // A fatal failure inside a helper ends the helper and not the test. Without this line the test
  // would go on to look for removed records although the menu entry was never pressed.
  if (HasFatalFailure()) return;
  expect_only_own_records_gone(records);
}

// "Clear recent locations" of the Recent locations row does the same with the folders: another
// program's folder record stays in the desktop's file.
TEST_F(SidebarMenus, ClearRecentLocationsKeepsOtherProgramsFolderRecords) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  // The same four records as for files, but with the MIME type of a folder, which is what makes
  // them locations. The suffix keeps their addresses apart from those of the file test.
  const RecentRecords records = add_recent_records("inode/directory", "-folder", &uri_of);
  auto [context, window, browser] = open_browser();
  testing::press_sidebar_menu_row(window, browser.parts().sidebar, "tw:recent-locations", "Clear recent locations");
  if (HasFatalFailure()) return;
  expect_only_own_records_gone(records);
}

// A sidebar change that cannot be saved says so in the window that asked, and the sidebar keeps
// what it showed: "Hide section" chosen with the pointer while the settings lock cannot be taken.
TEST_F(SidebarMenus, AFailedSidebarChangeSaysTheSidebarCouldNotBeSaved) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkListBox* list = Sidebar::list(sidebar);
  const auto this_pc_head = [&]() -> std::optional<std::size_t> {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc) return i;
    return std::nullopt;
  };
  // The lock is blocked only after the sidebar has been built and laid out, so the window starts
  // normally and the failure falls on the change under test.
  ASSERT_TRUE(testing::wait_for([&] { return this_pc_head().has_value() && gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  // A folder where the lock file goes: every settings change fails to take the lock.
  std::filesystem::create_directories(folder_ / "settings.lock");

  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(*this_pc_head()))),
                                        GTK_WIDGET(list), &b));
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), b.origin.x + b.size.width * 0.5, b.origin.y + b.size.height / 2));
  testing::wait_for([] { return false; }, 100);
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");
  ASSERT_TRUE(testing::xdotool("click 3"));
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
  GtkWidget* hide = menu_row_labelled(popover, "Hide section \u201cThis PC\u201d");
  ASSERT_NE(hide, nullptr);
  ASSERT_TRUE(testing::press(hide));

  TwToast* toast = browser.parts().toast;
  // Gives an empty text while the toast is hidden, so waiting for any text also waits for the
  // toast to appear, and a label left over from earlier does not count.
  const auto toast_text = [&] {
    return gtk_widget_get_visible(GTK_WIDGET(toast)) ? std::string(gtk_label_get_text(Toast::of(toast).label())) : std::string();
  };
  ASSERT_TRUE(testing::wait_for([&] { return !toast_text().empty(); }, 5000));
  const std::string text = toast_text();
  // The message has to say both what failed and why: it starts with the sidebar sentence, and the
  // reason after it names the lock file that could not be taken.
  EXPECT_TRUE(text.starts_with("Could not save the sidebar: ")) << text;
  EXPECT_NE(text.find("settings.lock"), std::string::npos) << text;
  // The heading must still be listed and the saved preference must still be empty. Together they
  // show that the failed change left neither the view nor the settings half altered.
  EXPECT_TRUE(this_pc_head().has_value());
  EXPECT_TRUE(context.settings()->copy_preferences().hidden_sidebar_sections.empty());
}

// Each entry of the sidebar's menus names the glyph of its own command: a new tab's is not a new
// window's, Unpin's is not Pin's, Copy as path's is not Copy's. Real right-clicks (Shift held for
// the classic look) on a pinned folder, on This PC's heading and on the free space below the rows.
TEST_F(SidebarMenus, EachEntryNamesTheGlyphOfItsCommand) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path mine = std::filesystem::path(g_get_home_dir()) / "mine";
  std::filesystem::create_directories(mine);
  auto [context, window, browser] = open_browser();
  TwSidebar* sidebar = browser.parts().sidebar;
  const std::string address = testing::uri_of(mine);
  const std::optional<double> pinned = pinned_row_middle(browser, address);
  ASSERT_TRUE(pinned);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  GtkListBox* list = Sidebar::list(sidebar);
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::xdotool("windowfocus " + testing::window_xid(GTK_WIDGET(window))));
  TwMenuPopover* popover = MenuPopover::attached_to(GTK_WIDGET(sidebar), "sidebar-menu");

  const auto& entries = Sidebar::entries(sidebar);
  // Starts below zero so that the check after the loop can tell "not found" from a heading at the
  // very top of the list, whose middle is a small positive number.
  double heading = -1;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].kind == 1 && entries[i].section == SidebarSection::ThisPc) {
      graphene_rect_t b;
      ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i))), GTK_WIDGET(list), &b));
      heading = b.origin.y + b.size.height / 2;
    }
  ASSERT_GE(heading, 0);
  graphene_rect_t end;
  ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(entries.size()) - 1)),
                                        GTK_WIDGET(list), &end));
  // The background case needs a point 10 pixels below the last row, so at least 20 must be free.
  // Where the rows fill the list, the case is left out and the others still run.
  const bool free_space = end.origin.y + end.size.height + 20 < gtk_widget_get_height(GTK_WIDGET(list));

  struct Case {
    const char* what;
    double y;
    bool shift;
    std::vector<std::pair<const char*, int>> codes;
  };
  // The positions are worked out once, before any menu is opened. That holds because the cases
  // only open and close menus and choose nothing, so the rows stay where they are.
  std::vector<Case> cases = {
      {"pinned folder", *pinned, false,
       {{"Open in new tab", 21}, {"Open in new window", 13}, {"Unpin from Quick access", 14}, {"Copy as path", 11},
        {"New", 0}, {"Properties", 157}, {"Open in Terminal", 154}}},
      {"pinned folder, classic", *pinned, true,
       {{"Open", 77}, {"Open in new tab", 21}, {"Open in new window", 13}, {"Open folder with\u2026", 2},
        {"Unpin from Quick access", 14}, {"Previous versions", 86}, {"Properties", 157}}},
      {"This PC", heading, false, {{"Collapse", 40}, {"Open in new tab", 21}, {"Open in new window", 13},
                                   {"Add a network location", 1}, {"Map network drive\u2026", 100}}},
  };
  if (free_space)
    cases.push_back({"background", end.origin.y + end.size.height + 10, false,
                     {{"Show This PC", 95}, {"Show Network", 108}, {"Show all folders", 77}, {"Add entry\u2026", 0},
                      {"Show all entries", 75}, {"Small icons", 81}, {"Huge icons", 81}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::wait_for([] { return false; }, 200);
    ASSERT_TRUE(testing::pointer_to(GTK_WIDGET(list), 60, c.y));
    testing::wait_for([] { return false; }, 100);
    if (c.shift) {
      ASSERT_TRUE(testing::xdotool("keydown shift"));
    }
    ASSERT_TRUE(testing::xdotool("click 3"));
    if (c.shift) {
      ASSERT_TRUE(testing::xdotool("keyup shift"));
    }
    ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_visible(GTK_WIDGET(popover)); }, 3000));
    EXPECT_EQ(MenuPopover::of(popover).legacy(), c.shift);
    for (const auto& [label, code] : c.codes) {
      // Read again after each opening, since the popover is shared by all the cases and is filled
      // anew for each one.
      const auto& items = MenuPopover::of(popover).items();
      const auto found = std::ranges::find(items, std::string(label), &MenuItem::label);
      ASSERT_NE(found, items.end()) << label;
      // Compared as an optional, so a glyph without a code fails as a wrong one does. The
      // different codes for "Open in new tab" (21) and "Open in new window" (13) are the kind of
      // mix-up this guards against.
      EXPECT_EQ(glyph_id_code(found->glyph), std::optional<int>(code)) << label;
    }
    gtk_popover_popdown(GTK_POPOVER(popover));
    // The menu has to be closed before the next right click, which would otherwise only dismiss it
    // and leave the next case without a menu.
    testing::wait_for([&] { return !gtk_widget_get_visible(GTK_WIDGET(popover)); }, 2000);
  }
}

}  // namespace
}  // namespace tw
