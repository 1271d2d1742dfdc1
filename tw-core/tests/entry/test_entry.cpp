/*
 * Checks how an Entry is built and what is worked out from it: names, types, hidden state,
 * addresses and remote places, then archive members, preview picks, network computers and cloud
 * names. Entries come from real files through query(), from GFileInfo objects filled by hand, or
 * from plain parts, so the server addresses are only text and no server is contacted. Where GIO
 * has an answer of its own, for type guesses and local paths, that answer is the expected value
 * instead of a fixed one. The cloud names are remembered between calls, so the order of the calls
 * in that test matters.
 */
#include "tw-core/entry/entry.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.hpp"
#include "tw-core/entry/listing.hpp"
#include "tw-core/integration/file_info.hpp"
#include "tw-core/entry/name_globs.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tw {
namespace {

using test::TempFolder;

// Reads one item the way a listing would, with the attribute list that fits its address. With
// follow the information describes a link's target, without it the link. Both GIO objects are
// released before the Entry is used, so the Entry must not depend on them.
Entry query(const std::filesystem::path& path, bool follow = false) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, entry_attributes(file).c_str(),
                                      follow ? G_FILE_QUERY_INFO_NONE
                                             : G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS,
                                      nullptr, nullptr);
  EXPECT_NE(info, nullptr);
  Entry e = Entry::from_file_info(file, info);
  g_object_unref(info);
  g_object_unref(file);
  return e;
}

TEST(Entry, AttributeListIsTheFixedText) {
  // The length pins the whole list: adding, dropping or renaming an attribute fails here until the
  // number is changed with it.
  EXPECT_EQ(ENTRY_ATTRIBUTES.size(), 468u);
  EXPECT_NE(ENTRY_ATTRIBUTES.find("standard::is-hidden,"), std::string_view::npos);
  // A local file's hidden state is the program's own reading of ".hidden": GIO's blocks on a FIFO.
  EXPECT_EQ(LOCAL_ENTRY_ATTRIBUTES.find("is-hidden"), std::string_view::npos);
  std::string without(ENTRY_ATTRIBUTES);
  // The comma goes with the name, 20 characters in all, so the local list must be the other 448 in
  // the same order.
  without.erase(without.find("standard::is-hidden,"), std::string_view("standard::is-hidden,").size());
  EXPECT_EQ(without, LOCAL_ENTRY_ATTRIBUTES);
  const struct {
    const char* address;
    std::string_view expected;
  } cases[] = {{"file:///tmp/x", LOCAL_ENTRY_ATTRIBUTES},
               {"/tmp/x", LOCAL_ENTRY_ATTRIBUTES},
               {"sftp://host/x", ENTRY_ATTRIBUTES},
               {"smb://nas/share/x", ENTRY_ATTRIBUTES},
               {"trash:///x", ENTRY_ATTRIBUTES}};
  for (const auto& c : cases) {
    // The choice can be made from the address text or from a GFile; both forms must pick the same
    // list.
    EXPECT_EQ(entry_attributes(c.address), c.expected) << c.address;
    GFile* file = c.address[0] == '/' ? g_file_new_for_path(c.address) : g_file_new_for_uri(c.address);
    EXPECT_EQ(entry_attributes(file), c.expected) << c.address;
    g_object_unref(file);
  }
}

// Away from local folders an item is hidden as its back end marks it, leading dot or not; a
// local item by its own reading, which a shorter list of attributes gets too.
TEST(Entry, HiddenAsTheBackEndMarksIt) {
  // The two .profile rows on sftp show the rule: marked false the item is shown in spite of its
  // dot, with no mark the dot decides and it is hidden.
  const struct {
    const char* address;
    std::optional<bool> marked;  // none: not asked for
    bool hidden;
  } cases[] = {{"sftp://host/home/Thumbs.db", true, true},
               {"sftp://host/home/.profile", false, false},
               {"sftp://host/home/.profile", std::nullopt, true},
               {"smb://nas/share/notes.txt", std::nullopt, false},
               {"file:///srv/.profile", std::nullopt, true},
               {"file:///srv/notes.txt", true, true}};
  for (const auto& c : cases) {
    GFile* file = g_file_new_for_uri(c.address);
    GFileInfo* info = g_file_info_new();
    char* base = g_file_get_basename(file);
    g_file_info_set_name(info, base);
    g_file_info_set_file_type(info, G_FILE_TYPE_REGULAR);
    // The attribute is left unset rather than set to false when there is no mark, because the two
    // give different results.
    if (c.marked) g_file_info_set_is_hidden(info, *c.marked);
    EXPECT_EQ(Entry::from_file_info(file, info).is_hidden, c.hidden) << c.address;
    g_free(base);
    g_object_unref(info);
    g_object_unref(file);
  }
}

TEST(Entry, FilesAndFoldersFromRealFileInformation) {
  TempFolder dir;
  dir.write("notes.txt", "hello");
  dir.mkdir("Photos.2024");
  // The leading 4 is the set-user-ID bit, which turns the owner's x into the s of "rwsr-xr-x"
  // below.
  chmod((dir.path() / "notes.txt").c_str(), 04755);

  Entry file = query(dir.path() / "notes.txt");
  EXPECT_EQ(file.name, "notes.txt");
  EXPECT_EQ(file.kind, EntryKind::File);
  EXPECT_FALSE(file.is_dir);
  EXPECT_TRUE(file.can_operate);
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.type_label, "Text Document");
  EXPECT_TRUE(file.modified.has_value());
  EXPECT_EQ(file.meta.permissions_text(), "rwsr-xr-x");
  EXPECT_TRUE(file.serialized_icon);

  Entry folder = query(dir.path() / "Photos.2024");
  EXPECT_TRUE(folder.is_dir);
  EXPECT_EQ(folder.kind, EntryKind::Directory);
  EXPECT_FALSE(folder.size.has_value()) << "folder-like entries carry no size";
  EXPECT_EQ(folder.type_label, "File folder");
  // A folder's dot starts no extension: all 11 characters of "Photos.2024" count, where a file
  // would stop at the 6 before the dot.
  EXPECT_EQ(folder.extension_text(), 11u);
}

TEST(Entry, EmptyFileTakesTheNameGuessOnlyWhenCertain) {
  TempFolder dir;
  // write() without a text makes a file of 0 bytes, so there is no content to tell the type by and
  // only the name is left.
  dir.write("notes.txt");
  dir.write("mystery.zzqx");
  dir.write("report.pdf");
  EXPECT_EQ(query(dir.path() / "notes.txt").content_type, "text/plain");
  // No type is known for this ending, so the name gives no certain guess and the type for empty
  // files stays.
  EXPECT_EQ(query(dir.path() / "mystery.zzqx").content_type, "application/x-zerosize");
  EXPECT_NE(query(dir.path() / "report.pdf").type_label.find("PDF"), std::string::npos);
}

// Names without a dot take GIO's own guess, type and certainty alike, whether a glob of the
// database matches them (as written, in other cases, or by a pattern) or none does and the
// quick road answers.
TEST(Entry, NamesWithoutADotGuessAsGioDoes) {
  std::vector<std::string> names{"file_000123_name", "Notes", "LICENSE", "a", "Z9", "plain-name", "Makefile",
                                 "makefile", "MAKEFILE", "GNUmakefile", "README", "readme", "ReadMe1", "READMEs",
                                 "core", "Core", "credits", "COPYING", "foo~", "x,v", "X,V", "a%", "SConstruct",
                                 "sconstruct", "changelog", "ChangeLog", "INSTALL", "AUTHORS", "rmail", "dicomdir",
                                 "Ü-name", "café menu12", "ÉCRAN", "Ärger~", "readmé", "name.txt", "README.md", "", "~",
                                 // near a glob: its first byte and length, its last byte, a prefix
                                 "corf", "CORX", "rmaix", "tv", "x,w", "%x", "readm", "Read",
                                 std::string(70, 'c'), std::string(63, 'r') + "~"};
  // Every glob of the system's database that could match a name without a dot, in three cases.
  std::ifstream globs("/usr/share/mime/globs2");
  std::string line;
  while (std::getline(globs, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line reads weight:type:glob, perhaps with flags behind. The text after the second colon is
    // kept here and the flags are cut off on the next line: "50:text/x-makefile:makefile" gives
    // "makefile".
    std::string glob = line.substr(line.find(':', line.find(':') + 1) + 1);
    glob = glob.substr(0, glob.find(':'));
    // A glob with a dot in it is left out, as this test is about names without one.
    if (glob.find('.') != std::string::npos) continue;
    std::string plain;
    // Wildcards become a plain x to make a name the glob is likely to match: "*~" gives "x~" and
    // "README*" gives "READMEx".
    for (char c : glob) plain += (c == '*' || c == '?' || c == '[' || c == ']') ? 'x' : c;
    std::string upper = plain, title = plain;
    // The ASCII form changes only a to z, whatever the locale, so the bytes of a UTF-8 letter stay
    // whole.
    for (char& c : upper) c = g_ascii_toupper(c);
    if (!title.empty()) title[0] = g_ascii_toupper(title[0]);
    // The forms with an x in front or behind are near misses, which a check of only the start or
    // the end of a name would get wrong.
    for (const std::string& n : {glob, plain, upper, title, "x" + plain, plain + "x"}) names.push_back(n);
  }
  // The names written out above are fewer than 100, so this fails when the glob database could not
  // be read and the loop added nothing.
  EXPECT_GT(names.size(), 100u);
  for (const char* unmatched : {"file_000123_name", "Ü-name", "café menu12", "corf", "tv", "readm"})
    EXPECT_TRUE(no_glob_matches(unmatched)) << unmatched;
  // The last name is not valid UTF-8; it must not be reported as unmatched either.
  for (const char* matched : {"Makefile", "README", "readme-now", "ReadMe1", "core", "foo~", "x,v", "name.txt", "bad\xff"})
    EXPECT_FALSE(no_glob_matches(matched)) << matched;
  // The second round asks for the same names again, so an answer that changes once a name has been
  // seen would show.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      gboolean uncertain = TRUE;
      char* raw = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
      bool certain = true;
      EXPECT_EQ(guess_type_from_name(name, &certain), raw != nullptr ? raw : "") << name;
      // GIO reports doubt and guess_type_from_name() reports certainty, so the two flags must be
      // opposites.
      EXPECT_EQ(certain, uncertain == FALSE) << name;
      g_free(raw);
    }
  }
}

TEST(Entry, SymbolicLinksAreShortcutsUnlessTheNameHasAType) {
  TempFolder dir;
  dir.mkdir("target");
  dir.write("a.jpg");
  symlink((dir.path() / "target").c_str(), (dir.path() / "projects").c_str());
  symlink((dir.path() / "a.jpg").c_str(), (dir.path() / "photo.jpg").c_str());

  // Followed, the link has its target's kind, so it is a folder, and yet it must still be known as
  // a link.
  Entry link = query(dir.path() / "projects", true);
  EXPECT_TRUE(link.is_symlink);
  EXPECT_TRUE(link.is_dir);
  EXPECT_EQ(link.type_label, "Shortcut");
  EXPECT_TRUE(link.is_shortcut_link());

  // Not followed this time: the .jpg in the link's own name gives the type, which keeps it from
  // being labelled a shortcut.
  Entry photo = query(dir.path() / "photo.jpg");
  EXPECT_TRUE(photo.is_symlink);
  EXPECT_NE(photo.type_label, "Shortcut");
  EXPECT_FALSE(photo.is_shortcut_link());
}

TEST(Entry, HideableExtensionsAndRenameSelection) {
  struct Case {
    const char* name;
    std::optional<std::string_view> ext;
  };
  // Only the last part counts, so "backup.tar.gz" hides ".gz". A dot at the very start or the very
  // end makes no extension.
  for (const Case& c : {Case{"backup.tar.gz", ".gz"}, Case{".bashrc", std::nullopt},
                        Case{"README", std::nullopt}, Case{"name.", std::nullopt},
                        Case{"IMG.JPG", ".JPG"}})
    EXPECT_EQ(hideable_extension(c.name), c.ext) << c.name;

  Entry e;
  e.uri = "file:///x";
  // The count is of the characters in front of the extension: "IMG.JPG" gives 3, and ".bashrc"
  // gives all 7. "a." gives 1, although its lone dot is no hideable extension.
  for (auto [name, count] : {std::pair{".bashrc", 7u}, {"README", 6u}, {"IMG.JPG", 3u}, {"a.", 1u}}) {
    e.name = name;
    EXPECT_EQ(e.extension_text(), count) << name;
  }
}

TEST(Entry, PermissionTexts) {
  EntryMeta m;
  EXPECT_EQ(m.permissions_text(), "");
  // Special bits take the place of an x: 01777 ends in t. In 02644 the group has no execute right,
  // so its set-group-ID bit shows as a capital S.
  for (auto [mode, text] : {std::pair{04755u, "rwsr-xr-x"}, {01777u, "rwxrwxrwt"},
                            {02644u, "rw-r-Sr--"}, {0644u, "rw-r--r--"}}) {
    m.permissions = mode;
    EXPECT_EQ(m.permissions_text(), text);
  }
}

TEST(Entry, PartsAndVirtualPlaces) {
  // The size of 99 is dropped because the entry is a folder.
  Entry folder = Entry::from_parts("tw-zip:///a.zip!/docs/", "docs", true, 99, true, 0);
  EXPECT_TRUE(folder.is_dir);
  EXPECT_FALSE(folder.size);
  EXPECT_FALSE(folder.modified) << "a time of 0 is no time";
  // With no file to read, the type comes from the name and the hidden state from its leading dot.
  Entry file = Entry::from_parts("tw-zip:///a.zip!/.notes.txt", ".notes.txt", false, 12, true, 5);
  EXPECT_EQ(file.content_type, "text/plain");
  EXPECT_EQ(file.size, 12u);
  EXPECT_TRUE(file.is_hidden);
  EXPECT_EQ(file.can_rename, false);
  EXPECT_FALSE(file.can_write);

  // Entries of one type share one serialised icon (search hits come by the million); another
  // type has its own.
  const Entry other = Entry::from_parts("file:///t/b.txt", "b.txt", false, 1, false, 0);
  const Entry picture = Entry::from_parts("file:///t/c.png", "c.png", false, 1, false, 0);
  const Entry second_folder = Entry::from_parts("file:///t/more", "more", true, std::nullopt, false, 0);
  ASSERT_TRUE(file.serialized_icon && picture.serialized_icon && folder.serialized_icon);
  // get() compares the pointers: equal icons in two separate objects would not pass.
  EXPECT_EQ(other.serialized_icon.get(), file.serialized_icon.get());
  EXPECT_EQ(second_folder.serialized_icon.get(), folder.serialized_icon.get());
  EXPECT_NE(picture.serialized_icon.get(), file.serialized_icon.get());
  EXPECT_FALSE(picture.serialized_icon == file.serialized_icon);

  Entry server = Entry::virtual_place("smb://nas/", "nas", FolderClass::NetworkLocation, "computer");
  EXPECT_EQ(server.type_label, "Network location");
  EXPECT_EQ(server.target_uri, "smb://nas/");
  EXPECT_TRUE(server.is_network_computer());
  // Same address and same class as the server above: the icon name alone makes the difference
  // between a computer and another network place.
  EXPECT_FALSE(Entry::virtual_place("smb://nas/", "nas", FolderClass::NetworkLocation,
                                    "network-server").is_network_computer());
}

// The rarely set texts are kept out of line; an entry still reads, copies and compares
// as a plain record of values.
TEST(Entry, RareTextsCopyAndCompareAsValues) {
  Entry a = Entry::from_parts("file:///t/a.txt", "a.txt", false, 1, false, 0);
  EXPECT_FALSE(a.target_uri);
  EXPECT_EQ(a.meta.recent_target, std::nullopt);
  EXPECT_EQ(a.meta.web_target.value_or("none"), "none");
  a.meta.recent_target = "file:///home/u/a.txt";
  a.trash_orig_path = std::optional<std::string>("/home/u/a.txt");
  a.target_uri = std::string("file:///home/u/a.txt");
  Entry b = a.clone();
  ASSERT_EQ(a, b);
  *b.meta.recent_target += "~";
  // Clearing the text in the copy must leave the original's in place, just as the appended "~"
  // must not reach it.
  b.trash_orig_path = std::nullopt;
  EXPECT_EQ(a.meta.recent_target, "file:///home/u/a.txt") << "a copy owns its own text";
  EXPECT_EQ(a.trash_orig_path, std::optional<std::string>("/home/u/a.txt"));
  EXPECT_NE(a, b);
  struct Case {
    const char* what;
    RareString left, right;
    bool equal;
  };
  // Unset and empty are different values, so a text that was never set does not equal "".
  for (const Case& c : {Case{"both unset", {}, {}, true}, Case{"unset and empty", {}, "", false},
                        Case{"same text", "x", "x", true}, Case{"other text", "x", "y", false}})
    EXPECT_EQ(c.left == c.right, c.equal) << c.what;
  const std::optional<std::string> read = a.target_uri;
  EXPECT_EQ(read, "file:///home/u/a.txt");
  // web_target is unset, so the choice falls on content_type; the expression must work although
  // either text can be picked.
  const std::optional<std::string>& either = a.meta.web_target ? a.meta.web_target : a.content_type;
  EXPECT_EQ(either, a.content_type);
  Entry moved = std::move(b);
  // The "~" shows that the move carried over b's own text and not the one still held by a.
  EXPECT_EQ(moved.meta.recent_target, "file:///home/u/a.txt~");
}

// A trashed file's original path arrives as raw bytes; it must come back byte for byte, or a
// restore lands on another name.
TEST(Entry, ByteStringAttributesComeBackByteForByte) {
  struct Case {
    const char* what;
    std::optional<std::string> raw;  // none: the attribute is absent
    std::optional<std::string> read;
  };
  // The second row holds a backslash, an x, a 4 and a 1 as four real characters. Reading them as
  // an escape would give "aAb" and so another file's name. An empty value reads as none, like an
  // absent one.
  const std::vector<Case> cases = {
      {"a byte outside ASCII", "/home/u/caf\xE9", "/home/u/caf\xE9"},
      {"a name that holds a backslash, x and two digits", "/home/u/a\\x41b", "/home/u/a\\x41b"},
      {"a backslash, x and one digit at the end", "/home/u/b\\x4", "/home/u/b\\x4"},
      {"a lone backslash", "/home/u/c\\", "/home/u/c\\"},
      {"empty", "", std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFileInfo* info = g_file_info_new();
    if (c.raw) g_file_info_set_attribute_byte_string(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH, c.raw->c_str());
    EXPECT_EQ(file_info_attribute_text(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH), c.read);
    g_object_unref(info);
  }
  // A text attribute says nothing when it is empty either, as the owner of an item does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("as text: ") + c.what);
    GFileInfo* info = g_file_info_new();
    if (c.raw) g_file_info_set_attribute_string(info, G_FILE_ATTRIBUTE_OWNER_USER, c.raw->c_str());
    // Both readers must agree on this: empty and absent give none, and any other text comes back
    // as it was set.
    const std::optional<std::string> read = c.raw && !c.raw->empty() ? c.raw : std::nullopt;
    EXPECT_EQ(file_info_attribute_text(info, G_FILE_ATTRIBUTE_OWNER_USER), read);
    EXPECT_EQ(file_info_string(info, G_FILE_ATTRIBUTE_OWNER_USER), read);
    g_object_unref(info);
  }
}

// An entry is on the network when its address, its target or its recent target is: a trashed
// or recent local file is not, a recent file on a share is.
TEST(Entry, RemoteLocationsFollowTheTargets) {
  // The address alone is not enough: the two recent items differ only in where their recent target
  // lies, and the local path under gvfs is remote because its target is on sftp.
  struct Case {
    const char* uri;
    std::optional<std::string> target, recent;
    bool remote;
  } cases[] = {
      {"trash:///a.png", "file:///home/ann/.local/share/Trash/files/a.png", std::nullopt, false},
      {"recent:///1a2b", std::nullopt, std::string("file:///home/ann/a.png"), false},
      {"recent:///3c4d", std::nullopt, std::string("smb://nas/share/a.png"), true},
      {"file:///run/user/1000/gvfs/link", "sftp://host/a.png", std::nullopt, true},
      {"smb://nas/share/a.png", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Entry e;
    e.uri = c.uri;
    e.target_uri = RareString(c.target);
    e.meta.recent_target = RareString(c.recent);
    EXPECT_EQ(is_remote_location(e), c.remote) << c.uri;
  }
}

TEST(Entry, LocalFileAddresses) {
  EXPECT_TRUE(is_local_file_uri("file:///tmp/x"));
  EXPECT_FALSE(is_local_file_uri("file://"));
  EXPECT_FALSE(is_local_file_uri("file://host/x"));
  // Plain addresses and those with escapes or fragments must agree with what GIO makes of them.
  for (const char* address : {"file:///", "file:///tmp/a b", "file:///tmp/%20x", "file:///tmp/%41%42",
                              "file:///tmp/a%2Fb", "file:///tmp/a%00b", "file:///tmp/a%zz", "file:///tmp/a%4",
                              "file:///tmp/a#b", "file:///tmp/%23", "file:///tmp/\xc3\xa9", "file:///%2e%2e/x"}) {
    GFile* file = g_file_new_for_uri(address);
    char* path = g_file_get_path(file);
    // GIO gives no path for an address it cannot turn into a local file, for example one with an
    // escaped slash (%2F) or a broken escape (%zz). The quick check must say no for the same ones.
    EXPECT_EQ(is_local_file_uri(address), path != nullptr) << address;
    g_free(path);
    g_object_unref(file);
  }
}

TEST(Entry, SmbEntriesTakeTheCaseOfTheOpenedFolder) {
  Entry e;
  e.uri = "smb://server/share/File.txt";
  // The opened folder's spelling replaces the matching start of the address whatever its case, and
  // the rest, "File.txt", stays as it was.
  adopt_listing_case(e, "smb://Server/Share/");
  EXPECT_EQ(e.uri, "smb://Server/Share/File.txt");
  Entry self;
  self.uri = "smb://server/share";
  adopt_listing_case(self, "smb://Server/Share");
  // An entry that is the folder itself, not something inside it, keeps its address.
  EXPECT_EQ(self.uri, "smb://server/share");
  Entry local;
  local.uri = "file:///A/b";
  adopt_listing_case(local, "file:///a");
  // Local names that differ in case can be different folders, so nothing is adopted.
  EXPECT_EQ(local.uri, "file:///A/b");
}

}  // namespace
}  // namespace tw

#include "tw-core/entry/item_facts.hpp"

namespace tw {
namespace {

TEST(ArchiveMembers, EntriesWithCollapsedAddresses) {
  // The doubled slash in the path must come out as one: "docs//sub/" ends the address as
  // "/docs/sub/".
  ArchiveEntry folder{.folder = true, .modified = 5, .name = "docs", .path = "docs//sub/"};
  ArchiveEntry empty{.name = "empty.txt", .path = "a//empty.txt"};
  std::vector<ArchiveEntry> rows{folder, empty};
  auto entries = archive_member_entries("file:///tmp/a.zip", rows);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_TRUE(entries[0].uri.ends_with("/docs/sub/")) << entries[0].uri;
  EXPECT_FALSE(entries[1].is_dir) << "size 0 is a file";
  EXPECT_FALSE(entries[1].modified);
  // The search is for "//empty" and not "//", since the start of an address has a double slash of
  // its own.
  EXPECT_EQ(entries[1].uri.find("//empty"), std::string::npos);
  EXPECT_TRUE(archive_member_entries("file:///tmp/a.zip", {}).empty());
}

TEST(PreviewPicks, FirstPictureVideoAndFileByNaturalOrder) {
  test::TempFolder dir;
  for (const char* n : {"b10.jpg", "b9.jpg", "clip.mp4", "a.txt", ".hidden.png"}) dir.write(n);
  dir.mkdir("aaa-folder");
  symlink((dir.path() / "b9.jpg").c_str(), (dir.path() / "a-link.png").c_str());
  // This name would sort first of all, but the link leads nowhere, so it must not be picked.
  symlink("/nonexistent", (dir.path() / "0-broken.jpg").c_str());
  PreviewPicks picks = find_preview_picks(dir.path());
  ASSERT_TRUE(picks.picture && picks.video && picks.any);
  // The link leads to a real picture and counts under its own name, ahead of b9.jpg. Among the
  // others natural order puts b9 before b10, as 9 is less than 10.
  EXPECT_EQ(picks.picture->name, "a-link.png");
  EXPECT_EQ(picks.video->name, "clip.mp4");
  EXPECT_EQ(picks.any->name, "a-link.png") << "the dash sorts before the dot";
  std::filesystem::remove(dir.path() / "clip.mp4");
  // The earlier picks are handed in again: the deleted clip is dropped and no other video can take
  // its place, while the pick for any file stays.
  PreviewPicks again = refresh_preview_picks(dir.path(), picks);
  EXPECT_FALSE(again.video) << "a file that is gone is dropped";
  EXPECT_TRUE(again.any);
}

// The budget counts the folder's own entries: the 20,000th is still read, whatever "." and ".."
// the system lists beside them.
TEST(PreviewPicks, TheTwentyThousandthEntryIsStillRead) {
  test::TempFolder dir;
  const auto name_of = [](int i) { return "e" + std::to_string(100000 + i) + ".png"; };
  // The fillers are folders, which are no pictures, so the one file made later is the only
  // possible pick.
  for (int i = 0; i < int(kPreviewPickBudget); ++i) ASSERT_EQ(mkdir((dir.path() / name_of(i)).c_str(), 0700), 0);
  // The folder's order, as the system lists it.
  const auto listed = [&] {
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    // When the folder cannot be opened the loop ends at once and the list is empty.
    while (dirent* e = d != nullptr ? readdir(d) : nullptr)
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
    if (d != nullptr) closedir(d);
    return names;
  };
  // The last one listed becomes the only picture, under its own name.
  const std::string last = listed().back();
  ASSERT_EQ(rmdir((dir.path() / last).c_str()), 0);
  dir.write(last);
  const std::vector<std::string> now = listed();
  ASSERT_EQ(now.size(), kPreviewPickBudget);
  // Were "." and ".." counted and read first, the budget would run out two entries early. So the
  // file proves the point in either of the last two places, and elsewhere the test is skipped.
  if (std::ranges::find(now.end() - 2, now.end(), last) == now.end())
    GTEST_SKIP() << "this file system moved the file away from the end of the folder";
  const PreviewPicks picks = find_preview_picks(dir.path());
  ASSERT_TRUE(picks.picture);
  EXPECT_EQ(picks.picture->name, last);
}

TEST(KnownHosts, SmbHostsByTheirKnownNames) {
  std::vector<KnownHost> hosts{{"nas", "Living room NAS"}};
  // The host matches "nas" in spite of its capitals, the ".local" ending and the dot after it. The
  // next line does the same with a user name and a port, and the sftp address shows that only SMB
  // hosts are looked up.
  EXPECT_EQ(known_host_name(hosts, "smb://NAS.local./share"), "Living room NAS");
  EXPECT_EQ(known_host_name(hosts, "smb://ann@nas:445/share"), "Living room NAS");
  EXPECT_FALSE(known_host_name(hosts, "sftp://nas/"));
}

TEST(NetworkComputers, OneVirtualComputerPerDiscoveredHost) {
  // Both computers carry the same name on purpose: their addresses alone must keep the entries
  // apart.
  DiscoveredComputer first{"NAS", "smb://nas-1/", "note", {{"a", "b", "c", "d"}, {"e", "f", "g", "h"}}};
  DiscoveredComputer second{"NAS", "smb://nas-2/", std::nullopt, {}};
  const Entry a = network_computer_entry(std::move(first));
  const Entry b = network_computer_entry(std::move(second));
  EXPECT_EQ(a.name, "NAS");
  EXPECT_TRUE(a.is_virtual);
  EXPECT_TRUE(a.is_dir);
  ASSERT_TRUE(a.serialized_icon);
  // The icon is rebuilt from its stored form to read its names; the call returns a new reference,
  // which is released below.
  GIcon* icon = g_icon_deserialize(a.serialized_icon.get());
  ASSERT_TRUE(G_IS_THEMED_ICON(icon));
  EXPECT_STREQ(g_themed_icon_get_names(G_THEMED_ICON(icon))[0], "computer");
  g_object_unref(icon);
  EXPECT_NE(a.uri, b.uri);
  EXPECT_EQ(b.uri, "smb://nas-2/");
}

}  // namespace
}  // namespace tw

#include "tw-core/entry/cloud_names.hpp"

namespace tw {
namespace {

TEST(CloudNames, RememberedNamesAndTheAncestorsStillUnnamed) {
  // An smb share is no cloud place, so its name is not kept and the lookup finds nothing.
  remember_cloud_display_name("smb://host/share", "Share");
  EXPECT_FALSE(mount_for_path_cached("smb://host/share"));
  remember_cloud_display_name("google-drive://ann@example.com/0Root/0Folder", "");
  EXPECT_FALSE(mount_for_path_cached("google-drive://ann@example.com/0Root/0Folder")) << "empty names are not kept";
  // The scheme counts in capitals too, and the name stored with a slash at the end is found
  // without it.
  remember_cloud_display_name("GOOGLE-DRIVE://ann@example.com/0Root/", "My Drive");
  EXPECT_EQ(mount_for_path_cached("GOOGLE-DRIVE://ann@example.com/0Root"), "My Drive");
  auto missing = uncached_cloud_ancestors("google-drive://ann@example.com/0Root/0Folder/0Leaf/");
  ASSERT_FALSE(missing.empty());
  // The list starts with the item itself, without its last slash; the account's root is left out.
  EXPECT_EQ(missing.front(), "google-drive://ann@example.com/0Root/0Folder/0Leaf");
  for (const auto& m : missing) EXPECT_NE(m, "google-drive://ann@example.com") << "the root is never asked";
  EXPECT_TRUE(uncached_cloud_ancestors("file:///x").empty());
}

}  // namespace
}  // namespace tw
