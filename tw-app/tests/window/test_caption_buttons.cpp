// Caption buttons: which buttons each side shows for the desktop's layout, what each button
// is, and how the group follows the layout setting and the window's maximized state.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/window/caption_buttons.hpp"

namespace tw {
namespace {

using K = CaptionKind;

// Each layout is read once per side. Text before the first colon belongs to the start and the rest
// to the end; without a colon everything is start, so " minimize , close " gives two start
// buttons. Spaces are trimmed, unknown names are dropped, case counts, and order and repeats are
// kept: "menu,spacer:close,close" gives nothing at the start and two Close buttons at the end.
TEST(CaptionLayout, EachSideKeepsItsOwnButtonsInOrder) {
  struct Case {
    const char* layout;
    std::vector<K> start, end;
  };
  const Case cases[] = {
      {"icon:minimize,maximize,close", {}, {K::Minimize, K::Maximize, K::Close}},
      {"close,minimize:", {K::Close, K::Minimize}, {}},
      {"appmenu:close", {}, {K::Close}},
      {" minimize , close ", {K::Minimize, K::Close}, {}},
      {"maximize:maximize", {K::Maximize}, {K::Maximize}},
      {"menu,spacer:close,close", {}, {K::Close, K::Close}},
      {"", {}, {}},
      {":", {}, {}},
      {"a:b:close", {}, {}},  // only the first colon splits; "b:close" is no button name
      {"Close,MINIMIZE:minimise", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(caption_kinds(c.layout, TW_CAPTION_SIDE_START), c.start) << c.layout;
    EXPECT_EQ(caption_kinds(c.layout, TW_CAPTION_SIDE_END), c.end) << c.layout;
  }
}

// A widget without a tooltip gives null, which a std::string cannot be built from, so it becomes
// empty text.
std::string tooltip(GtkWidget* w) {
  const char* t = gtk_widget_get_tooltip_text(w);
  return t != nullptr ? t : "";
}

// The maximized flag changes only the label and glyph of the Maximize button; its action is a
// toggle and stays the same. Close uses an action of the "win" group rather than one of GTK's
// built-in "window" actions like the other two.
TEST(CaptionLayout, ButtonsOfEachKind) {
  struct Case {
    K kind;
    bool maximized;
    const char* label;
    const char* glyph;
    const char* action;
    const char* kind_class;
  };
  const Case cases[] = {
      {K::Minimize, false, "Minimize", "ChromeMinimize", "window.minimize", "minimize"},
      {K::Maximize, false, "Maximize", "ChromeMaximize", "window.toggle-maximized", "maximize"},
      {K::Maximize, true, "Restore Down", "ChromeRestore", "window.toggle-maximized", "maximize"},
      {K::Close, true, "Close", "Cancel", "win.close-window", "close"},
  };
  for (const Case& c : cases) {
    // The button is never put in a container, so the test takes over its floating reference and
    // drops it at the end of the round.
    GtkWidget* button = g_object_ref_sink(caption_button(c.kind, c.maximized));
    EXPECT_EQ(tooltip(button), c.label);
    EXPECT_EQ(caption_glyph_of(button), c.glyph);
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(button)), c.action);
    EXPECT_TRUE(gtk_widget_has_css_class(button, "caption"));
    EXPECT_TRUE(gtk_widget_has_css_class(button, c.kind_class));
    EXPECT_FALSE(gtk_widget_get_focus_on_click(button));
    GtkWidget* image = gtk_button_get_child(GTK_BUTTON(button));
    // Stops the test if the child is no image, since the lines below cast it to one.
    ASSERT_TRUE(GTK_IS_IMAGE(image));
    EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(image)), 15);
    EXPECT_TRUE(gtk_widget_has_css_class(image, "glyph"));
    // With this role assistive technology passes over the icon, which is only decoration inside
    // the button.
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(image)),
              GTK_ACCESSIBLE_ROLE_PRESENTATION);
    g_object_unref(button);
  }
}

TEST(CaptionButtonsType, NamesEnumAndProperty) {
  EXPECT_STREQ(g_type_name(TW_TYPE_CAPTION_BUTTONS), "TwCaptionButtons");
  EXPECT_STREQ(g_type_name(TW_TYPE_CAPTION_SIDE), "TwCaptionSide");
  // The enum's values belong to its class, so they are read while the class reference is held.
  auto* enum_class = static_cast<GEnumClass*>(g_type_class_ref(TW_TYPE_CAPTION_SIDE));
  EXPECT_STREQ(g_enum_get_value(enum_class, 0)->value_nick, "start");
  EXPECT_STREQ(g_enum_get_value(enum_class, 1)->value_nick, "end");
  EXPECT_STREQ(g_enum_get_value(enum_class, 1)->value_name, "End");
  g_type_class_unref(enum_class);
  auto* klass = G_OBJECT_CLASS(g_type_class_ref(TW_TYPE_CAPTION_BUTTONS));
  GParamSpec* side = g_object_class_find_property(klass, "side");
  g_type_class_unref(klass);
  ASSERT_NE(side, nullptr);
  // Construct-only means that a group's side is settled at creation and cannot be changed later.
  EXPECT_TRUE(side->flags & G_PARAM_CONSTRUCT_ONLY);
  EXPECT_TRUE(side->flags & G_PARAM_READABLE);

  GtkWidget* group = GTK_WIDGET(g_object_ref_sink(CaptionButtons::create(TW_CAPTION_SIDE_END)));
  EXPECT_EQ(CaptionButtons::side(TW_CAPTION_BUTTONS(group)), TW_CAPTION_SIDE_END);
  EXPECT_TRUE(gtk_widget_has_css_class(group, "caption-buttons"));
  EXPECT_EQ(gtk_orientable_get_orientation(GTK_ORIENTABLE(group)), GTK_ORIENTATION_HORIZONTAL);
  EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(group)), 0);
  // Not in a window yet: no buttons.
  EXPECT_EQ(gtk_widget_get_first_child(group), nullptr);
  g_object_unref(group);
}

// Describes a group by its tooltips in child order, so one comparison checks which buttons there
// are, their order and their maximized state.
std::vector<std::string> tooltips_of(GtkWidget* group) {
  std::vector<std::string> out;
  for (GtkWidget* c = gtk_widget_get_first_child(group); c != nullptr;
       c = gtk_widget_get_next_sibling(c))
    out.push_back(tooltip(c));
  return out;
}

// These settings are shared by all windows of the display, so the change reaches each group in a
// window. The tests read the buttons right after this call, so groups must rebuild during it and
// not in a later turn of the loop.
void set_layout(const char* layout) {
  g_object_set(gtk_settings_get_default(), "gtk-decoration-layout", layout, nullptr);
}

// A window with a group at each end of a bar. The box owns both groups once they are appended;
// start and end are plain pointers that last as long as the window.
struct CaptionWindow {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* start = GTK_WIDGET(CaptionButtons::create(TW_CAPTION_SIDE_START));
  GtkWidget* end = GTK_WIDGET(CaptionButtons::create(TW_CAPTION_SIDE_END));
  CaptionWindow() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(box), start);
    gtk_box_append(GTK_BOX(box), gtk_label_new("bar"));
    gtk_box_append(GTK_BOX(box), end);
    gtk_window_set_child(window, box);
  }
  // Puts the shared layout back so that the next test does not inherit this one's. The window goes
  // first, so its groups are not rebuilt for that change.
  ~CaptionWindow() {
    gtk_window_destroy(window);
    set_layout("icon:minimize,maximize,close");
  }
};

// The window is never presented here: being inside one is enough for a group to have its buttons.
TEST(CaptionButtonsWidget, FollowsTheDesktopLayout) {
  set_layout("icon:minimize,maximize,close");
  CaptionWindow w;
  EXPECT_TRUE(tooltips_of(w.start).empty());
  EXPECT_EQ(tooltips_of(w.end), (std::vector<std::string>{"Minimize", "Maximize", "Close"}));

  set_layout("close,minimize:");
  EXPECT_EQ(tooltips_of(w.start), (std::vector<std::string>{"Close", "Minimize"}));
  EXPECT_TRUE(tooltips_of(w.end).empty());

  // Taken out of the window, a group no longer follows the layout.
  g_object_ref(w.end);
  // Fetched before the removal, after which the group has no parent to ask.
  GtkWidget* box = gtk_widget_get_parent(w.end);
  gtk_box_remove(GTK_BOX(box), w.end);
  set_layout("appmenu:close");
  // Removal empties the group, and the new layout does not refill it although it names Close for
  // this side. Once appended again, the group reads the layout of that moment and shows Close.
  EXPECT_TRUE(tooltips_of(w.end).empty());
  EXPECT_TRUE(tooltips_of(w.start).empty());
  gtk_box_append(GTK_BOX(box), w.end);
  g_object_unref(w.end);
  EXPECT_EQ(tooltips_of(w.end), (std::vector<std::string>{"Close"}));
}

TEST(CaptionButtonsWidget, MaximizeButtonFollowsTheWindowState) {
  // With a single button in the end group, the whole tooltip list shows just the maximized state.
  set_layout(":maximize");
  CaptionWindow w;
  // A window maximized before it is shown is maximized at once, without a window manager.
  gtk_window_maximize(w.window);
  gtk_window_present(w.window);
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_maximized(w.window); }, 3000));
  EXPECT_TRUE(CaptionButtons::maximized(TW_CAPTION_BUTTONS(w.end)));
  EXPECT_EQ(tooltips_of(w.end), (std::vector<std::string>{"Restore Down"}));
  // The button is looked up again after each change of state and not kept, since a rebuilt group
  // may hold a new one.
  GtkWidget* button = gtk_widget_get_first_child(w.end);
  EXPECT_EQ(caption_glyph_of(button), "ChromeRestore");

  // Hidden before it is unmaximized, so that the way back, like the way in, does not depend on a
  // window manager's answer.
  gtk_widget_set_visible(GTK_WIDGET(w.window), false);
  gtk_window_unmaximize(w.window);
  ASSERT_TRUE(wait_until([&] { return !gtk_window_is_maximized(w.window); }, 3000));
  EXPECT_EQ(tooltips_of(w.end), (std::vector<std::string>{"Maximize"}));
  EXPECT_EQ(caption_glyph_of(gtk_widget_get_first_child(w.end)), "ChromeMaximize");
}

// No click is sent: the test checks the property that keeps a click from moving the focus, with an
// entry in the same window holding it.
TEST(CaptionButtonsWidget, ClickDoesNotTakeTheFocus) {
  set_layout("icon:minimize,maximize,close");
  CaptionWindow w;
  GtkWidget* entry = gtk_entry_new();
  gtk_box_append(GTK_BOX(gtk_widget_get_parent(w.end)), entry);
  gtk_window_present(w.window);
  // Waits until the group is on screen before the entry is given the focus.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(w.end); }));
  gtk_widget_grab_focus(entry);
  GtkWidget* minimize = gtk_widget_get_first_child(w.end);
  ASSERT_NE(minimize, nullptr);
  // The action is looked up from the button through its ancestors, and the call returns true only
  // if one of them provides it.
  EXPECT_FALSE(gtk_widget_get_focus_on_click(minimize));
  // The built-in window action behind the button exists on every window.
  EXPECT_TRUE(gtk_widget_activate_action(minimize, "window.toggle-maximized", nullptr));
}

}  // namespace
}  // namespace tw
