// tab-sessions.json: the reader keeps what it can, the changes re-read the file, refuse what
// breaks a rule and never leave the file larger than its reader accepts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <glib.h>

#include "tw-core/session/named/named_sessions.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

using json = nlohmann::json;
using Kind = NamedSessionError::Kind;

// Each test gets a temporary directory of its own. The session folder is a level below it and is
// not created here, so a test can start without any folder and leave its creation to the first
// save.
struct Folder {
  std::filesystem::path path;
  Folder() {
    gchar* p = g_dir_make_tmp("tw-named-XXXXXX", nullptr);
    path = std::filesystem::path(p) / "orvalend";
    g_free(p);
  }
  // The parent is removed because it is the directory that was made. The error_code overload keeps
  // a failed removal from throwing out of a destructor.
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path.parent_path(), ignored);
  }
  std::filesystem::path file() const { return path / kNamedSessionsFile; }
  // A missing file reads as empty text.
  std::string text() const {
    std::stringstream s;
    s << std::ifstream(file()).rdbuf();
    return s.str();
  }
  // Modes are set explicitly so that they do not depend on the umask: the folder is open to its
  // owner only, and the file gets the mode that a saved file is expected to have.
  void write(const std::string& text) const {
    std::filesystem::create_directories(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    std::ofstream(file()) << text;
    std::filesystem::permissions(file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
};

// The smallest session that can be saved: one tab with one pane whose history holds its own
// address. ChangesFollowTheRules shows that a session without tabs is refused.
WindowSession one_tab(const std::string& uri = "file:///tmp") {
  WindowSession session;
  SavedTab tab;
  TabRecord record;
  record.uri = uri;
  record.history = {uri};
  tab.panes.push_back(record);
  session.tabs.push_back(tab);
  return session;
}

// Name and time are taken as JSON values so that a test can put in what a writer never would, such
// as a negative or fractional savedAt.
json entry(const std::string& id, const json& name, const json& saved_at = 5) {
  return {{"id", id}, {"name", name}, {"savedAt", saved_at}, {"session", one_tab().to_json()}};
}

std::string file_of(const json& sessions) { return json{{"sessions", sessions}, {"version", 1}}.dump(); }

std::vector<std::string> names(const NamedSessions& sessions) {
  std::vector<std::string> out;
  for (const auto& s : sessions) out.push_back(s.name);
  return out;
}

// A folder address of about `length` bytes in segments short enough for any file system.
std::string long_address(const std::string& start, std::size_t length) {
  // Each round adds a slash and at most 200 letters. The slash is not counted, so the result can
  // be one byte over: for "s0" and 450 the sizes run 10, 211, 412, 451.
  std::string out = "file:///" + start;
  while (out.size() < length) out += "/" + std::string(std::min<std::size_t>(200, length - out.size()), 'x');
  return out;
}

TEST(NamedSessionsFile, ReaderSkipsBadEntriesOneByOne) {
  Folder folder;
  json bad_session = entry("nosession", "No session");
  bad_session.erase("session");
  const json sessions = json::array({
      entry("a", "Alpha"),
      entry(std::string(65, 'b'), "Too long id"),
      entry("under_score", "Underscore"),
      entry("caf\xC3\xA9", "Accent id"),
      entry("spaces", "   "),
      entry("tab", "a\tb"),
      entry("negative", "Negative", -1),
      entry("fraction", "Fraction", 1.5),
      bad_session,
      "not an object",
      entry("w1", "Work"),
      entry("w2", "work"),  // the same name in another case
      entry("a", "Same id"),
      entry("z", "  Zulu  "),
  });
  folder.write(file_of(sessions));
  auto loaded = load_named_sessions(folder.path);
  ASSERT_TRUE(loaded);
  // Three of the fourteen entries survive. A duplicate name or id loses to the entry that came
  // first, names are trimmed before they are kept, and savedAt has to be a whole number that is
  // not negative.
  EXPECT_EQ(names(*loaded), (std::vector<std::string>{"Alpha", "Work", "Zulu"}));

  // The next change writes what was read, and keeps the file it replaced.
  const std::string before = folder.text();
  auto deleted = delete_named_session(folder.path, "a");
  ASSERT_TRUE(deleted);
  // A change rewrites the file from the entries that were read, so the skipped ones are gone from
  // it afterwards. The backup is then the only copy of them, which is why it must match the old
  // text byte for byte.
  EXPECT_EQ(names(*deleted), (std::vector<std::string>{"Work", "Zulu"}));
  auto reread = load_named_sessions(folder.path);
  ASSERT_TRUE(reread);
  EXPECT_EQ(names(*reread), names(*deleted));
  std::stringstream backup;
  backup << std::ifstream(folder.path / kNamedSessionsBackup).rdbuf();
  EXPECT_EQ(backup.str(), before);
}

TEST(NamedSessionsFile, FileShapeAndUnreadableFiles) {
  Folder folder;
  auto none = load_named_sessions(folder.path);
  ASSERT_TRUE(none);
  // A missing folder is an ordinary first start, an empty list and not an error.
  EXPECT_TRUE(none->empty());

  auto added = add_named_session(folder.path, "  Work  ", one_tab(), 42);
  ASSERT_TRUE(added);
  ASSERT_EQ(added->size(), 1u);
  const NamedSession& work = added->front();
  EXPECT_EQ(work.name, "Work");
  EXPECT_EQ(work.id.size(), 36u);
  const std::string text = folder.text();
  // The text is pinned down to the byte: no white space, and keys in alphabetical order, which is
  // how the JSON library keeps the members of an object.
  EXPECT_TRUE(text.starts_with("{\"sessions\":[{\"id\":\"" + work.id + "\",\"name\":\"Work\",\"savedAt\":42,\"session\":{\"activeTab\":0,"))
      << text;
  EXPECT_TRUE(text.ends_with("],\"version\":1}"));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(std::filesystem::status(folder.file()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // There was no earlier file to keep, so the first save leaves no backup.
  EXPECT_FALSE(std::filesystem::exists(folder.path / kNamedSessionsBackup));

  // Deleting the last one leaves an empty list in place.
  ASSERT_TRUE(delete_named_session(folder.path, work.id));
  EXPECT_EQ(folder.text(), "{\"sessions\":[],\"version\":1}");

  // Valid JSON of the wrong shape counts as unreadable, also when "sessions" is merely absent; it
  // is not taken for an empty list. The last text is not valid UTF-8 and is reported as a storage
  // error that names the file.
  for (const std::string bad : {"[1]", "{\"sessions\":{}}", "{\"version\":1}", "{\"sessions\":[", "\xFF"}) {
    folder.write(bad);
    auto loaded = load_named_sessions(folder.path);
    ASSERT_FALSE(loaded) << bad;
    const auto failed = add_named_session(folder.path, "Work", one_tab(), 1);
    ASSERT_FALSE(failed) << bad;
    if (bad == "\xFF") {
      EXPECT_EQ(failed.error().kind, Kind::Storage);
      EXPECT_NE(failed.error().message().find(kNamedSessionsFile), std::string::npos) << failed.error().message();
    } else {
      EXPECT_EQ(failed.error().message(), "The saved sessions could not be read.");
    }
    // Adding to an unreadable file must fail before it writes, or the user's old content would be
    // replaced by a list with one session.
    EXPECT_EQ(folder.text(), bad);
  }
}

TEST(NamedSessionsFile, NameRules) {
  std::string hundred;
  // One hundred code points make 200 bytes here. The name is accepted, and one more letter is
  // refused, so the limit counts code points and not bytes.
  for (int i = 0; i < 100; ++i) hundred += "\xC3\xA9";  // é as one code point
  struct Case {
    std::string text;
    std::optional<std::string> name;
    // Rows that expect a name never look at this default.
    Kind refusal = Kind::Storage;
  } cases[] = {
      {"  Work\xE2\x80\x83", "Work"},  // an em space counts as white space
      {"\xC2\x85Work\xC2\x85", "Work"},
      {"a\xC2\x85z", "a\xC2\x85z"},  // controls above U+007F are allowed inside
      {"", std::nullopt, Kind::EmptyName},
      {" \t ", std::nullopt, Kind::EmptyName},
      {"a\tb", std::nullopt, Kind::InvalidName},
      {"a\x7F", std::nullopt, Kind::InvalidName},
      {hundred, hundred},
      {hundred + "e", std::nullopt, Kind::InvalidName},
  };
  for (const Case& c : cases) {
    // Trimming comes before the test for control characters: a name of blanks and a tab is
    // therefore empty, while a tab between two letters makes a name invalid.
    auto name = validate_session_name(c.text);
    if (c.name) {
      ASSERT_TRUE(name) << c.text;
      EXPECT_EQ(*name, *c.name);
    } else {
      ASSERT_FALSE(name) << c.text;
      EXPECT_EQ(name.error().kind, c.refusal) << c.text;
    }
  }
  EXPECT_TRUE(session_names_equal("Work", "WORK"));
  EXPECT_TRUE(session_names_equal("\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"));  // ΟΣ and final sigma
  // The comparison ignores case but does not trim, so names have to be validated before they are
  // compared.
  EXPECT_FALSE(session_names_equal("Work", "Work "));
}

TEST(NamedSessionsFile, ChangesFollowTheRules) {
  Folder folder;
  auto work = add_named_session(folder.path, "Work", one_tab(), 1);
  ASSERT_TRUE(work);
  // The id is copied because every later step addresses the session by it, whatever its name has
  // become.
  const std::string id = work->front().id;
  ASSERT_TRUE(add_named_session(folder.path, "Home", one_tab(), 1));

  EXPECT_EQ(add_named_session(folder.path, "WORK", one_tab(), 2).error().message(),
            "A session with this name already exists. Choose another name.");
  // A session does not clash with itself, so changing only the case of its name is allowed. The
  // new name is trimmed and the entry keeps its place.
  auto renamed = rename_named_session(folder.path, id, " WORK ");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(names(*renamed), (std::vector<std::string>{"WORK", "Home"}));
  EXPECT_EQ(rename_named_session(folder.path, id, "home").error().kind, Kind::DuplicateName);
  // A missing id is reported before a taken name.
  EXPECT_EQ(rename_named_session(folder.path, "gone", "home").error().message(), "This session no longer exists.");
  EXPECT_EQ(update_named_session(folder.path, "gone", one_tab(), 3).error().kind, Kind::NotFound);
  EXPECT_EQ(delete_named_session(folder.path, "gone").error().kind, Kind::NotFound);

  // An update replaces the tabs and the time; name, id and position stay.
  auto updated = update_named_session(folder.path, id, one_tab("file:///usr"), 9);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->front().name, "WORK");
  EXPECT_EQ(updated->front().saved_at, 9u);
  EXPECT_EQ(updated->front().session.tabs.front().panes.front().uri, "file:///usr");

  // Tabs that do not read back cannot be saved; nothing is written.
  const std::string before = folder.text();
  EXPECT_EQ(add_named_session(folder.path, "Empty", WindowSession{}, 1).error().kind, Kind::CannotEncode);
  EXPECT_EQ(folder.text(), before);
}

TEST(NamedSessionsFile, FiftySessionsAtMost) {
  Folder folder;
  json sessions = json::array();
  // The file holds more sessions than may be kept, so the limit has to be applied by the reader as
  // well as when adding.
  for (int i = 0; i < 60; ++i) sessions.push_back(entry("s" + std::to_string(i), "Session " + std::to_string(i)));
  folder.write(file_of(sessions));
  auto loaded = load_named_sessions(folder.path);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->size(), 50u);
  EXPECT_EQ(add_named_session(folder.path, "More", one_tab(), 1).error().message(),
            "You can save up to 50 sessions. Delete one to save another.");
  // The duplicate test comes first.
  EXPECT_EQ(add_named_session(folder.path, "session 3", one_tab(), 1).error().kind, Kind::DuplicateName);
  // A full list can still be changed as long as it does not grow. The rewrite contains just the 50
  // sessions that were read, so the ten beyond the limit leave the file.
  ASSERT_TRUE(rename_named_session(folder.path, "s0", "First"));
  auto reread = load_named_sessions(folder.path);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->size(), 50u);
  EXPECT_EQ(json::parse(folder.text())["sessions"].size(), 50u);
}

TEST(NamedSessionsFile, OversizedSessionsShrinkOrAreRefused) {
  Folder folder;
  ASSERT_TRUE(add_named_session(folder.path, "Small", one_tab(), 1));
  // This text is compared again at the very end, after a session has been added and deleted and
  // another refused.
  const std::string before = folder.text();

  // Long histories: halved until the file fits; the current entry stays.
  WindowSession histories;
  for (int t = 0; t < 60; ++t) {
    TabRecord record;
    // 60 tabs with 200 addresses of about 450 bytes come to some 5.4 million bytes, so the
    // histories have to be cut for the file to fit.
    for (int i = 0; i < 200; ++i) record.history.push_back(long_address("h" + std::to_string(t) + "-" + std::to_string(i), 450));
    // The current entry lies well inside the list, so that a cut from either end could lose it or
    // leave the index pointing at another address.
    record.index = 150;
    record.uri = record.history[150];
    histories.tabs.push_back(SavedTab{{record}, 0});
  }
  auto shrunk = add_named_session(folder.path, "Histories", histories, 2);
  ASSERT_TRUE(shrunk) << shrunk.error().message();
  EXPECT_LE(folder.text().size(), kNamedSessionsFileLimit);
  const TabRecord& kept = shrunk->back().session.tabs.front().panes.front();
  EXPECT_LT(kept.history.size(), 200u);
  // The index has to move along with the cut: in the shortened history it still leads to the
  // address the pane showed.
  EXPECT_EQ(kept.history[kept.index], histories.tabs.front().panes.front().uri);
  auto reread = load_named_sessions(folder.path);
  ASSERT_TRUE(reread);
  // The returned list must already hold the shortened history, not the one passed in, so that
  // memory and file agree.
  EXPECT_EQ(reread->back().session.tabs.front().panes.front().history, kept.history);
  // This brings the file back to the state saved in "before", which the last check relies on.
  ASSERT_TRUE(delete_named_session(folder.path, shrunk->back().id));

  // A selection that no halving can shorten: refused, the file as it was.
  WindowSession selection = one_tab();
  // 10000 selected addresses of about 450 bytes are some 4.5 million bytes. They are no history,
  // so halving histories does not help and the save must fail without touching the file.
  for (int i = 0; i < 10000; ++i) selection.tabs.front().panes.front().selection.push_back(long_address("s" + std::to_string(i), 450));
  auto refused = add_named_session(folder.path, "Selection", selection, 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The saved sessions are too large. Delete one to save another.");
  EXPECT_EQ(folder.text(), before);
}

// Every change writes the sessions file alone: nothing else is left in the folder.
TEST(NamedSessionsFile, ChangesLeaveNoOtherFileBehind) {
  Folder folder;
  auto first = add_named_session(folder.path, "First", one_tab(), 1);
  ASSERT_TRUE(first);
  ASSERT_TRUE(rename_named_session(folder.path, first->front().id, "Renamed"));
  ASSERT_TRUE(delete_named_session(folder.path, first->front().id));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) left.push_back(entry.path().filename());
  // No backup is left either. One is kept in ReaderSkipsBadEntriesOneByOne, where the replaced
  // file held entries that the reader had dropped.
  EXPECT_EQ(left, std::vector<std::string>{kNamedSessionsFile});
}

// Names match by the language-independent rules whatever the user's locale: under Turkish
// rules "DIŞ" would lower to "dış" and miss "diş", and "Işık" would match "IŞIK".
TEST(NamedSessionsFile, NamesMatchAlikeInATurkishLocale) {
  const char* localedef = "/usr/bin/localedef";
  if (!g_file_test(localedef, G_FILE_TEST_IS_EXECUTABLE)) TW_SKIP_UNLESS_IN_ROOT("localedef is not installed");
  Folder folder;
  // The locale is compiled into the test's own folder, so the system does not need to have Turkish
  // installed and nothing outside is changed.
  const std::string locales = (folder.path / "locales").string();
  std::filesystem::create_directories(locales);
  const std::string command = std::string(localedef) + " -i tr_TR -f UTF-8 " + locales + "/tr_TR.UTF-8";
  gint status = 0;
  const bool ran = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr);
  // A successful spawn only means that the program was started; whether the locale was built shows
  // in the exit status.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) TW_SKIP_UNLESS_IN_ROOT("the Turkish locale cannot be made");
  // Copied into a string because a later setlocale call may overwrite the text the pointer refers
  // to.
  const std::string before = setlocale(LC_CTYPE, nullptr);
  // glibc looks for locales in this folder, so the variable has to be set before the switch.
  g_setenv("LOCPATH", locales.c_str(), TRUE);
  ASSERT_NE(setlocale(LC_CTYPE, "tr_TR.UTF-8"), nullptr);
  // Both results are only stored here. The locale belongs to the whole process, so it is put back
  // before anything is reported.
  const bool dis = session_names_equal("DI\xC5\x9E", "di\xC5\x9F");
  const bool isik = session_names_equal("I\xC5\x9F\xC4\xB1k", "I\xC5\x9EIK");
  setlocale(LC_CTYPE, before.c_str());
  g_unsetenv("LOCPATH");
  EXPECT_TRUE(dis);
  EXPECT_FALSE(isik);
  EXPECT_TRUE(session_names_equal("\xC4\xB0stanbul", "i\xCC\x87stanbul"));  // İ lowers to i and a dot above
}

}  // namespace
}  // namespace tw
