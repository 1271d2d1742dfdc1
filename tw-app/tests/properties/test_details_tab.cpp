// The Details tab: which metadata rows a file's facts and media details give, with their texts,
// and the tab's list built from them, read lazily from the media-details helper.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/picture_guard/vector.hpp"
#include "tw-app/properties/details_tab.hpp"
#include "tw-app/properties/item_window.hpp"
#include "tw-app/properties/metadata.hpp"
#include "tw-app/tests/properties/widget_queries.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Flattens the rows under one heading into label and value pairs, in their order. A heading that
// is absent gives an empty list, the same as one without rows, and the star count of a row is not
// carried over.
Rows rows_of(const std::vector<MetadataGroup>& groups, std::string_view heading) {
  Rows out;
  for (const MetadataGroup& g : groups)
    if (g.heading == heading)
      for (const MetadataRow& r : g.rows) out.emplace_back(r.label, r.value);
  return out;
}

std::vector<std::string> headings_of(const std::vector<MetadataGroup>& groups) {
  std::vector<std::string> out;
  for (const MetadataGroup& g : groups) out.push_back(g.heading);
  return out;
}

// Sets only the name, address and type, so a test adds just the facts it is about. The address is
// built from the stored name because the parameter has been moved from by then.
ItemFacts file_facts(std::string name) {
  ItemFacts facts;
  facts.entry.name = std::move(name);
  facts.entry.uri = "file:///w/" + facts.entry.name;
  facts.entry.type_label = "Text";
  return facts;
}

TEST(MetadataTexts, NumbersTimesAndModes) {
  // Below one second the time is written as 1 over a whole number: 2/3 of a second gives 3/2 =
  // 1.5, shown as 1/2. From one second up it is a decimal, so 3/2 reads 1.5. A zero numerator is
  // still a time; a zero denominator is not.
  const std::pair<std::pair<std::uint32_t, std::uint32_t>, const char*> exposures[] = {
      {{1, 250}, "1/250 sec."}, {{10, 1}, "10 sec."}, {{3, 2}, "1.5 sec."}, {{0, 1}, "0 sec."}, {{2, 3}, "1/2 sec."}};
  for (const auto& [time, text] : exposures)
    EXPECT_EQ(exposure_time_text(time.first, time.second), std::optional<std::string>(text)) << text;
  EXPECT_EQ(exposure_time_text(1, 0), std::nullopt) << "no time without a denominator";
  // The code is a set of bits, as in the EXIF flash field: 0x59 is 0x19 plus 0x40, and that one
  // bit adds the red-eye text.
  const std::pair<std::uint16_t, const char*> flashes[] = {
      {0x19, "Flash, auto"}, {0x59, "Flash, auto, red-eye reduction"}, {0x10, "No flash, compulsory"}, {0, "No flash"}};
  for (const auto& [code, text] : flashes) EXPECT_EQ(flash_mode_text(code), text) << code;
  // Lengths are in nanoseconds. Half a second shows as 1 and not 0, 3725 seconds split into 1 h 2
  // min 5 s, and 360000 seconds stay 100 hours, neither wrapped into days nor cut to two digits.
  const std::pair<std::uint64_t, const char*> lengths[] = {{500'000'000, "00:00:01"},
                                                           {3'725'000'000'000, "01:02:05"},
                                                           {360'000'000'000'000, "100:00:00"}};
  for (const auto& [ns, text] : lengths) EXPECT_EQ(media_length_text(ns), text);
  EXPECT_EQ(format_trimmed_number(2.8, 1), "2.8");
  // The second argument is the most decimals to show, not a fixed number: 4.0 with one decimal
  // loses its zero, while 72 keeps all its digits.
  EXPECT_EQ(format_trimmed_number(4.0, 1), "4");
  EXPECT_EQ(format_trimmed_number(72, 0), "72");
  EXPECT_EQ(dpi_text(300), "300 dpi");
  EXPECT_EQ(stars_text(0), "Unrated");
  EXPECT_EQ(stars_text(4), "4 stars");
}

TEST(MetadataGroups, PicturesVideoAndAudio) {
  MediaDetails none;
  ItemFacts picture = file_facts("p.png");
  picture.entry.meta.pixel_size = PixelSize{800, 600};
  std::vector<MetadataGroup> groups = details_groups(picture, MediaKind::Picture, std::nullopt, {});
  EXPECT_EQ(headings_of(groups), (std::vector<std::string>{"Image", "File"}));
  EXPECT_EQ(rows_of(groups, "Image"), (Rows{{"Dimensions", "800 x 600"}, {"Width", "800 pixels"}, {"Height", "600 pixels"}}));
  MediaDetails half;
  // Only the width is set. Mixing it with the pixel size would give 4000 x 600, a size the picture
  // never had, so both sides must come from one source.
  half.width = 4000;
  EXPECT_EQ(rows_of(details_groups(picture, MediaKind::Picture, half, {}), "Image").at(0).second, "800 x 600")
      << "a width alone gives way to the pixel size";
  MediaDetails both;
  both.width = 4000;
  both.height = 3000;
  EXPECT_EQ(rows_of(details_groups(picture, MediaKind::Picture, both, {}), "Image").at(0).second, "4000 x 3000")
      << "the file's own width and height come before the pixel size";

  // One set of details gathers the odd values: a title of spaces, a rating above five, codes
  // without a text and a frame rate with a zero denominator. The row builders below then show
  // which of them survive and in which group.
  MediaDetails d;
  d.title = "   ";
  d.comments = "  spaced";
  d.rating = 7;
  d.exposure_bias = 0.66;
  d.color_space = 2;
  d.metering_mode = 0;
  d.white_balance = 1;
  d.frame_rate = std::pair<std::uint32_t, std::uint32_t>{25, 0};
  d.track = 3;
  // The list is emptied before each builder runs, so a check sees the rows of that builder alone.
  groups.clear();
  picture_metadata_rows(std::nullopt, d, groups);
  EXPECT_EQ(rows_of(groups, "Description"), (Rows{{"Rating", "5 stars"}, {"Comments", "  spaced"}}))
      << "a blank title gives no row, leading spaces stay";
  // The row carries the stars as a number beside its text, and the rating of 7 is held to 5 in
  // both.
  EXPECT_EQ(groups.at(0).rows.at(0).stars, std::optional<std::uint8_t>(5));
  EXPECT_EQ(rows_of(groups, "Camera"), (Rows{{"Exposure bias", "+0.7 step"}})) << "unknown codes give no rows";
  EXPECT_EQ(rows_of(groups, "Advanced photo"), (Rows{{"White balance", "Manual"}}));
  groups.clear();
  video_metadata_rows(d, groups);
  // The rate was given as 25 over 0. The zero denominator counts as 1, so the row reads 25.00 and
  // is not dropped.
  EXPECT_EQ(rows_of(groups, "Video"), (Rows{{"Frame rate", "25.00 frames/second"}}));
  groups.clear();
  metadata_rows(d, groups);
  EXPECT_EQ(headings_of(groups), (std::vector<std::string>{"Description", "Media"}));

  MediaDetails unrated;
  // No rating is set, only the fact that one could be read. That is enough for an Unrated row,
  // while details that say neither give no row at all.
  unrated.rating_readable = true;
  groups.clear();
  metadata_rows(unrated, groups);
  EXPECT_EQ(rows_of(groups, "Description"), (Rows{{"Rating", "Unrated"}}));
  EXPECT_EQ(find_metadata_row("Rating", groups), std::nullopt) << "the pane leaves an unrated file out";
  groups.clear();
  metadata_rows(none, groups);
  EXPECT_TRUE(groups.empty()) << "no rating row when nothing says so";
}

TEST(MetadataGroups, TheFileGroup) {
  ItemFacts facts = file_facts(".profile");
  // No write bit is set and the name starts with a dot, which sets up the read-only and hidden
  // letters expected in Attributes.
  facts.mode = 0444;
  facts.parent = "file:///w";
  facts.owner = "ann";
  facts.entry.size = 2048;
  // A day before 1970: a created time there is unknown, a modified one is a date.
  facts.created = -86400;
  facts.entry.modified = -86400;
  const Rows rows = rows_of(details_groups(facts, std::nullopt, std::nullopt, {}), "File");
  // The checks below use fixed places and count back from the end, so a short list has to stop the
  // test here.
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Name", ".profile"}));
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"Date created", "\u2014"}));
  EXPECT_EQ(rows[4].first, "Date modified");
  // The exact text depends on the local time zone and date format, so the test only asks that it
  // is not the dash for an unknown date.
  EXPECT_NE(rows[4].second, "\u2014");
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"File location", "/w"}));
  // Counted from the end, so rows that come or go in the middle of the group do not move it.
  EXPECT_EQ(rows[rows.size() - 3], (std::pair<std::string, std::string>{"Attributes", "RHA"}));
  EXPECT_EQ(rows.back().second, std::string(g_get_host_name()) + " (this PC)");
  EXPECT_EQ(media_kind_of("IMAGE/PNG"), std::nullopt) << "the prefix test is case-sensitive";
  EXPECT_EQ(media_kind_of("x/y"), std::nullopt);
  EXPECT_EQ(media_kind_of("image/png"), MediaKind::Picture);
}

TEST(DetailsList, RowsHeadingsTooltipsAndSelectionAcrossRebuilds) {
  std::shared_ptr<DetailsTab> tab = build_details_tab({});
  // The page is in no window here, so the test holds it by its floating reference until the unref
  // at the end.
  g_object_ref_sink(tab->page);
  ItemFacts facts = file_facts("notes.txt");
  facts.entry.content_type = "text/plain";
  facts.owner = std::string(32, 'a');
  tab->show_item(facts);
  EXPECT_EQ(tab->kind, std::nullopt);
  EXPECT_EQ(find_details_row(tab->list, "File"), nullptr) << "headings are not rows to find";
  GtkListBoxRow* name = find_details_row(tab->list, "Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(tab->copy_texts.at(0).second, "notes.txt") << "a copy takes the value alone";
  GtkListBoxRow* owner = find_details_row(tab->list, "Owner");
  ASSERT_NE(owner, nullptr);
  // The value is the last widget in the row, and the tooltip belongs to it and not to the row.
  GtkWidget* value = gtk_widget_get_last_child(gtk_list_box_row_get_child(owner));
  EXPECT_EQ(gtk_widget_get_tooltip_text(value), nullptr) << "32 characters need no tooltip";
  // Each of these letters takes two bytes in UTF-8, so a limit counted in bytes would wrongly ask
  // for a tooltip. The limit is 32 characters, and 33 are needed to pass it.
  EXPECT_FALSE(details_value_needs_tooltip("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                           "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"));
  EXPECT_TRUE(details_value_needs_tooltip(std::string(33, 'a')));
  gtk_list_box_select_row(tab->list, owner);
  facts.owner = "ben";
  // Showing the item again replaces the row widgets, so the selection can only be carried over by
  // the row's name. The new Owner row is therefore a different object with the same name, although
  // its value has changed.
  tab->show_item(facts);
  GtkListBoxRow* again = gtk_list_box_get_selected_row(tab->list);
  ASSERT_NE(again, nullptr) << "the same row is selected after a rebuild";
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(again)), "Owner");
  EXPECT_NE(again, owner);
  g_object_unref(tab->page);
}

// Sends a key press to the list's own key handler, as the row with the focus would get it.
gboolean press_on_list(GtkListBox* list, guint keyval, GdkModifierType state) {
  // The returned model is a new reference and is released below; the items taken from it are
  // references too, which adopt takes over.
  GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(list));
  gboolean handled = FALSE;
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    Ref<GObject> c = adopt(G_OBJECT(g_list_model_get_item(controllers, i)));
    // Emitting the signal directly needs no real keyboard and leaves out the rest of GTK's key
    // handling, so the result tells whether the list's own handler took the key.
    if (GTK_IS_EVENT_CONTROLLER_KEY(c.get())) g_signal_emit_by_name(c.get(), "key-pressed", keyval, 0u, state, &handled);
  }
  g_object_unref(controllers);
  return handled;
}

// Waits for the asynchronous read by running the main loop. The optional marks that the reply has
// come, so a failed read is stored as an empty string; a wait that runs out also returns an empty
// string.
std::string clipboard_text(GtkWidget* widget) {
  std::optional<std::string> text;
  gdk_clipboard_read_text_async(gtk_widget_get_clipboard(widget), nullptr,
                                +[](GObject* source, GAsyncResult* result, gpointer data) {
                                  // The finish call returns a newly allocated string, or null on
                                  // failure, and GLibPtr frees it.
                                  GLibPtr<char> read{gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr)};
                                  *static_cast<std::optional<std::string>*>(data) = read ? read.get() : "";
                                },
                                &text);
  wait_until([&] { return text.has_value(); });
  return text.value_or("");
}

TEST(DetailsList, CopyTakesTheFocusedRowsValueAlone) {
  std::shared_ptr<DetailsTab> tab = build_details_tab({});
  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_child(window, GTK_WIDGET(tab->page));
  gtk_window_present(window);
  ItemFacts facts = file_facts("song.ogg");
  facts.owner = "ann";
  // Kind, facts and media are set by hand and the list is built from them, so the rating row is
  // there without a real audio file to read.
  tab->kind = MediaKind::Audio;
  tab->facts = facts;
  MediaDetails media;
  media.rating = 4;
  tab->media = media;
  tab->refresh_details_list();
  struct Case {
    const char* row;
    GdkModifierType state;
    const char* copied;
  };
  // Ctrl+C and Ctrl+Shift+C must both copy. The rating is copied as its text, not as the number 4.
  const Case cases[] = {{"Owner", GDK_CONTROL_MASK, "ann"},
                        {"Rating", GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "4 stars"}};
  for (const Case& c : cases) {
    GtkListBoxRow* row = find_details_row(tab->list, c.row);
    ASSERT_NE(row, nullptr) << c.row;
    gtk_widget_grab_focus(GTK_WIDGET(row));
    // The handler copies the row that has the focus, so the key is sent only after the focus has
    // really arrived.
    ASSERT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(row)); })) << c.row;
    EXPECT_TRUE(press_on_list(tab->list, GDK_KEY_c, c.state)) << c.row;
    EXPECT_EQ(clipboard_text(GTK_WIDGET(tab->list)), c.copied) << c.row;
  }
  GtkListBoxRow* owner = find_details_row(tab->list, "Owner");
  gtk_widget_grab_focus(GTK_WIDGET(owner));
  EXPECT_TRUE(press_on_list(tab->list, GDK_KEY_F2, GdkModifierType(0)));
  GtkWidget* value = gtk_widget_get_last_child(gtk_list_box_row_get_child(owner));
  EXPECT_TRUE(gtk_widget_has_focus(value)) << "F2 puts the focus in the value";
  // After F2 the focus is in the value itself. The list must leave Ctrl+C unhandled there, so that
  // the key goes on to the label and copies the part the user selected.
  EXPECT_FALSE(press_on_list(tab->list, GDK_KEY_c, GDK_CONTROL_MASK)) << "the label copies its own selection";
  gtk_window_destroy(window);
}

// The command goes through the shell with its output thrown away, and only exit status 0 counts as
// success, so a tool that is not installed gives false. Paths are put in unquoted and must hold no
// spaces.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Reads media details through the program's own helper; a fresh folder for the test's files
// (empty on failure).
fs::path helper_and_folder() {
  // TW_PROGRAM must name the program whose helper does the reading. Without it the result is empty
  // and the tests that call this fail at their first assertion.
  const char* program = std::getenv("TW_PROGRAM");
  if (program == nullptr) return {};
  use_helper_program(program);
  char pattern[] = "/tmp/tw-details-XXXXXX";
  return mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
}

TEST(DetailsWindow, MediaDetailsAreReadOnceTheTabIsShown) {
  const fs::path dir = helper_and_folder();
  ASSERT_FALSE(dir.empty());
  const fs::path photo = dir / "photo.jpg";
  ASSERT_TRUE(run("convert -size 40x30 xc:blue " + photo.string()));
  if (!run("exiftool -q -overwrite_original -Make=Acme -FNumber=2.8 " + photo.string()))
    TW_SKIP_UNLESS_IN_ROOT("exiftool could not tag the picture");
  // The window opens on the General tab, so the Details page exists but has not been shown, which
  // is the state the first checks need.
  auto* window = GTK_WINDOW(show_location_properties(nullptr, {"file://" + photo.string(), "photo.jpg", false, false, std::nullopt},
                                                     {}, PropertiesTab::General));
  gtk_window_present(window);
  GtkWidget* details = PropertiesWindow::page_named(window, "details");
  ASSERT_NE(details, nullptr);
  ASSERT_TRUE(wait_until([&] { return texts_of(details).find("photo.jpg") != std::string::npos; }));
  // The maker's name is found only in the file's own tags, so its presence or absence tells
  // whether the media details have been read.
  EXPECT_EQ(texts_of(details).find("Acme"), std::string::npos) << "not read before the tab is shown";
  EXPECT_NE(texts_of(details).find("40 x 30"), std::string::npos) << "the size comes with the item's facts";
  PropertiesWindow::select_tab(window, "details");
  // The tags arrive from a helper process, hence the longer limit of 15 seconds.
  EXPECT_TRUE(wait_until([&] { return texts_of(details).find("Acme") != std::string::npos; }, 15000)) << texts_of(details);
  EXPECT_NE(texts_of(details).find("f/2.8"), std::string::npos);
  EXPECT_NE(texts_of(details).find("40 x 30"), std::string::npos);
  // Its density has no unit (convert writes 1:1 and exiftool copies it): no resolution rows.
  EXPECT_EQ(texts_of(details).find("resolution"), std::string::npos) << texts_of(details);
  EXPECT_EQ(texts_of(details).find("dpi"), std::string::npos) << texts_of(details);
  gtk_window_destroy(window);
  fs::remove_all(dir);
}

// Dimensions give a photo's stored width and height, whatever way its orientation turns it for
// showing: from the item's facts first, and once the file's own fields are read.
TEST(DetailsWindow, APhotosDimensionsAreItsOwnStoredSides) {
  const fs::path dir = helper_and_folder();
  ASSERT_FALSE(dir.empty());
  // Orientation 3 is a half turn, 6 and 8 are quarter turns. Swapping the sides for a quarter turn
  // would show 80 x 120, which the checks below rule out both before and after the tags are read.
  for (const auto& [name, orientation] : {std::pair{"upside-down.jpg", 3}, std::pair{"turned-right.jpg", 6},
                                          std::pair{"turned-left.jpg", 8}}) {
    SCOPED_TRACE(name);
    const fs::path photo = dir / name;
    ASSERT_TRUE(run("convert -size 120x80 xc:red " + photo.string()));
    // With -n exiftool takes the orientation as a number; otherwise it expects the words for it.
    ASSERT_TRUE(run("exiftool -q -overwrite_original -n -Make=Acme -Orientation=" + std::to_string(orientation) + " " +
                    photo.string()));
    auto* window = GTK_WINDOW(show_location_properties(nullptr, {"file://" + photo.string(), name, false, false, std::nullopt},
                                                       {}, PropertiesTab::General));
    gtk_window_present(window);
    GtkWidget* details = PropertiesWindow::page_named(window, "details");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(wait_until([&] { return texts_of(details).find(name) != std::string::npos; }, 15000));
    EXPECT_EQ(texts_of(details).find("Acme"), std::string::npos) << "the file's own fields are not read yet";
    EXPECT_NE(texts_of(details).find("120 x 80"), std::string::npos) << texts_of(details);
    EXPECT_EQ(texts_of(details).find("80 x 120"), std::string::npos) << texts_of(details);
    PropertiesWindow::select_tab(window, "details");
    EXPECT_TRUE(wait_until([&] { return texts_of(details).find("Acme") != std::string::npos; }, 15000)) << texts_of(details);
    EXPECT_NE(texts_of(details).find("120 x 80"), std::string::npos) << texts_of(details);
    EXPECT_EQ(texts_of(details).find("80 x 120"), std::string::npos) << texts_of(details);
    gtk_window_destroy(window);
  }
  fs::remove_all(dir);
}

// A picture whose header does not give its size (SVG, TIFF) still has Dimensions: the picture
// decoder reports them, before the tab reads the file's own fields.
TEST(DetailsWindow, PicturesOfEveryKindGetTheirDimensionsFromTheDecoder) {
  const fs::path dir = helper_and_folder();
  ASSERT_FALSE(dir.empty());
  // The sides of both pictures are unusual numbers, different from each other, so a match on the
  // page cannot come from a default size or from the other file.
  std::ofstream(dir / "plan.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="37" height="23">)"
                                  << R"(<rect width="37" height="23" fill="red"/></svg>)";
  ASSERT_TRUE(run("convert -size 41x29 xc:green " + (dir / "scan.tiff").string()));
  for (const auto& [name, dimensions] : {std::pair{"plan.svg", "37 x 23"}, std::pair{"scan.tiff", "41 x 29"}}) {
    SCOPED_TRACE(name);
    const fs::path picture = dir / name;
    auto* window = GTK_WINDOW(show_location_properties(nullptr, {"file://" + picture.string(), name, false, false, std::nullopt},
                                                       {}, PropertiesTab::General));
    gtk_window_present(window);
    GtkWidget* details = PropertiesWindow::page_named(window, "details");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(wait_until([&] { return texts_of(details).find(name) != std::string::npos; }, 15000));
    // Checked without another wait and without selecting the tab: the dimensions must come
    // together with the name, as part of the item's facts.
    EXPECT_NE(texts_of(details).find(dimensions), std::string::npos) << texts_of(details);
    gtk_window_destroy(window);
  }
  // A pipe named like a picture is not handed to the decoder: its read ends at once, sizeless.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  auto* window = GTK_WINDOW(show_location_properties(
      nullptr, {"file://" + (dir / "pipe.png").string(), "pipe.png", false, false, std::nullopt}, {}, PropertiesTab::General));
  gtk_window_present(window);
  GtkWidget* details = PropertiesWindow::page_named(window, "details");
  ASSERT_NE(details, nullptr);
  // Opening a pipe for reading blocks until something opens it for writing, and nothing does here.
  // The limit of 3 seconds makes a read that hangs fail the test.
  EXPECT_TRUE(wait_until([&] { return texts_of(details).find("pipe.png") != std::string::npos; }, 3000));
  EXPECT_EQ(texts_of(details).find("Dimensions"), std::string::npos) << texts_of(details);
  gtk_window_destroy(window);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
