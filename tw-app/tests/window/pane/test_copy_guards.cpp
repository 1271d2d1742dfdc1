// Copy and cut of the active pane's selection, listed from real folders: what reaches the
// desktop clipboard and what is refused with which sentence.
#include <filesystem>
#include <fstream>

#include "tw-app/folder_view/model.hpp"
#include "tw-app/tests/window/pane/pane_test.hpp"
#include "tw-app/window/file_ops/clipboard_items.hpp"
#include "tw-app/window/folder_pane/pane_commands.hpp"
#include "tw-app/window/sidebar/sidebar.hpp"
#include "tw-app/window/sidebar/sidebar_entry.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

// The addresses this process put on the clipboard in its own format (one a line), else the
// plain text that stands there.
std::string copied_text(TwBrowserWindow* window) {
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  GdkContentProvider* content = gdk_clipboard_get_content(clipboard);
  if (content == nullptr) return "";
  GdkContentFormats* formats = gdk_content_provider_ref_formats(content);
  const bool own = gdk_content_formats_contain_mime_type(formats, kOwnClipboardMime);
  gdk_content_formats_unref(formats);
  std::string text;
  if (own) {
    GOutputStream* out = g_memory_output_stream_new_resizable();
    bool done = false;
    gdk_content_provider_write_mime_type_async(
        content, kOwnClipboardMime, out, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer flag) {
          gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, nullptr);
          *static_cast<bool*>(flag) = true;
        },
        &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
    const std::string json(static_cast<const char*>(g_memory_output_stream_get_data(G_MEMORY_OUTPUT_STREAM(out))),
                           g_memory_output_stream_get_data_size(G_MEMORY_OUTPUT_STREAM(out)));
    g_object_unref(out);
    if (auto payload = parse_clipboard_flavour(ClipboardFlavour::Own, json))
      for (const std::string& uri : payload->uris) text += (text.empty() ? "" : "\n") + uri;
    return text;
  }
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  if (gdk_content_provider_get_value(content, &value, nullptr)) text = g_value_get_string(&value);
  g_value_unset(&value);
  return text;
}

class CopyGuards : public PaneWindowTest {};

TEST_F(CopyGuards, CutIsRefusedInPreviousVersionsWhileCopyStillWorks) {
  struct Case {
    fs::path folder;
    bool cut;
    bool copied;
    const char* toast;  // nullptr for none
  };
  const fs::path plain = folder_ / "plain", version = folder_ / ".zfs" / "snapshot" / "daily";
  for (const fs::path& f : {plain, version}) {
    fs::create_directories(f);
    std::ofstream(f / "a.txt") << "a";
  }
  const Case cases[] = {
      {plain, true, true, nullptr},
      {plain, false, true, nullptr},
      {version, true, false, "Previous versions are read-only. Use Restore a copy."},
      {version, false, true, nullptr},
  };
  for (const Case& c : cases) {
    TwBrowserWindow* window = open_at(c.folder, 1);
    BrowserWindow& w = BrowserWindow::of(window);
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
    gtk_selection_model_select_item(pane(window).model().selection(), 0, TRUE);
    const std::size_t toasts = w.toasts().size();
    copy_selection_action(w, c.cut);
    if (c.copied) EXPECT_EQ(copied_text(window), uri_of(c.folder / "a.txt")) << c.folder << c.cut;
    else EXPECT_EQ(copied_text(window), "before") << c.folder << c.cut;
    if (c.toast != nullptr) {
      ASSERT_EQ(w.toasts().size(), toasts + 1);
      EXPECT_EQ(w.last_toast(), translate(c.toast));
    } else {
      EXPECT_EQ(w.toasts().size(), toasts) << w.last_toast();
    }
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

TEST_F(CopyGuards, NothingSelectedCopiesNothing) {
  std::ofstream(folder_ / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_, 1);
  gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), "before");
  copy_selection_action(BrowserWindow::of(window), false);
  EXPECT_EQ(copied_text(window), "before");
  EXPECT_TRUE(BrowserWindow::of(window).toasts().empty());
}

// With the focus on a sidebar row, a drive row is copied as the only item; any other row
// (This PC's heading here) leaves the pane's selection to be copied.
TEST_F(CopyGuards, OnlyAFocusedDriveRowOfTheSidebarIsCopiedInPlaceOfTheSelection) {
  std::ofstream(folder_ / "a.txt") << "a";
  TwBrowserWindow* window = open_at(folder_, 1);
  BrowserWindow& w = BrowserWindow::of(window);
  TwSidebar* sidebar = w.parts().sidebar;
  ASSERT_NE(sidebar, nullptr);
  gtk_selection_model_select_item(pane(window).model().selection(), 0, TRUE);
  gtk_window_present(GTK_WINDOW(window));
  GtkListBox* list = Sidebar::list(sidebar);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_height(GTK_WIDGET(list)) > 0; }, 5000));
  const auto row_where = [&](auto&& wanted) -> GtkWidget* {
    const auto& entries = Sidebar::entries(sidebar);
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (wanted(entries[i])) return GTK_WIDGET(gtk_list_box_get_row_at_index(list, int(i)));
    return nullptr;
  };
  GtkWidget* heading = row_where([](const SidebarEntry& e) { return e.kind == 1 && e.section == SidebarSection::ThisPc; });
  GtkWidget* disk = row_where([](const SidebarEntry& e) { return e.place == SidebarPlaceKind::MountedPath; });
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(disk, nullptr);

  ASSERT_TRUE(gtk_widget_grab_focus(heading));
  copy_selection_action(w, false);
  EXPECT_EQ(copied_text(window), uri_of(folder_ / "a.txt"));
  ASSERT_TRUE(gtk_widget_grab_focus(disk));
  copy_selection_action(w, false);
  EXPECT_EQ(copied_text(window), *Sidebar::focused_entry(sidebar)->address());
  // A whole drive goes out in our own format only (and as text): other programs would take it for
  // a folder to copy.
  GdkContentFormats* formats = gdk_clipboard_get_formats(gtk_widget_get_clipboard(GTK_WIDGET(window)));
  EXPECT_TRUE(gdk_content_formats_contain_mime_type(formats, kOwnClipboardMime));
  for (const char* other : {kGnomeCopiedFilesMime, kUriListMime, kKdeUriListMime, kKdeCutSelectionMime})
    EXPECT_FALSE(gdk_content_formats_contain_mime_type(formats, other)) << other;
}

}  // namespace
}  // namespace tw
