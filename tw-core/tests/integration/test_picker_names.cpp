/*
 * Runs tables of typed names and glob patterns through the file picker's naming functions, then
 * probes a real temporary folder to see how save checks classify what they meet. Small helpers
 * build the glob filters that the name tests use. Those tests keep their cases in local tables and
 * share no state. The save tests share a fixture that makes an empty folder before each test and
 * deletes it afterwards, even when a test has taken away its write permission.
 */
#include "tw-core/integration/picker_names.hpp"

#include <fnmatch.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tw-core/integration/save_check.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Keeps the patterns in the order given. That matters to callers, since the first glob that names
// an extension supplies it: "*.png" before "*.PNG" turns diagram into diagram.png.
ChooserFilter globs(std::initializer_list<const char*> patterns) {
  ChooserFilter filter{"Files", {}};
  for (const char* p : patterns) filter.patterns.push_back({FilterPattern::Kind::Glob, p});
  return filter;
}

TEST(PickerNames, QuotedNamesGoBothWays) {
  EXPECT_EQ(join_quoted_names({"a.txt", "b c.txt"}), "\"a.txt\" \"b c.txt\"");
  struct Case {
    const char* text;
    std::optional<std::vector<std::string>> names;
  };
  // The text parses only if all of it is quoted names with white space between them, and that
  // includes wide and no-break spaces. Names are trimmed and empty ones dropped, so the fourth
  // case yields two names from three pairs of quotes. A text left with no names, like a lone empty
  // pair, gives nullopt and not an empty list.
  const Case cases[] = {
      {"  \"one.txt\"   \"two.txt\"  ", std::vector<std::string>{"one.txt", "two.txt"}},
      {"\"one.txt\"", std::vector<std::string>{"one.txt"}},
      {"\u3000\"one.txt\"\u00a0\"two.txt\"\u2003", std::vector<std::string>{"one.txt", "two.txt"}},
      {"\" spaced \" \"\" \"b\"", std::vector<std::string>{"spaced", "b"}},
      {"\"one.txt\" two.txt", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"open", std::nullopt},
      {"plain.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_quoted_names(c.text), c.names) << c.text;
}

TEST(PickerNames, APatternNamesAnExtensionOnlyWhenItIsPlain) {
  struct Case {
    const char* pattern;
    std::optional<std::string> ext;
  };
  // A bracket counts as plain only when it holds both cases of one letter, so [pP][dD][fF] reads
  // as pdf while [abc] and [aa] do not. Empty parts, as in tar..gz, are refused. Letters and
  // superscript digits outside ASCII pass, the section sign does not, and *.PNG keeps its
  // capitals.
  const Case cases[] = {
      {"*.txt", "txt"},       {"*.[pP][dD][fF]", "pdf"}, {"*.tar.gz", "tar.gz"}, {"*.PNG", "PNG"},
      {"*.*", std::nullopt},  {"*", std::nullopt},       {"*.", std::nullopt},   {"*.tar..gz", std::nullopt},
      {"*.tx?", std::nullopt}, {"*.[abc]", std::nullopt}, {"*.[aa]", std::nullopt}, {"*.txt.", std::nullopt},
      {"a*.txt", std::nullopt}, {"*.\u00e9t\u00e9", "\u00e9t\u00e9"}, {"*.mp\u00b3", "mp\u00b3"}, {"*.a\u00a7", std::nullopt},
      {"*.x\u00b2", "x\u00b2"},
  };
  for (const Case& c : cases) EXPECT_EQ(pattern_extension(c.pattern), c.ext) << c.pattern;
}

std::vector<FilterPattern> glob_patterns(std::initializer_list<const char*> patterns) {
  return globs(patterns).patterns;
}

// A type's globs take a name as fnmatch(3) does with FNM_CASEFOLD: from its two ends where the
// glob has at most one "*", through the state set where it has more.
TEST(PickerNames, TypeGlobsMatchAsFnmatchIgnoringCase) {
  // The list mixes globs with no star, one star and several, so that both ways of matching are
  // compared with fnmatch.
  const char* patterns[] = {
      "*.png", "*.JPG", "*.jpeg", "*.tif?", "IMG_*", "*.[bB][mM][pP]", "scan-??.*", "*.tar.gz", "*", "", "?",
      "??", "a", "*?", "?*", "a?c*", "*.", ".*", "x*y", "*.[ch]", "[!.]*", "*a*b", "*.*.*", "[a-c]?*[x-z]",
  };
  const char* names[] = {
      "",          "a",           "A",          "ab",           "photo.PNG",   "photo.png.txt", "x.JPG",
      "IMG_0001",  "img_",        "Img",        "scan-01.pdf",  "scan-1.pdf",  "scan-001.pdf",  "archive.tar.gz",
      "a.TAR.GZ",  "tar.gz",      "xy",         "xay",          "yx",          "ab.c",          "a.h",
      ".hidden",   "file.",       "abc",        "aXc.txt",      ".",           "..",            "pic.tiff",
      "pic.tif",   "pic.BMP",     "bmp",        "a.b.c",        "cat.z",       "AbZ",           "b",
  };
  for (const char* pattern : patterns) {
    // Compiled once and then asked about every name, so a match must not leave anything behind
    // that changes the next answer.
    const ChooserGlobs compiled(glob_patterns({pattern}));
    for (const char* name : names)
      EXPECT_EQ(compiled.matches(name), fnmatch(pattern, name, FNM_CASEFOLD) == 0) << pattern << " / " << name;
  }
  // Several globs: any one of them.
  const ChooserGlobs pictures(glob_patterns({"*.png", "*.JPG", "IMG_*", "scan-??.*", "*a*b"}));
  // The expected value is an OR over the same five globs. They mix one star with several, so a
  // name may be taken by either way of matching within one set.
  for (const char* name : names) {
    bool any = false;
    for (const char* p : {"*.png", "*.JPG", "IMG_*", "scan-??.*", "*a*b"}) any = any || fnmatch(p, name, FNM_CASEFOLD) == 0;
    EXPECT_EQ(pictures.matches(name), any) << name;
  }
  // An empty set of globs matches nothing, not everything.
  EXPECT_FALSE(ChooserGlobs({}).matches("a.png"));
  // The glob is 606 characters long, and the name has capital X where the glob has small x, so
  // folding must hold over the full length.
  const std::string long_glob = "*" + std::string(600, 'x') + ".jpeg";
  EXPECT_TRUE(ChooserGlobs(glob_patterns({long_glob.c_str()})).matches("a" + std::string(600, 'X') + ".jpeg"))
      << "a long glob matches as any other";
}

// Names with other letters are lower-cased by their full mapping, which may change a character's
// length in bytes, and counted in characters.
TEST(PickerNames, TypeGlobsFoldNamesOfOtherLetters) {
  struct Case {
    const char* glob;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.png", "\u00dcbersicht.PNG", true},
      {"\u00fcber*", "\u00dcBERSICHT.png", true},
      {"\u00fcber*", "uber.png", false},
      {"*\u00df", "Fu\u00df", true},
      {"*\u00df", "STRASSE", false},
      {"*.k", "x.\u212a", true},  // the Kelvin sign lower-cases to "k"
      {"?.txt", "\u00e9.txt", true},
      {"??.txt", "\u00e9.txt", false},
      {"*?", "\u00e9", true},
      {"*??", "\u00e9", false},
      {"\u00e9*\u00e9", "\u00c9\u00e9", true},
      {"\u00e9*\u00e9", "\u00e9", false},  // one character cannot end both sides
      {"\u00e9?*\u00e9", "\u00e9\u00e9", false},
      {"[\u00e9-\u00ef]*", "\u00cdx", true},
      {"[!\u00e9]*", "\u00c9x", false},
      {"*\u0130", "x\u0130", true},  // both sides become "i" with a combining dot
      {"*\u0130", "xi", false},
      {"*.txt", "a\xff.txt", true},  // not UTF-8: a replacement character per stray byte
      {"?.txt", "\xff.txt", true},
      {"??.txt", "\xff.txt", false},
      {"*a*b", "\u00dcbersicht-A-B", true},
      {"*a*b", "\u00dcbersicht-B-A", false},
      {"scan-??.*", "SCAN-\u00e401.jpeg", false},
      {"scan-??.*", "SCAN-\u00e41.jpeg", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooserGlobs(glob_patterns({c.glob})).matches(c.name), c.matches) << c.glob << " / " << c.name;
}

TEST(PickerNames, ASaveNameGetsTheTypesExtensionWhenItHasNoTypeOfItsOwn) {
  const ChooserFilter text = globs({"*.txt"});
  const ChooserFilter png = globs({"*.png", "*.PNG"});
  // Has no glob, so there is no extension to take from it and "notes" must stay unchanged.
  ChooserFilter mime_only{"Pictures", {{FilterPattern::Kind::MimeType, "image/png"}}};
  struct Case {
    const char* name;
    const ChooserFilter* filter;
    const char* saved;
  };
  // An ending that counts as a type is kept, even one foreign to the filter, as with diagram.jpg.
  // Endings such as 2024 and qqqzz do not count, so .png is added after them. A trailing dot is
  // removed and nothing is added, with or without a filter, which lets a user ask for no
  // extension. A leading dot alone, as in .profile, leaves the name as it is.
  const Case cases[] = {
      {"notes", &text, "notes.txt"},        {"notes.TXT", &text, "notes.TXT"},  {".profile", &text, ".profile"},
      {"notes.", &text, "notes"},           {"notes.", nullptr, "notes"},       {"notes", &mime_only, "notes"},
      {"notes", nullptr, "notes"},          {"diagram", &png, "diagram.png"},   {"diagram.jpg", &png, "diagram.jpg"},
      {"scan.2024", &png, "scan.2024.png"}, {"diagram.", &png, "diagram"},      {"report.qqqzz", &png, "report.qqqzz.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(complete_extension(c.name, c.filter), c.saved) << c.name;
}

TEST(PickerNames, ChangingTheTypeSwapsOnlyTheOldTypesExtension) {
  const ChooserFilter jpeg = globs({"*.jpg", "*.jpeg"});
  const ChooserFilter png = globs({"*.png"});
  const ChooserFilter any = globs({"*"});
  struct Case {
    const char* name;
    const ChooserFilter* previous;
    const ChooserFilter* next;
    std::optional<std::string> renamed;
  };
  // nullopt means the name stays. A swap needs three things: the name ends in an extension of the
  // previous type, ignoring case; something stands before it, which .jpg lacks; and the next type
  // names an extension, which "*" does not. So holiday.JPEG matches *.jpeg and becomes
  // holiday.png.
  const Case cases[] = {
      {"holiday.JPEG", &jpeg, &png, "holiday.png"},
      {"holiday.jpg", &jpeg, &png, "holiday.png"},
      {"holiday.tiff", &jpeg, &png, std::nullopt},
      {"README", &jpeg, &png, std::nullopt},
      {"shot.png", &jpeg, &png, std::nullopt},
      {".jpg", &jpeg, &png, std::nullopt},
      {"holiday.jpg", nullptr, &png, std::nullopt},
      {"holiday.jpg", &jpeg, &any, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(swap_extension(c.name, c.previous, *c.next), c.renamed) << c.name;
}

TEST(PickerNames, TheStemOfTheLastNameIsSelectedWhereItStands) {
  using Range = std::pair<std::size_t, std::size_t>;
  struct Case {
    const char* text;
    bool hidden;
    Range range;
  };
  const Case cases[] = {
      {"archive.tar.gz", false, {0, 11}}, {".bashrc", false, {0, 7}},      {"notes", false, {0, 5}},
      {"Report.final.pdf", false, {0, 12}}, {"Budget", true, {0, 6}},     {"", false, {0, 0}},
      {"/", false, {0, 1}},               {".", false, {0, 1}},            {"a/..", false, {0, 4}},
      {"dir/notes.txt", false, {4, 9}},   {"dir/notes.txt/.", false, {4, 9}}, {"d\u00e9j\u00e0.txt", false, {0, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(picker_name_stem(c.text, c.hidden), c.range) << c.text;
}

TEST(PickerNames, TheFieldStandsForTheNameWithItsHiddenEnd) {
  const std::optional<HiddenSuffix> notes = HiddenSuffix{"Notes", ".txt"};
  const std::optional<HiddenSuffix> budget = HiddenSuffix{"Budget", ".ods"};
  const std::optional<HiddenSuffix> archive = HiddenSuffix{"archive.tar", ".gz"};
  struct Case {
    // A pointer to one of the optionals above, so a case can share them; the none entry is an
    // empty optional, not a null pointer.
    const std::optional<HiddenSuffix>* hidden;
    const char* text;
    const char* name;
  };
  const std::optional<HiddenSuffix> none;
  // The hidden end is added unless the text brings its own type, as Minutes.md does; 2024 does not
  // count as one. With archive.tar shown for archive.tar.gz, backup.tar still gets .gz although it
  // ends in an extension. Text that reads as something other than a plain name is left alone: a
  // tilde, blanks, a slash, a leading dot or file:x.
  const Case cases[] = {
      {&none, "Minutes", "Minutes"},        {&notes, "Notes", "Notes.txt"},        {&notes, "Minutes", "Minutes.txt"},
      {&notes, "Minutes.md", "Minutes.md"}, {&notes, "Minutes.txt", "Minutes.txt"}, {&budget, "Budget 2", "Budget 2.ods"},
      {&budget, "~", "~"},                  {&budget, "  ", "  "},                  {&budget, "a/b", "a/b"},
      {&budget, ".hidden", ".hidden"},      {&budget, "file:x", "file:x"},          {&archive, "backup.tar", "backup.tar.gz"},
      {&notes, "scan.2024", "scan.2024.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(full_name_from_entry(*c.hidden, c.text), c.name) << c.text;
}

class SaveChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("tw-save-checks-" + std::to_string(getpid()));
    // Clears what an earlier run with the same process id may have left, since the tests count on
    // an empty folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Must come before the removal: a test may leave the folder without write permission, and then
    // the entries in it could not be deleted.
    fs::permissions(folder_, fs::perms::owner_all);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(SaveChecks, TheTestWriteLeavesNothingAndTheTargetsOwnEntryCounts) {
  EXPECT_EQ(save_target_check(folder_, folder_ / "new.txt"), SaveCheck::Free);
  EXPECT_TRUE(fs::is_empty(folder_)) << "the test file is removed";
  // The unnamed stream is destroyed at the end of this statement, so the file is written and
  // closed before the check looks for it.
  std::ofstream(folder_ / "old.txt") << "x";
  EXPECT_EQ(save_target_check(folder_, folder_ / "old.txt"), SaveCheck::Exists);
  // The link's target does not exist, so a check that followed the link would call the name free.
  // The entry itself must count.
  fs::create_symlink(folder_ / "nowhere", folder_ / "dangling");
  EXPECT_EQ(save_target_check(folder_, folder_ / "dangling"), SaveCheck::Exists) << "the name is taken";
  // A missing folder is reported as Failed, apart from the Denied of a folder that refuses writes.
  EXPECT_EQ(save_test((folder_ / "missing").string()), SaveCheck::Failed);
}

TEST_F(SaveChecks, RefusedWritesAreSortedByTheirCause) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder modes";
  std::ofstream(folder_ / "locked.txt") << "x";
  fs::permissions(folder_ / "locked.txt", fs::perms::owner_read);
  EXPECT_EQ(file_writable_check(folder_ / "locked.txt"), SaveCheck::ReadOnlyFile);
  // A missing file gives Failed, so this check is meant for files that already exist.
  EXPECT_EQ(file_writable_check(folder_ / "gone.txt"), SaveCheck::Failed);
  // Done only after locked.txt is in place, because nothing can be created here from now on. Read
  // and execute stay, so looking up new.txt still works and the refusal comes from the write
  // alone.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(save_test(folder_), SaveCheck::Denied);
  EXPECT_EQ(save_target_check(folder_, folder_ / "new.txt"), SaveCheck::Denied);
  struct Case {
    int error;
    SaveCheck code;
  };
  // Two causes share each of the first two results: missing permission and a read-only file system
  // give Denied, a full disk and an exceeded quota give NoSpace. EIO stands for the errors with no
  // result of their own.
  for (const Case& c : {Case{EACCES, SaveCheck::Denied}, Case{EROFS, SaveCheck::Denied}, Case{ENOSPC, SaveCheck::NoSpace},
                        Case{EDQUOT, SaveCheck::NoSpace}, Case{EIO, SaveCheck::Failed}})
    EXPECT_EQ(classify_save_error(c.error), c.code) << c.error;
}

}  // namespace
}  // namespace tw
