// Number and date texts through an installed catalogue, which can change separators, unit
// words, patterns and calendar names. Installed once for the process, before any test.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tw-core/format/calendar_names.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

using namespace std::string_literals;

// A key or text with an embedded zero byte holds the singular and plural forms, joined as in an MO
// file; the s suffix keeps what follows the zero, which a plain literal would lose. The empty key
// is the header, whose rule n>1 picks the first form for 0 and 1. November differs in its capital
// between the two month contexts, so mixing them up shows. The percent sign in ma% shows whether
// an inserted name is wrongly expanded as a pattern.
std::vector<test::MoEntry> catalogue_entries() {
  return {
      {"", "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=n>1;\n"},
      {context_key("thousands separator", ","), "."},
      {context_key("decimal separator", "."), ","},
      {"KB", "kB"},
      {"{whole}.{fraction} {unit}", "{whole},{fraction} {unit}"},
      {"{bytes} byte\0{bytes} bytes"s, "{bytes} octet\0{bytes} octets"s},
      {"{short} ({bytes} byte)\0{short} ({bytes} bytes)"s,
       "{short} ({bytes} octet)\0{short} ({bytes} octets)"s},
      {"{files} Files, {folders} Folders", "{files} fichiers, {folders} dossiers"},
      {context_key("month in a date", "November"), "novembre"},
      {context_key("month in a date", "January"), "janvier"},
      {context_key("month", "November"), "Novembre"},
      {context_key("weekday", "Tuesday"), "mardi"},
      {context_key("weekday", "Thursday"), "jeudi"},
      {context_key("abbreviated weekday", "Tue"), "ma%"},
      {"%B %-d, %Y", "%-d %B %Y"},
      {"{day}, {date}, {clock}", "{day} {date} à {clock}"},
      {"Today at {clock}", "Aujourd’hui à {clock}"},
      {"Not provided", "Non fourni"},
  };
}

constexpr const char* kNbsp = "\u00a0";

TEST(TranslatedNumbers, UseCatalogueWordsAndSeparators) {
  const std::string nb = kNbsp;
  EXPECT_EQ(format_size(1), "1 octet");
  EXPECT_EQ(format_size(0), "0 octet");  // this language's rule uses the singular for 0
  EXPECT_EQ(format_size(1536), "1,5 kB");
  EXPECT_EQ(format_size(102400), "100 kB");  // untranslated pattern
  // The catalogue entries hold ordinary spaces, yet compact texts must still come out with
  // no-break ones.
  EXPECT_EQ(format_size_compact(1536), "1,50" + nb + "kB");
  EXPECT_EQ(format_size_compact(1000), "1.000" + nb + "octets");
  EXPECT_EQ(format_byte_count(1234567), "1.234.567" + nb + "octets");
  EXPECT_EQ(format_size_with_bytes(1536), "1,50" + nb + "kB (1.536" + nb + "octets)");
  EXPECT_EQ(format_count(1234567), "1.234.567");
  EXPECT_EQ(format_file_folder_counts(1234, 2), "1.234 fichiers, 2 dossiers");
  // Whole kilobytes group by the locale (C.UTF-8 here), not by the catalogue.
  EXPECT_EQ(format_value_with_unit(true, 1234567890), "1,205,633" + nb + "kB");
}

TEST(TranslatedDates, CatalogueNamesAndPatterns) {
  GDateTime* moment = g_date_time_new_utc(2033, 11, 22, 13, 44, 55);  // a Tuesday
  {
    // Copied, because a later setlocale call may overwrite the string it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The expected nov. has no catalogue entry, so this test needs the French locale installed on
    // the machine.
    ASSERT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr);
    // Names the catalogue lacks (the abbreviated month) come from the C library.
    EXPECT_EQ(format_calendar_pattern(moment, "%^B|%B|%OB|%A|%a|%b"),
              "NOVEMBRE|novembre|Novembre|mardi|ma%|nov.");
    std::setlocale(LC_ALL, saved.c_str());
  }
  // Same calendar day as the moment, which selects the Today pattern and leaves out the date.
  GDateTime* now = g_date_time_new_utc(2033, 11, 22, 20, 0, 0);
  EXPECT_EQ(relative_day_time(moment, now, LocaleFormats{}, 0), "Aujourd’hui à 13:44");
  g_date_time_unref(now);
  g_date_time_unref(moment);

  // Second 0 is midnight on 1 January only in UTC; a zone west of it would give 31 December.
  g_setenv("TZ", "UTC", TRUE);
  EXPECT_EQ(long_time_text(true, 0), "jeudi 1 janvier 1970 à 00:00:00");
  EXPECT_EQ(long_time_text(false, 0), "Non fourni");
  // A negative time counts as missing here even though the flag says it is present.
  EXPECT_EQ(long_time_text_nonnegative(true, -5), "Non fourni");
}

}  // namespace
}  // namespace tw

// The order matters: the catalogue file and the variables that lead to it must exist before
// install_catalogue runs, and the tests come last. The tree is a local of main, so it stays in
// scope until they have finished.
int main(int argc, char** argv) {
  tw::test::TempTree tree;
  tree.write("user/locale/fr/LC_MESSAGES/tidewell.mo", tw::test::build_mo(tw::catalogue_entries()));
  g_setenv("XDG_DATA_HOME", (tree.root() + "/user").c_str(), TRUE);
  // Points at a directory where nothing is written, so a catalogue installed on the system cannot
  // stand in for this one.
  g_setenv("XDG_DATA_DIRS", (tree.root() + "/none").c_str(), TRUE);
  g_setenv("LANGUAGE", "fr", TRUE);
  if (!tw::install_catalogue("tidewell")) {
    std::fprintf(stderr, "the test catalogue was not installed\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
