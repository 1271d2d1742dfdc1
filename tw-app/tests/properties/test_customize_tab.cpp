// A folder's Customize tab: its template, picture and icon stay pending until OK or Apply, then
// go to the settings store and the folder's GIO metadata; and the Change Icon dialog.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/properties/change_icon.hpp"
#include "tw-app/properties/custom_icon.hpp"
#include "tw-app/properties/file_icon_chooser.hpp"
#include "tw-app/properties/file_icon_preview.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-app/tests/support/press.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

// Asks GIO afresh at each call, so a test compares what was stored and not what the tab shows. A
// failed query, an absent attribute and an empty string come back alike as nullopt.
std::optional<std::string> attribute_of(const fs::path& folder, const char* attribute) {
  Ref<GFile> file = adopt(g_file_new_for_path(folder.c_str()));
  GFileInfo* info = g_file_query_info(file.get(), attribute, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  if (info == nullptr) return std::nullopt;
  const char* value = g_file_info_get_attribute_string(info, attribute);
  // The string belongs to info, so it has to be copied before the unref below.
  std::optional<std::string> out = value != nullptr && *value != '\0' ? std::optional<std::string>(value) : std::nullopt;
  g_object_unref(info);
  return out;
}

// The cast lets null through, so a caller can assert on the result when no flow box is found.
GtkFlowBox* find_flow_box(GtkWidget* root) { return GTK_FLOW_BOX(first_of_type(root, GTK_TYPE_FLOW_BOX)); }

// Gives each test a temporary directory with a docs folder and a file face.png. A test may open
// several windows: window_ and page_ follow the latest show(), and the Apply helpers act on
// window_, while windows_ keeps them all for the teardown.
class CustomizeTab : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-customize-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a string literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "docs");
    // The text is deliberately no image: tests that need just an address use the file as it is,
    // and the icon size test uses it as the picture that cannot be decoded.
    std::ofstream(dir_ / "face.png") << "not decoded here";
  }
  void TearDown() override {
    // GTK holds its own reference to a toplevel window until it is destroyed, so each one opened
    // by show() needs this call.
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  // Builds a new Properties window with a single Customize tab and makes it the current one. An
  // empty folder argument stands for docs. The window is not presented here; tests that press
  // widgets or need focus do that themselves.
  CustomizeSections show(PropertiesContext context = {}, std::optional<std::string> icon = std::nullopt,
                         std::string folder = {}) {
    window_ = GTK_WINDOW(PropertiesWindow::create("docs Properties", std::nullopt, nullptr));
    windows_.push_back(window_);
    GtkBox* page = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    PropertiesWindow::append_tab(window_, "customize", "Customize", GTK_WIDGET(page));
    // Only the custom icon is handed in with the facts. The folder's picture is not, so the tab
    // has to read it from the folder, and it can arrive after show() has returned.
    ItemFacts facts;
    facts.custom_icon = std::move(icon);
    page_ = page;
    return build_customize_tab(window_, page, std::make_shared<std::string>(folder.empty() ? uri(dir_ / "docs") : folder),
                               facts, context);
  }
  static std::string uri(const fs::path& p) { return "file://" + p.string(); }
  bool apply_sensitive() { return gtk_widget_get_sensitive(GTK_WIDGET(PropertiesWindow::buttons(window_).apply)); }
  // Turns the callback of apply_changes into a return value by running the main loop until the
  // outcome is there. If none comes, the wait fails the test and the caller gets the error "no
  // outcome" in place of an empty optional.
  ApplyOutcome apply() {
    std::optional<ApplyOutcome> outcome;
    PropertiesWindow::apply_changes(window_, [&](ApplyOutcome o) { outcome = std::move(o); });
    EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }));
    return outcome.value_or(std::unexpected(std::string("no outcome")));
  }
  // Storing metadata:: attributes depends on a service that some machines lack, so this tries a
  // real write on docs. The probe has its own attribute name and leaves the icon and picture
  // attributes untouched.
  bool metadata_works() {
    Ref<GFile> file = adopt(g_file_new_for_path((dir_ / "docs").c_str()));
    return g_file_set_attribute_string(file.get(), "metadata::tw-probe", "1", G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  }
  fs::path dir_;
  GtkWindow* window_ = nullptr;
  GtkBox* page_ = nullptr;
  std::vector<GtkWindow*> windows_;
};

TEST_F(CustomizeTab, PendingChoicesChangeNothingUntilAppliedAndRestoreDefaultUndoesThem) {
  CustomizeSections sections = show();
  gtk_window_present(window_);
  ASSERT_TRUE(wait_until([&] { return !sections.picture->applied.has_value(); }));
  EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(sections.picture->restore_button)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(sections.icon->restore_button))) << "hidden, not greyed";
  set_pending_folder_picture(sections.picture, uri(dir_ / "face.png"));
  EXPECT_TRUE(apply_sensitive());
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(sections.picture->restore_button)));
  // Restoring makes the pending picture equal to the applied one again, and it is this equality,
  // not the number of edits made, that turns Apply off.
  ASSERT_TRUE(testing::press(GTK_WIDGET(sections.picture->restore_button)));
  EXPECT_FALSE(apply_sensitive()) << "back to what the folder has";

  // The first read of the folder's picture lands after the user chose: it keeps the choice.
  set_pending_custom_icon(sections.icon, uri(dir_ / "face.png"));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(sections.icon->restore_button)));
  set_pending_folder_picture(sections.picture, uri(dir_ / "face.png"));
  // Calling the read's receiver directly fixes the order: the choice comes first, the folder's old
  // picture second. Only applied takes the old value, so face.png against old.png still counts as
  // a change.
  take_read_folder_picture(sections.picture, uri(dir_ / "old.png"));
  EXPECT_EQ(sections.picture->pending, uri(dir_ / "face.png"));
  EXPECT_EQ(sections.picture->applied, uri(dir_ / "old.png"));
}

TEST_F(CustomizeTab, ApplyWritesAndRemovesTheFoldersMetadata) {
  if (!metadata_works()) GTEST_SKIP() << "no GIO metadata store here";
  CustomizeSections sections = show();
  int refreshed = 0;
  // Icon and picture are both changed before one Apply, yet the art is expected to refresh once,
  // for the folder as a whole.
  sections.icon->refresh_item_art = [&](const std::string& folder) {
    EXPECT_EQ(folder, uri(dir_ / "docs"));
    ++refreshed;
  };
  set_pending_custom_icon(sections.icon, uri(dir_ / "face.png"));
  set_pending_folder_picture(sections.picture, uri(dir_ / "face.png"));
  ASSERT_TRUE(apply().has_value());
  EXPECT_EQ(attribute_of(dir_ / "docs", kCustomIconAttribute), uri(dir_ / "face.png"));
  EXPECT_EQ(attribute_of(dir_ / "docs", kFolderPictureAttribute), uri(dir_ / "face.png"));
  EXPECT_EQ(refreshed, 1);
  EXPECT_FALSE(apply_sensitive());

  // show() moves window_ to the second window. The first is remembered and put back, because the
  // removal below is made in its sections and apply() works on window_.
  GtkWindow* first = window_;
  CustomizeSections again = show();
  // The second tab was given no picture, so a value here can only come from the folder's metadata.
  // With no choice made in between, pending takes the value as well.
  ASSERT_TRUE(wait_until([&] { return again.picture->applied.has_value(); })) << "the picture is read from the folder";
  EXPECT_EQ(again.picture->pending, uri(dir_ / "face.png"));
  window_ = first;

  // Removing goes through "gio"; without it the change fails and stays pending.
  set_pending_custom_icon(sections.icon, std::nullopt);
  // The value is copied because the pointer from g_getenv may stop being valid once the variable
  // is set again.
  const std::string path = g_getenv("PATH");
  // The directory does not exist, so no program is found through PATH. The variable belongs to the
  // whole process, so it is put back before the first assertion that could leave the test early.
  g_setenv("PATH", (dir_ / "nothing").c_str(), TRUE);
  const ApplyOutcome failed = apply();
  g_setenv("PATH", path.c_str(), TRUE);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());
  EXPECT_TRUE(apply_sensitive());
  // The same pending removal is applied again without being chosen anew, which shows that the
  // failed attempt kept it.
  ASSERT_TRUE(apply().has_value());
  EXPECT_EQ(attribute_of(dir_ / "docs", kCustomIconAttribute), std::nullopt);
}

// Two hooks replace the settings store: one reports template 2 as stored, the other records what
// Apply hands over. The test goes through a change of the check alone, then a change of the
// template that the store refuses.
TEST_F(CustomizeTab, TheTemplateIsStoredOnceWithOrWithoutItsSubfolders) {
  struct Stored {
    std::uint8_t folder_template;
    bool subfolders;
  };
  std::vector<Stored> stored;
  bool window_open = true;
  PropertiesContext context;
  context.stored_folder_template = [](const std::string&) { return std::optional<std::uint8_t>(2); };
  // Answers through done before returning. With window_open false it reports an error and records
  // nothing, so stored holds successful calls only.
  context.store_folder_template = [&](std::string, std::uint8_t t, bool sub, std::function<void(ApplyOutcome)> done) {
    if (!window_open) return done(std::unexpected(std::string("The folder's window has closed.")));
    stored.push_back({t, sub});
    done({});
  };
  show(context);
  std::vector<GtkDropDown*> drops;
  // The walk is a std::function because a lambda cannot call itself by name. Collecting every
  // drop-down, not just the first, lets the test insist that the page has exactly one.
  std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
    if (GTK_IS_DROP_DOWN(w)) drops.push_back(GTK_DROP_DOWN(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) collect(c);
  };
  collect(GTK_WIDGET(page_));
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(gtk_drop_down_get_selected(drops[0]), 2u) << "the stored Pictures";
  EXPECT_FALSE(apply_sensitive());
  GtkCheckButton* subfolders = checks_of(GTK_WIDGET(page_)).at(0);
  gtk_window_present(window_);
  // Clicked as a person does, which also gives the window the keyboard.
  ASSERT_TRUE(testing::press_detail::click_into(GTK_WIDGET(subfolders)));
  ASSERT_TRUE(wait_until([&] { return bool(gtk_check_button_get_active(subfolders)); }));
  // "Optimize this folder for:" carries the key o, and Alt+O reaches the drop-down.
  GtkLabel* caption = nullptr;
  // gtk_label_get_text leaves out the mnemonic underscore, so the caption is compared as the user
  // reads it.
  std::function<void(GtkWidget*)> find_caption = [&](GtkWidget* w) {
    if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Optimize this folder for:") caption = GTK_LABEL(w);
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) find_caption(c);
  };
  find_caption(GTK_WIDGET(page_));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(caption)), guint(GDK_KEY_o));
  EXPECT_EQ(gtk_label_get_mnemonic_widget(caption), GTK_WIDGET(drops[0]));
  ASSERT_TRUE(testing::press_keys("alt+o"));
  EXPECT_TRUE(wait_until([&] {
    // The focus may land on a widget inside the drop-down, so a descendant counts too. A null root
    // or focus just means the wait goes on.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(drops[0]));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    return focus != nullptr && (focus == GTK_WIDGET(drops[0]) || gtk_widget_is_ancestor(focus, GTK_WIDGET(drops[0])));
  })) << "Alt+O focuses the drop-down";
  EXPECT_TRUE(apply_sensitive()) << "the same template for the folders below is a change";
  ASSERT_TRUE(apply().has_value());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].folder_template, 2);
  EXPECT_TRUE(stored[0].subfolders);
  EXPECT_FALSE(apply_sensitive()) << "applied with subfolders, the check stays on";
  // Template 2 is already stored, so clearing the check leaves nothing to write. Choosing entry 3
  // on the next line is a real change, and the refused store must keep it pending.
  gtk_check_button_set_active(subfolders, FALSE);
  EXPECT_FALSE(apply_sensitive());
  gtk_drop_down_set_selected(drops[0], 3);
  window_open = false;
  const ApplyOutcome outcome = apply();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "The folder's window has closed.");
  EXPECT_TRUE(apply_sensitive()) << "the change stays";
}

GtkImage* first_image(GtkWidget* root) { return GTK_IMAGE(first_of_type(root, GTK_TYPE_IMAGE)); }

// The folder's own icon picture shows, in the tab's preview and among the Change Icon choices,
// decoded by the picture guard into twice the icon's size: sharp at scale 2, never the whole
// photo. A file that is no picture leaves the image empty.
TEST_F(CustomizeTab, TheIconPictureShowsAtTwiceTheIconSize) {
  // At 600 pixels wide the photo is far larger than the 64 expected below, which is twice 32, so
  // an image shown at full size would report 600 and fail.
  GdkPixbuf* photo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 600, 400);
  gdk_pixbuf_fill(photo, 0x336699ff);
  ASSERT_TRUE(gdk_pixbuf_save(photo, (dir_ / "photo.png").c_str(), "png", nullptr, nullptr));
  g_object_unref(photo);
  // Gives 0 for a missing image as well as for one with no picture yet, so the waits below can
  // poll it while the decoding is still going on.
  const auto shown_width = [](GtkImage* image) {
    GdkPaintable* paintable = image != nullptr ? gtk_image_get_paintable(image) : nullptr;
    return paintable != nullptr ? gdk_paintable_get_intrinsic_width(paintable) : 0;
  };
  CustomizeSections sections = show({}, uri(dir_ / "photo.png"));
  gtk_window_present(window_);
  EXPECT_TRUE(wait_until([&] { return shown_width(first_image(sections.icon->preview)) == 64; }))
      << shown_width(first_image(sections.icon->preview));

  GtkWindow* dialog = show_change_icon(window_, uri(dir_ / "docs"), uri(dir_ / "photo.png"), [](std::string) {});
  GtkFlowBox* list = find_flow_box(GTK_WIDGET(dialog));
  ASSERT_NE(list, nullptr);
  GtkImage* choice = first_image(GTK_WIDGET(gtk_flow_box_get_child_at_index(list, 0)));
  EXPECT_TRUE(wait_until([&] { return shown_width(choice) == 64; })) << shown_width(choice);
  // The dialog was not opened by show(), so the teardown does not know it and it is destroyed
  // here.
  gtk_window_destroy(dialog);

  CustomizeSections broken = show({}, uri(dir_ / "face.png"));
  GtkImage* empty = first_image(broken.icon->preview);
  ASSERT_NE(empty, nullptr);
  // There is no event to wait for when nothing should appear. A fixed number of non-blocking turns
  // gives a wrong picture the chance to show up.
  for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(gtk_image_get_paintable(empty), nullptr);
}

TEST(ChangeIcon, TheThemesFolderIconsAndTheChoiceGoingBack) {
  char pattern[] = "/tmp/tw-icons-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const fs::path places = root / "twtest" / "32x32" / "places";
  fs::create_directories(places);
  // The stream is a temporary, closed at the end of the statement, so the index is complete on
  // disk before the theme reads it. Icons are looked up only in directories that the index lists.
  std::ofstream(root / "twtest" / "index.theme")
      << "[Icon Theme]\nName=twtest\nDirectories=32x32/places\n\n[32x32/places]\nSize=32\nType=Fixed\n";
  // Five icons go in and three are expected back: the symbolic variant and user-home are left out,
  // and folder-documents comes before folder-music although it is written after it.
  for (const char* name : {"folder", "folder-music", "folder-music-symbolic", "folder-documents", "user-home"}) {
    std::ofstream(places / (std::string(name) + ".svg"))
        << "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='32'/>";
  }
  GtkIconTheme* theme = gtk_icon_theme_new();
  const char* paths[] = {root.c_str(), nullptr};
  // This replaces the default search path instead of adding to it, so themes installed on the
  // machine do not add names to the list.
  gtk_icon_theme_set_search_path(theme, paths);
  gtk_icon_theme_set_theme_name(theme, "twtest");
  std::vector<std::string> names;
  for (const ThemeFolderIcon& icon : list_folder_theme_icons(theme, 1)) names.push_back(icon.name);
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "folder-documents", "folder-music"}));
  g_object_unref(theme);

  auto* parent = GTK_WINDOW(PropertiesWindow::create("docs Properties", std::nullopt, nullptr));
  std::vector<std::string> chosen;
  // No face.png is written in this test. The checks on the first choice need only its address and
  // the name at its end.
  const std::string picture = "file://" + (root / "face.png").string();
  GtkWindow* dialog = show_change_icon(parent, "file:///w/docs", picture, [&](std::string uri) { chosen.push_back(uri); });
  EXPECT_STREQ(gtk_window_get_title(dialog), "Change Icon for docs Folder");
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(PropertiesWindow::buttons(dialog).apply))) << "OK and Cancel only";
  GtkFlowBox* list = find_flow_box(GTK_WIDGET(dialog));
  ASSERT_NE(list, nullptr);
  GtkFlowBoxChild* first = gtk_flow_box_get_child_at_index(list, 0);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(GTK_WIDGET(first)), "face.png") << "a picture outside the theme comes first";
  // The caller owns the returned list but not the children in it, so g_list_free alone is right.
  GList* selected = gtk_flow_box_get_selected_children(list);
  EXPECT_TRUE(selected != nullptr && selected->data == first);
  g_list_free(selected);
  PropertiesWindow::ok(dialog);
  // The callback may come from a later turn of the main loop, so some turns are run before the
  // absence of a call is checked.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(chosen.empty()) << "the icon already pending is no change";

  dialog = show_change_icon(parent, "file:///w/docs", picture, [&](std::string uri) { chosen.push_back(uri); });
  list = find_flow_box(GTK_WIDGET(dialog));
  // Place 0 holds the picture from outside the theme, so place 1 is the first theme icon. This
  // dialog uses the machine's own theme, hence the check that there is one.
  GtkFlowBoxChild* theme_icon = gtk_flow_box_get_child_at_index(list, 1);
  ASSERT_NE(theme_icon, nullptr);
  gtk_flow_box_select_child(list, theme_icon);
  // Copied into a string before OK, so the name stays usable whatever becomes of the dialog's
  // widgets.
  const std::string chosen_name = gtk_widget_get_tooltip_text(GTK_WIDGET(theme_icon));
  PropertiesWindow::ok(dialog);
  ASSERT_TRUE(wait_until([&] { return chosen.size() == 1; }));
  EXPECT_TRUE(chosen[0].starts_with("file://")) << "a file's address, never an icon name: " << chosen[0];
  EXPECT_NE(chosen[0].find(chosen_name), std::string::npos);

  chosen.clear();
  // With no current icon nothing is selected at the start, so OK has no choice to report.
  GtkWindow* empty = show_change_icon(parent, "file:///", std::nullopt, [&](std::string uri) { chosen.push_back(uri); });
  PropertiesWindow::ok(empty);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_TRUE(chosen.empty()) << "nothing selected hands nothing over";
  gtk_window_destroy(parent);
  fs::remove_all(root);
}

// Lists a widget before its children and siblings in layout order, so the places used by the
// chooser test follow the order in which the popover shows its buttons.
std::vector<GtkButton*> buttons_in(GtkWidget* root) {
  std::vector<GtkButton*> out;
  std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
    if (GTK_IS_BUTTON(w)) out.push_back(GTK_BUTTON(w));
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr; c = gtk_widget_get_next_sibling(c)) walk(c);
  };
  walk(root);
  return out;
}

TEST(FileIconChooser, OffersTheBuiltInIconsForTheEndingBeingChosen) {
  using Icon = FileIconChoice::BuiltIn;
  EXPECT_EQ(built_in_icon_art(Icon::Folder), art_code(ArtKind::PlainFolder));
  EXPECT_EQ(built_in_icon_art(Icon::ZipDocument), art_code(ArtKind::ArchiveFile));
  EXPECT_EQ(built_in_icon_art(Icon::Text), art_code(ArtKind::FileArt, 1));
  EXPECT_EQ(built_in_icon_art(Icon::Code), art_code(ArtKind::FileArt, 6));
  // The hooks capture this variable by reference, so resetting it later changes the chooser's
  // answer without building a new one.
  std::optional<std::string> ending = "md";
  std::vector<std::pair<std::string, Icon>> chosen;
  FileIconChooserHooks hooks;
  hooks.ending = [&] { return ending; };
  hooks.current = [](const std::string&) { return std::optional<Icon>(Icon::Text); };
  hooks.choose_built_in = [&](const std::string& e, Icon icon) { chosen.emplace_back(e, icon); };
  GtkMenuButton* button = new_file_icon_chooser("Change icon", hooks);
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, GTK_WIDGET(button));
  gtk_window_present(window);
  GtkPopover* popover = gtk_menu_button_get_popover(button);
  ASSERT_TRUE(testing::press(GTK_WIDGET(button)));
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
  std::vector<GtkButton*> choices = buttons_in(GTK_WIDGET(popover));
  ASSERT_EQ(choices.size(), 11u) << "ten icons and Browse";
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(choices[4]), "chosen")) << "Text document is the current one";
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(choices[3]), "chosen"));
  ASSERT_TRUE(testing::press(GTK_WIDGET(choices[1])));
  ending.reset();
  // Pressing the menu button while the popover is open would close it, so it is pressed only if
  // the choice has already closed the popover.
  if (!gtk_widget_get_mapped(GTK_WIDGET(popover))) {
    ASSERT_TRUE(testing::press(GTK_WIDGET(button)));
  }
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); }));
  // The buttons are collected again after reopening, so no pointer from the earlier showing is
  // relied on.
  choices = buttons_in(GTK_WIDGET(popover));
  ASSERT_EQ(choices.size(), 11u);
  // With no ending to attach the icon to, choose_built_in must not be called, so the count stays
  // at the one entry made for "md".
  ASSERT_TRUE(testing::press(GTK_WIDGET(choices[2])));
  ASSERT_EQ(chosen.size(), 1u) << "nothing without an ending";
  EXPECT_EQ(chosen[0], (std::pair<std::string, Icon>{"md", Icon::ZipFolder}));
  gtk_window_destroy(window);
}

TEST(FileIconPreview, ShowsTheArtUntilItsOwnerShowsAPicture) {
  FileIconPreview preview = new_file_icon_preview(art_code(ArtKind::PlainFolder));
  // The box has no parent, so the test takes over its floating reference and the unref at the end
  // releases it.
  g_object_ref_sink(preview.box);
  // Both images are in the box from the start, art first and picture last. Which one is seen
  // depends on their visibility alone.
  EXPECT_EQ(gtk_widget_get_first_child(GTK_WIDGET(preview.box)), GTK_WIDGET(preview.art_image));
  EXPECT_EQ(gtk_widget_get_last_child(GTK_WIDGET(preview.box)), GTK_WIDGET(preview.picture));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(preview.art_image)));
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(preview.picture)));
  EXPECT_EQ(gtk_image_get_pixel_size(preview.picture), 32);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(preview.box)), GTK_ACCESSIBLE_ROLE_IMG);
  g_object_unref(preview.box);
}

}  // namespace
}  // namespace tw
