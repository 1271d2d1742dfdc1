// One location's properties window: its tabs and first tab, and its General tab once read.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/properties/general_tab.hpp"
#include "tw-app/properties/item_window.hpp"

namespace fs = std::filesystem;

namespace tw {
namespace {

using T = PropertiesTab;

TEST(LocationTabs, TabsByKindOfLocation) {
  struct Case {
    const char* what;
    LocationTabFacts facts;
    std::vector<T> tabs;
  };
  const Case cases[] = {
      {"local file", {}, {T::General, T::Security, T::Details, T::Versions}},
      {"local folder", {.is_folder = true, .local_folder = true}, {T::General, T::Security, T::Versions, T::Customize}},
      {"shared local folder",
       {.is_folder = true, .local_folder = true, .sharing = true},
       {T::General, T::Sharing, T::Security, T::Versions, T::Customize}},
      {"folder in a snapshot",
       {.is_folder = true, .local_folder = true, .in_snapshot = true},
       {T::General, T::Security, T::Versions}},
      {"mounted drive that keeps customisations",
       {.is_folder = true, .local_folder = true, .mounted_drive = true, .drive_customizable = true},
       {T::General, T::Hardware, T::Security, T::Versions, T::Customize}},
      {"root folder asked as a drive",
       {.is_folder = true, .local_folder = true, .mounted_drive = true},
       {T::General, T::Hardware, T::Security, T::Versions}},
      {"folder that is a link, or timed out", {.is_folder = true, .shortcut = true, .sharing = true},
       {T::General, T::Shortcut, T::Security, T::Versions}},
      {"top-level recycle-bin item", {.trash_item = true, .sharing = true}, {T::General}},
      {"standard folder",
       {.is_folder = true, .local_folder = true, .sharing = true, .standard_folder = true},
       {T::General, T::Sharing, T::Security, T::Location, T::Versions, T::Customize}},
      {"file of another scheme", {}, {T::General, T::Security, T::Details, T::Versions}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered_location_tabs(c.facts), c.tabs) << c.what;
}

TEST(LocationTabs, FirstTab) {
  struct Case {
    T requested;
    bool shortcut;
    const char* location;
    const char* first;
  };
  const Case cases[] = {
      {T::Security, false, "trash:///a", "security"},
      {T::General, false, "file:///a/b.txt", "general"},
      {T::General, true, "file:///a/Start.DESKTOP", "shortcut"},
      {T::General, true, "file:///a/holiday.jpg", "general"},
      {T::General, true, "file:///a/Projects", "shortcut"},
      {T::General, true, "file:///a/Projects/", "shortcut"},
      {T::Versions, true, "file:///a/x.jpg", "versions"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_location_tab(c.requested, c.shortcut, c.location), c.first) << c.location;
}

TEST(GeneralTabTexts, TypesLinksAndClocks) {
  EXPECT_EQ(type_of_file_text("Text", "report.final.txt", false), "Text (.txt)");
  EXPECT_EQ(type_of_file_text("Text", ".bashrc", false), "Text");
  EXPECT_EQ(type_of_file_text("File", "ends.", false), "File (.)");
  EXPECT_EQ(type_of_file_text("Link", "notes.txt", true), "Link");
  EXPECT_EQ(link_description("/home/u/Documents"), "Documents");
  EXPECT_EQ(link_description("/home/u/Documents/"), "Documents");
  EXPECT_EQ(link_description("/"), "/");
  EXPECT_EQ(link_description("../.."), "../..");
  EXPECT_EQ(keep_meridiem_together("Monday, May 4, 2026, 3:04:05 PM"), "Monday, May 4, 2026, 3:04:05\xC2\xA0PM");
  EXPECT_EQ(keep_meridiem_together("Monday, May 4, 2026, 15:04:05"), "Monday, May 4, 2026, 15:04:05");
  EXPECT_EQ(keep_meridiem_together("Not provided"), "Not provided");
}

TEST(GeneralTabTexts, TheNewNameKeepsTheHiddenSuffix) {
  struct Case {
    const char* typed;
    const char* name;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
      {"report.final", "report.final.txt", ".txt", "report.final.txt"},
      {"notes", "report.final.txt", ".txt", "notes.txt"},
      {"", "report.final.txt", ".txt", ""},
      {"   ", "report.final.txt", ".txt", "   "},
      {"Photos 2", "Photos", "", "Photos 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(general_tab_new_name(c.typed, c.name, c.suffix), c.expected) << c.typed;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
  const gint64 end = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

std::vector<std::string> page_names(GtkWindow* window) {
  std::vector<std::string> names;
  GtkNotebook* notebook = PropertiesWindow::notebook(window);
  for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i)
    names.emplace_back(gtk_widget_get_name(gtk_notebook_get_nth_page(notebook, i)));
  return names;
}

GtkEntry* find_entry(GtkWidget* root) {
  if (GTK_IS_ENTRY(root)) return GTK_ENTRY(root);
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (GtkEntry* found = find_entry(c)) return found;
  return nullptr;
}

std::string texts_of(GtkWidget* root) {
  std::string out;
  if (GTK_IS_LABEL(root)) out += std::string(gtk_label_get_text(GTK_LABEL(root))) + "\n";
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    out += texts_of(c);
  return out;
}

class ItemWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tw-item-window-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (GtkWindow* w : windows_) gtk_window_destroy(w);
    fs::remove_all(dir_);
  }
  GtkWindow* show(PropertiesRequest request, T tab = T::General) {
    auto* window = GTK_WINDOW(show_location_properties(nullptr, std::move(request), PropertiesContext{}, tab));
    windows_.push_back(window);
    gtk_window_present(window);
    return window;
  }
  fs::path dir_;
  std::vector<GtkWindow*> windows_;
};

TEST_F(ItemWindow, AFileIsReadIntoGeneralAfterTheWaitingText) {
  std::ofstream(dir_ / "report.final.txt") << "12345";
  const std::string location = "file://" + (dir_ / "report.final.txt").string();
  GtkWindow* window = show({location, "report.final.txt", false, false, std::nullopt});
  EXPECT_EQ(page_names(window), (std::vector<std::string>{"general", "security", "details", "versions"}));
  EXPECT_STREQ(gtk_widget_get_name(GTK_WIDGET(window)), location.c_str());
  EXPECT_STREQ(gtk_window_get_title(window), "report.final.txt Properties");
  GtkWidget* general = PropertiesWindow::page_named(window, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find_entry(general))), "report.final");
  const std::string texts = texts_of(general);
  EXPECT_NE(texts.find("Type of file:"), std::string::npos) << texts;
  EXPECT_NE(texts.find("(.txt)"), std::string::npos) << texts;
  EXPECT_NE(texts.find("Accessed:"), std::string::npos) << texts;
}

TEST_F(ItemWindow, AFolderOpensAtTheRequestedTabAndAFailedReadSaysSo) {
  fs::create_directory(dir_ / "photos");
  GtkWindow* folder = show({"file://" + (dir_ / "photos").string(), "photos", true, false, std::nullopt}, T::Security);
  EXPECT_EQ(page_names(folder), (std::vector<std::string>{"general", "security", "versions", "customize"}));
  EXPECT_EQ(PropertiesWindow::current_tab_name(folder), "security");
  GtkWidget* general = PropertiesWindow::page_named(folder, "general");
  ASSERT_TRUE(wait_until([&] { return find_entry(general) != nullptr; }));
  const std::string texts = texts_of(general);
  EXPECT_EQ(texts.find("Modified:"), std::string::npos) << "a folder shows only Created";
  EXPECT_NE(texts.find("Contains:"), std::string::npos);

  GtkWindow* missing = show({"file://" + (dir_ / "gone.txt").string(), "gone.txt", false, false, std::nullopt});
  GtkWidget* security = PropertiesWindow::page_named(missing, "security");
  ASSERT_TRUE(wait_until([&] { return texts_of(security).find("Metadata could not be read.") != std::string::npos; }));
  EXPECT_EQ(texts_of(PropertiesWindow::page_named(missing, "general")).find("Reading file properties"),
            std::string::npos);
}

}  // namespace
}  // namespace tw
