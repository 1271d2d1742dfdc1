// Shortcut files: their kind, a launcher's fields, changes that keep everything else in the
// launcher, and links pointed elsewhere in one step.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tw-core/integration/shortcut_files.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own. Some tests count its entries to show that no
// temporary file stays behind, so helpers must not leave extra files in it.
class ShortcutFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tw-shortcuts-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root_ = folder;
  }
  void TearDown() override {
    // One test takes away write access to the folder; without this line a failure at that point
    // would leave files that remove_all cannot delete.
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  // Writes the group header itself, so a body consists of keys only, and lines placed in it always
  // follow the header.
  fs::path launcher(const std::string& name, const std::string& body) {
    std::ofstream(root_ / name) << "[Desktop Entry]\n" << body;
    return root_ / name;
  }
  static std::string uri(const fs::path& p) {
    GFile* file = g_file_new_for_path(p.c_str());
    gchar* text = g_file_get_uri(file);
    // g_file_get_uri returns a newly allocated string, which is copied here before both it and the
    // GFile are released.
    std::string out = text;
    g_free(text);
    g_object_unref(file);
    return out;
  }
  static std::string contents(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root_;
};

TEST_F(ShortcutFiles, TheKindOfAnItem) {
  launcher("app.desktop", "Type=Application\nExec=true\n");
  launcher("web.desktop", "Type=Link\nURL=https://example.org/\n");
  launcher("dir.desktop", "Type=Directory\n");
  launcher("untyped.desktop", "Name=x\n");
  // The name is nothing but the suffix. The body is that of a valid application, so the expected
  // None rests on the name alone; the same holds for app.txt and Start.DESKTOP.
  launcher(".desktop", "Type=Application\nExec=true\n");
  launcher("app.txt", "Type=Application\nExec=true\n");
  launcher("Start.DESKTOP", "Type=Application\nExec=true\n");
  // 2 << 20 is 2,097,152 bytes of comment after valid keys, so only the size can turn this
  // launcher into None.
  launcher("big.desktop", "Type=Application\nExec=true\n#" + std::string(2 << 20, 'x') + "\n");
  std::ofstream(root_ / "broken.desktop") << "not a key file [";
  // The target is a valid application launcher, yet the expected kind is SymbolicLink: being a
  // link decides before the contents do.
  fs::create_symlink(root_ / "app.desktop", root_ / "link.desktop");
  ASSERT_EQ(mkfifo((root_ / "fifo.desktop").c_str(), 0600), 0);  // must not hang the reader
  const struct {
    std::string uri;
    ShortcutKind kind;
  } cases[] = {
      {uri(root_ / "app.desktop"), ShortcutKind::Application}, {uri(root_ / "web.desktop"), ShortcutKind::Link},
      {uri(root_ / "link.desktop"), ShortcutKind::SymbolicLink}, {uri(root_ / "dir.desktop"), ShortcutKind::None},
      {uri(root_ / "untyped.desktop"), ShortcutKind::None},    {uri(root_ / ".desktop"), ShortcutKind::None},
      {uri(root_ / "app.txt"), ShortcutKind::None},            {uri(root_ / "big.desktop"), ShortcutKind::None},
      {uri(root_ / "broken.desktop"), ShortcutKind::None},     {uri(root_ / "fifo.desktop"), ShortcutKind::None},
      {uri(root_ / "missing.desktop"), ShortcutKind::None},    {"sftp://host/app.desktop", ShortcutKind::None},
      {uri(root_ / "Start.DESKTOP"), ShortcutKind::None},
  };
  // The function takes a URI, not a path, and a launcher's name on a remote scheme such as sftp
  // still gives None.
  for (const auto& c : cases) EXPECT_EQ(shortcut_kind(c.uri), c.kind) << c.uri;
}

TEST_F(ShortcutFiles, ALaunchersFieldsAndItsProgram) {
  // The file also carries a German comment; the untranslated one is what the fields must hold.
  const fs::path app = launcher("app.desktop", "Type=Application\nExec=sh -c 'echo hi'\nPath=/srv\nComment=Says hi\n"
                                               "Comment[de]=Sagt hallo\n");
  // The full path of sh differs between systems, so the expected value is looked up through PATH
  // instead of being written down.
  gchar* sh = g_find_program_in_path("sh");
  ASSERT_NE(sh, nullptr);
  EXPECT_EQ(read_launcher_fields(app.string(), ShortcutKind::Application),
            (LauncherFields{"sh -c 'echo hi'", "/srv", "Says hi", std::string(sh)}));
  g_free(sh);
  const fs::path odd = launcher("odd.desktop", "Type=Application\nExec=sh -c 'unclosed\n");
  // A command line whose quote is never closed cannot be split into words, so no program is found,
  // but the other fields are still returned.
  EXPECT_EQ(read_launcher_fields(odd.string(), ShortcutKind::Application)->program, std::nullopt);
  const fs::path web = launcher("web.desktop", "Type=Link\nURL=https://example.org/\n");
  // For a link the address takes the place of the command; folder and comment are empty strings
  // and there is no program.
  EXPECT_EQ(read_launcher_fields(web.string(), ShortcutKind::Link), (LauncherFields{"https://example.org/", "", "", {}}));
  EXPECT_EQ(read_launcher_fields((root_ / "missing.desktop").string(), ShortcutKind::Link), std::nullopt);
}

// A changed target keeps the comments, the translations and the mode; a cleared comment goes;
// a folder left as shown is not written, and nothing is left beside the launcher.
TEST_F(ShortcutFiles, ChangesKeepTheRestOfTheLauncher) {
  const fs::path app = launcher("app.desktop",
                                "# made by hand\nType=Application\nName=App\nName[de]=Programm\nExec=old\n"
                                "Path=/srv\nComment=Old note\n");
  fs::permissions(app, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_read);
  // The values come in pairs, the new one before the one that was shown: the command goes from
  // "old" to "new --flag" and the comment from "Old note" to empty. The two folder values differ
  // only in surrounding spaces, which does not count as a change.
  ShortcutEdit edit{app.string(), ShortcutKind::Application, "new --flag", "old", std::string("/srv"), "  /srv  ",
                    std::string(""), "Old note"};
  // No value means success; a failure would come back as the message to show.
  ASSERT_EQ(apply_shortcut_changes(edit), std::nullopt);
  const std::string text = contents(app);
  EXPECT_NE(text.find("# made by hand"), std::string::npos) << text;
  EXPECT_NE(text.find("Name[de]=Programm"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=new --flag"), std::string::npos) << text;
  EXPECT_NE(text.find("Path=/srv"), std::string::npos) << text;
  EXPECT_EQ(text.find("Comment"), std::string::npos) << text;
  // Mode 0740 from above. A launcher replaced by a freshly created file would lose it unless the
  // mode is carried over.
  EXPECT_EQ(fs::status(app).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_read);
  // A single entry in the folder means that no temporary or backup file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

  // The launcher of a link target is changed where it lies; the link stays a link.
  fs::create_symlink(app, root_ / "via-link.desktop");
  // Goes through the link's path; replacing the file under that name would turn the link into a
  // regular file and leave app unchanged.
  ASSERT_EQ(write_launcher_fields((root_ / "via-link.desktop").string(), ShortcutKind::Application,
                                  LauncherChanges{std::string("third"), {}, {}}),
            std::nullopt);
  EXPECT_TRUE(fs::is_symlink(root_ / "via-link.desktop"));
  EXPECT_NE(contents(app).find("Exec=third"), std::string::npos);
}

TEST_F(ShortcutFiles, FailuresAreToldAndChangeNothing) {
  // Root is not held back by permission bits, so the refusals below would not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root writes where the tests expect a refusal";
  const fs::path app = launcher("locked.desktop", "Type=Application\nExec=old\n");
  fs::permissions(app, fs::perms::owner_read);
  const auto refused = write_launcher_fields(app.string(), ShortcutKind::Application, LauncherChanges{std::string("new"), {}, {}});
  ASSERT_TRUE(refused);
  // 13 is EACCES on Linux; the message carries the system's error number along with its text.
  EXPECT_NE(refused->find("(os error 13)"), std::string::npos) << *refused;
  EXPECT_NE(contents(app).find("Exec=old"), std::string::npos);
  // This message uses only the file's name, not its whole path.
  EXPECT_EQ(write_launcher_fields((root_ / "missing.desktop").string(), ShortcutKind::Application, {}),
            "missing.desktop could not be changed.");

  fs::create_symlink("/old/target", root_ / "Docs");
  // A symbolic link's target cannot be edited in place; a new link has to take over the name,
  // which needs write access to the folder. Without it the old link must survive.
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
  const auto link_refused = retarget_symlink((root_ / "Docs").string(), "/new/target");
  fs::permissions(root_, fs::perms::owner_all);
  ASSERT_TRUE(link_refused);
  EXPECT_NE(link_refused->find("(os error 13)"), std::string::npos) << *link_refused;
  EXPECT_EQ(fs::read_symlink(root_ / "Docs"), "/old/target");
}

TEST_F(ShortcutFiles, ALinkIsPointedElsewhereInOneStep) {
  fs::create_symlink("/old/target", root_ / "Docs");
  // Folder and comment are left unset, as a symbolic link has neither; only the target pair
  // counts.
  ASSERT_EQ(apply_shortcut_changes(ShortcutEdit{(root_ / "Docs").string(), ShortcutKind::SymbolicLink, "/no/such/place",
                                                "/old/target", {}, "", {}, ""}),
            std::nullopt);
  EXPECT_EQ(fs::read_symlink(root_ / "Docs"), "/no/such/place");  // dangling is allowed
  // Still one entry: whatever name the new link had before it took over "Docs" is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tw
