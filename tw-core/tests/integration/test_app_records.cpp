// The text editor offered for an item: the first real, shown text editor among the defaults and
// the applications of plain text, never this program and never a viewer.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tw-core/integration/app_records.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class TextEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    applications_ = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(applications_);
    fs::create_directories(g_get_user_config_dir());
  }
  void TearDown() override {
    for (const char* id : {"tw-editor", "tw-viewer", "io.orvalend.Development", "tw-hidden-editor"})
      fs::remove(applications_ / (std::string(id) + ".desktop"));
    fs::remove(fs::path(g_get_user_config_dir()) / "mimeapps.list");
  }
  void entry(const std::string& id, const std::string& categories, const std::string& extra = {}) {
    std::ofstream(applications_ / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=true %f\nCategories=" << categories
        << "\nMimeType=text/plain;text/markdown;\n" << extra;
  }
  // GIO notices new desktop files on its own worker: wait until it lists them.
  static bool listed(const char* id) {
    for (int i = 0; i < 200; ++i) {
      GList* apps = g_app_info_get_all_for_type("text/plain");
      bool found = false;
      for (GList* l = apps; l != nullptr; l = l->next)
        found = found || std::string(g_app_info_get_id(G_APP_INFO(l->data))) == id;
      g_list_free_full(apps, g_object_unref);
      if (found) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path applications_;
};

TEST_F(TextEditors, TheFirstRealEditorAmongTheCandidates) {
  entry("tw-editor", "Utility;TextEditor;");
  entry("tw-viewer", "Utility;Viewer;");
  entry("io.orvalend.Development", "System;FileManager;TextEditor;");
  entry("tw-hidden-editor", "TextEditor;", "NoDisplay=true\n");
  // The defaults are a viewer for Markdown and this program for plain text: neither is offered.
  std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list")
      << "[Default Applications]\ntext/markdown=tw-viewer.desktop\ntext/plain=io.orvalend.Development.desktop\n"
      << "[Added Associations]\ntext/plain=tw-hidden-editor.desktop;tw-editor.desktop;\n";
  ASSERT_TRUE(listed("tw-editor.desktop") && listed("tw-hidden-editor.desktop"));
  const struct {
    std::optional<std::string_view> type;
    std::optional<std::string> editor;
  } cases[] = {
      {"text/markdown", "tw-editor.desktop"},  // a kind of plain text
      {"text/plain", "tw-editor.desktop"},
      {"image/png", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = text_editor_for_item(c.type);
    EXPECT_EQ(chosen ? std::optional(chosen->desktop_id) : std::nullopt, c.editor) << c.type.value_or("none");
  }
}

}  // namespace
}  // namespace tw
