// The text editor offered for an item: the first real, shown text editor among the defaults and
// the applications of plain text, never this program and never a viewer.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/integration/app_records.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Writes launcher files and a mimeapps.list into the user's data and config folders, waits until
// GIO has noticed them, and then checks which applications are offered as text editor, as code
// editors and in the short Open with list. Each test works in that order: launchers first, then
// the list of defaults where it needs one, then the wait, then the question. The launchers differ
// in categories, visibility, id and Exec line, so that each rule for leaving one out has an entry
// that breaks it. TearDown removes what was written, so that the next test starts without it.
class TextEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    applications_ = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(applications_);
    fs::create_directories(g_get_user_config_dir());
  }
  void TearDown() override {
    for (const std::string& id : written_) fs::remove(applications_ / (id + ".desktop"));
    fs::remove(fs::path(g_get_user_config_dir()) / "mimeapps.list");
  }
  void entry(const std::string& id, const std::string& categories, const std::string& extra = {},
             const std::string& exec = "true %f") {
    // The id is noted before the file is written, so TearDown removes the launcher even if the
    // test stops right afterwards.
    written_.push_back(id);
    std::ofstream(applications_ / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=" << exec << "\nCategories=" << categories
        << "\nMimeType=text/plain;text/markdown;\n" << extra;
  }
  // GIO notices new desktop files on its own worker: wait until it lists them (for the type, or
  // among all installed applications without one).
  static bool listed(const char* id, const char* type = "text/plain") {
    // Up to 200 rounds with a pause of 10 ms, so about two seconds before a launcher counts as not
    // listed.
    for (int i = 0; i < 200; ++i) {
      GList* apps = type != nullptr ? g_app_info_get_all_for_type(type) : g_app_info_get_all();
      bool found = false;
      for (GList* l = apps; l != nullptr; l = l->next)
        found = found || std::string(g_app_info_get_id(G_APP_INFO(l->data))) == id;
      // The list and its references are released before the result is looked at, so the early
      // return leaks nothing.
      g_list_free_full(apps, g_object_unref);
      if (found) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  fs::path applications_;
  std::vector<std::string> written_;
};

TEST_F(TextEditors, TheFirstRealEditorAmongTheCandidates) {
  entry("tw-editor", "Utility;TextEditor;");
  entry("tw-viewer", "Utility;Viewer;");
  // This program's two ids carry the TextEditor category as well, so the category check cannot be
  // what keeps them out; the id has to.
  entry("io.orvalend.Development", "System;FileManager;TextEditor;");
  entry("io.orvalend.Development.Native", "System;FileManager;TextEditor;");
  entry("tw-hidden-editor", "TextEditor;", "NoDisplay=true\n");
  // It has the right category and is visible, so only the url-handler ending of its id tells it
  // from a real editor.
  entry("tw-editor-url-handler", "TextEditor;");
  // The defaults are a viewer for Markdown and this program for plain text: neither is offered.
  std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list")
      << "[Default Applications]\ntext/markdown=tw-viewer.desktop\ntext/plain=io.orvalend.Development.desktop\n"
      << "[Added Associations]\ntext/plain=io.orvalend.Development.Native.desktop;tw-hidden-editor.desktop;tw-editor-url-handler.desktop;tw-editor.desktop;\n";
  // tw-editor is last among the added associations, behind this program, the hidden launcher and
  // the URL handler. Those must be listed before the question is asked, or the test could pass
  // simply because GIO had not seen them yet.
  ASSERT_TRUE(listed("tw-editor.desktop") && listed("tw-hidden-editor.desktop") && listed("tw-editor-url-handler.desktop") &&
              listed("io.orvalend.Development.Native.desktop"));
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
    // No choice is turned into an empty optional, so the cases that expect no editor compare in
    // the same way as the others.
    EXPECT_EQ(chosen ? std::optional(chosen->desktop_id) : std::nullopt, c.editor) << c.type.value_or("none");
  }
}

// A code editor installed twice under one name is offered once, under its plain package's id.
TEST_F(TextEditors, EachInstalledCodeEditorIsOfferedOnce) {
  const auto ids = [] {
    std::vector<std::string> out;
    for (const AppRecord& app : editor_apps()) out.push_back(app.desktop_id);
    return out;
  };
  // Unlike entry, this helper takes a display name apart from the id and writes no categories, so
  // these editors cannot be recognised by a TextEditor category.
  const auto editor = [&](const std::string& id, const std::string& name, const std::string& extra = {},
                          const std::string& exec = "true %F") {
    written_.push_back(id);
    std::ofstream(applications_ / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                                                     << "\nMimeType=text/plain;\n" << extra;
  };
  // The extra spaces and the small c disappear in the merge key, so this launcher and the next
  // share "visual studio code" and count as one editor. The id code.desktop is kept although it is
  // written second.
  editor("com.visualstudio.code", "Visual  Studio code ");
  editor("code", "Visual Studio Code");
  editor("com.vscodium.codium", "VSCodium");
  editor("code-insiders", "Code - Insiders", "NoDisplay=true\n");
  // The id is that of a code editor, but the Exec line has no field for files, so it could not be
  // handed one and is left out.
  editor("codium", "Codium (no files)", {}, "true");
  editor("code-url-handler", "Visual Studio Code - URL Handler", {}, "true %U");
  // An ordinary application for plain text: handling the type is not enough to count as a code
  // editor.
  editor("tw-other-editor", "Other editor");
  // The ones that must not be offered are waited for too, since a launcher GIO has not noticed
  // would be missing for the wrong reason. The null type asks for all installed applications.
  for (const char* id : {"com.visualstudio.code.desktop", "code.desktop", "com.vscodium.codium.desktop",
                         "code-insiders.desktop", "codium.desktop", "code-url-handler.desktop", "tw-other-editor.desktop"})
    ASSERT_TRUE(listed(id, nullptr)) << id;
  EXPECT_EQ(ids(), (std::vector<std::string>{"code.desktop", "com.vscodium.codium.desktop"}));
  EXPECT_EQ(app_merge_key("  Visual \t Studio  CODE ", "x.desktop"), "visual studio code");
  // A name of blanks alone gives no key, so the desktop id in lower case takes its place and
  // nameless applications are not merged with each other.
  EXPECT_EQ(app_merge_key(" ", "Some.Desktop"), "some.desktop");
}

// The short Open with list keeps only applications that can open the item, at most four.
TEST_F(TextEditors, TheShortOpenWithListOffersWhatCanOpenTheItem) {
  // The Exec fields matter here: %U and %u take addresses, %F takes only local files, and a line
  // without a field takes nothing.
  entry("tw-open-default", "Utility;", {}, "true %U");
  entry("tw-open-url-handler", "Utility;", {}, "true %U");
  entry("io.orvalend.Development", "System;", {}, "true %U");
  entry("io.orvalend.Development.Native", "System;", {}, "true %U");  // the other build's launcher
  entry("tw-open-hidden", "Utility;", "NoDisplay=true\n", "true %U");
  entry("tw-open-plain", "Utility;", {}, "true");
  entry("tw-open-files", "Utility;", {}, "true %F");
  for (const char* id : {"tw-open-a", "tw-open-b", "tw-open-c"}) entry(id, "Utility;", {}, "true %u");
  // The order of the added associations sets the order of the answer. After the default come five
  // entries that must all be passed over, then files, a, b and c. With a limit of four, the local
  // case ends at b.
  std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list")
      << "[Default Applications]\napplication/x-tw-sample=tw-open-default.desktop\n"
      << "application/octet-stream=tw-open-b.desktop\ninode/directory=tw-open-c.desktop\n"
      << "[Added Associations]\napplication/x-tw-sample=tw-open-url-handler.desktop;io.orvalend.Development.desktop;"
      << "io.orvalend.Development.Native.desktop;tw-open-hidden.desktop;tw-open-plain.desktop;tw-open-files.desktop;tw-open-a.desktop;tw-open-b.desktop;"
      << "tw-open-c.desktop;\n";
  ASSERT_TRUE(listed("tw-open-c.desktop", "application/x-tw-sample") &&
              listed("io.orvalend.Development.Native.desktop", "application/x-tw-sample"));
  const struct {
    const char* address;
    std::optional<std::string_view> type;
    bool folder;
    // The ids the answer must begin with. More may follow, because the machine running the test
    // can have applications of its own.
    std::vector<std::string> first;
  } cases[] = {
      {"file:///tmp/sample", "application/x-tw-sample", false,
       {"tw-open-default.desktop", "tw-open-files.desktop", "tw-open-a.desktop", "tw-open-b.desktop"}},
      // Without a local path an application that takes only files cannot open it.
      {"sftp://host/sample", "application/x-tw-sample", false,
       {"tw-open-default.desktop", "tw-open-a.desktop", "tw-open-b.desktop", "tw-open-c.desktop"}},
      {"file:///tmp/sample", std::nullopt, false, {"tw-open-b.desktop"}},
      {"file:///tmp", std::nullopt, true, {"tw-open-c.desktop"}},
  };
  for (const auto& c : cases) {
    const auto apps = open_with_short_list(c.address, c.type, c.folder, 4);
    std::vector<std::string> ids;
    for (const AppRecord& app : apps) ids.push_back(app.desktop_id);
    // The limit is checked on the full answer, before it is shortened for the comparison.
    ASSERT_LE(ids.size(), 4u) << c.address;
    // Cuts off what follows the expected ids. An answer that is too short keeps its length and so
    // fails the comparison below.
    ids.resize(std::min(ids.size(), c.first.size()));
    EXPECT_EQ(ids, c.first) << c.address << " " << c.type.value_or("none");
  }
}

}  // namespace
}  // namespace tw
