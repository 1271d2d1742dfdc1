// Which file commands a window state allows and the reason it gives otherwise, and the texts
// the file commands read from other programs (the clipboard) or from the user (new names).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tw-app/window/file_ops/availability.hpp"
#include "tw-app/window/file_ops/item_tasks.hpp"
#include "tw-app/window/file_ops/journal.hpp"
#include "tw-app/window/file_ops/new_items.hpp"
#include "tw-app/window/file_ops/paste.hpp"
#include "tw-app/window/file_ops/transfer.hpp"
#include "tw-core/clipboard/clipboard_payload.hpp"
#include "tw-core/ops/rename.hpp"
#include "tw-core/ops/undo_apply.hpp"

namespace tw {
namespace {

// The baseline the cases start from: a writable folder that holds items, with files on the
// clipboard. Each case then changes only the fields it is about, so a changed answer can be put
// down to those fields. A selection of 0 still leaves has_items true, since nothing selected is
// not the same as an empty folder.
FileCommandState folder_with(std::uint64_t selected) {
  FileCommandState s;
  s.can_add = s.accepts_items = true;
  s.has_items = true;
  s.selected = selected;
  s.clipboard = ClipboardContentKind::Files;
  return s;
}

// Each row pairs a state and a command with the exact refusal the user reads. The wording is
// compared in full, so changing a message in the command code means changing its row here.
TEST(FileCommandState, DecidesAndWordsEachCommand) {
  FileCommandState bin = folder_with(2);
  bin.in_recycle_bin = true;
  bin.can_add = bin.accepts_items = false;
  // Copied after the bin's flags are set, so it stays a Recycle Bin that takes no additions.
  // Clearing both fields separates two refusals: Restore asks for a selection, while RestoreAll
  // says the bin is empty.
  FileCommandState empty_bin = bin;
  empty_bin.has_items = false;
  empty_bin.selected = 0;
  FileCommandState searching = folder_with(0);
  searching.searching = true;
  FileCommandState archive = folder_with(2);
  archive.in_archive = true;
  archive.archive_editable = true;
  // Still an archive, but one that cannot be edited. New must then give the archive's own advice
  // to extract it, not the general read-only folder message.
  FileCommandState read_only_archive = archive;
  read_only_archive.archive_editable = false;
  read_only_archive.can_add = read_only_archive.accepts_items = false;
  // can_add stays true here, so folder_read_only alone has to be enough to refuse New.
  FileCommandState read_only_folder = folder_with(0);
  read_only_folder.folder_read_only = true;
  FileCommandState picture_too_large = folder_with(0);
  picture_too_large.clipboard = ClipboardContentKind::PictureTooLarge;
  // Exactly one item is selected, so the refused Rename cannot come from the one-at-a-time rule
  // that stops the two selected archive items; it has to come from recent_selected.
  FileCommandState recent = folder_with(1);
  recent.recent_selected = true;
  // Only can_add is dropped and accepts_items stays true. The two are separate permissions: New is
  // refused with the read-only text, yet Paste is still allowed.
  FileCommandState failed_listing = folder_with(0);
  failed_listing.can_add = false;

  struct Case {
    const char* what;
    FileCommandState state;
    FileCommand command;
    const char* refusal;  // null when allowed
  } cases[] = {
      {"bin copy", bin, FileCommand::Copy, "Items in the Recycle Bin can only be restored or deleted."},
      {"bin cut", bin, FileCommand::Cut, "Items in the Recycle Bin can only be restored or deleted."},
      {"bin recycle", bin, FileCommand::Recycle, nullptr},
      {"bin delete", bin, FileCommand::DeletePermanently, nullptr},
      {"bin restore", bin, FileCommand::Restore, nullptr},
      {"bin restore nothing", empty_bin, FileCommand::Restore, "Select an item first."},
      {"bin restore all empty", empty_bin, FileCommand::RestoreAll, "The Recycle Bin is empty."},
      {"empty elsewhere", folder_with(0), FileCommand::EmptyRecycleBin, "This is not the Recycle Bin."},
      {"restore elsewhere", folder_with(1), FileCommand::Restore, "Only items in the Recycle Bin can be restored."},
      {"new", folder_with(0), FileCommand::New, nullptr},
      {"new searching", searching, FileCommand::New, "Clear the search to add items to this folder."},
      {"new read-only", read_only_folder, FileCommand::New, "This folder is read-only."},
      {"new in read-only archive", read_only_archive, FileCommand::New,
       "An archive is read-only. Extract it to add items."},
      {"new in archive", archive, FileCommand::New, nullptr},
      {"rename two in archive", archive, FileCommand::Rename, "Rename one item at a time."},
      {"paste picture too large", picture_too_large, FileCommand::Paste,
       "The picture on the clipboard is too large to paste."},
      {"paste nothing selected", folder_with(0), FileCommand::Paste, nullptr},
      {"new in a failed listing", failed_listing, FileCommand::New, "This folder is read-only."},
      {"paste in a failed listing", failed_listing, FileCommand::Paste, nullptr},
      {"rename recent", recent, FileCommand::Rename, "Items in Recent files can be opened and copied, not changed."},
      {"copy recent", recent, FileCommand::Copy, nullptr},
      {"copy nothing selected", folder_with(0), FileCommand::Copy, "Select an item first."},
      {"with selection, commands off", folder_with(1), FileCommand::NewFolderWithSelection,
       "Turn on Commands from other Linux file managers in Settings to use this."},
      {"undo nothing", folder_with(0), FileCommand::Undo, "Nothing to undo."},
      {"cancel idle", folder_with(0), FileCommand::CancelOperation, "No file operation is running."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One column drives both checks, so allows and refusal_message cannot drift apart: a command
    // is allowed exactly when it has no refusal text.
    EXPECT_EQ(FileCommandState::allows(c.state, c.command), c.refusal == nullptr);
    // The null test has to come first, because a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(FileCommandState::refusal_message(c.state, c.command),
              c.refusal ? std::optional<std::string>(c.refusal) : std::nullopt);
  }
}

// with_jobs returns the state as it stands for one command with that many jobs running, and allows
// then judges it. The limit depends on the command: Recycle passes with 3 jobs and is refused with
// 4, Rename is refused with a single one, and Copy and Cut still pass with 9.
TEST(FileCommandState, RunningJobsHoldBackAllButCopyAndFewDeletes) {
  const FileCommandState s = folder_with(1);
  for (auto [command, jobs, allowed] : std::initializer_list<std::tuple<FileCommand, std::size_t, bool>>{
           {FileCommand::Recycle, 3, true}, {FileCommand::Recycle, 4, false}, {FileCommand::Copy, 9, true},
           {FileCommand::Cut, 9, true}, {FileCommand::Paste, 3, true}, {FileCommand::Rename, 1, false},
           {FileCommand::CancelOperation, 1, true}}) {
    // The command's number times 100 plus the job count, so the last two digits of a failure's
    // trace are the jobs: 9 jobs end in 09.
    SCOPED_TRACE(static_cast<int>(command) * 100 + static_cast<int>(jobs));
    EXPECT_EQ(FileCommandState::allows(FileCommandState::with_jobs(s, command, jobs), command), allowed);
  }
  // What is on the clipboard matters as well as the command: pasting files passed above with 3
  // jobs running, but pasting a picture is refused with one.
  FileCommandState picture = s;
  picture.clipboard = ClipboardContentKind::Picture;
  EXPECT_FALSE(FileCommandState::allows(FileCommandState::with_jobs(picture, FileCommand::Paste, 1), FileCommand::Paste));
  EXPECT_EQ(FileCommandState::refusal_message(FileCommandState::with_jobs(s, FileCommand::Recycle, 4), FileCommand::Recycle),
            "Wait for the running file operation to finish.");
}

TEST(ClipboardText, CopiedFilesAreReadOnlyInTheirOwnForm) {
  // The first line is the verb and the rest are URIs. The mixed line endings are deliberate: the
  // carriage return must not stay on the first URI, and the final newline must not add an empty
  // one.
  auto cut = parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, "cut\nfile:///a/b.txt\r\nsmb://host/share/c\n");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->mode, ClipboardMode::Move);
  EXPECT_EQ(cut->uris, (std::vector<std::string>{"file:///a/b.txt", "smb://host/share/c"}));
  // In order: no text, a verb without URIs, an unknown verb, a plain path in place of a URI, and a
  // verb in the wrong case. The verb for a move is "cut", so "move" is refused.
  for (const char* refused : {"", "copy", "move\nfile:///a", "copy\n/etc/passwd", "Copy\nfile:///a"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, refused));
  }
  EXPECT_EQ(parse_clipboard_flavour(ClipboardFlavour::UriList, "# comment\r\nfile:///x\r\n\r\n")->uris,
            std::vector<std::string>{"file:///x"});
  EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::UriList, "# comment\r\nfile:///x\r\n\r\nnot a uri\r\n"));
}

TEST(NewNames, NumberedNamesKeepTheExtensionAndRefusalsAreWorded) {
  // Number 1 is the bare name; the suffix starts with 2.
  EXPECT_EQ(numbered_new_name("New folder", true, 1), "New folder");
  EXPECT_EQ(numbered_new_name("New folder", true, 2), "New folder (2)");
  EXPECT_EQ(numbered_new_name("New Text Document.txt", false, 3), "New Text Document (3).txt");
  // A leading dot does not start an extension, so the number goes at the end and not in front of
  // ".profile".
  EXPECT_EQ(numbered_new_name(".profile", false, 2), ".profile (2)");
  // The flag marks a folder, whose dots are plain parts of its name: the number follows ".tar"
  // here, while the text document above keeps ".txt" last.
  EXPECT_EQ(numbered_new_name("v1.2.tar", true, 2), "v1.2.tar (2)");
  EXPECT_EQ(refused_new_name("a", "b/c"), "A name cannot contain slashes or control characters.");
  EXPECT_EQ(refused_new_name("a", "b\\c"), "A name cannot contain slashes or control characters.");
  EXPECT_EQ(refused_new_name("a", "line\nbreak"), "A name cannot contain slashes or control characters.");
  // 256 one-byte characters, one more than the limit allows.
  EXPECT_EQ(refused_new_name("a", std::string(256, 'x')), "This name is longer than 255 bytes.");
  EXPECT_EQ(refused_new_name("a", "a"), "The name was not changed.");
  EXPECT_EQ(refused_new_name("a", ".."), "Enter a non-empty file name, not “.” or “..”.");
  EXPECT_FALSE(refused_new_name("a", "b"));
  EXPECT_EQ(new_item_content(NewItemKind::Bmp).size(), 58u);
  EXPECT_EQ(new_item_content(NewItemKind::Rtf).size(), 55u);
  EXPECT_EQ(new_item_content(NewItemKind::Zip).size(), 22u);
}

TEST(Templates, ListedThreeLevelsDeepWithoutLinksAndShownAsSubmenus) {
  namespace fs = std::filesystem;
  // GLib fills in the XXXXXX and returns a string the caller must free. The path takes its own
  // copy first, so g_free can follow at once.
  gchar* made = g_dir_make_tmp("tw-templates-XXXXXX", nullptr);
  const fs::path root = made;
  g_free(made);
  // Folder c is the third level and d the fourth, so deep.txt is listed and too-deep.txt is not.
  fs::create_directories(root / "a" / "b" / "c" / "d");
  for (const fs::path& p : {root / "letter.odt", root / "a" / "memo.txt", root / "a" / "b" / "c" / "deep.txt",
                            root / "a" / "b" / "c" / "d" / "too-deep.txt", root / ".hidden"})
    std::ofstream(p) << "x";
  fs::create_symlink("/etc/hostname", root / "link");
  // Following this link would bring files from outside the templates folder into the menu.
  fs::create_directory_symlink("/etc", root / "etc-link");
  // A folder's own files come before its sub-folders' contents.
  EXPECT_EQ(user_template_paths(list_templates(root, nullptr).value()),
            (std::vector<std::string>{"letter.odt", "a/memo.txt", "a/b/c/deep.txt"}));

  const auto menu = template_submenu(list_templates(root, nullptr).value());
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].label, "letter");
  EXPECT_EQ(menu[0].action, "win.new-from-user-template");
  // The label drops the extension, but the target keeps the full relative name behind "user:", so
  // the action can still tell which file is meant.
  EXPECT_STREQ(g_variant_get_string(menu[0].target.get(), nullptr), "user:letter.odt");
  EXPECT_EQ(menu[1].label, "a");
  EXPECT_EQ(menu[1].glyph, "Folder");
  EXPECT_EQ(menu[1].action, "win.show-new-menu");
  ASSERT_EQ(menu[1].submenu.size(), 2u);
  EXPECT_EQ(menu[1].submenu[0].label, "memo");
  EXPECT_EQ(menu[1].submenu[1].label, "b");
  // remove_all deletes symbolic links themselves and does not follow them, so /etc is left alone.
  fs::remove_all(root);
}

TEST(RenameUndo, GoesBackInItsFolderAndNeverOverAnItemThatTookTheName) {
  namespace fs = std::filesystem;
  gchar* made = g_dir_make_tmp("tw-rename-undo-XXXXXX", nullptr);
  const fs::path root = made;
  g_free(made);
  const auto uri = [&](const char* name) { return GioNode::from_path(root / name).uri(); };
  // Sorted because directory iteration has no fixed order. Capitals sort first, which puts
  // Photo.JPG before photo.jpg in the last check.
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename());
    std::ranges::sort(out);
    return out;
  };
  OperationContext context;
  std::ofstream(root / "photo.jpg") << "photo";
  auto renamed = rename_item(uri("photo.jpg"), "Photo.JPG", context);
  ASSERT_TRUE(renamed) << renamed.error().message();
  const UndoStep step = *renamed->undo_step();

  const OperationReport undone = undo_single_step_body(step, context);
  EXPECT_TRUE(undone.failures.empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"photo.jpg"}));
  // Each reverse step is built from what the previous run actually settled: the undo's result
  // gives the redo, and the redo's result gives the second undo.
  const std::optional<UndoStep> redo = step.inverse(undone.settled, 0);
  ASSERT_TRUE(redo);
  const OperationReport redone = undo_single_step_body(*redo, context);
  EXPECT_EQ(names(), (std::vector<std::string>{"Photo.JPG"}));

  // Another item took the old name meanwhile: the undo fails for the item and replaces nothing.
  std::ofstream(root / "photo.jpg") << "newer";
  const std::optional<UndoStep> again = redo->inverse(redone.settled, 0);
  ASSERT_TRUE(again);
  const OperationReport refused = undo_single_step_body(*again, context);
  EXPECT_EQ(refused.failures.size(), 1u);
  EXPECT_EQ(names(), (std::vector<std::string>{"Photo.JPG", "photo.jpg"}));
  // The names alone would look the same if the two files had swapped contents, so the text shows
  // that the newer file kept its place.
  std::ifstream in(root / "photo.jpg");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "newer");
  fs::remove_all(root);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(TransferRequests, AMoveLeavesOutWhatIsAlreadyInItsDestination) {
  using Items = std::vector<std::string>;
  struct Case {
    TransferMode mode;
    Items items;
    std::optional<Items> expected;
    std::string destination = "file:///d";
  } cases[] = {
      {TransferMode::Move, {"file:///d/a", "file:///e/b", "file:///d/sub/c"}, Items{"file:///e/b", "file:///d/sub/c"}},
      // Into the folder they are in: nothing starts.
      {TransferMode::Move, {"file:///d/a", "file:///d/b/"}, std::nullopt},
      // The destination written with its slash is the same folder.
      {TransferMode::Move, {"file:///d/a", "file:///e/b"}, Items{"file:///e/b"}, "file:///d/"},
      // A copy beside itself is a copy all the same.
      {TransferMode::Copy, {"file:///d/a"}, Items{"file:///d/a"}},
      {TransferMode::Copy, {}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(normalise_transfer_request(c.mode, c.items, c.destination), c.expected) << c.items.size();
}

}  // namespace
}  // namespace tw
