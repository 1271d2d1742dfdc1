// The settings backup through real files and a real settings transaction: an export writes the
// export text, an import reads only a regular file of at most 4 MiB that holds a settings
// export, asks before it replaces anything, and every refusal says why and changes nothing.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-app/settings_page/backup.hpp"
#include "tw-app/settings_page/settings_page.hpp"
#include "tw-app/tests/window/file_writes.hpp"
#include "tw-app/tests/window/settings_pointer.hpp"
#include "tw-app/tests/window/window_fixture.hpp"
#include "tw-app/window/settings_tab/settings_tab.hpp"
#include "tw-app/window/imp/window_parts.hpp"
#include "tw-core/settings/model/settings.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class SettingsBackup : public WindowFixture {
 protected:
  TwSettingsPage* open_page(const std::function<void(Preferences&)>& prefs = {}) {
    fs::create_directories(folder_ / "start");
    context_ = &build(prefs);
    window_ = context_->new_window(app_, uri_of(folder_ / "start"));
    TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
    BrowserWindow::of(window_).show_settings();
    gtk_window_present(GTK_WINDOW(window_));
    for (const char* signal : {"message", "finished"})
      g_signal_connect(
          page, signal, G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
            static_cast<std::vector<std::string>*>(data)->push_back(text != nullptr ? text : "");
          }),
          std::string_view(signal) == "message" ? &messages_ : &finished_);
    return page;
  }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    WindowFixture::TearDown();
  }
  std::vector<TwDialog*> dialogs() const {
    std::vector<TwDialog*> found;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l != nullptr; l = l->next)
      if (TW_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        found.push_back(TW_DIALOG(l->data));
    g_list_free(toplevels);
    return found;
  }
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  static Ref<GFile> file_of(const fs::path& path) {
    return Ref<GFile>::adopt(g_file_new_for_path(path.c_str()));
  }
  // An export of settings that differ from the test's: the text size says which were read.
  static std::string export_text(std::size_t padded_to = 0) {
    SettingsData data;
    data.preferences.text_size = 150;
    std::string text = SettingsData::export_settings(data);
    if (padded_to > text.size()) text.append(padded_to - text.size(), ' ');
    return text;
  }
  AppContext* context_ = nullptr;
  TwBrowserWindow* window_ = nullptr;
  std::vector<std::string> messages_;
  std::vector<std::string> finished_;
};

TEST_F(SettingsBackup, AnExportWritesTheSettingsOrSaysWhyItCouldNot) {
  TwSettingsPage* page = open_page([](Preferences& p) { p.text_size = 125; });
  const fs::path out = folder_ / "Tidewell settings.json";
  export_settings_to(page, file_of(out).get());
  ASSERT_TRUE(wait_until([&] { return !finished_.empty() || !messages_.empty(); }, 10000));
  EXPECT_EQ(finished_, std::vector<std::string>{"Settings exported to Tidewell settings.json."});
  std::ifstream in(out, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = SettingsData::import_settings(SettingsData{}, written);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->preferences.text_size, 125u);
  EXPECT_EQ(fs::status(out).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);

  finished_.clear();
  export_settings_to(page, file_of(folder_ / "no such folder" / "out.json").get());
  ASSERT_TRUE(wait_until([&] { return !messages_.empty(); }, 10000));
  EXPECT_TRUE(messages_.front().starts_with("Could not export settings to out.json: "))
      << messages_.front();
  EXPECT_TRUE(finished_.empty());
}

// An export writes its target once, new or over an old export, leaves nothing else beside it
// and writes nothing in the settings folder.
TEST_F(SettingsBackup, AnExportWritesOnlyItsTarget) {
  TwSettingsPage* page = open_page([](Preferences& p) { p.text_size = 125; });
  const fs::path exports = folder_ / "exports";
  fs::create_directory(exports);
  const fs::path out = exports / "Tidewell settings.json";
  for (const char* when : {"a new file", "over an old export"}) {
    SCOPED_TRACE(when);
    finished_.clear();
    testing::FileWrites settings_writes(folder_);
    testing::FileWrites export_writes(exports);
    ASSERT_TRUE(settings_writes.ready() && export_writes.ready()) << settings_writes.why() << export_writes.why();
    export_settings_to(page, file_of(out).get());
    ASSERT_TRUE(wait_until([&] { return !finished_.empty() || !messages_.empty(); }, 10000));
    ASSERT_EQ(finished_.size(), 1u) << (messages_.empty() ? "" : messages_.back());
    const std::vector<std::string> names = export_writes.names();
    EXPECT_EQ(std::ranges::count(names, out.filename().string()), 1) << testing::joined(names);
    EXPECT_EQ(settings_writes.names(), std::vector<std::string>{});
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(exports)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{out.filename().string()});
  }
}

// Nothing but a regular settings export of at most 4 MiB is read; each refusal is told in its
// own words, no question is asked and the settings stay.
TEST_F(SettingsBackup, AnImportRefusesWhatIsNoSettingsFile) {
  TwSettingsPage* page = open_page([](Preferences& p) { p.text_size = 125; });
  const fs::path pipe = folder_ / "pipe.json";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  write(folder_ / "large.json", export_text(kLargestSettingsFile + 1));
  write(folder_ / "binary.json", std::string("{\"\xff\xfe\": 1}"));
  write(folder_ / "other.json", "{\"name\": \"not settings\"}");
  fs::create_directory(folder_ / "folder.json");
  const struct {
    const char* name;
    const char* reason;  // empty: only the sentence's start is checked
  } cases[] = {
      {"pipe.json", "This is not an Tidewell settings file. Nothing was changed."},
      {"folder.json", "This is not an Tidewell settings file. Nothing was changed."},
      {"large.json", "This file is too large to be a settings file."},
      {"binary.json", "This is not an Tidewell settings file. Nothing was changed."},
      {"other.json", ""},
      {"missing.json", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    import_settings_from(page, file_of(folder_ / c.name).get());
    ASSERT_TRUE(wait_until([&] { return !messages_.empty(); }, 10000));
    const std::string start = std::string("Could not import settings from ") + c.name + ": ";
    EXPECT_TRUE(messages_.front().starts_with(start)) << messages_.front();
    if (c.reason[0] != '\0') {
      EXPECT_EQ(messages_.front(), start + c.reason);
    }
    EXPECT_GT(messages_.front().size(), start.size());
    EXPECT_TRUE(dialogs().empty());
  }
  EXPECT_TRUE(finished_.empty());
  EXPECT_EQ(context_->preferences_copy().text_size, 125u);
}

// A file of exactly 4 MiB is read; the question decides: Cancel keeps the settings, Replace
// takes the file's.
TEST_F(SettingsBackup, AnImportAsksBeforeItReplacesTheSettings) {
  TwSettingsPage* page = open_page([](Preferences& p) { p.text_size = 125; });
  write(folder_ / "full.json", export_text(kLargestSettingsFile));
  ASSERT_EQ(fs::file_size(folder_ / "full.json"), kLargestSettingsFile);
  // Open panes take up the imported folder views.
  int views_changed = 0;
  g_signal_connect(BrowserWindow::of(window_).context(), "folder-views-changed",
                   G_CALLBACK(+[](GObject*, gpointer data) { ++*static_cast<int*>(data); }), &views_changed);
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "Replace" : "Cancel");
    import_settings_from(page, file_of(folder_ / "full.json").get());
    ASSERT_TRUE(wait_until([&] { return !dialogs().empty() || !messages_.empty(); }, 10000));
    ASSERT_TRUE(messages_.empty()) << messages_.front();
    TwDialog* dialog = dialogs().front();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Import settings");
    const auto& buttons = Dialog::of(dialog).buttons();
    ASSERT_GE(buttons.size(), 2u);
    ASSERT_TRUE(testing::press(GTK_WIDGET(replace ? buttons.front() : buttons.back())));
    if (replace) {
      ASSERT_TRUE(wait_until([&] { return !finished_.empty() || !messages_.empty(); }, 10000));
      EXPECT_EQ(finished_, std::vector<std::string>{"Settings imported from full.json."});
      EXPECT_EQ(Settings::open_in(folder_).data.preferences.text_size, 150u);
      EXPECT_EQ(context_->preferences_copy().text_size, 150u);
      EXPECT_EQ(views_changed, 1);
    } else {
      EXPECT_TRUE(wait_until([&] { return dialogs().empty(); }, 10000));
      EXPECT_TRUE(finished_.empty());
      EXPECT_EQ(context_->preferences_copy().text_size, 125u);
      EXPECT_EQ(views_changed, 0);
    }
  }
  EXPECT_TRUE(messages_.empty());
}

// Puts the text over what the field holds: typed, or pasted when it holds characters the
// keyboard has no key for (white space of other scripts), as a person brings those in.
bool type_over(GtkWidget* field, const std::string& text) {
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return testing::type_into(field, text);
  gdk_clipboard_set_text(gdk_display_get_clipboard(gdk_display_get_default()), text.c_str());
  if (!testing::press_detail::click_into(field) || !testing::press_keys("ctrl+a") || !testing::press_keys("ctrl+v"))
    return false;
  if (wait_until([&] { return gtk_editable_get_text(GTK_EDITABLE(field)) == text; }, 3000)) return true;
  ADD_FAILURE() << "pasted \"" << text << "\", the field shows \"" << gtk_editable_get_text(GTK_EDITABLE(field)) << "\"";
  return false;
}

// A typed start-up folder is read as the entry shows it, relative to the folder Settings was
// opened from; Home, This PC and Network by name in any case; Settings and anything that is not a folder
// are refused in their own words and the entry shows the stored folder again.
TEST_F(SettingsBackup, TheStartUpFolderTakesFoldersAndPagesAndRefusesTheRest) {
  if (!testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  fs::create_directories(folder_ / "start" / "sub");
  fs::create_directories(folder_ / "start" / "Settings");
  write(folder_ / "start" / "notes.txt", "x");
  // Settings opened with its key in the window at the start folder, General shown.
  context_ = &build();
  window_ = context_->new_window(app_, uri_of(folder_ / "start"));
  TwSettingsPage* page = settings_page_of(BrowserWindow::of(window_));
  g_signal_connect(page, "message", G_CALLBACK(+[](TwSettingsPage*, const char* text, gpointer data) {
                     static_cast<std::vector<std::string>*>(data)->push_back(text != nullptr ? text : "");
                   }),
                   &messages_);
  ASSERT_TRUE(testing::show_with_keyboard(GTK_WINDOW(window_)));
  ASSERT_EQ(testing::open_settings_by_key(BrowserWindow::of(window_)), page);
  const std::string start = uri_of(folder_ / "start");
  ASSERT_EQ(SettingsPage::origin(page), start);
  ASSERT_EQ(SettingsNavigation::shown(page), "general");
  TwSettingRow* row = nullptr;
  std::vector<GtkWidget*> stack{GTK_WIDGET(SettingsNavigation::section_of(page, SettingsCategory::General))};
  while (!stack.empty() && row == nullptr) {
    GtkWidget* at = stack.back();
    stack.pop_back();
    if (TW_IS_SETTING_ROW(at) && SettingRow::title(TW_SETTING_ROW(at)) == "Open Tidewell to") row = TW_SETTING_ROW(at);
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) stack.push_back(c);
  }
  ASSERT_NE(row, nullptr);
  GtkWidget* entry = gtk_widget_get_first_child(GTK_WIDGET(SettingRow::control_slot(row)));
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  GtkWidget* use_current = testing::button_labelled(GTK_WIDGET(row), "Use current location");
  GtkWidget* use_home = testing::button_labelled(GTK_WIDGET(row), "Use Home");
  ASSERT_TRUE(use_current != nullptr && use_home != nullptr);
  const std::string notes = (folder_ / "start" / "notes.txt").string();
  const struct {
    std::string typed;  // "[current]" and "[home]" press the buttons
    std::optional<std::string> stored;
    std::string shown;
    std::string refusal;
  } cases[] = {
      {"This PC", "tw:pc", "This PC", ""},
      {"  home  ", std::nullopt, "", ""},
      {"Network", "network:///", "Network", ""},
      {"HOME", std::nullopt, "", ""},
      // The page names in any case, not folders of that name.
      {" this pc ", "tw:pc", "This PC", ""},
      // No-break and ideographic spaces are white space too.
      {"\u3000Home\u00a0", std::nullopt, "", ""},
      {"NETWORK", "network:///", "Network", ""},
      {"sub", uri_of(folder_ / "start" / "sub"), (folder_ / "start" / "sub").string(), ""},
      {"tw:settings", uri_of(folder_ / "start" / "sub"), (folder_ / "start" / "sub").string(),
       "Settings cannot be the startup folder."},
      {"  " + notes + " ", uri_of(folder_ / "start" / "sub"), (folder_ / "start" / "sub").string(),
       "“" + notes + "” is not a folder that exists."},
      // A folder of that name is a folder like any other; only the page itself is refused.
      {"Settings", uri_of(folder_ / "start" / "Settings"), (folder_ / "start" / "Settings").string(), ""},
      {"[current]", start, (folder_ / "start").string(), ""},
      {"missing", start, (folder_ / "start").string(), "“missing” is not a folder that exists."},
      {"\u00a0missing\u2003", start, (folder_ / "start").string(), "“missing” is not a folder that exists."},
      {"[home]", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    messages_.clear();
    if (c.typed == "[current]") {
      ASSERT_TRUE(testing::press_in_sight(use_current));
    } else if (c.typed == "[home]") {
      ASSERT_TRUE(testing::press_in_sight(use_home));
    } else {
      ASSERT_TRUE(testing::wheel_into_sight(entry));
      ASSERT_TRUE(type_over(entry, c.typed));
      ASSERT_TRUE(testing::press_keys("Return"));
    }
    if (!c.refusal.empty()) {
      EXPECT_EQ(messages_, std::vector<std::string>{c.refusal});
    } else {
      EXPECT_TRUE(messages_.empty());
    }
    EXPECT_TRUE(wait_until(
        [&] {
          return context_->preferences_copy().startup_folder == c.stored &&
                 gtk_editable_get_text(GTK_EDITABLE(entry)) == c.shown;
        },
        10000))
        << gtk_editable_get_text(GTK_EDITABLE(entry));
  }
  // The last refusal wrote nothing.
  EXPECT_TRUE(wait_until([&] { return !context_->settings()->worker_busy() && context_->settings()->pending_count() == 0; }, 10000));
  EXPECT_EQ(Settings::open_in(folder_).data.preferences.startup_folder, std::nullopt);
}

}  // namespace
}  // namespace tw
