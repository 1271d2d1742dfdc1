// The Icons group through the real settings store: a kind row's choice and Reset, endings typed
// in any form and stored normalised, and a full map refused with its sentence.
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tw-app/settings_page/file_icons.hpp"
#include "tw-app/settings_page/section.hpp"
#include "tw-app/settings_page/setting_rows.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/settings_page/settings_search.hpp"
#include "tw-app/settings_page/windows_icon_rows.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/imp/window_parts.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Drives the icon rows of the Appearance settings in a real window and checks both what the rows
// show and what the preferences then hold. open_page must come first in each test of this fixture,
// since it sets the context, window and page the helpers use. A change goes in through the pointer
// (reach, then choose or a press) or through SettingsPage::change_setting, and the tests poll
// until the store or the widgets follow. Messages from the page gather in messages_, where a
// refused change can be read. The file chooser filters at the end are tested without a window.
class FileIconsSettings : public WindowFixture {
 protected:
  // Given a map, returns only once the preferences hold exactly that map, so a test starts from a
  // settled store. An empty map writes nothing and leaves the preferences as build() made them.
  TwSettingsPage* open_page(std::map<std::string, std::string> icons = {}) {
    fs::create_directories(folder_ / "start");
    context_ = &build();
    window_ = context_->new_window(app_, uri_of(folder_ / "start"));
    page_ = settings_page_of(BrowserWindow::of(window_));
    BrowserWindow::of(window_).show_settings(SettingsTarget{SettingsCategory::Appearance});
    // The handler keeps a plain pointer to messages_, which stays valid because TearDown destroys
    // the window while the fixture still exists. It is connected before the first change, so a
    // message about the seeding itself is caught too.
    g_signal_connect(page_, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
      static_cast<std::vector<std::string>*>(data)->push_back(text);
    }), &messages_);
    if (!icons.empty()) {
      PreferencesPatch patch;
      patch.file_icons = icons;
      SettingsPage::change_setting(page_, patch);
      EXPECT_TRUE(wait_until([&] { return context_->preferences_copy().file_icons == icons; }, 10000));
    }
    return page_;
  }
  void TearDown() override {
    // window_ is still null when a test ends before open_page has made the window.
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  // Searches depth first, starting with `under` itself, and returns the first match in child
  // order, or null. Hidden widgets are searched as well.
  GtkWidget* find(GtkWidget* under, const std::function<bool(GtkWidget*)>& wanted) const {
    std::vector<GtkWidget*> stack{under};
    while (!stack.empty()) {
      GtkWidget* w = stack.back();
      stack.pop_back();
      if (wanted(w)) return w;
      // Children are pushed last to first so that the first child is popped next: with children B
      // and C the stack ends as C, B, and everything below B is looked at before C.
      for (GtkWidget* c = gtk_widget_get_last_child(w); c != nullptr; c = gtk_widget_get_prev_sibling(c))
        stack.push_back(c);
    }
    return nullptr;
  }
  GtkWidget* section() const { return GTK_WIDGET(SettingsNavigation::section_of(page_, SettingsCategory::Appearance)); }
  // Finds the row by the exact text of its title label, climbs to the enclosing setting row and
  // returns the direct children of its control slot in order. Hidden children count, so indexes
  // stay fixed: in a kind row 0 is the preview, 1 is Reset and 2 the chooser button; in a Windows
  // icon source row 1 is Clear.
  std::vector<GtkWidget*> controls(const char* title) const {
    GtkWidget* label = find(section(), [&](GtkWidget* w) {
      return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == title;
    });
    EXPECT_NE(label, nullptr) << title;
    GtkWidget* row = gtk_widget_get_ancestor(label, TW_TYPE_SETTING_ROW);
    std::vector<GtkWidget*> found;
    for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(TW_SETTING_ROW(row))));
         c != nullptr; c = gtk_widget_get_next_sibling(c))
      found.push_back(c);
    return found;
  }
  // Brings the row's control before the person's eyes: the window shown, the control's folded
  // group opened with its heading, and the page scrolled on with the wheel until it is in sight.
  void reach(GtkWidget* control) {
    ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window_)));
    ASSERT_TRUE(testing::unfold_group_of(control));
    ASSERT_TRUE(testing::wheel_into_sight(control));
  }
  // Picks an item of a "Change…" or "Choose icon…" button's chooser with the pointer.
  void choose(GtkWidget* button, const char* item) {
    reach(button);
    ASSERT_TRUE(testing::press(button));
    GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(GTK_MENU_BUTTON(button)));
    // The items can take a press only once the popover is on screen, so the search and the click
    // wait for that.
    ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(popover); }, 5000));
    // The built-in icons are pictures with their name as tooltip; the browse button has a label.
    GtkWidget* pick = find(popover, [&](GtkWidget* w) {
      if (!GTK_IS_BUTTON(w)) return false;
      const char* label = gtk_button_get_label(GTK_BUTTON(w));
      const char* tooltip = gtk_widget_get_tooltip_text(w);
      // Either text may be null, and building a std::string from null is undefined, hence the
      // checks before each comparison.
      return (label != nullptr && std::string(label) == item) || (tooltip != nullptr && std::string(tooltip) == item);
    });
    ASSERT_NE(pick, nullptr) << item;
    ASSERT_TRUE(testing::press(pick));
  }
  // The chooser button whose face says `text`.
  GtkWidget* chooser_button(GtkWidget* under, const char* text) const {
    // Compares the labels found below each menu button, so a face built from several widgets is
    // matched too.
    return find(under, [&](GtkWidget* w) {
      return GTK_IS_MENU_BUTTON(w) && find(w, [&](GtkWidget* l) {
               return GTK_IS_LABEL(l) && std::string(gtk_label_get_text(GTK_LABEL(l))) == text;
             }) != nullptr;
    });
  }
  // Reads the preferences anew on each call, which lets wait_until poll it for a change.
  std::map<std::string, std::string> stored() const { return context_->preferences_copy().file_icons; }

  AppContext* context_ = nullptr;
  TwBrowserWindow* window_ = nullptr;
  TwSettingsPage* page_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(FileIconsSettings, AKindRowShowsItsChoiceAndResetBringsTheDefaultBack) {
  open_page();
  std::vector<GtkWidget*> folder = controls("Folder icon");
  ASSERT_EQ(folder.size(), 3U);
  EXPECT_EQ(file_icon_preview_label(folder[0]), "Folder");
  // Reset stays hidden while the kind has no choice of its own, yet it still counts among the
  // three controls.
  EXPECT_FALSE(gtk_widget_get_visible(folder[1]));
  choose(folder[2], "Picture");
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_visible(folder[1]); }, 10000));
  EXPECT_EQ(file_icon_preview_label(folder[0]), "Picture");
  // The store keeps the icon's id, not the name shown: picking "Picture" for folders gives
  // "folder" -> "image".
  EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"folder", "image"}}));
  reach(folder[1]);
  ASSERT_TRUE(testing::press(folder[1]));
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(folder[1]); }, 10000));
  EXPECT_EQ(file_icon_preview_label(folder[0]), "Folder");
  // Reset removes the entry; it does not store the default as a choice.
  EXPECT_TRUE(stored().empty());
}

// A picture chosen through "Browse for a picture…" and the file chooser is shown as its file is
// now, also when the same file was shown just before it changed.
TEST_F(FileIconsSettings, APictureChosenThroughBrowseIsShownAsItsFileIsNow) {
  const fs::path mark = folder_ / "mark.png";
  auto paint = [&](guint32 rgba) {
    GdkPixbuf* pixels = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16);
    // The fill colour is packed as red, green, blue, alpha: 0xff0000ff is opaque red, and
    // 0x0000ffff further down is opaque blue.
    gdk_pixbuf_fill(pixels, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(pixels, mark.c_str(), "png", nullptr, nullptr));
    g_object_unref(pixels);
  };
  paint(0xff0000ff);
  open_page({{"folder", uri_of(mark)}});
  GtkWidget* preview = controls("Folder icon")[0];
  // The first pixel of the picture the preview shows, 0 while it shows none.
  auto shown = [&]() -> guint32 {
    for (GtkWidget* c = gtk_widget_get_first_child(preview); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      // Hidden images and images without a texture, such as a named icon, are passed over, so a
      // preview that shows no picture file gives 0.
      if (!GTK_IS_IMAGE(c) || !gtk_widget_get_visible(c)) continue;
      GdkPaintable* paintable = gtk_image_get_paintable(GTK_IMAGE(c));
      if (paintable == nullptr || !GDK_IS_TEXTURE(paintable)) continue;
      GdkTexture* texture = GDK_TEXTURE(paintable);
      const int width = gdk_texture_get_width(texture);
      // Four bytes a pixel, with rows packed without padding; the same width * 4 is handed to the
      // download as its stride.
      std::vector<guchar> bytes(std::size_t(width) * gdk_texture_get_height(texture) * 4);
      gdk_texture_download(texture, bytes.data(), std::size_t(width) * 4);  // B, G, R, A
      // Packs the first pixel as 0xRRGGBB and drops alpha: bytes 00 00 ff ff give 0xff0000. A
      // black pixel would also read as 0, the value for no picture, so the test paints only red
      // and blue.
      return guint32(bytes[2]) << 16 | guint32(bytes[1]) << 8 | guint32(bytes[0]);
    }
    return 0;
  };
  ASSERT_TRUE(wait_until([&] { return shown() != 0; }, 10000));
  EXPECT_EQ(shown(), 0xff0000U);

  choose(controls("Folder icon")[2], "Browse for a picture…");
  GtkWidget* picker = nullptr;
  // The file chooser is a window of its own, so it is looked for among the toplevels until one is
  // mapped. The list hands out a new reference for each item, which the loop gives back; picker is
  // then a borrowed pointer.
  ASSERT_TRUE(wait_until([&] {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && picker == nullptr; ++i) {
      auto* w = static_cast<GtkWidget*>(g_list_model_get_item(toplevels, i));
      if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_mapped(w)) picker = w;
      g_object_unref(w);
    }
    return picker != nullptr;
  }, 10000));
  // xdotool types into whichever window has the keyboard, so the chooser must be focused and
  // active before the path is typed.
  ASSERT_TRUE(testing::xdotool("windowfocus --sync " + testing::window_xid(picker)));
  ASSERT_TRUE(wait_until([&] { return bool(gtk_window_is_active(GTK_WINDOW(picker))); }, 3000));
  // Another window's change shows the picture again while the chooser is open; then the file
  // changes.
  testing::wait_for([] { return false; }, 1000);
  PreferencesPatch elsewhere;
  // The folder entry names the same file as before and only "zip" is new, so a stored size of 2
  // shows that this change has arrived.
  elsewhere.file_icons = std::map<std::string, std::string>{{"folder", uri_of(mark)}, {"zip", "image"}};
  SettingsPage::change_setting(page_, elsewhere);
  ASSERT_TRUE(wait_until([&] { return stored().size() == 2; }, 10000));
  testing::wait_for([] { return false; }, 500);
  // The file is still red here. This pins down that the old picture was on show right before the
  // file is overwritten.
  EXPECT_EQ(shown(), 0xff0000U);
  // Same path, new pixels: the folder's stored address stays equal, so the preview can turn blue
  // only if the file is read again.
  paint(0x0000ffff);
  ASSERT_TRUE(testing::xdotool("type --delay 20 '" + mark.string() + "'"));
  testing::wait_for([] { return false; }, 300);
  ASSERT_TRUE(testing::press_keys("Return"));
  EXPECT_TRUE(wait_until([&] { return shown() == 0x0000ffU; }, 10000)) << std::hex << shown();
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FileIconsSettings, ATypedEndingIsStoredNormalisedAndListed) {
  open_page();
  std::vector<GtkWidget*> endings = controls("File name endings");
  GtkWidget* entry = find(endings[0], [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  GtkWidget* choose_button = chooser_button(endings[0], "Choose icon…");
  const struct {
    const char* typed;
    bool accepted;
  } typed[] = {{"not an ending!", false}, {"", false}, {"*.ISO", true}};
  for (const auto& t : typed) {
    gtk_editable_set_text(GTK_EDITABLE(entry), t.typed);
    // Checked without waiting, so the button has to follow the entry's text at once.
    EXPECT_EQ(gtk_widget_get_sensitive(choose_button), t.accepted) << t.typed;
  }
  choose(choose_button, "Code");
  // "*.ISO" is stored as ".iso": the star goes and the letters become lower case.
  ASSERT_TRUE(wait_until([&] { return stored().contains(".iso"); }, 10000));
  EXPECT_EQ(stored().at(".iso"), "code");
  ASSERT_TRUE(wait_until([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))).empty(); }, 10000));
  GtkWidget* listed = find(endings[0], [](GtkWidget* w) { return gtk_widget_has_css_class(w, "file-icon-ending"); });
  ASSERT_NE(listed, nullptr);
  GtkWidget* name = find(listed, [](GtkWidget* w) { return gtk_widget_has_css_class(w, "file-icon-ending-name"); });
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(name)), ".iso");
}

TEST_F(FileIconsSettings, AFullMapRefusesANewEndingButStillChangesAStoredOne) {
  std::map<std::string, std::string> full;
  // Fills the map with 64 endings, ".e0" to ".e63", so that ".new" would be the 65th.
  for (int i = 0; i < 64; ++i) full[".e" + std::to_string(i)] = "text";
  open_page(full);
  std::vector<GtkWidget*> endings = controls("File name endings");
  GtkWidget* entry = find(endings[0], [](GtkWidget* w) { return GTK_IS_ENTRY(w); });
  GtkWidget* choose_button = chooser_button(endings[0], "Choose icon…");
  gtk_editable_set_text(GTK_EDITABLE(entry), ".new");
  // The chooser still opens with a full map; the refusal comes on saving, as a message, and the
  // stored map stays as it was.
  choose(choose_button, "Code");
  ASSERT_TRUE(wait_until([&] { return !messages_.empty(); }, 10000));
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "The icon could not be saved: No more icons can be chosen. Reset one first."});
  EXPECT_EQ(stored(), full);
  // The refusal's toast lies over the row's button until it goes.
  ASSERT_TRUE(wait_until([&] { return !gtk_widget_get_visible(GTK_WIDGET(BrowserWindow::of(window_).parts().toast)); }, 15000));
  // ".e3" is already among the 64, so its icon changes from "text" to "code" without the map
  // growing.
  gtk_editable_set_text(GTK_EDITABLE(entry), ".e3");
  choose(choose_button, "Code");
  ASSERT_TRUE(wait_until([&] { return stored().at(".e3") == "code"; }, 10000));
  EXPECT_EQ(stored().size(), 64U);
}

// The Windows icon source rows under the kinds and endings: what is chosen, and "Clear" acting
// only while something is.
TEST_F(FileIconsSettings, TheWindowsIconSourceRowsSayWhatIsChosenAndClearIt) {
  open_page();
  // Looks the row up by title and returns the text of its optional label, fresh on each call so
  // that it can be polled.
  auto line = [&](const char* title) {
    GtkWidget* label = find(section(), [&](GtkWidget* w) {
      return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == title;
    });
    return SettingRow::optional_label(TW_SETTING_ROW(gtk_widget_get_ancestor(label, TW_TYPE_SETTING_ROW)));
  };
  const struct {
    const char* title;
    const char* line;
  } defaults[] = {{"Icons from Windows icon files", "Off: Tidewell's own icons"},
                  {"Windows icon files", "No files chosen"},
                  {"Windows Explorer icons folder", "No folder chosen"},
                  {"Windows symbol font", "No font chosen"}};
  for (const auto& d : defaults) EXPECT_EQ(line(d.title), d.line) << d.title;
  for (const char* title : {"Windows icon files", "Windows Explorer icons folder", "Windows symbol font"})
    EXPECT_FALSE(gtk_widget_get_sensitive(controls(title).at(1))) << title;

  PreferencesPatch patch;
  // Two paths go in, but the row is expected to name only "imageres.dll.mun": the folder part is
  // cut off and notes.txt is left out.
  patch.icon_files = TextList{"/win/imageres.dll.mun", "/win/notes.txt"};
  patch.symbol_font = "/win/Fonts/segmdl2.ttf";
  SettingsPage::change_setting(page_, patch);
  ASSERT_TRUE(wait_until([&] { return line("Windows icon files") == "imageres.dll.mun"; }, 10000));
  // The font's line carries the extra remark because the patch leaves the Windows icon files
  // switch untouched, and it is off by default.
  EXPECT_EQ(line("Windows symbol font"), "segmdl2.ttf · used while Icons from Windows icon files is on");
  GtkWidget* clear_files = controls("Windows icon files").at(1);
  EXPECT_TRUE(gtk_widget_get_sensitive(clear_files));
  reach(clear_files);
  ASSERT_TRUE(testing::press(clear_files));
  ASSERT_TRUE(wait_until([&] { return line("Windows icon files") == "No files chosen"; }, 10000));
  EXPECT_TRUE(context_->preferences_copy().icon_files.empty());
  EXPECT_FALSE(gtk_widget_get_sensitive(clear_files));
  // Clear acts on its own row only: the font set by the same patch is still there.
  EXPECT_EQ(context_->preferences_copy().symbol_font, "/win/Fonts/segmdl2.ttf");
}

// A pipe chosen as an icon file is named at once; the row never opens what it names.
TEST_F(FileIconsSettings, APipeNamedLikeAnIconFileNeverHoldsItsRow) {
  open_page();
  const fs::path pipe = folder_ / "x.dll";
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // does so here. The .dll ending lets the pipe pass as an icon file, so a row that opened it
  // would hang.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  PreferencesPatch patch;
  patch.icon_files = TextList{pipe.string()};
  // Switched on so that the pipe is listed while icon files are in use, not merely remembered.
  patch.use_icon_files = true;
  SettingsPage::change_setting(page_, patch);
  GtkWidget* label = find(section(), [&](GtkWidget* w) {
    return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "Windows icon files";
  });
  TwSettingRow* row = TW_SETTING_ROW(gtk_widget_get_ancestor(label, TW_TYPE_SETTING_ROW));
  ASSERT_TRUE(wait_until([&] { return SettingRow::optional_label(row) == "x.dll"; }, 10000));
  EXPECT_TRUE(gtk_widget_get_sensitive(controls("Windows icon files").at(1)));
}

// Windows names its icon libraries and fonts in any case (SHELL32.dll, imageres.Dll.mun): the
// choosers show each of them, and nothing else.
TEST(WindowsIconChoosers, TheFiltersTakeTheEndingsInAnyCase) {
  struct Case {
    // Each call hands over a filter that the loop below releases after one match.
    GtkFileFilter* (*filter)();
    const char* name;
    bool shown;
  };
  const Case cases[] = {
      {windows_icon_files_filter, "shell32.dll", true},      {windows_icon_files_filter, "SHELL32.DLL", true},
      {windows_icon_files_filter, "SHELL32.dll", true},      {windows_icon_files_filter, "imageres.Dll.Mun", true},
      {windows_icon_files_filter, "explorer.Exe", true},     {windows_icon_files_filter, "notes.txt", false},
      {windows_icon_files_filter, "dll", false},             {symbol_font_filter, "segmdl2.TTF", true},
      {symbol_font_filter, "Segoe Fluent Icons.Ttf", true},  {symbol_font_filter, "icons.oTf", true},
      {symbol_font_filter, "font.ttc", false},
  };
  for (const Case& c : cases) {
    GtkFileFilter* filter = c.filter();
    // The match is made against these attributes alone, so no file of that name has to exist.
    GFileInfo* info = g_file_info_new();
    g_file_info_set_display_name(info, c.name);
    g_file_info_set_name(info, c.name);
    EXPECT_EQ(bool(gtk_filter_match(GTK_FILTER(filter), info)), c.shown) << c.name;
    g_object_unref(info);
    g_object_unref(filter);
  }
}

}  // namespace
}  // namespace tw
