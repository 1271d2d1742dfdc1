/*
 * Checks how a file dialog request is read and how its answer is written, without a bus or a
 * window. Options are written as GVariant text, parsed into a real dictionary and given to the
 * parser, which yields either typed options or a refusal meant for the caller. Those parsed
 * options then feed the later stages: the title shown, and the results built from the user's
 * answer. Window handles and filter globs are tested on their own. Most tests walk a table of
 * cases, so a new rule usually needs just a new row.
 */
#include "tw-core/integration/file_chooser_request.hpp"

#include <gtest/gtest.h>

#include "tw-core/wildcard/wildcard.hpp"

namespace tw {
namespace {

// Needs the whole text to be one a{sv} dictionary, since trailing characters are an error when no
// end pointer is given. Bad text fails the test but still returns an empty dictionary, so the
// caller never handles a null variant.
OwnedVariant options_of(const std::string& text) {
  GError* error = nullptr;
  GVariant* value = g_variant_parse(G_VARIANT_TYPE("a{sv}"), text.c_str(), nullptr, nullptr, &error);
  if (value == nullptr) {
    ADD_FAILURE() << text << ": " << error->message;
    g_error_free(error);
    return own_variant(g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0));
  }
  return own_variant(value);
}

std::expected<ChooserOptions, ChooserOptionsError> parse(const char* method, const std::string& options,
                                                        const char* title = "") {
  // The temporary variant lives until the call has returned, so the raw pointer is valid just that
  // long.
  return parse_chooser_options(method, title, options_of(options).get());
}

// Builds an array in GVariant text: names(2) gives "[b'f', b'f']".
std::string names(std::size_t count, const char* name = "b'f'") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::string(name);
  return out + "]";
}

// Each filter gets its own name and pattern, so no two are equal: the second is ('F1', [(uint32 0,
// '*.1')]).
std::string filters(std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += std::format("{}('F{}', [(uint32 0, '*.{}')])", i ? ", " : "", i, i);
  return out + "]";
}

TEST(ChooserOptions, RefusesWhatNoDialogCanShow) {
  const std::string long_name(1025, 'n');
  struct Case {
    const char* method;
    std::string options;
    std::string refusal;
  };
  // The counts sit just past the limit. 257 files or filters are refused, and 256 filters fail as
  // well once a current filter that equals none of them makes 257. The 1025-byte name is refused
  // with only its first 1024 bytes quoted, so a caller cannot make the message grow. The empty
  // file list is written "@aay []" because a bare [] has no type.
  const std::vector<Case> cases = {
      {"OpenFiles", "{}", "Unknown file chooser method: OpenFiles"},
      {"SaveFiles", "{}", "No files to save were named."},
      {"SaveFiles", "{'files': <@aay []>}", "No files to save were named."},
      {"SaveFiles", "{'files': <" + names(257) + ">}", "The request lists too many files."},
      {"SaveFiles", "{'files': <[b'.']>}", "Not a file name: ."},
      {"SaveFiles", "{'files': <[b'..']>}", "Not a file name: .."},
      {"SaveFiles", "{'files': <[b'a/b']>}", "Not a file name: a/b"},
      {"SaveFiles", "{'files': <[b'']>}", "Not a file name: "},
      {"SaveFiles", "{'files': <[b'" + long_name + "']>}", "Not a file name: " + std::string(1024, 'n')},
      {"OpenFile", "{'filters': <" + filters(257) + ">}", "The request lists too many filters."},
      {"OpenFile", "{'filters': <" + filters(256) + ">, 'current_filter': <('X', [(uint32 0, '*.x')])>}",
       "The request lists too many filters."},
      {"SaveFile", "{'current_name': <'a/b'>}", "Not a file name: a/b"},
      {"SaveFile", "{'current_name': <'..'>}", "Not a file name: .."},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.method, c.options);
    ASSERT_FALSE(parsed) << c.method << " " << c.options.substr(0, 80);
    // The options are cut to 80 characters in messages, as the rows with 257 entries run to
    // thousands.
    EXPECT_EQ(parsed.error().text, c.refusal) << c.options.substr(0, 80);
  }
}

TEST(ChooserOptions, ReadsFilesFiltersAndFolders) {
  // A name followed by one NUL byte, as bytestrings travel, is the name.
  auto files = parse("SaveFiles", "{'files': <[b'one.txt', b'two']>, 'current_folder': <b'/srv/out'>}");
  ASSERT_TRUE(files) << files.error().text;
  EXPECT_EQ(std::get<SaveFilesMode>(files->mode).files, (std::vector<std::string>{"one.txt", "two"}));
  EXPECT_EQ(files->start_folder, "/srv/out");

  // Patterns of unknown kinds go, and a filter left empty goes with them; the current filter
  // selects its equal instead of being added twice.
  auto open = parse("OpenFile",
                    "{'filters': <[('Odd', [(uint32 2, 'x')]), ('Text', [(uint32 0, '*.txt'), (uint32 1, 'text/plain')])]>,"
                    " 'current_filter': <('Text', [(uint32 0, '*.txt'), (uint32 1, 'text/plain')])>,"
                    " 'multiple': <true>, 'directory': <'yes'>, 'accept_label': <'  '>}");
  ASSERT_TRUE(open) << open.error().text;
  ASSERT_EQ(open->filters.size(), 1u);
  EXPECT_EQ(open->filters[0].name, "Text");
  EXPECT_EQ(open->current_filter, 0u);
  EXPECT_TRUE(std::get<OpenFileMode>(open->mode).multiple);
  EXPECT_FALSE(std::get<OpenFileMode>(open->mode).directory) << "a value of another type counts as absent";
  EXPECT_FALSE(open->accept_label) << "a blank label is no label";

  // Here the current filter equals none in the list, so it is appended and selected: two filters,
  // index 1.
  auto added = parse("OpenFile", "{'filters': <[('A', [(uint32 0, '*.a')])]>, 'current_filter': <('B', [(uint32 0, '*.b')])>}");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->filters.size(), 2u);
  EXPECT_EQ(added->current_filter, 1u);
}

TEST(ChooserOptions, TakesTheSaveNameAndFolderFromTheCurrentFile) {
  struct Case {
    std::string options;
    std::string name;
    std::optional<std::string> start;
    bool from_file;
  };
  // The current file gives both the name and the folder, and its folder beats current_folder:
  // /home/u wins over /tmp. An explicit current_name beats the file's name even when empty, so the
  // second row expects no name at all. The flag is set only when the folder came from the file.
  const std::vector<Case> cases = {
      {"{'current_file': <b'/home/u/report.odt'>}", "report.odt", "/home/u", true},
      {"{'current_file': <b'/home/u/report.odt'>, 'current_name': <''>}", "", "/home/u", true},
      {"{'current_file': <b'/home/u/report.odt'>, 'current_folder': <b'/tmp'>}", "report.odt", "/home/u", true},
      {"{'current_name': <'new.txt'>, 'current_folder': <b'/tmp'>}", "new.txt", "/tmp", false},
      // A relative folder, or one with a NUL before its end, is no folder.
      {"{'current_folder': <b'tmp'>}", "", std::nullopt, false},
      {"{'current_folder': <[byte 0x2f, 0x61, 0x00, 0x62, 0x00]>}", "", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto parsed = parse("SaveFile", c.options);
    ASSERT_TRUE(parsed) << c.options << ": " << parsed.error().text;
    EXPECT_EQ(std::get<SaveFileMode>(parsed->mode).current_name, c.name) << c.options;
    EXPECT_EQ(parsed->start_folder, c.start) << c.options;
    EXPECT_EQ(parsed->start_from_current_file, c.from_file) << c.options;
  }
}

TEST(ChooserOptions, TitlesADialogByWhatItDoesWhenItsTitleSaysNothing) {
  struct Case {
    const char* method;
    const char* options;
    const char* title;
    const char* shown;
  };
  // A title says nothing when it is blank, is "all files" in any case, or repeats a filter's name
  // once trimmed, as " Images " does. The default then follows the action; SaveFiles asks for a
  // folder, since the names are already fixed. A title that does say something is shown as it
  // came, outer spaces included.
  const std::vector<Case> cases = {
      {"OpenFile", "{}", "", "Open"},
      {"OpenFile", "{'directory': <true>}", " ", "Select Folder"},
      {"OpenFile", "{}", "ALL Files", "Open"},
      {"OpenFile", "{'filters': <[('Images', [(uint32 0, '*.png')])]>}", " Images ", "Open"},
      {"SaveFile", "{}", "", "Save As"},
      {"SaveFiles", "{'files': <[b'a']>}", "", "Select Folder"},
      {"OpenFile", "{}", "  Pick a photo ", "  Pick a photo "},
  };
  for (const Case& c : cases) {
    auto parsed = parse(c.method, c.options, c.title);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(picker_title(*parsed), c.shown) << c.method << " '" << c.title << "'";
  }
}

// A picker's filters match with the shared glob matcher on case-folded texts.
TEST(ChooserOptions, AttachesOnlyToAWaylandHandleTheCompositorCanRead) {
  // The handle is what follows "wayland:", and it must not be empty. A line break or a non-ASCII
  // letter rejects it whole rather than being stripped, and other prefixes such as x11: give none.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"wayland:abc-123_XY", "abc-123_XY"},
      {"wayland:", std::nullopt},
      {std::string("wayland:ab\ncd"), std::nullopt},
      {"wayland:caf\xc3\xa9", std::nullopt},
      {"x11:0x3a00004", std::nullopt},
      {"way", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [parent, handle] : cases) EXPECT_EQ(wayland_parent_handle(parent), handle) << parent;
}

TEST(ChooserOptions, MatchesNamesAgainstFilterGlobs) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A ] right after the opening bracket is a member of the set, so "[]x]" matches both ] and x. A
  // bracket that is never closed stands for itself, as in "a[b". The star matches an empty name,
  // while ? needs one character.
  const std::vector<Case> cases = {
      {"*.JPG", "photo.jpg", true}, {"[!a]*", "apple", false}, {"[!a]*", "pear", true},
      {"[]x]", "]", true},          {"[]x]", "x", true},        {"a[b", "a[b", true},
      {"*", "", true},              {"?", "", false},           {"*.tar.gz", "A.TAR.GZ", true},
      {"[a-c]?.txt", "bz.txt", true}, {"[a-c]?.txt", "dz.txt", false}, {"*.ÄPFEL", "x.äpfel", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(glob_matches(fold_wildcard_case(c.pattern), fold_wildcard_case(c.name)), c.matches)
        << c.pattern << " " << c.name;
}

TEST(ChooserOptions, BuildsTheResultsTheCallerReads) {
  auto print = [](const PortalResults& results) {
    // FALSE leaves the type off the outer dictionary, so an empty one prints as {}. Values inside
    // variants still print theirs, hence "uint32 0" and "@as []" in the expected texts.
    gchar* text = g_variant_print(results.results.get(), FALSE);
    std::string out = std::to_string(results.response) + " " + text;
    g_free(text);
    return out;
  };
  auto open = parse("OpenFile", "{'filters': <[('A', [(uint32 0, '*.a')])]>, 'choices': <[('enc', 'Encoding', [('u', 'UTF-8'), ('l', 'Latin-1')], 'u'), ('crlf', 'CRLF', @a(ss) [], 'false')]>}");
  auto save = parse("SaveFile", "{}");
  auto many = parse("SaveFiles", "{'files': <[b'a.txt', b'b c']>}");
  // The table below dereferences all three, so a failed parse has to stop the test here.
  ASSERT_TRUE(open && save && many);
  struct Case {
    // Points into the parsed results above, which outlive the table.
    const ChooserOptions* options;
    ChooserAnswer answer;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {&*open, ChooserCancelled{}, "1 {}"},
      {&*open, ChooserEnded{}, "2 {}"},
      {&*open, ChooserChosen{0, {"/a/x.a"}, {{"enc", "l"}}, true},
       "0 {'uris': <['file:///a/x.a']>, 'current_filter': <('A', [(uint32 0, '*.a')])>, 'choices': <[('enc', 'l'), "
       "('crlf', 'false')]>, 'writable': <true>}"},
      // A filter index beyond the list writes no filter; a save writes no "writable".
      {&*save, ChooserChosen{3, {"/a/n.txt"}, {}, true}, "0 {'uris': <['file:///a/n.txt']>}"},
      {&*many, ChooserChosen{std::nullopt, {"/out"}, {}, false},
       "0 {'uris': <['file:///out/a.txt', 'file:///out/b%20c']>}"},
      {&*many, ChooserChosen{}, "0 {'uris': <@as []>}"},
  };
  for (const Case& c : cases) EXPECT_EQ(print(build_portal_results(*c.options, c.answer)), c.printed);
}

}  // namespace
}  // namespace tw
