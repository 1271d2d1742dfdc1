/*
 * Checks how standard folders are recognised and listed, how icon file choices are applied, and
 * how the file system is asked about a path with a limit on the wait. The list tests compare
 * complete results, and two tests write user-dirs.dirs in the user's config folder to see that it
 * is read afresh. The folder lookup and the icon file hooks are shared by the whole process, so
 * the tests that set them clear them at the end. File look-ups answer through a shared channel: a
 * worker stores the answer under the channel's mutex and wakes whoever waits on it.
 */
#include "tw-app/app_context/known_folders.hpp"

#include <gtest/gtest.h>
#include <thread>
#include <mutex>
#include <condition_variable>
#include <atomic>

#include <glib.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tw-app/app_context/app_context.hpp"
#include "tw-app/app_context/file_look.hpp"

namespace tw {
namespace {

// One trailing slash is ignored in the record as well as in the question, but two are not:
// "/home/u/Downloads//" finds nothing. Templates is a known kind outside quick access and the pin
// has kind -1, so neither gives a result. "/home/u/Download" shows that a mere prefix does not
// match.
TEST(KnownFolderLookup, TrailingSlashOnEitherSideStillFindsTheKindAndOnlyQuickAccessKindsCount) {
  std::vector<KnownFolder> records = {
      {"Downloads", "/home/u/Downloads", static_cast<int>(StandardFolder::Download)},
      {"Desktop", "/home/u/Desktop/", static_cast<int>(StandardFolder::Desktop)},
      {"Templates", "/home/u/Templates", static_cast<int>(StandardFolder::Templates)},
      {"Pin", "/home/u/Work", -1},
  };
  set_known_folder_lookup(records);
  struct Case {
    const char* path;
    std::optional<StandardFolder> kind;
  } cases[] = {
      {"/home/u/Downloads", StandardFolder::Download},
      {"/home/u/Downloads/", StandardFolder::Download},
      {"/home/u/Desktop", StandardFolder::Desktop},
      {"/home/u/Desktop/", StandardFolder::Desktop},
      {"/home/u/Downloads//", std::nullopt},
      {"/home/u/Templates", std::nullopt},
      {"/home/u/Work", std::nullopt},
      {"/home/u/Download", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(known_folder_kind(c.path), c.kind) << c.path;
  // An empty list clears the lookup, so these records do not reach later tests in the same
  // process.
  set_known_folder_lookup({});
  EXPECT_EQ(known_folder_kind("/home/u/Downloads"), std::nullopt);
}

TEST(IconFiles, ChangesEmptyTheLoadedIconsAndRefreshWidgetsOnceEach) {
  int refreshes = 0;
  std::vector<unsigned> loads;
  // The hooks hold references to this test's locals, so they must be cleared before it returns.
  // The load hook only records the generation and brings in no icons, which is why the loaded set
  // stays empty through all the steps.
  set_icon_file_hooks({[&] { ++refreshes; },
                       [&](const std::vector<std::string>&, const std::filesystem::path& cache,
                           unsigned generation) {
                         EXPECT_EQ(cache, windows_icons_cache_folder());
                         loads.push_back(generation);
                       }});
  // The generation counts on through the whole process, so the test compares against its value at
  // the start.
  unsigned start = icon_file_state().generation;
  struct Step {
    bool use;
    std::vector<std::string> files;
    bool changes;
    bool loads;
  } steps[] = {
      {true, {}, false, false},                   // none wanted, none held
      {false, {"/a.dll"}, false, false},          // off
      {true, {"/a.dll"}, true, true},
      {true, {"/a.dll"}, false, false},
      {true, {"/a.dll", "/a.dll"}, true, true},   // a repeat is a change
      {true, {"/b.dll", "/a.dll"}, true, true},
      {true, {"/a.dll", "/b.dll"}, true, true},   // so is the order
      {false, {"/a.dll", "/b.dll"}, true, false},
      {false, {"/a.dll", "/b.dll"}, false, false},
  };
  int expected_refreshes = 0;
  std::size_t expected_loads = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(apply_icon_files(step.use, step.files), step.changes);
    expected_refreshes += step.changes ? 1 : 0;
    expected_loads += step.loads ? 1 : 0;
    EXPECT_EQ(refreshes, expected_refreshes);
    // This has to be an assertion that stops the test, because loads.back() below is undefined on
    // an empty vector.
    ASSERT_EQ(loads.size(), expected_loads);
    if (step.loads) {
      // The load gets the generation that is still current after the change, so the number is not
      // raised again once the load has been asked for.
      EXPECT_EQ(loads.back(), icon_file_state().generation);
    }
    EXPECT_EQ(icon_file_state().in_use, icon_file_state().files.has_value());
    EXPECT_TRUE(icon_file_state().loaded.empty());
  }
  // Five of the nine steps are changes: four new file lists and the switch to off. Switching off
  // raises the generation too, though it starts no load.
  EXPECT_EQ(icon_file_state().generation, start + 5);
  EXPECT_FALSE(icon_file_state().in_use);
  set_icon_file_hooks({});
}

TEST(QuickAccess, MovedDownloadsHiddenEntriesPinsAndTheUsersOrder) {
  auto home = std::string(g_get_home_dir());
  auto dirs = std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs";
  std::filesystem::create_directories(dirs.parent_path());
  std::filesystem::create_directories(home + "/Elsewhere/Incoming");
  { std::ofstream(dirs) << "XDG_DOWNLOAD_DIR=\"$HOME/Elsewhere/Incoming\"\n"; }
  // The folders are read only after the stream above has closed, so the new line is in the file by
  // then.
  auto standard = standard_quick_access_folders();
  auto downloads = std::ranges::find_if(standard, [](const KnownFolder& f) {
    return f.kind == static_cast<int>(StandardFolder::Download);
  });
  ASSERT_NE(downloads, standard.end());
  EXPECT_EQ(downloads->path, home + "/Elsewhere/Incoming");
  // The name comes from the folder's kind and not from its path, which now ends in "Incoming".
  EXPECT_EQ(downloads->name, "Downloads");
  for (const auto& f : standard) EXPECT_LT(f.kind, kQuickAccessKinds);

  // The known folders carry paths; the settings hold addresses as they store them (normalised).
  std::vector<KnownFolder> fixed = {{"Desktop", "/h/Desktop", 0}, {"Downloads", "/h/Downloads", 1},
                                    {"Documents", "/h/Documents", 2}};
  SettingsData data;
  data.hidden_quick = {"file:///h/Desktop"};
  data.pins = {{"file:///h/Downloads", "Again"}, {"file:///h/Work", "Work"}};
  data.quick_order = {"file:///h/Work", "file:///h/Nowhere", "file:///h/Documents"};
  // Desktop is hidden. The pin "Again" names the same folder as Downloads, so it adds no second
  // entry and does not rename it. The order puts Work first, skips the unknown Nowhere and then
  // takes Documents; Downloads has no place in the order and comes last.
  auto list = known_folders_list(data, fixed);
  EXPECT_EQ(list, (std::vector<PinRecord>{{"file:///h/Work", "Work"}, {"/h/Documents", "Documents"}, {"/h/Downloads", "Downloads"}}));

  // Hiding leaves out known folders only; an address the order names twice takes its later place.
  data.hidden_quick = {"file:///h/Desktop", "file:///h/Work"};
  data.quick_order = {"file:///h/Documents", "file:///h/Work", "file:///h/Documents"};
  // Work stays although its address is hidden, because it is a pin. Documents stands at places 0
  // and 2 of the order and takes 2, so Work at 1 comes before it.
  list = known_folders_list(data, fixed);
  EXPECT_EQ(list, (std::vector<PinRecord>{{"file:///h/Work", "Work"}, {"/h/Documents", "Documents"}, {"/h/Downloads", "Downloads"}}));

  // A folder whose name the settings escape where a plain file address would not ("(", "&"):
  // hidden, pinned again and ordered by the addresses the settings hold for it.
  const std::vector<KnownFolder> named = {{"Documents", "/h/Papers (work)", 2}, {"Music", "/h/Songs & Tunes", 3},
                                          {"Pictures", "/h/Photos", 4}};
  data = {};
  data.hidden_quick = {"file:///h/Papers%20%28work%29"};
  data.pins = {{"file:///h/Songs%20%26%20Tunes", "Again"}};
  data.quick_order = {"file:///h/Photos", "file:///h/Songs%20%26%20Tunes"};
  list = known_folders_list(data, named);
  EXPECT_EQ(list, (std::vector<PinRecord>{{"/h/Photos", "Pictures"}, {"/h/Songs & Tunes", "Music"}}));
}

TEST(StandardFolders, PlaceRecordsShowBadBytesAsReplacementAndTheTemplatesTaskFollowsTheFile) {
  // The byte e9 followed by "s" is not valid UTF-8. The place record shows it as U+FFFD, whose
  // UTF-8 bytes are ef bf bd. Folders that are not in the map get their default below the given
  // home.
  StandardFolderPaths paths = with_standard_defaults("/h", {{StandardFolder::Videos, "/h/Fil\xe9s"}});
  const KnownFolder videos = standard_folder_place(StandardFolder::Videos, paths);
  EXPECT_EQ(videos.name, "Videos");
  EXPECT_EQ(videos.path, "/h/Fil\xef\xbf\xbds");
  EXPECT_EQ(videos.kind, static_cast<int>(StandardFolder::Videos));
  EXPECT_EQ(standard_folder_place(StandardFolder::Download, paths).path, "/h/Downloads");

  // Moving the Templates folder shows at the next look (GLib's own answer is cached per process).
  auto dirs = std::filesystem::path(g_get_user_config_dir()) / "user-dirs.dirs";
  std::filesystem::create_directories(dirs.parent_path());
  const std::string home = g_get_home_dir();
  // Two names are needed: an answer remembered from the first round would still say "Vorlagen" in
  // the second.
  for (const char* name : {"Vorlagen", "Modelos"}) {
    { std::ofstream(dirs) << "XDG_TEMPLATES_DIR=\"$HOME/" << name << "\"\n"; }
    std::optional<std::filesystem::path> got;
    // The callback fills a local variable, so the loop below turns the main context until the
    // answer is there before the variable goes out of scope.
    templates_folder_task([&](std::filesystem::path folder) { got = std::move(folder); });
    while (!got) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(*got, home + "/" + name);
  }
  // Removed so that later tests do not find their Templates folder moved.
  std::filesystem::remove(dirs);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// A folder, a file, a link to the folder and a dangling link, in a fresh temporary folder.
std::string make_look_tree() {
  GLibPtr<char> dir{g_dir_make_tmp("look-XXXXXX", nullptr)};
  // The path is copied because GLib's string is freed on return. The caller has to delete the
  // tree.
  const std::string root = dir.get();
  g_mkdir_with_parents((root + "/folder").c_str(), 0700);
  g_file_set_contents((root + "/file").c_str(), "x", 1, nullptr);
  (void)!symlink((root + "/folder").c_str(), (root + "/to-folder").c_str());
  (void)!symlink((root + "/gone").c_str(), (root + "/dangling").c_str());
  return root;
}

TEST(FolderLookUp, GioSaysWhatIsAFolder) {
  const std::string root = make_look_tree();
  struct Case {
    const char* name;
    FolderLook look;
  } cases[] = {{"folder", FolderLook::Yes}, {"to-folder", FolderLook::Yes}, {"file", FolderLook::No},
               {"missing", FolderLook::No}, {"dangling", FolderLook::No}};
  // Links are followed here: the link to the folder counts as a folder, and the dangling one is a
  // plain No, like a missing path. The second function answers only true or false, so it is
  // compared with Yes.
  for (const Case& c : cases) {
    EXPECT_EQ(look_is_folder(root + "/" + c.name, std::chrono::seconds(5)), c.look) << c.name;
    EXPECT_EQ(look_up_is_folder(g_file_new_for_path((root + "/" + c.name).c_str())), c.look == FolderLook::Yes) << c.name;
  }
  (void)!system(("rm -rf '" + root + "'").c_str());
}

// The link itself is looked at, never its target; a caller that stopped waiting costs nothing.
TEST(FolderLookUp, TheLinkProbeLooksAtTheLinkItself) {
  const std::string root = make_look_tree();
  struct Case {
    const char* name;
    FolderLook link;
  } cases[] = {{"to-folder", FolderLook::Yes}, {"dangling", FolderLook::Yes}, {"folder", FolderLook::No},
               {"file", FolderLook::No},       {"missing", FolderLook::No}};
  for (const Case& c : cases) EXPECT_EQ(look_is_symlink(root + "/" + c.name, std::chrono::seconds(5)), c.link) << c.name;

  // The worker is called directly on this thread, so its result can be checked at once without
  // waiting on the channel.
  auto late = std::make_shared<SymlinkProbeChannel>();
  late->receiver_gone = true;
  symlink_probe_worker(late, root + "/to-folder");
  EXPECT_FALSE(late->answer.has_value()) << "nobody waits: the answer is dropped";
  auto waiting = std::make_shared<SymlinkProbeChannel>();
  symlink_probe_worker(waiting, root + "/to-folder");
  // For a regular file the worker would answer false, so the true that remains shows that a later
  // answer does not replace the first.
  symlink_probe_worker(waiting, root + "/file");
  EXPECT_EQ(waiting->answer, std::optional<bool>(true)) << "one answer, the first";
  (void)!system(("rm -rf '" + root + "'").c_str());
}

// A look-up that hangs (a dead mount) is joined by later callers: one thread, however often asked.
TEST(FolderLookUp, AHungLookUpIsSharedNotRepeated) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> runs = 0;
  // Stands in for a dead mount: it counts its run and then blocks until the test releases it. The
  // predicate covers a release that comes before the wait begins. The answer is stored under the
  // channel's own mutex, the one the waiting side holds when it reads it.
  auto hanging = [&](const std::shared_ptr<SymlinkProbeChannel>& channel) {
    ++runs;
    std::unique_lock lock(mutex);
    released.wait(lock, [&] { return release; });
    std::lock_guard answer(channel->mutex);
    channel->answer = true;
    channel->ready.notify_all();
  };
  // Both calls return while the look-up is still blocked, since only this thread releases it
  // further down. Joining therefore never waits for the answer.
  auto first = join_file_look("test:hung", hanging);
  auto second = join_file_look("test:hung", hanging);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second) << "the second caller waits for the running look-up";
  auto other = join_file_look("test:other", [](const std::shared_ptr<SymlinkProbeChannel>& channel) {
    std::lock_guard lock(channel->mutex);
    channel->answer = false;
    channel->ready.notify_all();
  });
  EXPECT_NE(other, first) << "another location gets its own";
  {
    // The lock ends with this block, before the notification, so the woken worker can take the
    // mutex straight away.
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  {
    std::unique_lock lock(first->mutex);
    ASSERT_TRUE(first->ready.wait_for(lock, std::chrono::seconds(10), [&] { return first->answer.has_value(); }));
  }
  // Once it has answered, the next question starts a new look-up.
  std::shared_ptr<SymlinkProbeChannel> next;
  // An answered look-up may stay registered for a moment, so a caller can still be handed the old
  // channel. The loop asks again every 5 ms, up to 1000 times. The new look-up's body is empty
  // because only the channel's identity matters here.
  for (int i = 0; i < 1000 && (next == nullptr || next == first); ++i) {
    next = join_file_look("test:hung", [](const std::shared_ptr<SymlinkProbeChannel>&) {});
    if (next == first) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(next, first);
  // The retries above use another body, so this count covers the first two calls alone: the second
  // one joined without running the look-up again.
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace tw
