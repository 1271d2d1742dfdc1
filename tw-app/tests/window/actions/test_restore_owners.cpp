// The window's Restore, "Restore all items", a drag out of the bin onto the item's own folder
// and the Undo of a recycle, when the folders on the way are not all the user's: each refusal
// is the failure page's message as it stands. Started as root, the test lays
// out a shared folder open to all (sticky, as /tmp is) where another user has put links to
// folders of theirs, then runs the window's side as the unprivileged test user through the test
// harness (a private home, bus, display and GVfs of that user), and looks at the other user's
// folders afterwards as root.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tw-app/tests/window/actions/file_actions_fixture.hpp"
#include "tw-app/tests/window/file_drop/pointer_drag.hpp"
#include "tw-app/window/split_view/split_view.hpp"

namespace tw {
namespace {

constexpr const char* kFixtureVariable = "TW_RESTORE_OWNERS_FIXTURE";
constexpr uid_t kOtherUser = 65534;  // nobody

// {n} is the round (one per road), so that each road has bin items of its own.
struct Case {
  const char* what;
  const char* original;  // where the item was, below the fixture
  const char* lands;     // where it is restored to, or "" when it stays in the bin
  const char* told;      // the refusal; {fixture} and {n} filled in
  bool taken = false;    // their file holds the name: the question is answered Replace
  bool gone = false;     // the item's folder is gone, so there is no folder to drop it on
};

const Case kCases[] = {
    {"the user's own folder", "own/proj/a-{n}.txt", "own/proj/a-{n}.txt", ""},
    {"the user's own link in the shared folder", "shared/mine/b-{n}.txt", "own/elsewhere/b-{n}.txt", ""},
    {"another user's link where the user's folder was", "shared/proj/notes-{n}.txt", "",
     "The original folder of “notes-{n}.txt” is reached through “{fixture}/shared/proj”, a link that belongs to "
     "another user, so it was left in the Recycle Bin."},
    {"a folder that is gone from another user's folder", "shared/open/gone/c-{n}.txt", "",
     "The original folder of “c-{n}.txt” is reached through “{fixture}/shared/open”, a folder that belongs to "
     "another user, so it was left in the Recycle Bin."},
    {"another user's folder made where the user's folder was", "shared/proj3/r-{n}.txt", "",
     "The original folder “{fixture}/shared/proj3” of “r-{n}.txt” belongs to another user, so it was left in the "
     "Recycle Bin."},
    {"another user's link, then a folder of theirs", "shared/proj2/sub/e-{n}.txt", "",
     "The original folder of “e-{n}.txt” is reached through “{fixture}/shared/proj2”, a link that belongs to another "
     "user, so it was left in the Recycle Bin."},
    {"a folder gone from the shared folder, made again there", "shared/gone-{n}/g-{n}.txt", "shared/gone-{n}/g-{n}.txt",
     "", false, true},
    {"replacing their file found through their link", "shared/proj/report-{n}.txt", "",
     "The original folder of “report-{n}.txt” is reached through “{fixture}/shared/proj”, a link that belongs to "
     "another user, so it was left in the Recycle Bin.",
     true},
};

enum class Road { Restore, RestoreAll, Drop };
struct Round {
  const char* what;
  Road road;
  int n;
};
const Round kRounds[] = {{"Restore", Road::Restore, 1}, {"Restore all items", Road::RestoreAll, 2},
                         {"a drag onto the item's own folder", Road::Drop, 3}};

std::string filled(std::string text, const fs::path& fixture, int n) {
  for (std::size_t at; (at = text.find("{fixture}")) != std::string::npos;) text.replace(at, 9, fixture.string());
  for (std::size_t at; (at = text.find("{n}")) != std::string::npos;) text.replace(at, 3, std::to_string(n));
  return text;
}

// The cases a drag takes: one item dropped on the folder cell it came from, in `shared`.
bool dragged(const Case& c) {
  const std::string original = c.original;
  return original.starts_with("shared/") && original.find('/', 7) == original.rfind('/') && !c.taken && !c.gone;
}

// Original path -> bin address of what the user's bin holds now.
std::map<std::string, std::string> bin_items() {
  std::map<std::string, std::string> out;
  const Ref<GFile> root = adopt(g_file_new_for_uri("trash:///"));
  Ref<GFileEnumerator> e = adopt(g_file_enumerate_children(root.get(), "standard::name,trash::orig-path",
                                                           G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  while (e) {
    Ref<GFileInfo> info = adopt(g_file_enumerator_next_file(e.get(), nullptr, nullptr));
    if (!info) break;
    const char* orig = g_file_info_get_attribute_byte_string(info.get(), "trash::orig-path");
    Ref<GFile> child = adopt(g_file_enumerator_get_child(e.get(), info.get()));
    GLibPtr<char> uri{g_file_get_uri(child.get())};
    if (orig != nullptr) out[orig] = uri.get();
  }
  return out;
}

class RestoreOwners : public FileActions {
 protected:
  // Puts the round's items into the user's own bin as if they had been deleted from their
  // places, before the other user's links took the place of the user's folders.
  static void bin_round(const fs::path& fixture, const Round& round) {
    const int n = round.n;
    const fs::path trash = fs::path(g_get_user_data_dir()) / "Trash";
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    GDateTime* now = g_date_time_new_now_local();
    GLibPtr<char> stamp{g_date_time_format(now, "%Y-%m-%dT%H:%M:%S")};
    g_date_time_unref(now);
    for (const Case& c : kCases) {
      if (round.road == Road::Drop && !dragged(c)) continue;
      const fs::path original = fixture / filled(c.original, fixture, n);
      const std::string name = original.filename().string();
      // The record first, as the bin's own writers do: the back end reads it when the file comes.
      std::ofstream(trash / "info" / (name + ".trashinfo"))
          << "[Trash Info]\nPath=" << original.string() << "\nDeletionDate=" << stamp.get() << "\n";
      std::ofstream(trash / "files" / (name + ".part")) << "binned " << name;
      fs::rename(trash / "files" / (name + ".part"), trash / "files" / name);
    }
    // The bin's back end sees new items a moment later.
    ASSERT_TRUE(wait_until([&] {
      const auto listed = bin_items();
      return std::ranges::all_of(kCases, [&](const Case& c) {
        const fs::path original = fixture / filled(c.original, fixture, n);
        return (round.road == Road::Drop && !dragged(c)) || listed.contains(original.string());
      });
    }));
  }
  // Every label of the widget's tree, joined.
  static std::string texts(GtkWidget* at) {
    std::string out = GTK_IS_LABEL(at) ? std::string(gtk_label_get_text(GTK_LABEL(at))) + "\n" : "";
    for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c))
      out += texts(c);
    return out;
  }
  // Answers what the restore asks until it ends: Skip on every failure page (whose message is
  // kept), Replace on the name question.
  std::vector<std::string> answer_until_done(TwBrowserWindow* window) {
    BrowserWindow& w = BrowserWindow::of(window);
    TwTransferPanel* panel = w.built().transfer_panel;
    GtkWidget* question = TransferPanel::child(panel, "question");
    std::vector<std::string> told;
    for (int asked = 0; asked < 20; ++asked) {
      GtkWidget* page = nullptr;
      const bool waiting = wait_until([&] {
        page = TransferPanel::failure_page(panel);
        return page != nullptr || gtk_widget_get_visible(question) || !w.file_operations_running();
      }, 20000);
      EXPECT_TRUE(waiting) << "the restore neither asked nor ended";
      if (!waiting) break;
      if (page != nullptr) {
        // The message comes first, above the item's card.
        GtkWidget* message = gtk_widget_get_first_child(page);
        told.push_back(GTK_IS_LABEL(message) ? gtk_label_get_text(GTK_LABEL(message)) : texts(page));
        const Ref<GtkWidget> held = share(page);
        // A failure is asked (Skip), a refusal of a replacement told (OK).
        EXPECT_TRUE(press_on_failure_page(panel, "Skip") || press_on_failure_page(panel, "OK")) << told.back();
        EXPECT_TRUE(wait_until([&] { return gtk_widget_get_parent(page) == nullptr; }));
      } else if (gtk_widget_get_visible(question)) {
        EXPECT_TRUE(tw::testing::press(GTK_WIDGET(TransferPanel::child(panel, "replace_button"))));
        EXPECT_TRUE(wait_until([&] { return !gtk_widget_get_visible(question); }));
      } else {
        break;
      }
    }
    EXPECT_TRUE(idle(window));
    return told;
  }
  // The bin shown in the window's active pane, all its items listed.
  void show_bin(BrowserWindow& w, TwFolderPane* pane, std::size_t items) {
    ASSERT_TRUE(activate_split_side(w, pane == w.panes().front() ? PaneSide::Start : PaneSide::End));
    ASSERT_EQ(w.navigate_to("trash:///"), std::nullopt);
    ASSERT_TRUE(wait_until([&] {
      return FolderPane::of(pane).listed_address() == "trash:///" && FolderPane::of(pane).item_count() == items;
    })) << FolderPane::of(pane).item_count() << " of " << items;
  }
  // Runs one road over the round's items, as a person takes it.
  void take_road(TwBrowserWindow* window, const fs::path& fixture, const Round& round) {
    BrowserWindow& w = BrowserWindow::of(window);
    const auto binned = bin_items();
    GtkWidget* restore = CommandBar::command(w.parts().command_bar, "restore-command");
    if (round.road == Road::Drop) {
      // The bin on one side, the shared folder on the other; each item dragged onto its folder.
      if (w.panes().size() < 2) activate(window, "split-view");
      ASSERT_TRUE(wait_until([&] { return w.panes().size() == 2; }));
      ASSERT_TRUE(activate_split_side(w, PaneSide::End));
      ASSERT_EQ(w.navigate_to(uri_of(fixture / "shared")), std::nullopt);
      ASSERT_TRUE(wait_until(
          [&] { return FolderPane::of(w.panes().back()).listed_address() == uri_of(fixture / "shared"); }));
      show_bin(w, w.panes().front(), binned.size());
      for (const Case& c : kCases) {
        if (!dragged(c)) continue;
        const fs::path original = fixture / filled(c.original, fixture, round.n);
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(binned.contains(original.string()));
        const std::string item = binned.at(original.string());
        // The listing settles (sorted, every row placed) before its cell is taken.
        ASSERT_TRUE(testing::wait_until_unchanged(
            [&] { return std::hash<std::string>{}(tw::testing::cell_point(window, item)); }, 800));
        const std::string onto = tw::testing::cell_point(window, uri_of(original.parent_path()));
        ASSERT_TRUE(tw::testing::drive(
            tw::testing::drag_script(tw::testing::cell_point(window, item), onto, 1, "", false)));
        ASSERT_TRUE(wait_until([&] { return w.file_operations_running() || !bin_items().contains(original.string()); }))
            << "the drop started no restore";
        for (const std::string& text : answer_until_done(window)) told_all_.insert(text);
        ASSERT_TRUE(wait_until([&] { return FolderPane::of(w.panes().front()).item_count() == bin_items().size(); }));
      }
      return;
    }
    show_bin(w, active_pane(w), binned.size());
    if (round.road == Road::Restore) {
      // Every item chosen with Ctrl+A on the focused list, then the bar's Restore.
      // The window titles itself after its folder: named here for xdotool to find.
      gtk_window_set_title(GTK_WINDOW(window), "tw-restore-owners");
      FolderPane::of(active_pane(w)).focus_items();
      ASSERT_TRUE(tw::testing::xdotool_while_looping("search --name '^tw-restore-owners$' windowfocus --sync", 10000));
      ASSERT_TRUE(tw::testing::xdotool("key --clearmodifiers ctrl+a"));
      ASSERT_TRUE(wait_until([&] { return selected_item_addresses(w).size() == binned.size(); }));
      ASSERT_TRUE(wait_until([&] { return texts(restore).find("Restore the selected items") != std::string::npos; }));
    } else {
      ASSERT_TRUE(selected_item_addresses(w).empty());
      ASSERT_TRUE(wait_until([&] { return texts(restore).find("Restore all items") != std::string::npos; }))
          << texts(restore);
    }
    ASSERT_TRUE(wait_until([&] { return gtk_widget_is_sensitive(restore); }));
    ASSERT_TRUE(tw::testing::press(restore));
    for (const std::string& text : answer_until_done(window)) told_all_.insert(text);
  }
  // The user's file made in its folder in the shared folder, recycled with Delete, then, once
  // `meanwhile` has changed the folder, brought back with Ctrl+Z; what the undo told.
  std::vector<std::string> recycle_and_undo(TwBrowserWindow* window, const fs::path& fixture, const fs::path& item,
                                            const std::function<void()>& meanwhile) {
    BrowserWindow& w = BrowserWindow::of(window);
    fs::create_directory(item.parent_path());
    std::ofstream(item) << "the user's";
    if (w.panes().size() > 1) {
      EXPECT_TRUE(activate_split_side(w, PaneSide::Start));
    }
    EXPECT_EQ(w.navigate_to(uri_of(item.parent_path())), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return FolderPane::of(active_pane(w)).item_count() == 1; }));
    const auto keys = [&](const char* key) {
      gtk_window_set_title(GTK_WINDOW(window), "tw-restore-owners");
      FolderPane::of(active_pane(w)).focus_items();
      EXPECT_TRUE(tw::testing::xdotool_while_looping("search --name '^tw-restore-owners$' windowfocus --sync", 10000));
      EXPECT_TRUE(tw::testing::xdotool(std::string("key --clearmodifiers ") + key));
    };
    keys("ctrl+a");
    EXPECT_TRUE(wait_until([&] { return selected_item_addresses(w).size() == 1; }));
    keys("Delete");
    EXPECT_TRUE(wait_until([&] { return !fs::exists(item) && bin_items().contains(item.string()); }));
    EXPECT_TRUE(idle(window));
    EXPECT_EQ(w.navigate_to(uri_of(fixture / "shared")), std::nullopt);
    EXPECT_TRUE(wait_until([&] { return w.current_location() == uri_of(fixture / "shared"); }));
    meanwhile();
    keys("ctrl+z");
    EXPECT_TRUE(wait_until([&] { return w.file_operations_running() || !bin_items().contains(item.string()); }))
        << "the undo started nothing";
    return answer_until_done(window);
  }
  std::multiset<std::string> told_all_;
};

// The user's side: the rounds through the real window, as the test user. Run only by the test
// below, through the harness.
TEST_F(RestoreOwners, AsTheUser) {
  const char* variable = getenv(kFixtureVariable);
  ASSERT_NE(variable, nullptr);
  ASSERT_NE(::geteuid(), 0u) << "the harness did not drop to the test user";
  ASSERT_TRUE(testing::have_xdotool());
  const fs::path fixture = variable;
  TwBrowserWindow* window = open_at(fixture);
  gtk_window_set_default_size(GTK_WINDOW(window), 1800, 900);
  ASSERT_TRUE(testing::present_and_wait(GTK_WIDGET(window)));
  for (const Round& round : kRounds) {
    SCOPED_TRACE(round.what);
    bin_round(fixture, round);
    told_all_.clear();
    take_road(window, fixture, round);
    const auto left = bin_items();
    for (const Case& c : kCases) {
      if (round.road == Road::Drop && !dragged(c)) continue;
      SCOPED_TRACE(c.what);
      const fs::path original = fixture / filled(c.original, fixture, round.n);
      if (*c.lands != '\0') {
        EXPECT_EQ(read(fixture / filled(c.lands, fixture, round.n)), "binned " + original.filename().string());
        EXPECT_FALSE(left.contains(original.string())) << "still in the bin";
        continue;
      }
      const std::string sentence = filled(c.told, fixture, round.n);
      EXPECT_TRUE(told_all_.contains(sentence))
          << "not told: " << sentence << "\ntold:\n" << ::testing::PrintToString(told_all_);
      EXPECT_TRUE(left.contains(original.string())) << "gone from the bin";
      // Theirs is left as it was: nothing put in, nothing made, their file not taken away.
      EXPECT_EQ(fs::exists(original), c.taken) << original;
      if (c.taken) {
        EXPECT_EQ(read(original), "theirs");
      }
    }
    // Of theirs, nothing came into the user's bin.
    for (const auto& entry : fs::directory_iterator(fs::path(g_get_user_data_dir()) / "Trash" / "files"))
      EXPECT_NE(read(entry.path()), "theirs") << entry.path();
  }

  // Undo of a recycle, after the user's folder went and another user's real folder took its place.
  {
    SCOPED_TRACE("Undo of a recycle, their folder in the user's folder's place");
    const fs::path folder = fixture / "shared/projU";
    const std::vector<std::string> told = recycle_and_undo(window, fixture, folder / "u.txt", [&] {
      fs::remove(folder);
      fs::rename(fixture / "spare/projU", folder);
    });
    const std::string sentence = filled(
        "The original folder “{fixture}/shared/projU” of “u.txt” belongs to another user, so it was left in the "
        "Recycle Bin.",
        fixture, 0);
    EXPECT_TRUE(std::ranges::find(told, sentence) != told.end())
        << "not told: " << sentence << "\ntold:\n" << ::testing::PrintToString(told);
    EXPECT_TRUE(bin_items().contains((folder / "u.txt").string())) << "gone from the bin";
    EXPECT_FALSE(fs::exists(folder / "u.txt"));
  }
  // Undo of a recycle after the user's own folder in the shared sticky folder went: it is made
  // again there, the user's.
  {
    SCOPED_TRACE("Undo of a recycle, the user's folder gone from the shared folder");
    const fs::path folder = fixture / "shared/projV";
    const std::vector<std::string> told = recycle_and_undo(window, fixture, folder / "v.txt", [&] { fs::remove(folder); });
    EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
    EXPECT_EQ(read(folder / "v.txt"), "the user's");
    EXPECT_FALSE(bin_items().contains((folder / "v.txt").string())) << "still in the bin";
  }
}

// Lays out the folders as root, runs the user's side as the test user, then looks as root.
TEST(RestoreOwnersAsRoot, TheOriginalFolderIsReachedOnlyThroughTheUsersOwnLinksAndFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folders";
  const passwd* user = getpwnam(getenv("TW_TEST_USER") ? getenv("TW_TEST_USER") : "twtest");
  if (user == nullptr) GTEST_SKIP() << "no unprivileged test user";
  const char* source_root = getenv("TW_SOURCE_ROOT");
  ASSERT_NE(source_root, nullptr);
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;

  std::string pattern = (fs::temp_directory_path() / "tw-owners-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path fixture = pattern;
  ASSERT_EQ(::chmod(fixture.c_str(), 0755), 0);
  const auto own = [&](const fs::path& path, mode_t mode) {
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  };
  const auto theirs = [&](const fs::path& path, mode_t mode) {
    fs::create_directory(path);
    ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  };
  const auto their_link = [&](const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), kOtherUser, kOtherUser), 0) << link;
  };
  for (const char* folder : {"own", "own/proj", "own/elsewhere"}) own(fixture / folder, 0755);
  // The shared folder is root's, open to all and sticky, like /tmp.
  fs::create_directory(fixture / "shared");
  ASSERT_EQ(::chmod((fixture / "shared").c_str(), 01777), 0);
  fs::create_symlink(fixture / "own/elsewhere", fixture / "shared/mine");
  ASSERT_EQ(::lchown((fixture / "shared/mine").c_str(), uid, gid), 0);
  // Their drop folder: the user may put files in, but not even list it.
  theirs(fixture / "drop", 0733);
  for (int n = 1; n <= 3; ++n) {
    const fs::path report = fixture / "drop" / ("report-" + std::to_string(n) + ".txt");
    std::ofstream(report) << "theirs";
    ASSERT_EQ(::chown(report.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(report.c_str(), 0666), 0);
  }
  their_link(fixture / "drop", fixture / "shared/proj");
  theirs(fixture / "shared/open", 0777);
  // Their real folder where the user's was: the user may put files in, but not list it.
  theirs(fixture / "shared/proj3", 0733);
  // One more, that the user's side moves into the place of its own folder once that is gone
  // (a folder open to others' writes can be moved by them).
  fs::create_directory(fixture / "spare");
  ASSERT_EQ(::chmod((fixture / "spare").c_str(), 0777), 0);
  theirs(fixture / "spare/projU", 0733);
  theirs(fixture / "project", 0777);
  theirs(fixture / "project/sub", 0777);
  their_link(fixture / "project", fixture / "shared/proj2");

  // The harness drops to the test user, with a home, bus, display and GVfs of its own.
  const std::string harness = fs::path(source_root) / "build-aux/test-env";
  const std::string self = fs::read_symlink("/proc/self/exe");
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, kFixtureVariable, fixture.c_str(), TRUE);
  env = g_environ_setenv(env, "TW_TEST_AS_ROOT", "0", TRUE);
  env = g_environ_setenv(env, "TW_TEST_GUI", "1", TRUE);
  const char* argv[] = {harness.c_str(), self.c_str(), "--gtest_filter=RestoreOwners.AsTheUser", nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(argv), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                                &status, &error);
  g_strfreev(env);
  ASSERT_TRUE(ran) << error->message;
  const std::string said = out;
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << said << err;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said << err;
  g_free(out);
  g_free(err);

  // As root: their folders hold what they held, and no folder was made in theirs.
  std::vector<std::string> in_drop;
  for (const auto& entry : fs::directory_iterator(fixture / "drop"))
    in_drop.push_back(entry.path().filename().string());
  std::ranges::sort(in_drop);
  EXPECT_EQ(in_drop, (std::vector<std::string>{"report-1.txt", "report-2.txt", "report-3.txt"}));
  EXPECT_TRUE(fs::is_empty(fixture / "shared/open"));
  EXPECT_TRUE(fs::is_empty(fixture / "shared/proj3"));
  struct stat swapped {};
  ASSERT_EQ(::stat((fixture / "shared/projU").c_str(), &swapped), 0);
  EXPECT_EQ(swapped.st_uid, kOtherUser) << "their folder did not take the user's place";
  EXPECT_TRUE(fs::is_empty(fixture / "shared/projU"));
  EXPECT_TRUE(fs::is_empty(fixture / "project/sub"));
  // The folders made again in the shared folder are the user's.
  for (const char* made : {"shared/gone-1", "shared/gone-2", "shared/projV"}) {
    struct stat st {};
    ASSERT_EQ(::stat((fixture / made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_uid, uid) << made;
  }
  std::error_code ec;
  fs::remove_all(fixture, ec);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Only the user's side has a display and a window; root's side only lays out and looks.
  if (getenv(tw::kFixtureVariable) != nullptr) gtk_init();
  else ::testing::GTEST_FLAG(filter) = "RestoreOwnersAsRoot.*";
  return RUN_ALL_TESTS();
}
