// Reading the user's templates safely and writing new files under free names, on real files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <format>
#include <tuple>
#include <fstream>

#include "tw-core/new_items/templates.hpp"
#include "tw-core/tests/transfer/transfer_fixture.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The tests work on real files below root_, the scratch folder that ScratchTest provides, because
// links, pipes and permission bits only show their effect on an actual file system.
class Templates : public testing::ScratchTest {
 protected:
  // Makes missing parents too, and does nothing when the folder is already there.
  static void write_tree(const fs::path& path) { fs::create_directories(path); }
  // Writes exactly size bytes of 'x', so a test can put a file right on a size limit or one byte
  // over it. The parent folder has to exist already, because an ofstream creates no folders and a
  // failed open is not reported here.
  void write(const fs::path& path, std::size_t size) const {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
  }
};

TEST_F(Templates, OnlyListedPlainFilesUpTo16MiBAreRead) {
  // The limit itself is still allowed: limit.bin with 16,777,216 bytes is read, while over.bin
  // with 16,777,217 is refused.
  constexpr std::size_t kLimit = 16 * 1024 * 1024;
  const std::string folder = root_.string();
  write(root_ / "small.txt", 5);
  write(root_ / "limit.bin", kLimit);
  write(root_ / "over.bin", kLimit + 1);
  // The link leads to a small file that is readable under its own name, so its refusal can only
  // come from its being a link.
  fs::create_symlink(root_ / "small.txt", root_ / "link.txt");
  fs::create_directories(root_ / "folder" / "inner");
  write(root_ / "folder" / "inner" / "deep.txt", 3);
  // Opening a pipe for plain blocking reading waits until a writer comes, and none ever does here,
  // so a reader that opened it that way would hang the test. The assertion matters because a pipe
  // that was not made would be refused with the same text as a missing file.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  const std::string unavailable = "This template is unavailable, too large, or not a regular template file.";
  // Each case holds the path inside the folder, the size expected or nullopt for a refusal, and
  // the refusal's text. A "*" leaves the wording open, and then only the error kind is checked.
  const std::tuple<const char*, std::optional<std::size_t>, std::string> cases[] = {
      {"small.txt", 5, ""},
      {"limit.bin", kLimit, ""},
      {"folder/inner/deep.txt", 3, ""},
      {"over.bin", std::nullopt, unavailable},
      {"link.txt", std::nullopt, unavailable},
      {"folder", std::nullopt, unavailable},
      {"pipe", std::nullopt, unavailable},
      {"missing", std::nullopt, unavailable},
      {"folder//deep.txt", std::nullopt, "*"},
      {"../small.txt", std::nullopt, "*"},
  };
  for (const auto& [name, size, text] : cases) {
    const auto read = new_from_template(name, folder, nullptr);
    // An assertion rather than an expectation, since the lines below take the size or the error
    // out of the result and need to know which one it holds.
    ASSERT_EQ(read.has_value(), size.has_value()) << name;
    if (read) {
      EXPECT_EQ(read->size(), *size) << name;
      continue;
    }
    if (text != "*") {
      EXPECT_EQ(read.error().message(), text) << name;
    }
    // Every refusal in the table has the kind Other, even that of the missing file, so a caller
    // cannot tell the reasons apart by kind.
    EXPECT_EQ(read.error().kind, FileOpError::Kind::Other) << name;
  }
  // Cancelled before either call starts, so both have to look at the cancellable even though there
  // is little to read. small.txt was read without trouble above, which leaves the cancellation as
  // the only cause of failure.
  GCancellable* cancelled = g_cancellable_new();
  g_cancellable_cancel(cancelled);
  const auto stopped = new_from_template("small.txt", folder, cancelled);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, FileOpError::Kind::Cancelled);
  const auto listing = list_templates(folder, cancelled);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().kind, FileOpError::Kind::Cancelled);
  g_object_unref(cancelled);
}

// A folder of the menu swapped for a link to somewhere else is refused, never followed.
TEST_F(Templates, AFolderSwappedForALinkIsNotFollowed) {
  const fs::path folder = path("Templates");
  write_tree(folder / "sub");
  write(folder / "sub" / "memo.txt", 4);
  write_tree(path("elsewhere"));
  // A plain file of permitted size under the same name: if the link were followed, the read would
  // succeed with 9 bytes instead of failing.
  write(path("elsewhere") / "memo.txt", 9);
  // Reading once before the swap shows that the path and the folder are acceptable, so the later
  // refusal is due to the link alone.
  ASSERT_TRUE(new_from_template("sub/memo.txt", folder.string(), nullptr));
  // The real folder is moved away first, because the link needs its name to be free.
  fs::rename(folder / "sub", path("old-sub"));
  fs::create_directory_symlink(path("elsewhere"), folder / "sub");
  const auto read = new_from_template("sub/memo.txt", folder.string(), nullptr);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "This template is unavailable, too large, or not a regular template file.");
}

TEST_F(Templates, AnUnreadableFolderFailsAndAMissingOneListsNothing) {
  // A templates folder that does not exist is no error: the listing succeeds and holds only what
  // is built in.
  const auto missing = list_templates(path("missing").string(), nullptr);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->entries.size(), 6U) << "the built-in entries alone";
  EXPECT_TRUE(user_template_paths(*missing).empty());
  write_tree(path("locked"));
  write(path("locked") / "a.txt", 1);
  ::chmod(path("locked").c_str(), 0);
  // The result is kept and the mode put back before anything is checked, so that a failed
  // assertion or a skip cannot leave behind a folder that the cleanup is unable to enter.
  const auto listed = list_templates(path("locked").string(), nullptr);
  ::chmod(path("locked").c_str(), 0700);
  // Permission bits do not stop root from reading, so the failure expected below would not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, FileOpError::Kind::PermissionDenied);
}

TEST_F(Templates, NewFilesTakeTheNextFreeNameAndReplaceNothing) {
  // Three bytes here against two in the new content, so the sizes at the end show which file holds
  // what.
  write(root_ / "New Text Document.txt", 3);
  // create_new_file takes the folder as a URI. The string from GLib belongs to the caller and is
  // freed right after the call.
  gchar* folder = g_filename_to_uri(root_.c_str(), nullptr, nullptr);
  const std::vector<std::uint8_t> content{'h', 'i'};
  const auto made = create_new_file(folder, "New Text Document.txt", content, nullptr);
  g_free(folder);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  // The result is the URI of the file actually made: its spaces are escaped as %20, the brackets
  // around the number stay as they are, and the number goes before the extension.
  EXPECT_TRUE(made->ends_with("New%20Text%20Document%20(2).txt")) << *made;
  EXPECT_EQ(fs::file_size(root_ / "New Text Document.txt"), 3u);
  EXPECT_EQ(fs::file_size(root_ / "New Text Document (2).txt"), 2u);
}

// A new file that cannot be written says so about the name the user asked for, never the
// private name it is written under first, and leaves nothing behind.
TEST_F(Templates, ANewFileThatCannotBeWrittenNamesItselfNotItsStaging) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes in every folder";
  write_tree(path("shut"));
  ::chmod(path("shut").c_str(), 0555);
  // The mode 0555 set above still lets the folder be entered and listed, so the failure arises
  // when a file is to be created in it.
  gchar* folder = g_filename_to_uri(path("shut").c_str(), nullptr, nullptr);
  const std::vector<std::uint8_t> content{'h', 'i'};
  const auto made = create_new_file(folder, "New Text Document.txt", content, nullptr);
  g_free(folder);
  ::chmod(path("shut").c_str(), 0700);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, FileOpError::Kind::PermissionDenied);
  EXPECT_NE(made.error().message().find("New Text Document.txt"), std::string::npos) << made.error().message();
  // This marker belongs to the private staging name, so finding it would mean that the message
  // speaks of a file the user never asked for.
  EXPECT_EQ(made.error().message().find(".orvalend-"), std::string::npos) << made.error().message();
  EXPECT_TRUE(fs::is_empty(path("shut")));
}

TEST_F(Templates, ListedFolderByFolderInByteOrderUpToAHundred) {
  const fs::path folder = path("Templates");
  // Below the templates folder, b, b/c and b/c/d are the three levels that are listed, and e is
  // the fourth, which is not.
  fs::create_directories(folder / "b" / "c" / "d" / "e");
  // Written in reverse, so that the listing order of the folder is no help.
  for (int i = 149; i >= 0; --i) write(folder / std::format("t{:03}.txt", i), 1);
  write(folder / "Upper.txt", 1);
  write(folder / "b" / "inner.txt", 1);
  auto listed = user_template_paths(list_templates(folder, nullptr).value());
  // There are 152 candidates: 150 numbered files, Upper.txt and b/inner.txt.
  ASSERT_EQ(listed.size(), 100U);
  EXPECT_EQ(listed.front(), "Upper.txt") << "capitals sort before small letters";
  EXPECT_EQ(listed[1], "t000.txt");
  // Upper.txt takes one of the hundred places, which leaves 99 for t000.txt to t098.txt.
  // b/inner.txt gets none, although 'b' sorts before 't', because a folder's own files come before
  // those of its sub-folders.
  EXPECT_EQ(listed.back(), "t098.txt") << "the first hundred in byte order, not in listing order";

  // With the numbered files gone the hundred is far off, so whatever is absent from the second
  // listing was left out for its own sake.
  for (int i = 0; i < 150; ++i) fs::remove(folder / std::format("t{:03}.txt", i));
  write(folder / "a.txt", 1);
  write(folder / ".hidden", 1);
  write(folder / "launcher.desktop", 1);
  write(folder / "too-big.bin", (16 << 20) + 1);
  write(folder / "just-fits.bin", 16 << 20);
  // The target is relative and resolves against the folder holding the link, so this is a working
  // link to a listed file, not a dangling one.
  fs::create_symlink("a.txt", folder / "link.txt");
  write(folder / "b" / "c" / "three.txt", 1);
  write(folder / "b" / "c" / "d" / "four.txt", 1);
  write(folder / "b" / "c" / "d" / "e" / "five.txt", 1);
  // Sorting whole paths would give another order: b/inner.txt would come before just-fits.bin, and
  // b/c/three.txt before b/inner.txt. Files come first at each level, and only then does the
  // listing go down.
  const std::vector<std::string> expected{"Upper.txt", "a.txt", "just-fits.bin", "b/inner.txt",
                                          "b/c/three.txt", "b/c/d/four.txt"};
  EXPECT_EQ(user_template_paths(list_templates(folder, nullptr).value()), expected)
      << "own files before sub-folders; hidden items, links, link files, large files and a fourth "
         "level are left out";
}

// The menu's entries: the built-in kinds first, in their order, then each user template under
// its path inside the folder, named by its own file name.
TEST_F(Templates, TheListStartsWithTheBuiltInKindsThenTheUserTemplates) {
  const fs::path folder = path("Templates");
  fs::create_directories(folder / "letters");
  write(folder / "letters" / "invoice.odt", 1);
  const auto list = list_templates(folder.string(), nullptr);
  ASSERT_TRUE(list) << list.error().message();
  // The folder is handed back as it was given, so a listing can later be compared with one of
  // another folder.
  EXPECT_EQ(list->folder, folder.string());
  const std::tuple<const char*, const char*, BuiltinTemplate> built_in[] = {
      {"Text document", "New document.txt", BuiltinTemplate::Text},
      {"Markdown document", "New document.md", BuiltinTemplate::Markdown},
      {"CSV file", "New spreadsheet.csv", BuiltinTemplate::Csv},
      {"JSON file", "New file.json", BuiltinTemplate::Json},
      {"HTML document", "New page.html", BuiltinTemplate::Html},
      {"Empty file", "New file", BuiltinTemplate::Empty},
  };
  // The one entry beyond the built-in kinds is the invoice written above.
  ASSERT_EQ(list->entries.size(), std::size(built_in) + 1);
  for (std::size_t i = 0; i < std::size(built_in); ++i) {
    const auto& [label, file_name, kind] = built_in[i];
    EXPECT_EQ(list->entries[i], (TemplateEntry{label, file_name, TemplateSource{kind}})) << label;
  }
  // The label and the source keep the path inside the folder, which tells apart files of the same
  // name in different sub-folders. The file name is the last component alone.
  EXPECT_EQ(list->entries.back(),
            (TemplateEntry{"letters/invoice.odt", "invoice.odt", TemplateSource{std::string("letters/invoice.odt")}}));
}

// The menus are rebuilt only for a listing that differs from the one they show.
TEST(TemplateListing, ChangedOnlyByOtherEntriesOrOtherFolderComponents) {
  const TemplateEntry memo{"memo.txt", "memo.txt", TemplateSource{std::string("memo.txt")}};
  const TemplateEntry note{"note.txt", "note.txt", TemplateSource{std::string("note.txt")}};
  // Doubled and trailing slashes leave the components the same and count as no change, while a
  // missing leading slash makes the path relative and does count. The last case holds the same two
  // entries in another order, which is a change as well.
  const std::tuple<TemplateList, TemplateList, bool> cases[] = {
      {{{memo}, "/home/u/Templates"}, {{memo}, "/home/u/Templates"}, false},
      {{{memo}, "/home/u/Templates"}, {{memo}, "/home/u/Templates/"}, false},
      {{{memo}, "/home/u//Templates"}, {{memo}, "/home/u/Templates"}, false},
      {{{memo}, "/home/u/Templates"}, {{memo}, "/home/u/Vorlagen"}, true},
      {{{memo}, "/home/u/Templates"}, {{memo}, "home/u/Templates"}, true},
      {{{memo}, "/home/u/Templates"}, {{memo, note}, "/home/u/Templates"}, true},
      {{{memo, note}, "/t"}, {{note, memo}, "/t"}, true},
  };
  for (const auto& [shown, listed, changed] : cases)
    EXPECT_EQ(template_listing_changed(shown, listed), changed) << shown.folder << " -> " << listed.folder;
}

TEST(NewItemTexts, EachKindHasItsNameAndCaption) {
  // The three OpenDocument kinds share one caption, and the file name is the default name with the
  // kind's extension added.
  const std::tuple<NewItemKind, const char*, const char*, const char*> kinds[] = {
      {NewItemKind::Bmp, "New Bitmap image", "New Bitmap image.bmp", "Creating a bitmap image…"},
      {NewItemKind::Odp, "New OpenDocument Presentation", "New OpenDocument Presentation.odp", "Creating a document…"},
      {NewItemKind::Ods, "New OpenDocument Spreadsheet", "New OpenDocument Spreadsheet.ods", "Creating a document…"},
      {NewItemKind::Odt, "New OpenDocument Text", "New OpenDocument Text.odt", "Creating a document…"},
      {NewItemKind::Rtf, "New Rich Text Document", "New Rich Text Document.rtf", "Creating a rich text document…"},
      {NewItemKind::Txt, "New Text Document", "New Text Document.txt", "Creating a text document…"},
      {NewItemKind::Zip, "New Compressed (zipped) Folder", "New Compressed (zipped) Folder.zip",
       "Creating a compressed (zipped) folder…"},
  };
  for (const auto& [kind, name, file_name, caption] : kinds) {
    EXPECT_EQ(new_item_default_name(kind), name);
    EXPECT_EQ(new_item_file_name(kind), file_name);
    EXPECT_EQ(new_item_caption(kind), caption);
  }
  // A source that is a user template has no kind to name, so it gets the general caption.
  EXPECT_EQ(new_item_caption(NewItemSource{std::string("letters/invoice.odt")}), "Creating a file…");
}

TEST_F(Templates, ANewFolderIsTakenBackOnlyWhileEmpty) {
  fs::create_directories(path("empty"));
  fs::create_directories(path("filled"));
  write(path("filled/kept.txt"), 1);
  write(path("plain.txt"), 1);
  // The result and what remains on disk are checked apart, because true does not mean that
  // something was removed: it is also given for a missing folder and for a plain file, which
  // stays. Only the folder with something in it gives false.
  const struct {
    const char* name;
    bool result;
    bool still_there;
  } cases[] = {
      {"empty", true, false}, {"filled", false, true}, {"missing", true, false}, {"plain.txt", true, true}};
  for (const auto& c : cases) {
    gchar* uri = g_filename_to_uri(path(c.name).c_str(), nullptr, nullptr);
    EXPECT_EQ(remove_empty_folder(uri), c.result) << c.name;
    g_free(uri);
    EXPECT_EQ(fs::exists(path(c.name)), c.still_there) << c.name;
  }
  // The refused folder must keep its content too, not merely go on existing.
  EXPECT_TRUE(fs::exists(path("filled/kept.txt")));
}

}  // namespace
}  // namespace tw
