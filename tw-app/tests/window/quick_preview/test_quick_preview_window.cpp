// The quick preview of a real window under real keys (xdotool): Space opens the card on the
// focused item, the arrows step through the pane with the selection following, each kind's
// body comes from its reader, and Escape gives the focus back to the item.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tw-app/tests/support/widget_pixels.hpp"
#include "tw-app/tests/window/quick_preview/preview_helpers.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/details_pane/contents.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-app/window/pane_pool/pane_pool.hpp"
#include "tw-app/window/split_view/split_view.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/status_bar/status_bar.hpp"
#include "tw-app/window/title_bar.hpp"
#include "tw-app/window/menu_popover/menu_popover.hpp"
#include "tw-app/app_context/app_context.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/tests/support/build_root.hpp"

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw {
void use_helper_program(std::string path);
namespace {

namespace fs = std::filesystem;

// Counts the key and button releases that reach a window, so a test knows its real input has been
// handled (each release comes after its press, and the X server keeps their order).
class InputCount {
 public:
  explicit InputCount(GtkWidget* window) : window_(window), controller_(gtk_event_controller_legacy_new()) {
    gtk_event_controller_set_propagation_phase(controller_, GTK_PHASE_CAPTURE);
    g_signal_connect(controller_, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
                       auto* self = static_cast<InputCount*>(data);
                       const GdkEventType type = gdk_event_get_event_type(event);
                       if (type == GDK_KEY_RELEASE) self->keys_.push_back(gdk_key_event_get_keyval(event));
                       else if (type == GDK_BUTTON_RELEASE) ++self->buttons_;
                       return FALSE;
                     }),
                     this);
    gtk_widget_add_controller(window_, controller_);
  }
  ~InputCount() { gtk_widget_remove_controller(window_, controller_); }
  InputCount(const InputCount&) = delete;
  InputCount& operator=(const InputCount&) = delete;
  // Waits until this many releases of the key have come since the count began.
  bool keys_released(guint keyval, int count) {
    return testing::wait_for([&] { return std::ranges::count(keys_, keyval) >= count; }, 5000);
  }
  bool buttons_released(int count) {
    return testing::wait_for([&] { return buttons_ >= count; }, 5000);
  }

 private:
  GtkWidget* window_;
  GtkEventController* controller_;
  std::vector<guint> keys_;
  int buttons_ = 0;
};

void write(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

class QuickPreviewWindow : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    root_ = folder_ / "items";
    fs::create_directories(root_);
  }
  TwBrowserWindow* open(const std::function<void(Preferences&)>& prefs = {}) {
    AppContext& context = build(prefs);
    TwBrowserWindow* window = context.new_window(app_, std::nullopt);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    gtk_window_present(GTK_WINDOW(window));
    EXPECT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 5000));
    EXPECT_EQ(BrowserWindow::of(window).navigate_to(uri_of(root_)), std::nullopt);
    const auto count = guint(std::distance(fs::directory_iterator(root_), fs::directory_iterator()));
    EXPECT_TRUE(testing::wait_for(
        [&] { return pane(window).listed_address() == uri_of(root_) && pane(window).item_count() == count; }, 10000));
    EXPECT_TRUE(key(window, ""));  // focuses the window
    pane(window).focus_items();
    pane(window).scroll_to_position(0, kScrollFocus | kScrollSelect);
    EXPECT_TRUE(testing::wait_for(
        [&] { return pane(window).focused_position() == 0u && pane(window).view_has_focus(); }, 5000));
    return window;
  }
  FolderPane& pane(TwBrowserWindow* window) { return FolderPane::of(BrowserWindow::of(window).parts().folder_pane); }
  static QuickPreview& card(TwBrowserWindow* window) { return QuickPreview::for_window(BrowserWindow::of(window)); }
  static bool key(TwBrowserWindow* window, const std::string& keys) {
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
    if (!testing::xdotool("windowfocus --sync " + xid)) return false;
    return keys.empty() || testing::xdotool("key --clearmodifiers " + keys);
  }
  std::vector<std::string> selected_names(TwBrowserWindow* window) {
    std::vector<std::string> out;
    for (guint p : pane(window).selected_positions()) out.push_back(pane(window).entry_at(p)->name);
    return out;
  }
  static std::string title(TwBrowserWindow* window) { return gtk_label_get_text(card(window).title); }
  static std::string subtitle(TwBrowserWindow* window) { return gtk_label_get_text(card(window).subtitle); }
  // The message under the note's art, empty when it has none.
  static std::string note_message(TwBrowserWindow* window) {
    GtkWidget* note = gtk_widget_get_first_child(GTK_WIDGET(card(window).room));
    GtkWidget* label = note != nullptr ? gtk_widget_get_last_child(note) : nullptr;
    return label != nullptr && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
  }
  static bool body_is(TwBrowserWindow* window, BodyKind kind) {
    return testing::wait_for([&] { return card(window).body_kind == kind; }, 5000);
  }
  fs::path root_;
};

// Widgets of a type below a widget, in widget order.
void collect(GtkWidget* root, GType type, std::vector<GtkWidget*>& out) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(root, type)) out.push_back(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    collect(c, type, out);
}
std::vector<GtkWidget*> below(GtkWidget* root, GType type) {
  std::vector<GtkWidget*> out;
  collect(root, type, out);
  return out;
}

// The card gives an item's size in binary steps with one fraction digit, "1.4 KB" for 1,405
// bytes, and a small file's as bytes.
TEST_F(QuickPreviewWindow, TheCardGivesTheSizeInBinarySteps) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.bin", std::string(1405, '\x01'));
  write(root_ / "b.bin", std::string(12, '\x01'));
  TwBrowserWindow* window = open();
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 1.4 KB")) << subtitle(window);
  ASSERT_TRUE(key(window, "Right"));
  ASSERT_TRUE(testing::wait_for([&] { return title(window) == "b.bin"; }, 3000));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 12 bytes")) << subtitle(window);
}

// The card's icons are the one the item's cell shows: the user's icon choice for its kind
// applies to the header and to the body's note alike.
TEST_F(QuickPreviewWindow, TheCardsIconFollowsTheUsersIconChoice) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "notes.txt", "words");
  write(root_ / "raw.bin", std::string("\x01\x02", 2));
  const std::uint32_t custom = art_code(ArtKind::ProgramIcon, 130);
  const std::uint32_t other = art_code(ArtKind::ProgramIcon, 131);
  TwBrowserWindow* window =
      open([&](Preferences& p) { p.file_icons = {{".txt", std::to_string(custom)}, {".bin", std::to_string(other)}}; });
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  EXPECT_EQ(ArtImage::art(card(window).icon), custom);
  ASSERT_TRUE(key(window, "Right"));
  ASSERT_TRUE(testing::wait_for([&] { return title(window) == "raw.bin"; }, 3000));
  ASSERT_TRUE(testing::wait_for([&] { return note_message(window) == "No preview available."; }, 5000));
  EXPECT_EQ(ArtImage::art(card(window).icon), other);
  GtkWidget* note = gtk_widget_get_first_child(GTK_WIDGET(card(window).room));
  ASSERT_TRUE(note != nullptr && TW_IS_ART_IMAGE(gtk_widget_get_first_child(note)));
  EXPECT_EQ(ArtImage::art(TW_ART_IMAGE(gtk_widget_get_first_child(note))), other);
}

TEST_F(QuickPreviewWindow, SpaceOpensArrowsStepAndEscapeReturnsTheFocus) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.csv", "x,y\n1,2\n");
  write(root_ / "b.py", "print('hi')\n");
  write(root_ / "c.bin", std::string("\x01\x02", 2));
  TwBrowserWindow* window = open();

  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  EXPECT_EQ(title(window), "a.csv");
  ASSERT_TRUE(body_is(window, BodyKind::Table));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 2 rows")) << subtitle(window);
  // The covered content takes no input while the card is open.
  EXPECT_FALSE(gtk_widget_get_can_target(gtk_overlay_get_child(GTK_OVERLAY(gtk_widget_get_parent(GTK_WIDGET(card(window).layer))))));

  ASSERT_TRUE(key(window, "Right"));
  ASSERT_TRUE(testing::wait_for([&] { return title(window) == "b.py"; }, 3000));
  ASSERT_TRUE(body_is(window, BodyKind::Code));
  EXPECT_EQ(selected_names(window), (std::vector<std::string>{"b.py"}));

  // Ctrl+Right does nothing; Right on the last item keeps it.
  InputCount input(GTK_WIDGET(window));
  ASSERT_TRUE(key(window, "ctrl+Right Right Right"));
  ASSERT_TRUE(input.keys_released(GDK_KEY_Right, 3));
  EXPECT_EQ(title(window), "c.bin");
  ASSERT_TRUE(body_is(window, BodyKind::Note));

  ASSERT_TRUE(key(window, "Escape"));
  ASSERT_TRUE(testing::wait_for([&] { return !card(window).shown(); }, 3000));
  EXPECT_EQ(card(window).body_kind, BodyKind::Empty);
  EXPECT_FALSE(card(window).item);
  EXPECT_EQ(pane(window).focused_position(), 2u);
  EXPECT_EQ(selected_names(window), (std::vector<std::string>{"c.bin"}));
  EXPECT_TRUE(pane(window).view_has_focus());
}

// Alt+Space over the open card is passed on and opens no system menu; with the card closed it
// opens the menu, whose check follows the preference.
TEST_F(QuickPreviewWindow, AltSpaceOverTheCardOpensNoSystemMenu) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.txt", "text\n");
  TwBrowserWindow* window = open();
  auto menu_shown = [&] {
    GtkPopover* menu = system_menu_popover(GTK_WINDOW(window));
    return menu != nullptr && gtk_widget_get_visible(GTK_WIDGET(menu));
  };
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  {
    InputCount input(GTK_WIDGET(window));
    ASSERT_TRUE(key(window, "alt+space"));
    ASSERT_TRUE(input.keys_released(GDK_KEY_space, 1));
  }
  EXPECT_FALSE(testing::wait_for(menu_shown, 500));
  ASSERT_TRUE(key(window, "Escape"));
  ASSERT_TRUE(testing::wait_for([&] { return !card(window).shown(); }, 3000));
  ASSERT_TRUE(key(window, "alt+space"));
  ASSERT_TRUE(testing::wait_for(menu_shown, 3000));
  MenuPopover& popover = MenuPopover::of(TW_MENU_POPOVER(system_menu_popover(GTK_WINDOW(window))));
  const auto items = popover.items();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().action, "win.system-title-bar");
  EXPECT_EQ(items.back().checked,
            AppContext::of(BrowserWindow::of(window).context()).preferences_copy().system_window_decorations);
  gtk_popover_popdown(system_menu_popover(GTK_WINDOW(window)));
}

// The card answers every key itself, except Tab and the keys of a focused button.
TEST_F(QuickPreviewWindow, KeysOfTheCard) {
  write(root_ / "a.bin", "a");
  write(root_ / "b.bin", "b");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  QuickPreview::open_at_focus(w);
  ASSERT_TRUE(card(window).shown());
  struct Case {
    guint keyval;
    GdkModifierType modifiers;
    bool on_button;
    bool consumed;
  } cases[] = {
      {GDK_KEY_Tab, GdkModifierType(0), false, false},
      {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, false, false},
      {GDK_KEY_Right, GDK_CONTROL_MASK, false, true},
      {GDK_KEY_Left, GdkModifierType(0), false, true},  // the first item: nothing before it
      {GDK_KEY_a, GdkModifierType(0), false, true},
      {GDK_KEY_space, GdkModifierType(0), true, false},
      {GDK_KEY_Return, GdkModifierType(0), true, false},
      {GDK_KEY_KP_Enter, GdkModifierType(0), true, false},
  };
  for (const Case& c : cases) {
    if (c.on_button) gtk_widget_grab_focus(GTK_WIDGET(card(window).open_button));
    else gtk_widget_grab_focus(card(window).card);
    EXPECT_EQ(QuickPreview::key_pressed(w, c.keyval, c.modifiers), c.consumed) << c.keyval;
    EXPECT_TRUE(card(window).shown()) << c.keyval;
    EXPECT_EQ(title(window), "a.bin") << c.keyval;
  }
  gtk_widget_grab_focus(card(window).card);
  EXPECT_TRUE(QuickPreview::key_pressed(w, GDK_KEY_Down, GdkModifierType(0)));
  EXPECT_EQ(title(window), "b.bin");
  EXPECT_TRUE(QuickPreview::key_pressed(w, GDK_KEY_space, GdkModifierType(0)));
  EXPECT_FALSE(card(window).shown());
}

// A press outside the card closes it; one on the card does not.
TEST_F(QuickPreviewWindow, APressOutsideTheCardClosesIt) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.bin", "a");
  TwBrowserWindow* window = open();
  QuickPreview::open_at_focus(BrowserWindow::of(window));
  graphene_rect_t bounds;
  ASSERT_TRUE(testing::wait_for(
      [&] { return QuickPreviewLayer::card_bounds(card(window).layer, &bounds) && bounds.origin.x > 20; }, 5000));
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))));
  double tx = 0, ty = 0;  // the window's shadow margins inside its surface
  gtk_native_get_surface_transform(GTK_NATIVE(window), &tx, &ty);
  auto at = [&](const graphene_point_t& p) { return std::to_string(int(p.x + tx)) + " " + std::to_string(int(p.y + ty)); };
  graphene_point_t inside;
  const graphene_point_t centre = GRAPHENE_POINT_INIT(bounds.origin.x + bounds.size.width / 2, bounds.origin.y + 40);
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(card(window).layer), GTK_WIDGET(window), &centre, &inside));
  InputCount input(GTK_WIDGET(window));
  ASSERT_TRUE(testing::xdotool("mousemove --window " + xid + " " + at(inside) + " click 1"));
  ASSERT_TRUE(input.buttons_released(1));
  EXPECT_TRUE(card(window).shown());
  graphene_point_t outside;
  const graphene_point_t edge = GRAPHENE_POINT_INIT(bounds.origin.x / 2, bounds.origin.y + bounds.size.height / 2);
  ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(card(window).layer), GTK_WIDGET(window), &edge, &outside));
  ASSERT_TRUE(testing::xdotool("mousemove --window " + xid + " " + at(outside) + " click 1"));
  EXPECT_TRUE(testing::wait_for([&] { return !card(window).shown(); }, 3000));
}

// Stepping past an item before its load starts shows only the item stepped to.
TEST_F(QuickPreviewWindow, QuickStepsLoadOnlyTheLastItem) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.csv", "1\n");
  write(root_ / "b.csv", "1\n2\n");
  write(root_ / "c.py", "x = 1\n");
  TwBrowserWindow* window = open();
  QuickPreview::open_at_focus(BrowserWindow::of(window));
  const std::uint64_t first = card(window).generation;
  QuickPreview::step(BrowserWindow::of(window), 1);
  QuickPreview::step(BrowserWindow::of(window), 1);
  EXPECT_EQ(card(window).generation, first + 2);
  EXPECT_EQ(card(window).body_kind, BodyKind::Note);
  ASSERT_TRUE(body_is(window, BodyKind::Code));
  // Nothing of the items stepped past is still waiting to load.
  EXPECT_EQ(card(window).pending_timeout, 0u);
  EXPECT_EQ(title(window), "c.py");
  EXPECT_EQ(card(window).body_kind, BodyKind::Code);
  EXPECT_EQ(subtitle(window).find("rows"), std::string::npos);
  QuickPreview::close(BrowserWindow::of(window));
}

TEST_F(QuickPreviewWindow, SpaceOnlySelectsWhenThePreferenceIsOffOrShiftIsHeld) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.txt", "a");
  write(root_ / "b.txt", "b");
  TwBrowserWindow* window = open([](Preferences& p) { p.space_quick_preview = false; });
  pane(window).scroll_to_position(1, kScrollFocus);
  InputCount input(GTK_WIDGET(window));
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(input.keys_released(GDK_KEY_space, 1));
  EXPECT_FALSE(card(window).shown());
  EXPECT_TRUE(testing::wait_for(
      [&] { return selected_names(window) == std::vector<std::string>{"a.txt", "b.txt"}; }, 5000));
  EXPECT_EQ(selected_names(window), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A name typed at speed and Space at once: the Space belongs to the typed name ("portrait-exif6 "
// finds the copy) and nothing opens; a Space after a second's pause opens the card on it.
TEST_F(QuickPreviewWindow, SpaceWhileTypingANameJoinsItAndAfterAPauseOpens) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  for (const char* name : {"a.txt", "portrait-exif6.txt", "portrait-exif6 copy.txt"}) write(root_ / name, name);
  TwBrowserWindow* window = open();
  InputCount input(GTK_WIDGET(window));
  ASSERT_TRUE(key(window, ""));
  ASSERT_TRUE(testing::xdotool_while_looping("type --delay 30 'portrait-exif6 '"));
  ASSERT_TRUE(input.keys_released(GDK_KEY_space, 1));
  EXPECT_TRUE(testing::wait_for(
      [&] { return selected_names(window) == std::vector<std::string>{"portrait-exif6 copy.txt"}; }, 3000));
  testing::wait_for([] { return false; }, 300);
  EXPECT_FALSE(card(window).shown()) << "the Space was part of the name";
  testing::wait_for([] { return false; }, 1200);
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  EXPECT_EQ(title(window), "portrait-exif6 copy.txt");
  QuickPreview::close(BrowserWindow::of(window));
}

TEST_F(QuickPreviewWindow, ShiftSpaceNeverOpens) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.txt", "a");
  TwBrowserWindow* window = open();
  InputCount input(GTK_WIDGET(window));
  ASSERT_TRUE(key(window, "shift+space"));
  ASSERT_TRUE(input.keys_released(GDK_KEY_space, 1));
  EXPECT_FALSE(card(window).shown());
}

// Tab from the card's last control goes round to its first, never to the files under it.
TEST_F(QuickPreviewWindow, TabStaysInsideTheCard) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.bin", "a");
  TwBrowserWindow* window = open();
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(testing::wait_for([&] { return card(window).shown(); }, 3000));
  GtkWidget* card_widget = card(window).card;
  InputCount input(GTK_WIDGET(window));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(key(window, "Tab"));
    ASSERT_TRUE(input.keys_released(GDK_KEY_Tab, i + 1));
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == card_widget || gtk_widget_is_ancestor(focus, card_widget)) << i;
  }
}

// With the preference on, Tab in the items goes to the other side of a split view and back.
TEST_F(QuickPreviewWindow, TabSwitchesTheSidesOfASplitViewWhenAsked) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  write(root_ / "a.txt", "a");
  TwBrowserWindow* window = open([](Preferences& p) { p.tab_switches_split_panes = true; });
  BrowserWindow& w = BrowserWindow::of(window);
  ASSERT_EQ(split_active_tab(w, uri_of(root_)), std::nullopt);
  using Side = PaneSide;
  auto items_focused = [&](Side side) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window));
    GtkWidget* items = FolderPane::of(PanePool::of(w).current_pane(side)).items_view();
    return int(w.active_side()) == int(side) && focus != nullptr && items != nullptr &&
           (focus == items || gtk_widget_is_ancestor(focus, items));
  };
  ASSERT_TRUE(testing::wait_for([&] {
    return FolderPane::of(PanePool::of(w).current_pane(Side::Start)).item_count() == 1 &&
           FolderPane::of(PanePool::of(w).current_pane(Side::End)).item_count() == 1;
  }, 10000));
  ASSERT_TRUE(activate_split_side(w, Side::Start));
  FolderPane::of(PanePool::of(w).current_pane(Side::Start)).focus_items();
  ASSERT_TRUE(testing::wait_for([&] { return items_focused(Side::Start); }, 3000));
  for (Side next : {Side::End, Side::Start}) {
    ASSERT_TRUE(key(window, "Tab"));
    EXPECT_TRUE(testing::wait_for([&] { return items_focused(next); }, 3000)) << int(next);
  }
}

// The top level of an archive, folders first; a member file shows the art of its name with the
// user's icon choice for it, as the archive browser does.
TEST_F(QuickPreviewWindow, AnArchiveListsItsTopLevel) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const fs::path zip = root_ / "pack.zip";
  const std::string command = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                              "z.writestr('one.txt','1'); z.writestr('dir/two.txt','22'); z.close()\" " +
                              zip.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::uint32_t custom = art_code(ArtKind::ProgramIcon, 130);
  TwBrowserWindow* window = open([&](Preferences& p) { p.file_icons = {{".txt", std::to_string(custom)}}; });
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(body_is(window, BodyKind::Archive));
  GtkWidget* body = gtk_widget_get_first_child(GTK_WIDGET(card(window).room));
  GtkWidget* count = gtk_widget_get_first_child(body);
  ASSERT_TRUE(GTK_IS_LABEL(count));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(count)), "2 items");
  // The Size cells carry a hidden art of their own; the shown ones are the Name cells'.
  std::vector<std::uint32_t> arts;
  ASSERT_TRUE(testing::wait_for([&] {
    arts.clear();
    for (GtkWidget* art : below(body, TW_TYPE_ART_IMAGE))
      if (gtk_widget_get_visible(art)) arts.push_back(ArtImage::art(TW_ART_IMAGE(art)));
    return arts.size() == 2;
  }, 5000));
  EXPECT_EQ(arts, (std::vector<std::uint32_t>{art_code(ArtKind::PlainFolder), custom}));
}

// A document is shown in a details pane of the card's own, in preview mode: here a text file.
TEST_F(QuickPreviewWindow, ADocumentShowsTheCardsDetailsPaneWithItsText) {
  write(root_ / "notes.md", "# Notes\nline two\n");
  TwBrowserWindow* window = open();
  QuickPreview::open_at_focus(BrowserWindow::of(window));
  EXPECT_EQ(card(window).body_kind, BodyKind::Document);
  TwDetailsPane* pane = card(window).pane;
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(pane)));
  EXPECT_STREQ(gtk_stack_get_visible_child_name(card(window).body), "pane");
  auto shown = [&] { return testing::buffer_text(PreviewContents::widgets(pane).text_view); };
  EXPECT_TRUE(testing::wait_for([&] { return shown() == "# Notes\nline two\n"; }, 5000)) << shown();
  QuickPreview::close(BrowserWindow::of(window));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(pane)));
}

// With remote previews off a document on a FUSE mount (bindfs, a folder not taken for remote)
// is not read into the card's pane, while the same file in its own folder is.
TEST_F(QuickPreviewWindow, ADocumentOnAFuseMountIsNotReadWithRemotePreviewsOff) {
  GLibPtr<char> bindfs{g_find_program_in_path("bindfs")};
  if (!bindfs) TW_SKIP_UNLESS_IN_ROOT("bindfs is missing");
  const fs::path real = folder_ / "real";
  fs::create_directories(real);
  write(real / "notes.md", "# Notes\n");
  int status = 0;
  const std::string mount = std::string(bindfs.get()) + " --no-allow-other '" + real.string() + "' '" + root_.string() + "'";
  if (!g_spawn_command_line_sync(mount.c_str(), nullptr, nullptr, &status, nullptr) || status != 0)
    TW_SKIP_UNLESS_IN_ROOT("no FUSE mount here");
  struct Unmount {
    fs::path at;
    ~Unmount() { (void)!system(("fusermount -u -z '" + at.string() + "'").c_str()); }
  } unmount{root_};
  TwBrowserWindow* window = open([](Preferences& p) { p.view_options.remote_previews = false; });
  BrowserWindow& w = BrowserWindow::of(window);
  QuickPreview::open_at_focus(w);
  ASSERT_EQ(card(window).body_kind, BodyKind::Document);
  const PreviewContents::Widgets& shown = PreviewContents::widgets(card(window).pane);
  const auto message = [&] { return std::string(gtk_label_get_text(shown.message_label)); };
  EXPECT_TRUE(testing::wait_for([&] { return message() == "No preview available."; }, 5000)) << message();
  EXPECT_EQ(testing::buffer_text(shown.text_view), "");
  QuickPreview::close(w);

  ASSERT_EQ(w.navigate_to(uri_of(real)), std::nullopt);
  ASSERT_TRUE(testing::wait_for([&] { return pane(window).listed_address() == uri_of(real) && pane(window).item_count() == 1; }, 10000));
  pane(window).scroll_to_position(0, kScrollFocus | kScrollSelect);
  QuickPreview::open_at_focus(w);
  EXPECT_TRUE(testing::wait_for([&] { return testing::buffer_text(shown.text_view) == "# Notes\n"; }, 5000));
  QuickPreview::close(w);
}

// Each kind ends in its body and fact: a picture with its full size, an unplayable video and a
// file that is no picture in the message.
TEST_F(QuickPreviewWindow, PicturesAndFailedLoads) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, (root_ / "a.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  write(root_ / "b.png", "not a picture at all");
  write(root_ / "c.webm", "not a video either");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  QuickPreview::open_at_focus(w);
  ASSERT_TRUE(body_is(window, BodyKind::Picture));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 64 \u00D7 48")) << subtitle(window);
  QuickPreview::step(w, 1);
  EXPECT_EQ(title(window), "b.png");
  ASSERT_TRUE(testing::wait_for([&] { return note_message(window) == "No preview available."; }, 5000));
  EXPECT_EQ(card(window).body_kind, BodyKind::Note);
  QuickPreview::step(w, 1);
  EXPECT_EQ(title(window), "c.webm");
  // The video's load ends in the note's message (the note shown while it loads has none).
  ASSERT_TRUE(testing::wait_for([&] {
    return card(window).body_kind == BodyKind::Note && !card(window).player && !note_message(window).empty();
  }, 5000));
  QuickPreview::close(w);
}

// A photo stored on its side is shown turned upright by its orientation; its size fact is the
// decoder's own size of the picture, in the order the file stores it.
TEST_F(QuickPreviewWindow, APhotoGivesItsSizeInTheOrderItIsStored) {
  const struct {
    const char* name;
    int orientation;
    const char* fact;
  } cases[] = {
      {"1-plain.jpg", 1, " \u00B7 120 \u00D7 80"},
      {"2-turned-right.jpg", 6, " \u00B7 120 \u00D7 80"},
      {"3-upside-down.jpg", 3, " \u00B7 120 \u00D7 80"},
      {"4-turned-left.jpg", 8, " \u00B7 120 \u00D7 80"},
  };
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 120, 80);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  for (const auto& c : cases) {
    const fs::path path = root_ / c.name;
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
    const std::string tag = "exiftool -q -overwrite_original -n -Orientation=" + std::to_string(c.orientation) + " '" +
                            path.string() + "'";
    ASSERT_EQ(std::system(tag.c_str()), 0) << tag;
  }
  g_object_unref(pixbuf);
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  QuickPreview::open_at_focus(w);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (i > 0) QuickPreview::step(w, 1);
    EXPECT_EQ(title(window), cases[i].name);
    ASSERT_TRUE(body_is(window, BodyKind::Picture));
    EXPECT_TRUE(testing::wait_for([&] { return subtitle(window).ends_with(cases[i].fact); }, 5000)) << subtitle(window);
  }
  QuickPreview::close(w);
}

// A picture the decoder refuses is drawn from its cached thumbnail, without a size fact.
TEST_F(QuickPreviewWindow, ARefusedPictureFallsBackToItsThumbnail) {
  write(root_ / "odd.png", "no picture the decoder reads");
  const std::string uri = uri_of(root_ / "odd.png");
  const fs::path cache = fs::path(g_get_user_cache_dir()) / "thumbnails" / "xx-large";
  fs::create_directories(cache);
  char* name = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1);
  const fs::path thumbnail = cache / (std::string(name) + ".png");
  g_free(name);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 256, 192);
  gdk_pixbuf_fill(pixbuf, 0x884422ff);
  // A cached thumbnail names its file's address and modification time.
  struct stat info {};
  ASSERT_EQ(stat((root_ / "odd.png").c_str(), &info), 0);
  const std::string mtime = std::to_string(info.st_mtime);
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, thumbnail.c_str(), "png", nullptr, "tEXt::Thumb::URI", uri.c_str(),
                              "tEXt::Thumb::MTime", mtime.c_str(), nullptr));
  g_object_unref(pixbuf);
  TwBrowserWindow* window = open();
  QuickPreview::open_at_focus(BrowserWindow::of(window));
  const bool shown = body_is(window, BodyKind::Picture);
  fs::remove(thumbnail);
  ASSERT_TRUE(shown);
  EXPECT_EQ(subtitle(window).find("\u00D7"), std::string::npos) << subtitle(window);
  QuickPreview::close(BrowserWindow::of(window));
}

// A font shows its sample at its logical size, headed by its name.
TEST_F(QuickPreviewWindow, AFontShowsItsSample) {
  const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!fs::exists(dejavu)) TW_SKIP_UNLESS_IN_ROOT("no DejaVu Sans");
  fs::copy_file(dejavu, root_ / "sans.ttf");
  TwBrowserWindow* window = open();
  QuickPreview::open_at_focus(BrowserWindow::of(window));
  ASSERT_TRUE(body_is(window, BodyKind::Font));
  EXPECT_TRUE(subtitle(window).ends_with(" \u00B7 DejaVu Sans")) << subtitle(window);
  QuickPreview::close(BrowserWindow::of(window));
}

// Switching to another location closes the card; one that stays where it was keeps it.
TEST_F(QuickPreviewWindow, ALocationChangeCloses) {
  write(root_ / "a.bin", "a");
  fs::create_directories(folder_ / "other");
  TwBrowserWindow* window = open();
  BrowserWindow& w = BrowserWindow::of(window);
  QuickPreview::open_at_focus(w);
  ASSERT_TRUE(card(window).shown());
  QuickPreview::on_location_changed(w);
  EXPECT_TRUE(card(window).shown());
  EXPECT_EQ(w.navigate_to(uri_of(folder_ / "other")), std::nullopt);
  EXPECT_TRUE(testing::wait_for([&] { return !card(window).shown(); }, 5000));
}


graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* in) {
  graphene_rect_t r{};
  EXPECT_TRUE(gtk_widget_compute_bounds(widget, in, &r));
  return r;
}

// A PDF's header keeps its type and size alone (the card reads nothing more for it); scrolled
// on under the wheel, its pages are cut off clear of the card's header: the rows just below the
// header stay the card's own colour, and the subtitle keeps its whole line.
TEST_F(QuickPreviewWindow, APdfKeepsItsHeaderAndScrollsClearOfIt) {
  if (!g_find_program_in_path("pdftoppm")) TW_SKIP_UNLESS_IN_ROOT("no pdftoppm");
  testing::write_pdf_pages(root_ / "pages.pdf", 6);
  TwBrowserWindow* window = open();
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(body_is(window, BodyKind::Document));
  const PreviewContents::Widgets& shown = PreviewContents::widgets(card(window).pane);
  const auto pages = [&] {
    int n = 0;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(shown.pages_box)); c != nullptr;
         c = gtk_widget_get_next_sibling(c))
      ++n;
    return n;
  };
  ASSERT_TRUE(testing::wait_for([&] { return pages() >= 4; }, 30000));
  const std::string facts = "PDF Document \u00B7 " + format_size(fs::file_size(root_ / "pages.pdf"));
  EXPECT_EQ(subtitle(window), facts);
  GtkAdjustment* scrolled = gtk_scrolled_window_get_vadjustment(shown.pages_scroller);
  GtkWidget* scroller = GTK_WIDGET(shown.pages_scroller);
  ASSERT_TRUE(
      testing::pointer_to(scroller, gtk_widget_get_width(scroller) / 2.0, gtk_widget_get_height(scroller) / 2.0));
  for (int i = 0; i < 10 && gtk_adjustment_get_value(scrolled) < 60; ++i) {
    ASSERT_TRUE(testing::xdotool("click 5"));
    testing::wait_for([] { return false; }, 100);
  }
  ASSERT_GE(gtk_adjustment_get_value(scrolled), 60) << "the wheel did not scroll the pages";
  test::spin_for(300);

  GtkWidget* header = gtk_widget_get_first_child(card(window).card);
  const graphene_rect_t head = bounds_in(header, GTK_WIDGET(window));
  const graphene_rect_t drawn = bounds_in(GTK_WIDGET(window), GTK_WIDGET(window));
  const std::vector<guchar> pixels = test::widget_pixels(GTK_WIDGET(window));
  const int width = gtk_widget_get_width(GTK_WIDGET(window));
  ASSERT_EQ(pixels.size(), std::size_t(width) * gtk_widget_get_height(GTK_WIDGET(window)) * 4);
  const auto at = [&](float x, float y) {
    return test::pixel_at(pixels, width, int(x - drawn.origin.x), int(y - drawn.origin.y));
  };
  const float middle = head.origin.x + head.size.width / 2;
  const float bottom = head.origin.y + head.size.height;
  const std::array<int, 4> card_colour = at(middle, bottom - 2);
  for (int dy = 0; dy < 6; ++dy)
    EXPECT_EQ(at(middle, bottom + float(dy)), card_colour) << "a page shows " << dy << " px below the header";
  const graphene_rect_t subtitle = bounds_in(GTK_WIDGET(card(window).subtitle), GTK_WIDGET(window));
  EXPECT_LE(subtitle.origin.y + subtitle.size.height, bottom);
}

// A video's play button and speaker stand inside the control bar's ends, at a button's size and
// in the bar's text colour; once it has played to its end it reads its whole length, none left.
TEST_F(QuickPreviewWindow, AVideosControlsKeepTheirEndsAndItsTimeStopsAtItsLength) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  use_helper_program(std::getenv("TW_PROGRAM"));
  int status = 1;
  const std::string make =
      "gst-launch-1.0 -q videotestsrc num-buffers=75 ! video/x-raw,width=320,height=240,framerate=30/1 "
      "! vp8enc ! webmmux ! filesink location=" + (root_ / "clip.webm").string();
  if (!g_spawn_command_line_sync(make.c_str(), nullptr, nullptr, &status, nullptr) || status != 0)
    TW_SKIP_UNLESS_IN_ROOT("gst-launch-1.0 could not make the video");
  TwBrowserWindow* window = open();
  ASSERT_TRUE(key(window, "space"));
  ASSERT_TRUE(body_is(window, BodyKind::Media));
  GtkMediaStream* stream = card(window).player.get();
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(testing::wait_for([&] { return gtk_media_stream_get_ended(stream); }, 15000)) << "the clip never ended";
  // The pointer over the picture brings the bar up.
  GtkWidget* room = GTK_WIDGET(card(window).room);
  ASSERT_TRUE(testing::pointer_to(room, 40, 40));
  ASSERT_TRUE(testing::pointer_to(room, 60, 60));
  const std::vector<GtkWidget*> bars = below(room, GTK_TYPE_MEDIA_CONTROLS);
  ASSERT_EQ(bars.size(), 1u);
  GtkWidget* bar = bars[0];
  ASSERT_TRUE(testing::wait_for([&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_width(bar) > 100; }, 5000));
  test::spin_for(300);

  const std::vector<GtkWidget*> buttons = below(bar, GTK_TYPE_BUTTON);
  ASSERT_GE(buttons.size(), 2u);
  GtkWidget* play = buttons.front();
  const std::vector<GtkWidget*> speakers = below(bar, GTK_TYPE_SCALE_BUTTON);
  ASSERT_EQ(speakers.size(), 1u);
  GtkWidget* speaker = speakers[0];
  const graphene_rect_t whole = bounds_in(bar, bar);
  for (GtkWidget* end : {play, speaker}) {
    SCOPED_TRACE(end == play ? "play button" : "speaker");
    const graphene_rect_t r = bounds_in(end, bar);
    EXPECT_GE(r.origin.x - whole.origin.x, 4.0F) << "flush against the bar's start";
    EXPECT_GE(whole.origin.x + whole.size.width - (r.origin.x + r.size.width), 4.0F) << "flush against the bar's end";
    EXPECT_GE(r.size.width, 24.0F);
    EXPECT_GE(r.size.height, 24.0F);
  }
  const std::vector<GtkWidget*> times = below(bar, GTK_TYPE_LABEL);
  ASSERT_EQ(times.size(), 2u);
  GdkRGBA text{}, glyph{};
  gtk_widget_get_color(times[0], &text);
  gtk_widget_get_color(gtk_button_get_child(GTK_BUTTON(play)), &glyph);
  EXPECT_TRUE(gdk_rgba_equal(&text, &glyph)) << "the play glyph is not in the bar's text colour";
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(times[0])), "0:02");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(times[1])), "-0:00")
      << "time left after the end: at " << gtk_media_stream_get_timestamp(stream) << " of "
      << gtk_media_stream_get_duration(stream);
}

}  // namespace
}  // namespace tw
