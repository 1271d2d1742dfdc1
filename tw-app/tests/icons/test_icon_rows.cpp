// The status lines of the settings rows for the Explorer icons folder and the symbol font, and
// labels that follow the readers' changes while they live.
#include "tw-app/settings_page/icon_rows.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/tests/window/ui_wait.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Fills just the three fields that the folder and font lines are tested with; the list of icon
// files keeps its default.
Preferences prefs_with(bool use_files, std::optional<std::string> folder, std::optional<std::string> font) {
  Preferences p;
  p.use_icon_files = use_files;
  p.explorer_icons = std::move(folder);
  p.symbol_font = std::move(font);
  return p;
}

// The rows fix which fact wins. The switch comes first: two files with 12 icons loaded still read
// as off. An empty file list comes next, even with a loaded state, and only then does the state
// count. None reads the same as Loading.
TEST(IconRows, TheIconFilesLinesSayWhatIsChosenAndHowFarTheReadingGot) {
  const std::vector<std::string> two = {"/win/IMAGERES.DLL.MUN", "/win/shell32.dll"};
  const struct {
    bool use_files;
    std::vector<std::string> files;
    IconSetStatus state;
    const char* text;
  } cases[] = {
      {false, two, {IconSetLoad::Loaded, 12}, "Off: Tidewell's own icons"},
      {true, {}, {IconSetLoad::Loaded, 12}, "On, but no file is chosen yet"},
      {true, two, {IconSetLoad::Loading, 0}, "Reading the chosen files…"},
      {true, two, {IconSetLoad::None, 0}, "Reading the chosen files…"},
      {true, two, {IconSetLoad::Loaded, 12}, "12 of 37 icons come from the chosen files"},
      {true, two, {IconSetLoad::Loaded, 0}, "The chosen files have none of these icons, so Tidewell's own are shown"},
  };
  // Each row starts from fresh preferences, so nothing carries over from the row before.
  for (const auto& c : cases) {
    Preferences p;
    p.use_icon_files = c.use_files;
    p.icon_files = c.files;
    EXPECT_EQ(icon_files_status_text(p, c.state), c.text) << c.text;
  }
  EXPECT_EQ(icon_file_names_text({}), "No files chosen");
  // Only the last part of each path is shown, in the case it was given, joined by a comma in the
  // order chosen.
  EXPECT_EQ(icon_file_names_text(two), "IMAGERES.DLL.MUN, shell32.dll");
}

// A missing folder wins over the state, and the switch being off wins over a finished count. The
// name is the last path part with trailing slashes dropped, so "/home/ann/Explorer//" gives
// "Explorer". Counts are printed as handed over, without digit grouping, and a count of 0 keeps
// the ordinary wording.
TEST(IconRows, TheFolderLineNamesTheFolderAndWhatItsReaderFound) {
  using Kind = ExplorerIconStatus::Kind;
  const struct {
    bool use_files;
    std::optional<std::string> folder;
    ExplorerIconStatus state;
    const char* text;
  } cases[] = {
      {true, std::nullopt, {Kind::Coverage, 3, 61}, "No folder chosen"},
      {false, "/home/ann/Explorer", {Kind::Coverage, 3, 61},
       "Explorer · used while Icons from Windows icon files is on"},
      {true, "/home/ann/Explorer//", {Kind::Loading, 0, 0}, "Explorer · reading…"},
      {true, "/home/ann/Explorer", {Kind::NoPictures, 0, 0},
       "Explorer · it has no contrast-standard, contrast-black or contrast-white folder, so Tidewell's own icons "
       "are shown"},
      {true, "/home/ann/Explorer", {Kind::Coverage, 1234, 61}, "Explorer · 1234 of 61 pictures"},
      {true, "/home/ann/Explorer", {Kind::Coverage, 0, 61}, "Explorer · 0 of 61 pictures"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explorer_icons_status_text(prefs_with(c.use_files, c.folder, std::nullopt), c.state), c.text);
}

// Same order as for the folder: no font, then the switch, then the reader's state. The state holds
// the load, the error text, the glyphs found and the glyphs asked for. Unlike the folder line, 0
// found has a sentence of its own, and the error text appears only after a failure.
TEST(IconRows, TheFontLineNamesTheFileAndWhatItsReaderFound) {
  const struct {
    bool use_files;
    std::optional<std::string> font;
    UserGlyphStatus state;
    const char* text;
  } cases[] = {
      {true, std::nullopt, {UserGlyphLoad::Ready, {}, 5, 95}, "No font chosen"},
      {false, "/fonts/segmdl2.ttf", {UserGlyphLoad::Ready, {}, 5, 95},
       "segmdl2.ttf · used while Icons from Windows icon files is on"},
      {true, "/fonts/segmdl2.ttf", {UserGlyphLoad::Loading, {}, 0, 0}, "segmdl2.ttf · reading…"},
      {true, "/fonts/segmdl2.ttf", {UserGlyphLoad::Failed, "no cmap table", 0, 0},
       "segmdl2.ttf · Tidewell cannot read it (no cmap table), so its own glyphs are shown"},
      {true, "/fonts/segmdl2.ttf", {UserGlyphLoad::Ready, {}, 1095, 95}, "segmdl2.ttf · 1095 of 95 glyphs"},
      {true, "/fonts/segmdl2.ttf", {UserGlyphLoad::Ready, {}, 0, 95},
       "segmdl2.ttf · it has none of these glyphs, so Tidewell's own are shown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(symbol_font_status_text(prefs_with(c.use_files, std::nullopt, c.font), c.state), c.text);
}

// A watched label shows the line at once and after each change of its reader, and a label that
// is gone is no longer written to.
TEST(IconRows, WatchedLabelsFollowTheirReaders) {
  ASSERT_TRUE(gtk_init_check());
  const fs::path root = fs::temp_directory_path() / "tw-icon-rows";
  fs::remove_all(root);
  // The folder holds none of the contrast folders, so its scan has to end in NoPictures.
  fs::create_directories(root / "Bare/pictures");
  const Preferences prefs = prefs_with(true, (root / "Bare").string(), "/fonts/segmdl2.ttf");
  // The preferences are captured by value, so a watcher that keeps this function does not depend
  // on the test's locals.
  const auto current = [prefs] { return prefs; };

  // The label never gets a parent, so the test sinks the floating reference and owns the label
  // itself.
  GtkWidget* font = g_object_ref_sink(gtk_label_new(nullptr));
  // The failure is installed before the label is watched, so the first text has to come from the
  // watch call itself and not from a later change.
  install_user_glyph_set(begin_user_glyph_load(), {std::nullopt, {}, "no cmap table"});
  watch_symbol_font_status(GTK_LABEL(font), current);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(font)),
               "segmdl2.ttf · Tidewell cannot read it (no cmap table), so its own glyphs are shown");
  // Starting a load is itself a change that the label must show. No main loop turn lies between
  // the call and the check, so the listener has to run within the call.
  const std::uint64_t generation = begin_user_glyph_load();
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(font)), "segmdl2.ttf · reading…");
  // Neither an error nor any glyphs: the reading succeeded and found nothing, which gives the
  // sentence for 0 found.
  install_user_glyph_set(generation, {std::nullopt, {}, std::nullopt});
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(font)),
               "segmdl2.ttf · it has none of these glyphs, so Tidewell's own are shown");

  GtkWidget* folder = g_object_ref_sink(gtk_label_new(nullptr));
  // Clears any folder left from before, so that choosing "Bare" below counts as a change.
  set_explorer_folder(std::nullopt);
  watch_explorer_icons_status(GTK_LABEL(folder), current);
  const PictureFolderChange change = set_explorer_folder((root / "Bare").string());
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(folder)), "Bare · reading…");
  // The scan reports back later, under the generation it was started with, so the label is checked
  // only after the status has moved on.
  load_explorer_icon_set_task((root / "Bare").string(), change.generation);
  ASSERT_TRUE(testing::wait_for([] { return explorer_icon_status().kind == ExplorerIconStatus::Kind::NoPictures; },
                                60000));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(folder)),
               "Bare · it has no contrast-standard, contrast-black or contrast-white folder, so Tidewell's own "
               "icons are shown");

  g_object_unref(font);
  g_object_unref(folder);
  // Changes after the labels are gone reach no freed widget.
  set_explorer_folder(std::nullopt);
  // Sends the font's listeners one more change with its label already released, as the line above
  // does for the folder's.
  install_user_glyph_set(begin_user_glyph_load(), {});
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw
