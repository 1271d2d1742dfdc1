/*
 * Checks what a user is shown for a file, worked out from its name, content type and folder class:
 * the visible part of the name, the type label, the art kind and the marking of text-direction
 * controls. The cases pass literal strings and compare results, so no file needs to exist. The
 * tests share no state and can run in any order, but the label test needs an English interface.
 * Name and type can disagree, and which one wins differs between the functions, so many cases pair
 * a name with a conflicting type.
 */
#include "tw-core/entry/type_names.hpp"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::string shown(std::string_view name, bool whole, bool extensions) {
  auto tail = shown_name(name, whole, extensions);
  // The tail is only measured, never compared: for "Notes.txt" a tail of ".txt" cuts 4 of 9 bytes
  // and leaves "Notes". No tail means the whole name is shown.
  return std::string(tail ? name.substr(0, name.size() - tail->size()) : name);
}

TEST(ShownName, HidesKnownExtensionsAndDesktopEndings) {
  EXPECT_EQ(shown("Notes.txt", false, false), "Notes");
  EXPECT_EQ(shown("Notes.txt", false, true), "Notes.txt");
  // The desktop ending goes even with extensions switched on, and in any letter case.
  EXPECT_EQ(shown("Firefox.DESKTOP", false, true), "Firefox");
  // Cutting the ending here would leave an empty name, so it stays.
  EXPECT_EQ(shown(".desktop", false, false), ".desktop");
  EXPECT_EQ(shown("archive.7z.001", false, false), "archive.7z.001");
  EXPECT_EQ(shown("report.final.txt", false, false), "report.final");
  EXPECT_EQ(shown("Photos.2024", true, false), "Photos.2024");
}

TEST(TypeLabel, FixedLabelsTypeDescriptionsAndFallbacks) {
  // The labels below are English text, so ASSERT ends the test here under another interface
  // language instead of failing label by label.
  ASSERT_TRUE(english_ui());
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NetworkShare, std::nullopt, "x"), "Network share");
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NotFolder, "application/zip", "a.zip"),
            "Compressed (zipped) Folder");
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NotFolder, "text/plain", "a"), "Text Document");
  // The label comes from the name's extension in capitals, not from the image type.
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NotFolder, "image/jpeg", "IMG.JPG"), "JPG File");
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NotFolder, "application/octet-stream", "data.bin3"),
            "BIN3 File");
  EXPECT_EQ(friendly_type_name_for_mime(FolderClass::NotFolder, std::nullopt, "README"), "File");
  auto pdf = friendly_type_name_for_mime(FolderClass::NotFolder, "application/x-zerosize", "a.pdf");
  // Either wording passes: the described type or the label built from the extension.
  EXPECT_TRUE(pdf == "PDF Document" || pdf == "PDF File") << pdf;
  // A leading dot still starts an extension here, whereas lowercase_extension gives nothing for
  // ".profile".
  EXPECT_EQ(extension_file_label(".bashrc"), "BASHRC File");
  EXPECT_EQ(extension_file_label("name."), std::nullopt);
}

TEST(TypeLabel, EnglishInterfaceByFirstLanguage) {
  const char* en_gb[] = {"en_GB.UTF-8", nullptr};
  const char* c[] = {"C.UTF-8", nullptr};
  const char* eng[] = {"eng", nullptr};
  const char* fr[] = {"fr_FR", "en", nullptr};
  EXPECT_TRUE(english_ui_for(en_gb));
  EXPECT_TRUE(english_ui_for(c));
  EXPECT_FALSE(english_ui_for(eng));
  // Only the first entry counts, so "en" as second choice does not make the interface English.
  EXPECT_FALSE(english_ui_for(fr));
}

// The last word of a name decides in any case, whole names included, and only words of the
// table's own length: first, last and middle words of the table, and near misses.
TEST(FileArt, KindsByTheLastWordOfTheName) {
  using K = FileArtKind;
  const std::pair<const char*, FileArtKind> cases[] = {
      {"notes.md", K::Text},          {"notes.MD", K::Text},          {"a.Markdown", K::Text},
      {"b.xlsx", K::Spreadsheet},     {"c.XLS", K::Spreadsheet},      {"p.jpeg", K::Image},
      {"clip.WebM", K::Video},        {"x.opus", K::Audio},           {"c", K::Code},
      {"main.c", K::Code},            {"H", K::Code},                 {"x.tar.gz", K::Archive},
      {"x.7z", K::Archive},           {"x.tzst", K::Archive},         {"tool.AppImage", K::Executable},
      {"s.bash", K::Script},          {"a.lnk", K::Shortcut},         {"app.desktop", K::Shortcut},
      {"pdf", K::Pdf},                {"x.pdf", K::Pdf},              {"x.m\u212Av", K::Video},
      {"x.desktopx", K::Document},    {"x.appimages", K::Document},   {"x.", K::Document},
      {"x.pd", K::Document},          {"x.pdff", K::Document},        {"x.p df", K::Document},
      {"report0", K::Document},       {"notes-final2", K::Document},  {"caf\u00e9", K::Document},
      {"x.mp3\u00e9", K::Document},  {"x.\u00e9", K::Document},     {"", K::Document},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(file_art_kind(name, std::nullopt), kind) << name;
  // Without a word of the table, the content type decides.
  EXPECT_EQ(file_art_kind("report0", "application/x-zerosize"), K::Document);
  // The same name gave Document above; the type is consulted only because "report0" matches no
  // word.
  EXPECT_EQ(file_art_kind("report0", "image/png"), K::Image);
  EXPECT_EQ(file_art_kind("x.zzqx", "audio/ogg"), K::Audio);
}

TEST(FileArt, ExtensionWordsWinOverContentTypes) {
  EXPECT_EQ(file_art_kind("a.py", "text/plain"), FileArtKind::Code);
  EXPECT_EQ(file_art_kind("notes", "text/csv"), FileArtKind::Spreadsheet);
  EXPECT_EQ(file_art_kind("x", "application/x-xz-compressed-tar"), FileArtKind::Archive);
  EXPECT_EQ(file_art_kind("x", std::nullopt), FileArtKind::Document);
  EXPECT_EQ(file_art_kind("run.SH", std::nullopt), FileArtKind::Script);
  EXPECT_TRUE(is_office_document("", "a.DOCX"));
  using K = OfficeKind;
  // Office kinds put the type first, the reverse of file_art_kind: an Excel type beats "a.doc",
  // while text/plain names no office kind and lets "a.pptx" decide.
  struct Case {
    const char* type;
    const char* name;
    std::optional<OfficeKind> kind;
  } kinds[] = {{"", "a.DOCX", K::Text},
               {"", "b.ott", K::Text},
               {"", "sheet.xlsm", K::Spreadsheet},
               {"", "t.OTS", K::Spreadsheet},
               {"", "deck.pptm", K::Presentation},
               {"", "deck.odp", K::Presentation},
               {"", ".docx", std::nullopt},
               {"", "a.docx.", std::nullopt},
               {"", "notes.txt", std::nullopt},
               // The type wins over the name.
               {"application/vnd.ms-excel", "a.doc", K::Spreadsheet},
               {"APPLICATION/VND.OASIS.OPENDOCUMENT.PRESENTATION-TEMPLATE", "x", K::Presentation},
               {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "", K::Text},
               {"text/plain", "a.pptx", K::Presentation}};
  for (const Case& c : kinds) EXPECT_EQ(office_document_kind(c.type, c.name), c.kind) << c.type << " " << c.name;
  EXPECT_EQ(office_extension_kind("a.xls"), K::Spreadsheet);
  EXPECT_FALSE(is_office_document("", ".docx"));
  EXPECT_TRUE(is_text_like("application/json", "x"));
  // SVG is XML text, yet its image type keeps it out of the text-like files.
  EXPECT_FALSE(is_text_like("image/svg+xml", "a.svg"));
  EXPECT_EQ(lowercase_extension(".profile"), "");
}

TEST(ShownName, BidiControlsCannotFakeAnEnding) {
  // "invoice" RLO "txt.exe" would read as "invoiceexe.txt".
  std::string name = "invoice\u202etxt.exe";
  std::string safe = isolate_bidi_controls(name);
  // U+2068 opens an isolate and U+2069 closes it, which also ends the override inside, so
  // "txt.exe" keeps its reading order.
  EXPECT_EQ(safe, "invoice\u2068\u202e\u2069txt.exe");
  EXPECT_EQ(isolate_bidi_controls("plain.txt"), "plain.txt");
  // U+2067 is itself an isolate, so it takes two closers, one for it and one for the wrapper. The
  // name's own U+2069 after b is dropped.
  EXPECT_EQ(isolate_bidi_controls("a\u2067b\u2069c"), "a\u2068\u2067\u2069\u2069bc");
}

TEST(ShownName, DirectionControlsAreShownAsTheirCodePoints) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"photo\u202Egnp.sh", "photo<U+202E>gnp.sh"},
      {"\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>"},
      {"a\u2066b\u2067c\u2068d\u2069", "a<U+2066>b<U+2067>c<U+2068>d<U+2069>"},
      {"\u200Eleft\u200Fright", "<U+200E>left<U+200F>right"},
      {"\u05E9\u05DC\u05D5\u05DD.txt", "\u05E9\u05DC\u05D5\u05DD.txt"},  // right-to-left letters stay
      {"plain.txt", "plain.txt"},
      {"\xff\u202E", "\xff\u202E"},  // not UTF-8: left alone
  };
  // One malformed byte leaves the whole name as it was, including the U+202E after it.
  for (const auto& c : cases) EXPECT_EQ(shown_with_visible_controls(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace tw
