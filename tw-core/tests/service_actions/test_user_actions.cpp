// The user's own actions are saved as new service menus, never over an existing file, and read
// back as the catalogue reads them.

#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/service_actions/command_line.hpp"
#include "tw-core/service_actions/user_actions.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder tree with one runnable program in it. The service menu folder is
// only named, not created, so a save has to create it, and a test can tell that nothing was
// written.
class UserActions : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. A tree left behind
    // under the same id is removed first, so that old files cannot take a name a test expects to
    // be free.
    root_ = fs::temp_directory_path() / ("tw-user-actions-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin dir");
    folder_ = (root_ / "data/kio/servicemenus").string();
    program_ = root_ / "bin dir/shrink";
    // The temporary stream closes at the end of this statement, so the content is on file before
    // the permissions change.
    std::ofstream(program_) << "#!/bin/sh\n";
    // The execute bit is what makes this file count as a program; RefusalsWriteNothing uses a text
    // file without it and expects "not installed".
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The program as typed: its folder holds a space.
  std::string typed_program() const { return "'" + program_.string() + "'"; }
  // A missing folder counts as empty. Directory iteration has no fixed order, hence the sort;
  // callers compare against sorted lists.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (fs::exists(folder_))
      for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  fs::path root_;
  std::string folder_;
  fs::path program_;
};

// Both helpers are tested without a file system. quote_exec_argument leaves plain words and field
// codes bare and puts the rest in single quotes; user_action_file_stem reduces a name to
// lower-case ASCII letters, digits and hyphens.
TEST(UserActionText, QuotingAndStems) {
  const struct {
    std::string text;
    std::optional<std::string> quoted;
  } quotes[] = {
      {"%f", "%f"},
      {"/usr/bin/convert", "/usr/bin/convert"},
      {"--size=50%,x+y@h:1", "--size=50%,x+y@h:1"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"a b", "'a b'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
      {"\xff", std::nullopt},
  };
  // An empty argument becomes '' because it would vanish otherwise. A quote inside is written by
  // closing the quotes, adding an escaped one and opening them again: it's becomes 'it'\''s'. The
  // byte FF is not valid UTF-8 and gives no result.
  for (const auto& q : quotes) EXPECT_EQ(quote_exec_argument(q.text), q.quoted) << q.text;

  const struct {
    const char* name;
    const char* stem;
  } stems[] = {
      {"Resize Photos!", "resize-photos"},
      {"  --Two  Words--", "two-words"},
      {"Caf\xc3\xa9 au lait", "caf-au-lait"},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "action"},
      {"", "action"},
      {"abcdefghijklmnopqrstuvwxyz abcdefghijklm nopq", "abcdefghijklmnopqrstuvwxyz-abcdefghijklm"},
      {"abcdefghijklmnopqrstuvwxyz abcdefghijklmn", "abcdefghijklmnopqrstuvwxyz-abcdefghijklm"},
      // The cut comes after the trailing hyphens are gone, so it may leave one.
      {"abcdefghijklmnopqrstuvwxyz abcdefghijkl x", "abcdefghijklmnopqrstuvwxyz-abcdefghijkl-"},
      {"\xc3\x84rger \xe2\x84\xaa", "rger-k"},
  };
  // Each run of other characters becomes one hyphen, so the accented letter and the space in the
  // third name leave a single one, and a name with nothing usable falls back to "action". The
  // limit is 40 characters: 26 letters, a hyphen and 13 letters. Lowering comes before the ASCII
  // test, so the Kelvin sign in the last name survives as a plain k.
  for (const auto& s : stems) EXPECT_EQ(user_action_file_stem(s.name), s.stem) << s.name;
}

TEST_F(UserActions, SavedActionReadsBackAsTyped) {
  // The note is typed in double quotes and must come back in the single-quoted form, which shows
  // that the line is split and quoted anew and not copied.
  const std::string command = typed_program() + " --note \"it's\" %F";
  auto saved = save_user_action(folder_, "  Resize Photos! ", command, UserActionShowFor::Folders);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const fs::path file = fs::path(folder_) / "tidewell-resize-photos.desktop";
  EXPECT_EQ(saved->path, file.string());
  EXPECT_EQ(saved->name, "Resize Photos!");
  EXPECT_TRUE(saved->id.ends_with(":run"));
  EXPECT_EQ(saved->mime_types, std::vector<std::string>{"inode/directory"});
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0644));
  // The saved line has to split into the four arguments that were typed; the later comparison of
  // the text pins the exact quoting too.
  const auto arguments = check_exec_line(*saved->exec);
  ASSERT_TRUE(arguments.has_value());
  EXPECT_EQ(*arguments, (std::vector<std::string>{program_.string(), "--note", "it's", "%F"}));
  EXPECT_EQ(*saved->exec, typed_program() + " --note 'it'\\''s' %F");
  // A folder action matches on the target's MIME type, so a text file is turned down even though
  // the command itself could take it.
  EXPECT_TRUE(saved->matches(std::vector<ServiceTarget>{{"file:///tmp", "inode/directory"}}));
  EXPECT_FALSE(saved->matches(std::vector<ServiceTarget>{{"file:///tmp/a.txt", "text/plain"}}));

  // The same name again gets a new file; the first is left as it was.
  const std::string before = [&] { std::ifstream in(file); return std::string(std::istreambuf_iterator<char>(in), {}); }();
  auto again = save_user_action(folder_, "Resize Photos!", typed_program(), UserActionShowFor::FilesAndFolders);
  ASSERT_TRUE(again.has_value()) << again.error();
  // The first repeat gets the suffix -2; the file without a number counts as the first.
  EXPECT_EQ(again->path, (fs::path(folder_) / "tidewell-resize-photos-2.desktop").string());
  EXPECT_EQ(again->mime_types, std::vector<std::string>{"all/all"});
  // The file is read again from disk, because an equal path or name would not show that its bytes
  // were left alone.
  std::ifstream in(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

TEST_F(UserActions, BareProgramNamesAreWrittenWithTheirPath) {
  auto saved = save_user_action(folder_, "List", "ls %f", UserActionShowFor::Files);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // The place of ls differs between systems, so the test looks it up itself. GLib returns a newly
  // allocated string, which has to be freed.
  char* ls = g_find_program_in_path("ls");
  EXPECT_EQ(*saved->exec, std::string(ls) + " %f");
  g_free(ls);
  // The action takes %f, a single file, and so is limited to one target.
  EXPECT_EQ(saved->max_urls, 1u);
  EXPECT_EQ(saved->mime_types, std::vector<std::string>{"all/allfiles"});
}

TEST_F(UserActions, SaveOnAWorkerAnswersOnTheCallersContext) {
  GMainLoop* loop = g_main_loop_new(nullptr, false);
  // The outer optional tells "no answer yet" from an answer that is itself an error.
  std::optional<std::expected<ServiceAction, std::string>> result;
  GThread* answered_on = nullptr;
  // The callback captures locals by reference. They stay valid because this function does not go
  // on until the callback has stopped the loop.
  save_user_action_task(folder_, "Tidy", typed_program(), UserActionShowFor::Files,
                        [&](std::expected<ServiceAction, std::string> saved) {
                          result = std::move(saved);
                          answered_on = g_thread_self();
                          g_main_loop_quit(loop);
                        });
  // The answer must be dispatched by this loop: a quit issued before the loop runs would be lost,
  // as g_main_loop_run marks the loop as running again. The loop uses the default context on the
  // test's own thread, which is why the callback is expected there.
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  EXPECT_EQ(answered_on, g_thread_self());
  ASSERT_TRUE(result && result->has_value());
  EXPECT_EQ((*result)->path, (fs::path(folder_) / "tidewell-tidy.desktop").string());
}

TEST_F(UserActions, RefusalsWriteNothing) {
  // The file exists and is readable but has no execute bit, so existence alone must not be enough
  // for a program.
  const fs::path text_file = root_ / "notes.txt";
  std::ofstream(text_file) << "hello\n";
  const struct {
    const char* what;
    std::string name, command;
    std::string message;
  } cases[] = {
      {"a blank name", "   ", "ls", "Type a name for the action."},
      {"a name of next-line and no-break spaces", "\u0085\u00a0\u0085", "ls", "Type a name for the action."},
      {"a name over two lines", "One\nTwo", "ls", "Type a name for the action."},
      {"an interpreter", "Run", "python3 x.py", "Use an executable script instead of an interpreter command."},
      {"a glued field code", "Run", "ls --x=%f", "File field codes must be standalone arguments."},
      {"a missing program", "Run", "tw-no-such-program %f", "The program tw-no-such-program is not installed."},
      {"a relative path", "Run", "bin/tool", "The program bin/tool is not installed."},
      {"a file that is no program", "Run", text_file.string(), "The program " + text_file.string() + " is not installed."},
      {"a folder", "Run", root_.string(), "The program " + root_.string() + " is not installed."},
  };
  // All cases share one folder and it is examined once after the loop, so a file written by any of
  // them would show up there. The first field only labels a failing case.
  for (const auto& c : cases) {
    auto result = save_user_action(folder_, c.name, c.command, UserActionShowFor::FilesAndFolders);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
  }
  EXPECT_EQ(files(), std::vector<std::string>{});
}

// The plain name and the suffixes 2 to 99 make 99 files. With all of them present the save has to
// give up, not go on counting or overwrite one.
TEST_F(UserActions, AllNamesTakenFailsWithoutWriting) {
  fs::create_directories(folder_);
  std::vector<std::string> taken = {"tidewell-tidy.desktop"};
  for (int n = 2; n <= 99; ++n) taken.push_back("tidewell-tidy-" + std::to_string(n) + ".desktop");
  // Every file holds a single byte, so the size test at the end notices an overwritten or extended
  // file.
  for (const auto& name : taken) std::ofstream(fs::path(folder_) / name) << "x";
  auto result = save_user_action(folder_, "Tidy", typed_program(), UserActionShowFor::Files);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "The action could not be saved.");
  // Text order differs from the order in which the names were made, with -10 ahead of -2, so the
  // list is sorted to match files().
  std::ranges::sort(taken);
  EXPECT_EQ(files(), taken);
  for (const auto& name : taken) EXPECT_EQ(fs::file_size(fs::path(folder_) / name), 1u) << name;
}

TEST_F(UserActions, FolderFailuresCarryTheSystemText) {
  fs::create_directories(root_ / "locked");
  // Without the write bit the folder can be entered but nothing can be created in it, so the save
  // fails when it has to make servicemenus.
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser may write regardless of the mode, and then the failure under test cannot occur.
  // Asking for access directly covers that without looking at user ids.
  if (::access((root_ / "locked").c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  auto result = save_user_action((root_ / "locked/servicemenus").string(), "Tidy", typed_program(),
                                 UserActionShowFor::Files);
  // The rights come back before the assertions, since a failing ASSERT leaves the function and
  // TearDown still has to delete the tree.
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  // The first comparison ties the error to the shared text helper, the second pins the wording
  // itself.
  EXPECT_EQ(result.error(), action_save_failure_text(EACCES));
  EXPECT_EQ(result.error(), "The action could not be saved: Permission denied (os error 13)");
}

}  // namespace
}  // namespace tw
