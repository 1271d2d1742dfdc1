/*
 * Checks what an item works out from its entry: folded names, facts about its address, its group,
 * emblems and art. Most tests make an item, read it through the file_item functions and release
 * it. Two pieces of state outlive a single item, the count of items holding a git kind and the
 * known-folder table, so the tests that touch them have to leave them empty.
 */
#include "support.hpp"
#include "tw-app/icons/file_icons.hpp"

namespace tw {
namespace {

TEST(FileItem, KeysAreFoldedOnceWhenMade) {
  // One name has composed accents and the other has them as separate marks, yet both must sort as
  // the same name.
  TwFileItem* a = file_item::create(test::file_entry("R\u00e9sum\u00e9.txt"));
  TwFileItem* b = file_item::create(test::file_entry("Re\u0301sume\u0301.txt"));
  TwFileItem* greek = file_item::create(test::file_entry("ΟΔΟΣ"));
  EXPECT_EQ(file_item::entry(a).name_order, file_item::entry(b).name_order);
  // Lowercasing gives the last sigma its word-end form, ς, while the sort key treats ς and σ
  // alike. The two keys are therefore not interchangeable.
  EXPECT_EQ(file_item::entry(greek).lowercase_name, "οδος");
  EXPECT_EQ(file_item::entry(greek).name_order, name_order_of("οδοσ"));
  // False leaves the extension off the shown name.
  EXPECT_EQ(file_item::shown_name(a, false), "R\u00e9sum\u00e9");
  g_object_unref(a);
  g_object_unref(b);
  g_object_unref(greek);
}

TEST(FileItem, AddressFactsAndPaths) {
  struct Case {
    const char* uri;
    bool share_root, read_only, recent;
  };
  // A bare server counts as a share root just as the share itself does; a folder inside the share
  // does not.
  for (const Case& c : {Case{"smb://nas/share", true, false, false},
                        Case{"smb://nas/share/docs", false, false, false},
                        Case{"smb://nas", true, false, false},
                        Case{"recent:///abc", false, false, true},
                        Case{"tw-zip:///a.zip!/x", false, true, false}}) {
    Entry e = test::file_entry("x");
    e.uri = c.uri;
    TwFileItem* item = file_item::create(std::move(e));
    const AddressFacts& f = file_item::address_facts(item);
    EXPECT_EQ(f.smb_share_root, c.share_root) << c.uri;
    EXPECT_EQ(f.read_only_by_path, c.read_only) << c.uri;
    EXPECT_EQ(f.recent_row, c.recent) << c.uri;
    g_object_unref(item);
  }
  Entry trashed = test::file_entry("notes.txt");
  trashed.uri = "trash:///notes.txt";
  trashed.trash_orig_path = "/home/ann/notes.txt";
  TwFileItem* t = file_item::create(std::move(trashed));
  // For a trashed item both locations are the parent of the path it was deleted from, not of its
  // trash address.
  EXPECT_EQ(file_item::original_location(t).text, "/home/ann");
  EXPECT_EQ(file_item::folder_path(t).text, "/home/ann");
  g_object_unref(t);
  TwFileItem* plain = file_item::create(test::file_entry("a b"));
  // An item that was never trashed has an empty original location, while its folder path comes
  // from its address.
  EXPECT_EQ(file_item::original_location(plain).text, "");
  EXPECT_EQ(file_item::folder_path(plain).text, "/data");
  g_object_unref(plain);
  // A share address becomes a path with backslashes and a file address a plain path; both are
  // percent-decoded, so %20 shows as a space.
  EXPECT_EQ(location_display_path("smb://server/share/a%20b"), "\\\\server\\share\\a b");
  EXPECT_EQ(location_display_path("file:///home/u/a%20b"), "/home/u/a b");
}

// Search hits are matched against the folder's own items by the address worked out apart from
// an item: it must be the one an item of that address is compared by, canonical or not.
TEST(FileItem, ComparableAddressesAgreeWithAndWithoutAnItem) {
  // Guards the loop against proving nothing: if no address changed, a function returning its input
  // as it stands could pass too.
  bool some_canonical = false;
  for (const char* uri : {"file:///data/a.txt", "file:///data/./b/../a.txt", "file:///data//a%20b", "file:///data/x/",
                          "smb://nas/share/docs", "trash:///notes.txt", ""}) {
    Entry e = test::file_entry("x");
    e.uri = uri;
    TwFileItem* item = file_item::create(std::move(e));
    EXPECT_EQ(file_item::comparable_uri_of(uri), file_item::comparable_uri(item)) << uri;
    some_canonical = some_canonical || file_item::comparable_uri_of(uri) != uri;
    g_object_unref(item);
  }
  EXPECT_TRUE(some_canonical) << "no address of the table has a canonical form of its own";
}

TEST(FileItem, GroupIsCachedUntilAStateChanges) {
  TwFileItem* item = file_item::create(test::file_entry("a.txt"));
  Grouping by_size{SortState{}, GroupBy::Size};
  // One reading of the clocks serves all the calls, so a new group can only come from the change
  // of state.
  GroupClocks clocks = *GroupClocks::now();
  auto first = file_item::group(item, by_size, clocks);
  EXPECT_EQ(file_item::group(item, by_size, clocks), first) << "the same shared group";
  EXPECT_TRUE(file_item::set_git_status(item, GitState::Modified));
  // Setting the kind already held reports no change.
  EXPECT_FALSE(file_item::set_git_status(item, GitState::Modified));
  // The git kind has no bearing on a grouping by size, so the difference here is in the group
  // object and not in its meaning.
  EXPECT_NE(file_item::group(item, by_size, clocks), first) << "a change drops the cache";
  g_object_unref(item);
}

// The window skips walking a folder when no item alive holds a kind: every way a kind goes
// away, released items included, must take it off the count.
TEST(FileItem, AnyGitStatusFollowsEveryItemThatHoldsAKind) {
  // The count covers all items alive, so an item left over from an earlier test with a kind still
  // set would fail here.
  ASSERT_FALSE(file_item::any_git_status());
  TwFileItem* a = file_item::create(test::file_entry("a.txt"));
  TwFileItem* b = file_item::create(test::file_entry("b.txt"));
  TwFileItem* c = file_item::create(test::file_entry("c.txt"));
  struct Step {
    TwFileItem* item;
    // An empty kind clears what the item holds; a step that releases its item does not read this
    // field.
    std::optional<GitState> kind;
    bool release;  // the item is let go, holding what it holds, instead
    bool any;
  };
  int at = 0;
  // Modified then Ignored on a replaces a kind and must not count twice, since a single clear
  // brings the answer to false. Clearing a again must not take off a second one, or b's kind would
  // not show. With b and c both holding one, clearing b leaves c's, and releasing c ends it. The
  // last two steps release a while it holds Conflicted.
  for (const Step& step : {Step{a, GitState::Modified, false, true}, Step{a, GitState::Ignored, false, true},
                           Step{a, std::nullopt, false, false}, Step{a, std::nullopt, false, false},
                           Step{b, GitState::Untracked, false, true}, Step{c, GitState::Added, false, true},
                           Step{b, std::nullopt, false, true}, Step{c, std::nullopt, true, false},
                           Step{a, GitState::Conflicted, false, true}, Step{a, std::nullopt, true, false}}) {
    if (step.release)
      g_object_unref(step.item);
    else
      file_item::set_git_status(step.item, step.kind);
    EXPECT_EQ(file_item::any_git_status(), step.any) << "step " << at;
    ++at;
  }
  // The table has already released a and c, so b alone is left.
  g_object_unref(b);
}

TEST(FileItem, EmblemsAndArt) {
  Entry link = test::file_entry("app.desktop");
  // Without a content type, the .desktop name has to be enough for the link emblem.
  link.content_type.reset();
  EXPECT_TRUE(emblems_for_entry(link).link);
  Entry ro = test::file_entry("x.txt");
  ro.can_write = false;
  EXPECT_TRUE(emblems_for_entry(ro).read_only);
  // Virtual entries never show as read-only, even when they cannot be written.
  ro.is_virtual = true;
  EXPECT_FALSE(emblems_for_entry(ro).read_only);
  EXPECT_EQ(art_for_entry(test::file_entry("a.ZIP")).kind, ItemArt::Kind::ZipFolder);
  EXPECT_EQ(art_for_entry(test::file_entry("d", 0, true)).kind, ItemArt::Kind::Folder);
}

// The zip art goes by a name ending .zip in any case, or by one of the three exact zip types.
TEST(FileItem, ZipArchiveItemsByNameOrExactType) {
  struct Case {
    const char* name;
    std::optional<std::string> type;
    bool zip;
  };
  // Name and type are separate ways in. Only ASCII letters of the name are folded: the dotted
  // capital İ in the z\xc4\xb0p row is no i, and a byte that is not valid UTF-8 earlier in the
  // name does no harm. The type is compared with its exact case, so APPLICATION/ZIP fails by
  // itself and report.ZIP passes by its name alone. The bare name "zip" lacks the dot.
  const Case cases[] = {
      {"Backup.ZIP", std::nullopt, true},
      {"photos.Zip", "text/plain", true},
      {"notes.zip.txt", std::nullopt, false},
      {"archive", "application/x-zip-compressed", true},
      {"archive", "application/x-zip", true},
      {"archive", "application/zip", true},
      {"archive", "APPLICATION/ZIP", false},
      {"report.ZIP", "APPLICATION/ZIP", true},
      {"zip", std::nullopt, false},
      {"", std::nullopt, false},
      {"\xc3\x84RGER.ZIP", std::nullopt, true},
      {"bad\xff.zip", std::nullopt, true},
      {"archive.z\xc4\xb0p", std::nullopt, false},
      {"\xc3\xa9t\xc3\xa9.zIP", std::nullopt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_zip_archive_item(c.name, c.type), c.zip) << c.name;
  Entry typed = test::file_entry("blob");
  typed.content_type = "application/x-zip-compressed";
  EXPECT_EQ(art_for_entry(typed).kind, ItemArt::Kind::ZipFolder);
}

// A real folder the known-folder table holds gets its standard folder's art; the same name
// elsewhere, a file of that path and a virtual folder do not.
TEST(FileItem, StandardFoldersGetTheirArt) {
  // The slash at the end of the first path must not matter: the folder's own address has none and
  // still matches.
  set_known_folder_table({{"/data/Downloads/", StandardFolderKind::Download}, {"/data/Music", StandardFolderKind::Music}});
  const ItemArt downloads = art_for_entry(test::file_entry("Downloads", 0, true));
  EXPECT_EQ(downloads.kind, ItemArt::Kind::StandardFolder);
  EXPECT_EQ(downloads.standard_folder, std::uint8_t(StandardFolderKind::Download));
  EXPECT_EQ(art_for_entry(test::file_entry("Music", 0, true)).standard_folder, std::uint8_t(StandardFolderKind::Music));
  Entry other = test::file_entry("Downloads", 0, true);
  other.uri = "file:///elsewhere/Downloads";
  EXPECT_EQ(art_for_entry(other).kind, ItemArt::Kind::Folder);
  // The path is in the table, but the entry is a file and keeps a file's art.
  EXPECT_EQ(art_for_entry(test::file_entry("Music")).kind, ItemArt::Kind::File);
  Entry spaced = test::file_entry("My Music", 0, true);
  set_known_folder_table({{"/data/My Music", StandardFolderKind::Music}});
  // The table holds a plain path and the address an encoded one, so %20 has to be decoded before
  // the two are compared.
  spaced.uri = "file:///data/My%20Music";
  EXPECT_EQ(art_for_entry(spaced).kind, ItemArt::Kind::StandardFolder) << "the address is compared as a path";
  // Emptied so that later tests do not find these folders in it.
  set_known_folder_table({});
}

TEST(FileItem, FolderSizeTexts) {
  // Units are steps of 1024: 1536 / 1024 = 1.5.
  EXPECT_EQ(folder_size_text(SizeMeasurement{1536, ScanOutcome::Complete, {}}), "1.5 KB");
  // A scan cut short by time has counted only part of the folder, so its sum is shown as a lower
  // bound.
  EXPECT_EQ(folder_size_text(SizeMeasurement{1536, ScanOutcome::TimeLimit, {}}), "\u2265 1.5 KB");
  // The failure's own text, "x", does not reach the user.
  EXPECT_EQ(folder_size_text(SizeScanFailure{"x"}), "Unavailable");
}

}  // namespace
}  // namespace tw
