// The launch shortcut's records of the key it took, and the lock around them.
#include "tw-core/integration/launch_shortcut.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <tuple>

#include "tw-core/tests/integration/desktop_tools.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The usual earlier holder of the key in the record tests; the action to be remembered and later
// given back.
const ShortcutAction kDolphin{"org.kde.dolphin.desktop", "_launch", "Dolphin", "Launch"};

// Writing and parsing are checked against each other, and the exact text is pinned because records
// outlive the process that wrote them.
TEST(LaunchShortcutRecord, WritesTheStrandedMarkOnlyWhenSetAndReadsWhatItWrote) {
  EXPECT_EQ(launch_shortcut_record_text({kDolphin, false}),
            "{\n  \"previous\": {\n    \"component\": \"org.kde.dolphin.desktop\",\n    \"action\": \"_launch\",\n"
            "    \"component_name\": \"Dolphin\",\n    \"action_name\": \"Launch\"\n  }\n}");
  // The mark follows the closed "previous" object as a second member. Without it the member is
  // left out altogether instead of being written as false.
  const std::string stranded = launch_shortcut_record_text({kDolphin, true});
  EXPECT_TRUE(stranded.ends_with("  },\n  \"stranded\": true\n}")) << stranded;

  // The "previous" member in compact form, without outer braces, so that the cases below can put
  // other members before or after it or repeat it.
  const std::string action = R"("previous":{"component":"org.kde.dolphin.desktop","action":"_launch","component_name":"Dolphin","action_name":"Launch"})";
  using R = std::optional<LaunchShortcutRecord>;
  // Unknown members, any member order, trailing white space and a positional array form are
  // accepted. A missing "previous" or field, text after the end, a repeated member, a mark that is
  // not a boolean and an empty array each make the whole record unreadable; nothing is half read.
  const std::vector<std::pair<std::string, R>> cases = {
      {launch_shortcut_record_text({kDolphin, true}), LaunchShortcutRecord{kDolphin, true}},
      {"{" + action + R"(,"extra":1})", LaunchShortcutRecord{kDolphin, false}},
      {R"({"stranded":true,)" + action + "}\n\t ", LaunchShortcutRecord{kDolphin, true}},
      {R"([["org.kde.dolphin.desktop","_launch","Dolphin","Launch"],true])", LaunchShortcutRecord{kDolphin, true}},
      {R"({"stranded":true})", std::nullopt},
      {R"({"previous":{"component":"a","action":"b","component_name":"c"}})", std::nullopt},
      {"{" + action + "} x", std::nullopt},
      {"{" + action + "," + action + "}", std::nullopt},
      {"{" + action + R"(,"stranded":"yes"})", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const auto& [text, record] : cases) EXPECT_EQ(parse_launch_shortcut_record(text), record) << text;
}

// Gives every test an empty settings folder of its own and points records_ at it, so no test sees
// the user's records or those of the test before.
class LaunchShortcutFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    records_.settings = fs::temp_directory_path() / ("tw-launch-shortcut-" + std::to_string(getpid()));
    fs::remove_all(records_.settings);
    fs::create_directories(records_.settings);
  }
  void TearDown() override { fs::remove_all(records_.settings); }
  // Writes through the same function the program uses for its text, then limits the file to its
  // owner whatever the umask left on it.
  void write(const fs::path& path, const LaunchShortcutRecord& record) const {
    std::ofstream(path) << launch_shortcut_record_text(record);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }

  LaunchShortcutRecords records_;
};

TEST_F(LaunchShortcutFiles, FindsTheLegacyRecordAndMovesItToThisBuildsOwn) {
  // The component is part of the file's name, so two builds sharing one settings folder keep
  // separate records.
  EXPECT_EQ(records_.record_path(kOwnDesktopComponent),
            records_.settings / "launch-shortcut-io.orvalend.Development.desktop.json");
  write(records_.legacy_path(), {kDolphin, false});
  // The argument decides whether the legacy file may stand in: with false only this build's own
  // file counts, and that does not exist yet.
  EXPECT_EQ(records_.load_record(false), std::nullopt);
  auto loaded = records_.load_record(true);
  ASSERT_TRUE(loaded);
  // The second half of the pair is true here, where the record came from the legacy file.
  EXPECT_TRUE(loaded->second);
  // Marking writes the record, now with the mark, to this build's own file. The legacy file is
  // left as it was, which the two checks below tell apart.
  records_.mark_stranded(true);
  auto own = records_.load_record(false);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->first, (LaunchShortcutRecord{kDolphin, true}));
  EXPECT_EQ(LaunchShortcutRecords::read_record_file(records_.legacy_path()), (LaunchShortcutRecord{kDolphin, false}));
  // With true, both the own and the legacy file go.
  records_.delete_records(true);
  EXPECT_FALSE(fs::exists(records_.record_path(kOwnDesktopComponent)));
  EXPECT_FALSE(fs::exists(records_.legacy_path()));
  records_.delete_records(true);  // nothing left: nothing said
}

TEST_F(LaunchShortcutFiles, ReadsOnlyTheUsersOwnRecordFilesOfTheOtherBuild) {
  const ShortcutAction ours{std::string(kOwnDesktopComponent), "NewWindow", "Tidewell", "New window"};
  const fs::path sibling = records_.record_path(kNativeDesktopComponent);
  // The folder holds four files: the other build's record, this build's own, one with a
  // temporary-looking name and the lock. Only the first may be listed, although the next two also
  // contain a readable record.
  write(sibling, {ours, false});
  write(records_.record_path(kOwnDesktopComponent), {kDolphin, false});
  write(records_.settings / ".orvalend-0123", {kDolphin, false});
  std::ofstream(records_.settings / "launch-shortcut.lock");
  const std::vector<std::pair<fs::path, LaunchShortcutRecord>> expected = {{sibling, {ours, false}}};
  EXPECT_EQ(records_.other_records(), expected);
  const ShortcutAction native{std::string(kNativeDesktopComponent), "_launch", "Tidewell", "Launch"};
  // The lookup goes by the component of the action asked about: the native build has a record
  // here, Dolphin has none. The "_launch" action finds it although the record itself names another
  // action.
  EXPECT_EQ(records_.sibling_record_for(native), expected.front());
  EXPECT_EQ(records_.sibling_record_for(kDolphin), std::nullopt);

  // A record is read through a link, however long it is, and reading leaves its mode alone.
  const fs::path elsewhere = records_.settings.parent_path() / ("tw-launch-elsewhere-" + std::to_string(getpid()));
  // The record moves out of the settings folder and a link takes its place, so the listing
  // succeeds only if the link is followed.
  fs::rename(sibling, elsewhere);
  fs::create_symlink(elsewhere, sibling);
  EXPECT_EQ(records_.other_records(), expected);
  fs::remove(sibling);
  fs::remove(elsewhere);
  // The 70,000 trailing spaces are valid white space to the parser, so the record must still be
  // read, which a reader that cut the file short or refused its size could fail to do.
  std::ofstream(sibling) << launch_shortcut_record_text({ours, false}) << std::string(70'000, ' ');
  // Readable by group and others, unlike the files write() makes. The check after the listing
  // shows that reading did not tighten the mode.
  const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(sibling, shared);
  EXPECT_EQ(records_.other_records(), expected);
  EXPECT_EQ(fs::status(sibling).permissions() & fs::perms::all, shared);
}

// A take-over that waits behind another instance's long one goes on once that one ends, however
// long it takes (here longer than any single bus call may).
TEST_F(LaunchShortcutFiles, ALockHeldElsewhereIsWaitedForUntilItsHolderEnds) {
  // Holds the lock for as long as this value lives. Both holders are in one process, so the lock
  // has to exclude a second opening of the file and not just other processes.
  auto first = records_.lock_records();
  ASSERT_TRUE(first);
  EXPECT_EQ(fs::status(records_.settings / "launch-shortcut.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // Atomic because the two threads share them without a lock of their own.
  std::atomic<bool> released = false, taken_after_release = false;
  std::promise<bool> second_taken;
  std::thread second([&] {
    auto lock = records_.lock_records();
    // Read straight after the lock is obtained: true only if the first holder had already
    // announced its release.
    taken_after_release = released.load();
    second_taken.set_value(lock.has_value());
  });
  auto answer = second_taken.get_future();
  // A timeout is the wanted result here: after 6.5 seconds the second call must still be waiting,
  // neither failed nor successful.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(6500)), std::future_status::timeout)
      << "the second gave up or took the lock while the first held it";
  // Set before the lock is dropped. The other way round, the second thread could take the lock and
  // still read false.
  released = true;
  // Assigning an error destroys the lock held in the expected value, and that is what releases it.
  first = std::unexpected(LaunchShortcutFileError{});
  // Waits until the thread has answered. The thread stores taken_after_release before it sets the
  // promise, so the next check reads a finished value.
  EXPECT_TRUE(answer.get());
  EXPECT_TRUE(taken_after_release);
  second.join();
}

// The lock file is opened where a link to it points, as any file the lock is taken on.
TEST_F(LaunchShortcutFiles, ALinkedLockFileLocks) {
  // The target lies outside the settings folder, so it has to be removed separately at the end.
  const fs::path target = records_.settings.parent_path() / ("tw-launch-lock-" + std::to_string(getpid()));
  fs::create_directories(records_.settings);
  std::ofstream(target).flush();
  fs::create_symlink(target, records_.settings / "launch-shortcut.lock");
  auto lock = records_.lock_records();
  EXPECT_TRUE(lock) << (lock ? "" : lock.error().path.string());
  // Releases the lock before the link and its target are deleted.
  lock = std::unexpected(LaunchShortcutFileError{});
  fs::remove(records_.settings / "launch-shortcut.lock");
  fs::remove(target);
}

// The service as KDE runs it, stood in for on the test's private bus.
class KdeShortcutService : public ::testing::Test {
 protected:
  // Both arguments are JSON handed to the script: keys maps "component/action" to its key
  // sequences, refused lists the actions that get no new key. The function returns after waiting
  // for the bus name, so that the first call of a test does not find nobody there.
  void start(const std::string& keys, const std::string& refused = "[]") {
    const std::string script = std::string(TW_TEST_SOURCE_DIR) + "/kglobalaccel_stand_in.py";
    GError* error = nullptr;
    child_ = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "python3", script.c_str(), keys.c_str(),
                              refused.c_str(), nullptr);
    ASSERT_NE(child_, nullptr) << error->message;
    wait_for_name(true);
  }
  // Until the service's name is owned, or given up.
  static void wait_for_name(bool owned) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Up to 200 tries with 25 ms between them, so about five seconds of waiting besides the time
    // the calls take.
    for (int tries = 0; tries < 200; ++tries) {
      GVariant* has = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.kde.kglobalaccel"), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      // Stays FALSE when the query fails, so no answer counts as a name without an owner.
      gboolean now = FALSE;
      if (has != nullptr) {
        g_variant_get(has, "(b)", &now);
        g_variant_unref(has);
      }
      if ((now == TRUE) == owned) break;
      g_usleep(25'000);
    }
    g_object_unref(bus);
  }
  void TearDown() override { stop(); }
  // Can be called twice: a case may stop the service itself, and TearDown then finds child_
  // cleared and returns. The process is waited for after being killed, so none is left over.
  void stop() {
    if (child_ == nullptr) return;
    g_subprocess_force_exit(child_);
    g_subprocess_wait(child_, nullptr, nullptr);
    g_clear_object(&child_);
    // The name is gone before the next service claims it.
    wait_for_name(false);
  }
  static std::string writes() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel",
                                                  "Writes", nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
                                                  2000, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return "(no answer)";
    // Points into the reply, so the text has to be copied before the reply is released.
    const char* text = nullptr;
    g_variant_get(reply, "(&s)", &text);
    std::string out = text;
    g_variant_unref(reply);
    return out;
  }

  // Owned by the fixture; null whenever no service is running.
  GSubprocess* child_ = nullptr;
  KdeShortcuts shortcuts_;
};

TEST_F(KdeShortcutService, AddsAndRemovesSuperEKeepingTheActionsOtherKeys) {
  const ShortcutAction dolphin{"org.kde.dolphin.desktop", "_launch", "Dolphin", "Launch"};
  const ShortcutAction konsole{"org.kde.konsole.desktop", "_launch", "", ""};
  // Super+E and Ctrl+Alt+E on Dolphin, Super+E alone on Konsole.
  start(R"({"org.kde.dolphin.desktop/_launch": [[268435525,0,0,0],[201326661,0,0,0]],)"
        R"( "org.kde.konsole.desktop/_launch": [[268435525,0,0,0]]})");
  // Two layers of result: the outer one says whether the service answered, the inner one whether
  // anybody holds the key. Both holders use the action "_launch", so the check holds whichever of
  // them is reported.
  auto holder = shortcuts_.action_list(kSuperE);
  ASSERT_TRUE(holder) << holder.error();
  ASSERT_TRUE(*holder);
  EXPECT_EQ((*holder)->action, "_launch");
  // Removing reads the action's present keys, drops Super+E and writes the rest back. Dolphin
  // keeps 201326661, while Konsole, which had nothing else, is left with an empty list.
  ASSERT_TRUE(shortcuts_.remove_super_e(dolphin));
  ASSERT_TRUE(shortcuts_.remove_super_e(konsole));
  // Super+E goes to the end of the existing list and does not replace it, so Ctrl+Alt+E survives
  // the round trip.
  ASSERT_TRUE(shortcuts_.add_super_e(dolphin));
  ASSERT_TRUE(shortcuts_.add_super_e(dolphin));  // already there: written back unchanged
  // One entry for each of the four calls above. The last two are equal: adding a key that is
  // already there still writes, but does not list the key twice.
  EXPECT_EQ(writes(), R"([{"action": "_launch", "keys": [[201326661, 0, 0, 0]]}, )"
                      R"({"action": "_launch", "keys": []}, )"
                      R"({"action": "_launch", "keys": [[201326661, 0, 0, 0], [268435525, 0, 0, 0]]}, )"
                      R"({"action": "_launch", "keys": [[201326661, 0, 0, 0], [268435525, 0, 0, 0]]}])");
  // One above Super+E's key code, a sequence no action here was given. An answered question with
  // no holder is a success holding nothing, not an error.
  auto nobody = shortcuts_.action_list({0x10000046, 0, 0, 0});
  ASSERT_TRUE(nobody);
  EXPECT_EQ(*nobody, std::nullopt);
  EXPECT_TRUE(shortcuts_.do_register(dolphin));
}

TEST_F(KdeShortcutService, ASilentServiceIsNeverStartedAndSaysSo) {
  // start() is not called in this test, so nothing owns the service's name. The failed call must
  // come back as an error with a readable beginning, not as an empty key list that would look like
  // an action without keys.
  auto keys = shortcuts_.shortcut_keys({"a.desktop", "_launch", "", ""});
  ASSERT_FALSE(keys);
  EXPECT_TRUE(keys.error().starts_with("KDE's shortcut service did not answer: ")) << keys.error();
}

TEST(KdeShortcutReplies, ReadMalformedRepliesAsNothing) {
  // Builds a reply from GVariant's text form and takes ownership of the floating value, which is
  // why each loop below releases it.
  auto reply = [](const char* text) { return g_variant_ref_sink(g_variant_new_parsed(text)); };
  // Sequences are brought to exactly four numbers: five are cut to the first four, a single one is
  // padded with zeros, and one of only zeros is dropped as no key. A reply of the wrong type or
  // with nothing in it gives an empty list.
  const std::vector<std::pair<const char*, std::vector<KeySequence>>> keys = {
      {"([([1, 2, 3, 4, 5],), ([0, 0, 0, 0],), ([268435525],)],)", {{1, 2, 3, 4}, {0x10000045, 0, 0, 0}}},
      {"(@a(ai) [],)", {}},
      {"(['not keys'],)", {}},
      {"()", {}},
  };
  for (const auto& [text, expected] : keys) {
    GVariant* v = reply(text);
    EXPECT_EQ(read_shortcut_keys(v), expected) << text;
    g_variant_unref(v);
  }
  // The four strings are component, action, component name and action name, in that order.
  // Anything but a list with all four gives no holder; three strings are not filled up with a
  // blank.
  const std::vector<std::pair<const char*, std::optional<ShortcutAction>>> holders = {
      {"(['kwin', 'Expose', 'KWin', 'Present Windows'],)", ShortcutAction{"kwin", "Expose", "KWin", "Present Windows"}},
      {"(@as [],)", std::nullopt},
      {"(['kwin', 'Expose', 'KWin'],)", std::nullopt},
      {"(42,)", std::nullopt},
  };
  for (const auto& [text, expected] : holders) {
    GVariant* v = reply(text);
    EXPECT_EQ(read_action_list(v), expected) << text;
    g_variant_unref(v);
  }
}

TEST(KdeShortcutActions, NameAndFindTheirDesktopEntries) {
  // Without a name of its own, an action is shown by its component less the ".desktop" ending.
  EXPECT_EQ(display_name({"org.example.Viewer.desktop", "_launch", "", ""}), "org.example.Viewer");
  EXPECT_EQ(display_name({"org.example.Viewer.desktop", "_launch", "Viewer", ""}), "Viewer");

  const fs::path folder = fs::temp_directory_path() / ("tw-desktop-entries-" + std::to_string(getpid()));
  fs::create_directories(folder / "vendor" / "tool");
  // The entries are empty files: being found depends on the name alone, not on the content.
  std::ofstream(folder / "org.example.Viewer.desktop") << "";
  std::ofstream(folder / "vendor" / "tool" / "app.desktop") << "";
  // A dash in an id can stand for a subfolder: "vendor-tool-app.desktop" is found as
  // vendor/tool/app.desktop. "vendor-other.desktop" fails although the vendor folder exists.
  const std::vector<std::pair<std::string, bool>> ids = {
      {"org.example.Viewer.desktop", true},
      {"vendor-tool-app.desktop", true},
      {"vendor-other.desktop", false},
      {"missing.desktop", false},
  };
  for (const auto& [id, found] : ids) EXPECT_EQ(find_desktop_entry(folder, id), found) << id;
  fs::remove_all(folder);
  // Not a desktop entry id: counted as present without a look.
  EXPECT_TRUE(desktop_entry_present({"kwin", "Expose", "", ""}));
  EXPECT_FALSE(desktop_entry_present({"no.such.program.anywhere.desktop", "_launch", "", ""}));
}

TEST_F(KdeShortcutService, TellsWhoHoldsSuperEOnlyOnAnInstalledPlasmaBuild) {
  using Kind = LaunchShortcutStatus::Kind;
  // The desktop list is split at the colons and put in lower case. The empty part and "x/y" are
  // dropped, which leaves "kde" and "plasma".
  LaunchShortcut shortcut = LaunchShortcut::create("/unused", std::string(kOwnDesktopComponent),
                                                   desktop_names("KDE:Plasma::x/y"), false);
  // Fixed here because the status depends on it: with true it would be Unavailable, as the
  // AppImage row below shows.
  shortcut.from_image = false;
  EXPECT_EQ(shortcut.desktops, (std::vector<std::string>{"kde", "plasma"}));
  EXPECT_EQ(shortcut.status().kind, Kind::Failed);  // no service yet: said, not hidden
  start(R"({"kwin/Expose": [[268435525,0,0,0]]})");
  // "kwin" is not a desktop entry id, so it counts as present and its hold on the key is
  // respected.
  EXPECT_EQ(shortcut.status(), (LaunchShortcutStatus{Kind::Taken, "kwin"}));
  // The steps from here on work on the same running service, each changing who holds the key
  // before the status is asked again.
  ASSERT_TRUE(shortcut.shortcuts.remove_super_e({"kwin", "Expose", "", ""}));
  EXPECT_EQ(shortcut.status().kind, Kind::Free);
  ASSERT_TRUE(shortcut.shortcuts.add_super_e(shortcut.ours));
  EXPECT_EQ(shortcut.status().kind, Kind::Ours);
  // Our own hold has to go first, or the status would still be about us and not about the missing
  // program.
  ASSERT_TRUE(shortcut.shortcuts.remove_super_e(shortcut.ours));
  // A program that is no longer installed holds nothing worth keeping.
  ASSERT_TRUE(shortcut.shortcuts.add_super_e({"gone.program.desktop", "_launch", "", ""}));
  EXPECT_EQ(shortcut.status().kind, Kind::Free);

  struct Case {
    const char* what;
    std::vector<std::string> desktops;
    bool sandbox, image;
  };
  // Each row has one thing that rules the feature out, while the service keeps running, so
  // Unavailable cannot come from a failed call. "plasma" alone is not enough: the list must
  // contain "kde".
  const std::vector<Case> closed = {
      {"GNOME", {"gnome"}, false, false},
      {"Plasma's other name alone", {"plasma"}, false, false},
      {"inside Flatpak", {"kde"}, true, false},
      {"an AppImage", {"kde"}, false, true},
  };
  for (const Case& c : closed) {
    // The same object is used for all rows, and every row sets all three fields, so nothing
    // carries over from the row before.
    shortcut.desktops = c.desktops;
    shortcut.sandbox = c.sandbox;
    shortcut.from_image = c.image;
    EXPECT_EQ(shortcut.status().kind, Kind::Unavailable) << c.what;
    auto taken = shortcut.take();
    ASSERT_FALSE(taken) << c.what;
    EXPECT_EQ(taken.error().text(), "Super+E can be changed here only on KDE Plasma, with the installed package.");
    auto given = shortcut.give_back();
    ASSERT_FALSE(given) << c.what;
    EXPECT_EQ(given.error().kind, LaunchShortcutError::Kind::Unsupported) << c.what;
    // Where the feature is closed, the start-up repair succeeds without doing anything, unlike
    // take() and give_back(): the user asked for nothing, so there is nothing to report.
    EXPECT_TRUE(shortcut.repair_at_start()) << c.what;
  }
  // The folder must match up to a path separator: "/tmp/.mount_a" does not contain
  // "/tmp/.mount_ab/usr/bin/x", though the text begins the same. A trailing slash makes no
  // difference, and an empty folder contains nothing.
  const std::vector<std::tuple<const char*, const char*, bool>> images = {
      {"/tmp/.mount_a/usr/bin/x", "/tmp/.mount_a", true},
      {"/tmp/.mount_a/usr/bin/x", "/tmp/.mount_a/", true},
      {"/tmp/.mount_ab/usr/bin/x", "/tmp/.mount_a", false},
      {"/usr/bin/x", "", false},
  };
  for (const auto& [exe, appdir, inside] : images) EXPECT_EQ(path_inside_image(exe, appdir), inside) << exe;
}

// Super+E moved between actions as KDE's service holds it, with the records left behind. Every
// case starts a fresh service and settings folder.
TEST_F(KdeShortcutService, TakesSuperEAndGivesItBackToWhoeverHadItBefore) {
  const std::string own(kOwnDesktopComponent), native(kNativeDesktopComponent);
  const std::string dolphin = "org.kde.dolphin.desktop";
  // Which of the three entry points a case runs; each case runs exactly one.
  enum class Op : std::uint8_t { Take, GiveBack, Repair };
  // Records as "component/action", with " stranded" when marked; "" for no file.
  struct Case {
    const char* what;
    std::vector<std::string> holders;  // "component/action" holding Super+E before
    std::vector<std::string> refused;  // actions the service gives no new key
    std::vector<std::pair<std::string, std::string>> before;  // record file, record
    std::vector<std::string> installed;                       // desktop entries present
    Op op;
    std::string answer;
    // Empty when nobody holds Super+E afterwards.
    std::string holder_after;
    // Only the files listed here are checked, so a case names each file whose presence, absence or
    // content matters to it.
    std::vector<std::pair<std::string, std::string>> after;
  };
  const std::string own_file = "launch-shortcut-" + own + ".json", native_file = "launch-shortcut-" + native + ".json";
  const std::string legacy_file = "launch-shortcut.json";
  const std::string d = dolphin + "/_launch";
  // Giving back follows records until it meets an installed program. In the chain case our record
  // names the native build, which is not installed; that build's own record names Dolphin, which
  // is, so Dolphin gets the key and both records go. In the loop case the native record points at
  // the native build itself, so the walk ends with nobody and the key is merely released. When the
  // key is not ours, the other build's record, which named us, takes over our record's Dolphin, so
  // a later give-back does not lead to us.
  const std::vector<Case> cases = {
      {"the desktop's file manager is written down as the one to give back to",
       {d}, {}, {}, {dolphin}, Op::Take, "ok", own + "/NewWindow", {{own_file, d}}},
      {"and gets Super+E back",
       {own + "/NewWindow"}, {}, {{own_file, d}}, {dolphin}, Op::GiveBack, "GivenBack", d, {{own_file, ""}}},
      {"already opening a window: nothing changes",
       {own + "/NewWindow"}, {}, {}, {}, Op::Take, "ok", own + "/NewWindow", {{own_file, ""}}},
      {"this build's own launcher: moved, nobody to remember",
       {own + "/_launch"}, {}, {}, {}, Op::Take, "ok", own + "/NewWindow", {{own_file, ""}}},
      {"a program that is gone is not remembered",
       {"gone.program.desktop/_launch"}, {}, {}, {}, Op::Take, "ok", own + "/NewWindow", {{own_file, ""}}},
      {"kept elsewhere: the previous holder has it again and nothing is remembered",
       {d}, {own + "/NewWindow"}, {}, {dolphin}, Op::Take, "KeptElsewhere", d, {{own_file, ""}}},
      {"nobody holds it: old records go",
       {}, {}, {{own_file, d}, {legacy_file, d}}, {dolphin}, Op::Take, "ok", own + "/NewWindow",
       {{own_file, ""}, {legacy_file, ""}}},
      {"a stranded record is kept for a later give-back",
       {}, {}, {{own_file, d + " stranded"}}, {dolphin}, Op::Take, "ok", own + "/NewWindow", {{own_file, d}}},
      {"not held: the other build's record is pointed past this one",
       {d}, {}, {{own_file, d}, {native_file, own + "/NewWindow"}}, {dolphin, native}, Op::GiveBack, "NotHeld", d,
       {{own_file, ""}, {native_file, d}}},
      {"a chain through a removed build ends at the first installed program",
       {own + "/NewWindow"}, {}, {{own_file, native + "/NewWindow"}, {native_file, d}}, {dolphin}, Op::GiveBack,
       "GivenBack", d, {{own_file, ""}, {native_file, ""}}},
      {"a loop of records ends with nobody",
       {own + "/NewWindow"}, {}, {{own_file, native + "/NewWindow"}, {native_file, native + "/_launch"}}, {},
       Op::GiveBack, "Released", "", {{own_file, ""}}},
      {"a removed build's window shortcut goes back to what it took it from",
       {native + "/NewWindow"}, {}, {{native_file, d}}, {dolphin}, Op::Repair, "ok", d, {{native_file, ""}}},
      {"with no records and no removed build, start-up repairs nothing",
       {d}, {}, {}, {}, Op::Repair, "ok", d, {}},
  };
  // Splits at the first slash and leaves the display names empty; the comparisons in this test use
  // only component and action.
  auto action_of = [](const std::string& id) {
    const std::size_t slash = id.find('/');
    return ShortcutAction{id.substr(0, slash), id.substr(slash + 1), "", ""};
  };
  // An entry in this folder is what makes a program count as installed, so every case empties it
  // and writes just the entries it lists.
  const fs::path entries = fs::path(g_get_user_data_dir()) / "applications";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path settings = fs::temp_directory_path() / ("tw-take-super-e-" + std::to_string(getpid()));
    fs::remove_all(settings);
    fs::create_directories(settings);
    fs::remove_all(entries);
    fs::create_directories(entries);
    for (const std::string& id : c.installed) {
      std::ofstream(entries / id) << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true\n";
      EXPECT_TRUE(test::valid_desktop_file(entries / id));
    }
    for (const auto& [file, text] : c.before) {
      // The mark is cut off before the rest is read as an action: " stranded" is nine characters
      // with its space.
      const bool stranded = text.ends_with(" stranded");
      std::ofstream(settings / file) << launch_shortcut_record_text(
          {action_of(text.substr(0, text.size() - (stranded ? 9 : 0))), stranded});
      fs::permissions(settings / file, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::string keys = "{", refused = "[";
    // A holder "a/b" becomes "a/b": [[268435525,0,0,0]], which is Super+E and no other key. The
    // text starts as a lone brace, so a length above 1 means an entry is already there and a comma
    // is due.
    for (const std::string& holder : c.holders) keys += (keys.size() > 1 ? "," : "") + ("\"" + holder + "\": [[268435525,0,0,0]]");
    for (const std::string& action : c.refused) refused += (refused.size() > 1 ? "," : "") + ("\"" + action + "\"");
    // The closing brackets are added here, so a case without holders or refusals passes a valid
    // empty object or list.
    start(keys + "}", refused + "]");

    // Created only after the records, the desktop entries and the service are in place, so it
    // starts from the complete state of the case.
    LaunchShortcut shortcut = LaunchShortcut::create(settings, own, {"kde"}, false);
    shortcut.from_image = false;
    std::string answer;
    switch (c.op) {
      case Op::Take: {
        auto taken = shortcut.take();
        // Only the expected refusal is reduced to a short word. Any other error gives its full
        // text, so a failing case prints the reason.
        answer = taken ? "ok" : taken.error().kind == LaunchShortcutError::Kind::KeptElsewhere ? "KeptElsewhere"
                                                                                               : taken.error().text();
        break;
      }
      case Op::GiveBack: {
        auto given = shortcut.give_back();
        // Indexed by the value give_back() returns, so the names must stay in the order of its
        // enumerators.
        const char* names[] = {"GivenBack", "Released", "NotHeld"};
        answer = given ? names[static_cast<int>(*given)] : given.error().text();
        break;
      }
      case Op::Repair: {
        auto repaired = shortcut.repair_at_start();
        answer = repaired ? "ok" : repaired.error().text();
        break;
      }
    }
    EXPECT_EQ(answer, c.answer);
    // The holder is asked from the service and not derived from the answer, so an operation that
    // reports success without moving the key is caught.
    auto holder = shortcut.shortcuts.action_list(kSuperE);
    ASSERT_TRUE(holder) << holder.error();
    EXPECT_EQ(*holder ? (*holder)->component + "/" + (*holder)->action : "", c.holder_after);
    for (const auto& [file, expected] : c.after) {
      // Read straight from the named file, without the fallback to the legacy one. A file that is
      // absent leaves found empty, which is how the table writes "no file".
      auto record = LaunchShortcutRecords::read_record_file(settings / file);
      std::string found;
      if (record)
        found = record->previous.component + "/" + record->previous.action + (record->stranded ? " stranded" : "");
      EXPECT_EQ(found, expected) << file;
    }
    // Ends this case's service here and not in TearDown, since the next case starts another one
    // under the same bus name with different keys.
    stop();
    fs::remove_all(settings);
  }
  fs::remove_all(entries);
}

}  // namespace
}  // namespace tw
