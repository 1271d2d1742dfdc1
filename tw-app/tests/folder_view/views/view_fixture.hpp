// Helpers of the item view tests: real folders, a window holding a pane over one, renders.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/folder_view/model.hpp"
#include "tw-app/snapshot/render_png.hpp"
#include "tw-app/snapshot/widget_queries.hpp"
#include "tw-app/window/folder_pane/folder_pane.hpp"
#include "tw-core/entry/colour_tags.hpp"

namespace tw {

// Test folders are real ones on disk: the writers fill a fresh temporary folder, list_folder turns
// it into entries, and PaneFixture::open loads those into a store and model and shows them in a
// pane. The cell finders then search the live widget tree, and render draws a window into a PNG
// file. Files have to be written before open is called, because the folder is listed once, at that
// point. Helpers that use ASSERT return void, and a failed ASSERT ends the helper, not the test
// that called it.
inline std::string make_temp_dir() {
  GLibPtr<char> dir{g_dir_make_tmp("views-XXXXXX", nullptr)};
  return dir.get();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The fill colour is RGBA, so the square has red 0xd0, green 0x30 and blue 0x20. Pass uri and
// mtime together or leave both out: the choice between the two saves looks at uri alone.
inline void write_png(const std::string& path, int size, const char* uri = nullptr, const char* mtime = nullptr) {
  Ref<GdkPixbuf> pixbuf = adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size, size));
  gdk_pixbuf_fill(pixbuf.get(), 0xd03020ff);
  GError* error = nullptr;
  if (uri != nullptr)
    gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, "tEXt::Thumb::URI", uri, "tEXt::Thumb::MTime", mtime,
                    nullptr);
  else
    gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &error, nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

// Entries come in the order the enumerator yields them, not sorted. Colour tags are read in a
// separate step from the file itself, which has to happen before the entry is moved into the list.
inline std::vector<Entry> list_folder(const std::string& path) {
  std::vector<Entry> out;
  Ref<GFile> dir = adopt(g_file_new_for_path(path.c_str()));
  Ref<GFileEnumerator> en = adopt(g_file_enumerate_children(dir.get(), ENTRY_ATTRIBUTES.data(), G_FILE_QUERY_INFO_NONE,
                                                            nullptr, nullptr));
  // Each info comes with a reference of its own, released at the end of the pass. No error is
  // asked for, so a null ends the loop in the same way at the end of the folder and on a read
  // error.
  while (GFileInfo* info = g_file_enumerator_next_file(en.get(), nullptr, nullptr)) {
    Ref<GFile> child = adopt(g_file_get_child(dir.get(), g_file_info_get_name(info)));
    Entry e = Entry::from_file_info(child.get(), info);
    read_colour_tags_into_entry(e, child.get());
    out.push_back(std::move(e));
    g_object_unref(info);
  }
  return out;
}

inline std::string file_uri(const std::string& path) {
  GLibPtr<char> uri{g_filename_to_uri(path.c_str(), nullptr, nullptr)};
  return uri.get();
}

inline void render(GtkWindow* window, const std::string& path) {
  // Let the window draw a few frames first.
  int frames = 0;
  // The callback writes to the local counter through a raw pointer, so it must be removed before
  // this function returns.
  guint tick = gtk_widget_add_tick_callback(GTK_WIDGET(window), [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
    ++*static_cast<int*>(data);
    return G_SOURCE_CONTINUE;
  }, &frames, nullptr);
  wait_until([&] { return frames >= 3; });
  gtk_widget_remove_tick_callback(GTK_WIDGET(window), tick);
  auto result = render_widget_to_png(GTK_WIDGET(window), path);
  ASSERT_TRUE(result.has_value()) << result.error();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);
  // For a look by eye: kept when the build tree has a views-png folder.
  const char* build = g_getenv("TW_BUILD_ROOT");
  std::string keep = std::string(build ? build : "") + "/views-png";
  if (build != nullptr && g_file_test(keep.c_str(), G_FILE_TEST_IS_DIR)) (void)!system(("cp " + path + " " + keep).c_str());
}

// Runs whatever is ready without blocking and stops at the first pass that finds nothing to
// dispatch.
inline void spin() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Unmapped cells are left out, so the count covers cells that are being shown, not ones that
// merely exist.
inline std::vector<TwFileCell*> cells_in(GtkWidget* root) {
  std::vector<TwFileCell*> out;
  for (GtkWidget* w : collect_descendants(root, TW_TYPE_FILE_CELL))
    if (gtk_widget_get_mapped(w)) out.push_back(TW_FILE_CELL(w));
  return out;
}

// By its name as shown, with or without the extension (which names hide by default).
inline TwFileCell* cell_named(GtkWidget* root, const std::string& name) {
  // Cuts at the last dot: "a.tar.gz" gives "a.tar", and a name without a dot stays whole. If
  // "a.txt" and "a.png" both show as "a", the first cell in tree order is returned.
  std::string bare = name.substr(0, name.rfind('.'));
  for (TwFileCell* cell : cells_in(root)) {
    std::string shown = gtk_label_get_text(file_cell::name_label(cell));
    if (shown == name || shown == bare) return cell;
  }
  return nullptr;
}

// A window holding a pane over a real folder.
struct PaneFixture {
  std::string dir = make_temp_dir();
  GListStore* store = nullptr;
  FolderModel model;
  GtkWindow* window = nullptr;
  TwFolderPane* pane = nullptr;
  GtkWidget* elsewhere = nullptr;  // somewhere else to put the focus

  void open(std::optional<GridMode> mode) {
    store = g_list_store_new(TW_TYPE_FILE_ITEM);
    append_entries(store, list_folder(dir));
    model.set_store(store);
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 900, 600);
    pane = TW_FOLDER_PANE(g_object_new(TW_TYPE_FOLDER_PANE, nullptr));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(pane));
    elsewhere = gtk_entry_new();
    gtk_box_append(GTK_BOX(box), elsewhere);
    gtk_window_set_child(window, box);
    FolderPaneWidget::show_model(pane, model, mode);
    gtk_window_present(window);
    guint n = g_list_model_get_n_items(G_LIST_MODEL(store));
    // The cells are built while the main loop runs, so open returns once there is a mapped cell
    // for each stored item. An empty folder passes at once, since n is 0.
    ASSERT_TRUE(wait_until([&] { return cells_in(GTK_WIDGET(pane)).size() >= n; })) << "cells never appeared";
  }
  // The window goes first and pending work is run before the store reference is dropped and the
  // folder deleted. The null checks cover a fixture that was never opened.
  ~PaneFixture() {
    if (window != nullptr) gtk_window_destroy(window);
    spin();
    if (store != nullptr) g_object_unref(store);
    GLibPtr<char> cmd{g_strdup_printf("rm -rf '%s'", dir.c_str())};
    (void)!system(cmd.get());
  }
};

}  // namespace tw
