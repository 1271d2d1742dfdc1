// The kind of preview an item gets, the card's size rules and the texts of its notes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tw-app/folder_view/item.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-app/window/quick_preview/archive/archive_list.hpp"
#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-app/window/quick_preview/quick_preview.hpp"
#include "tw-app/window/quick_preview/table/table_view.hpp"

#include "tw-app/tests/window/quick_preview/preview_helpers.hpp"

namespace tw {
namespace {

// Checks the rules behind the quick preview by calling its functions directly, with no window
// shown. Most tests build an Entry with the helper below, change the fields that matter, and
// compare one function's result with a literal. No state is shared between tests. The mount test
// works on real files under /tmp and removes them itself, and the tests on GObjects release the
// references they take.
Entry entry(std::string name, std::optional<std::string> type, std::string uri = "") {
  return testing::preview_entry(std::move(name), std::move(type), std::move(uri));
}

TEST(PreviewKinds, FirstMatchWins) {
  using T = PreviewKind::Type;
  // The folder is later paired with unavailable = true and still expects Folder, while a.png with
  // the same flag expects Unavailable: being a folder is decided first.
  Entry folder = entry("dir", "inode/directory");
  folder.is_dir = true;
  Entry virtual_place = entry("place", std::nullopt);
  virtual_place.is_virtual = true;
  // A recent row has no local path of its own: its target decides.
  Entry recent = entry("notes.md", std::nullopt, "recent:///abc");
  recent.meta.recent_target = "file:///tmp/notes.md";
  // Rows that overlap pin the order of the checks. notes.TS is code although its type is
  // video/mp2t, yet icon.ts with an image type stays a picture, so an image type beats the suffix
  // and the suffix beats a video type. Suffixes match in any case, but the whole name Makefile
  // only as written.
  struct Case {
    Entry entry;
    bool unavailable;
    PreviewKind kind;
  } cases[] = {
      {folder, true, {T::Folder}},
      {virtual_place, false, {T::None}},
      {entry("a.png", "image/png"), true, {T::Unavailable}},
      {entry("Makefile", "text/x-makefile"), false, {T::Code, "Makefile"}},
      {entry("makefile", "text/x-makefile"), false, {T::Document}},
      {entry("photo.SVG", "image/svg+xml"), false, {T::Picture}},
      {entry("notes.TS", "video/mp2t"), false, {T::Code, "ts"}},
      {entry("icon.ts", "image/x-ts"), false, {T::Picture}},
      {entry("main.cpp", "text/x-c++src"), false, {T::Code, "cpp"}},
      {entry("report.pdf", std::nullopt), false, {T::Document}},
      {entry("data.CSV", "text/csv"), false, {T::Table, "", ','}},
      {entry("data.tsv", std::nullopt), false, {T::Table, "", '\t'}},
      {entry("font.OTC", std::nullopt), false, {T::Font}},
      {entry("thing", "font/woff2"), false, {T::Font}},
      {entry("letter.docx", std::nullopt), false, {T::Document}},
      {entry("clip.webm", "video/webm"), false, {T::Video}},
      {entry("song.ogg", "audio/ogg"), false, {T::Audio}},
      {entry("pack.zip", "application/zip"), false, {T::Archive}},
      {entry("pack.tar.gz", "application/x-compressed-tar"), false, {T::Archive}},
      {entry("read.rtf", std::nullopt), false, {T::Document}},
      {entry("a.log", std::nullopt), false, {T::Document}},
      {entry("plain", "text/plain"), false, {T::Document}},
      {entry("blob.bin", "application/octet-stream"), false, {T::None}},
      {entry("a.txt", "text/plain", "sftp://host/a.txt"), false, {T::None}},
      {entry("a.txt", "text/plain", "smb://server/share/a.txt"), false, {T::Document}},
      {recent, false, {T::Document}},
  };
  for (const Case& c : cases) {
    const PreviewKind got = preview_kind_of(c.entry, c.unavailable);
    EXPECT_EQ(got, c.kind) << c.entry.name << " " << c.entry.uri << ": " << int(got.type) << " " << got.syntax;
  }
}

TEST(PreviewKinds, ThumbnailRequestStandsInForAPicture) {
  // Without a content type there is no request, even though the name ends in .png.
  EXPECT_FALSE(thumbnail_request_for_entry(entry("a.png", std::nullopt), 1024));
  Entry picture = entry("a.png", "image/png");
  picture.size = 12;
  // A negative time counts as unknown: the request is still made, but its modified field stays
  // empty.
  picture.modified = -5;
  picture.target_uri = "file:///target.png";
  std::optional<ThumbnailRequest> request = thumbnail_request_for_entry(picture, 1024);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->uri, "file:///tmp/a.png");
  EXPECT_EQ(request->content_type, "image/png");
  EXPECT_EQ(request->size, 12u);
  EXPECT_FALSE(request->modified);
  EXPECT_EQ(request->target_uri, "file:///target.png");
  EXPECT_EQ(request->pixel_size, 1024u);
  picture.modified = 77;
  // Both targets are set now, and the recent one wins over target_uri.
  picture.meta.recent_target = "file:///recent.png";
  request = thumbnail_request_for_entry(picture, 1024);
  EXPECT_EQ(request->modified, 77);
  EXPECT_EQ(request->target_uri, "file:///recent.png");
}

// The local-only road refuses a file on any FUSE mount, a local one such as bindfs too, and a
// path whose file system cannot be asked; without the flag the mounted file is read.
TEST(PreviewKinds, LocalPathTaskRefusesFuseMounts) {
  // g_mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char base_template[] = "/tmp/tw-preview-mounts-XXXXXX";
  const std::string base = g_mkdtemp(base_template);
  const std::string real = base + "/real", file = real + "/a.txt";
  g_mkdir_with_parents(real.c_str(), 0700);
  g_file_set_contents(file.c_str(), "a", 1, nullptr);
  GLibPtr<char> uri{g_filename_to_uri(file.c_str(), nullptr, nullptr)};
  EXPECT_EQ(preview_local_path_task(uri.get(), true), file);
  // Without the flag the file system isn't consulted, so even a missing file gives its path.
  EXPECT_EQ(preview_local_path_task("file:///nonexistent-tw/a.txt", false), "/nonexistent-tw/a.txt");
  EXPECT_EQ(preview_local_path_task("file:///nonexistent-tw/a.txt", true), std::nullopt);

  // bindfs is optional. Where it isn't installed or can't mount, the mounted half is passed over
  // and the test can still succeed.
  GLibPtr<char> bindfs{g_find_program_in_path("bindfs")};
  const std::string mounted = base + "/mounted";
  g_mkdir_with_parents(mounted.c_str(), 0700);
  int status = 0;
  const std::string mount = bindfs ? std::string(bindfs.get()) + " --no-allow-other '" + real + "' '" + mounted + "'" : "";
  // The spawn call returns true once the program has run, whatever its outcome; the exit status
  // tells whether the mount was made.
  if (bindfs && g_spawn_command_line_sync(mount.c_str(), nullptr, nullptr, &status, nullptr) && status == 0) {
    EXPECT_EQ(preview_local_path_task(("file://" + mounted + "/a.txt"), true), std::nullopt);
    EXPECT_EQ(preview_local_path_task(("file://" + mounted + "/a.txt"), false), mounted + "/a.txt");
    if (system(("fusermount -u '" + mounted + "'").c_str()) != 0) return;  // never remove through a mount
  }
  (void)!system(("rm -rf '" + base + "'").c_str());
}

TEST(PreviewKinds, CardAndBodySizes) {
  // The card on a layer of 800 x 600 and of 2000 x 1500 (its minimum being smaller).
  EXPECT_EQ(card_extent(800, 820, 100), 770);
  EXPECT_EQ(card_extent(600, 620, 100), 570);
  EXPECT_EQ(card_extent(2000, 820, 100), 1600);
  EXPECT_EQ(card_extent(1500, 620, 100), 1200);
  // Never below the card's minimum unless the layer itself is smaller.
  EXPECT_EQ(card_extent(800, 820, 790), 790);
  EXPECT_EQ(card_extent(500, 820, 790), 500);
  EXPECT_EQ(card_extent(10, 820, 0), 1);

  // These are the card's extents less 24 across and 88 down, with 820 and 620 as second arguments:
  // 820 - 24 = 796 and 620 - 88 = 532. For the larger layer, 1600 - 24 = 1576 and 1200 - 88 =
  // 1112.
  EXPECT_EQ(body_size_for_layer(1000, 700), std::make_pair(796, 532));
  EXPECT_EQ(body_size_for_layer(2000, 1500), std::make_pair(1576, 1112));
  EXPECT_EQ(body_size_for_layer(20, 700).first, 1);
  // A layer without a usable size still gives a body of at least one pixel each way.
  EXPECT_EQ(body_size_for_layer(std::nan(""), 0), std::make_pair(1, 1));
}

TEST(PreviewKinds, NoteTexts) {
  // Minutes are padded only once hours appear: 245 seconds read 4:05, but 3,729 seconds read
  // 1:02:09. The LL factors keep the products in 64 bits, as 3,599 million is too large for a
  // 32-bit int.
  struct Length {
    std::int64_t microseconds;
    const char* text;
  } lengths[] = {{0, "0:00"},
                 {245'000'000, "4:05"},
                 {(59 * 60 + 59) * 1'000'000LL, "59:59"},
                 {3'600'000'000LL, "1:00:00"},
                 {(3600 + 2 * 60 + 9) * 1'000'000LL, "1:02:09"}};
  for (const Length& l : lengths) EXPECT_EQ(media_length_text(l.microseconds), l.text);

  EXPECT_EQ(table_note(1, false), "1 row");
  EXPECT_EQ(table_note(12, false), "12 rows");
  EXPECT_EQ(table_note(500, true), "First 500 rows");
  EXPECT_EQ(archive_count_text(1, false), "1 item");
  EXPECT_EQ(archive_count_text(0, false), "0 items");
  EXPECT_EQ(archive_count_text(1234, false), "1,234 items");
  EXPECT_EQ(archive_count_text(5000, true), "5,000 items \u00B7 Only the first items are shown.");
}

TEST(PreviewKinds, PositionOfUriPassesOverOtherObjects) {
  // The store is typed as plain GObject so that it can hold a foreign object beside the file
  // items.
  GListStore* store = g_list_store_new(G_TYPE_OBJECT);
  EXPECT_EQ(position_of_uri(G_LIST_MODEL(store), "file:///a"), std::make_pair(false, 0u));
  GObject* other = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  TwFileItem* a = file_item::create(entry("a", std::nullopt, "file:///a"));
  TwFileItem* b = file_item::create(entry("b", std::nullopt, "file:///b"));
  for (GObject* object : {other, G_OBJECT(a), G_OBJECT(b)}) {
    // The store takes its own reference, so ours is dropped at once and the store's release at the
    // end frees all three.
    g_list_store_append(store, object);
    g_object_unref(object);
  }
  // The foreign object is passed over but still counts as a place, which puts b at 2. A miss gives
  // false with the number of items, 3 here and 0 for the empty store; addresses are compared with
  // case.
  EXPECT_EQ(position_of_uri(G_LIST_MODEL(store), "file:///b"), std::make_pair(true, 2u));
  EXPECT_EQ(position_of_uri(G_LIST_MODEL(store), "file:///B"), std::make_pair(false, 3u));
  g_object_unref(store);
}

// The table's cells read their row; a short row leaves the missing cells empty.
TEST(PreviewKinds, TableViewColumnsAndCells) {
  TablePreview table;
  table.rows = {{"a", "b", "c"}, {"1"}};
  table.columns = 3;
  // A new widget's reference is floating. Sinking it makes the test the owner, as no parent will
  // take it.
  GtkWidget* scroller = g_object_ref_sink(build_table_view(table));
  GtkWidget* view = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroller));
  GListModel* columns = gtk_column_view_get_columns(GTK_COLUMN_VIEW(view));
  ASSERT_EQ(g_list_model_get_n_items(columns), 3u);
  std::vector<std::string> titles;
  for (guint i = 0; i < 3; ++i) {
    // g_list_model_get_item hands over a reference, released at the end of each round; the title
    // is copied before that.
    auto* column = GTK_COLUMN_VIEW_COLUMN(g_list_model_get_item(columns, i));
    titles.emplace_back(gtk_column_view_column_get_title(column));
    // Only the last column takes up spare width.
    EXPECT_EQ(gtk_column_view_column_get_expand(column), i == 2);
    g_object_unref(column);
  }
  // Titles are letters by position; the first row, a, b, c, remains data.
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "C"}));
  g_object_unref(scroller);

  TwPreviewRow* row = preview_row_new(TableRow{"1"});
  EXPECT_EQ(std::get<TableRow>(preview_row_record(row)), (TableRow{"1"}));
  g_object_unref(row);
}

}  // namespace
}  // namespace tw
