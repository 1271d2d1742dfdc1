// Translation through the installed catalogue. The catalogue is installed once for the whole
// process, before any test runs, from a file made for these tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

using namespace std::string_literals;

const std::string kHeader =
    "Content-Type: text/plain; charset=UTF-8\n"
    "Plural-Forms: nplurals=3; plural=n==1 ? 0 : n==0 ? 5 : 1;\n";

std::vector<test::MoEntry> catalogue_entries() {
  return {
      {"", kHeader},
      {"Cancel", "Abbrechen"},
      {"Dup", "first"},
      {"Dup", "second"},
      {"Empty", ""},
      {"{count} of {total}", "{total} insgesamt, davon {count}"},
      {context_key("month in a date", "November"), "novembre"},
      {context_key("details pane", "Details"), "Einzelheiten"},
      {"{count} file\0{count} files"s, "{count} Datei\0{count} Dateien\0{count} Dateien (viele)"s},
      {"{n} one\0{n} ones"s, "{n} nur eins"},
      {"{n} blank\0{n} blanks"s, "\0\0"s},
  };
}

TEST(InstalledCatalogue, IsInstalledOnce) {
  const Catalogue* catalogue = installed_catalogue();
  ASSERT_NE(catalogue, nullptr);
  EXPECT_EQ(catalogue->language, "de");
  EXPECT_EQ(catalogue->plural_count, 3u);
  EXPECT_FALSE(install_catalogue("tidewell"));
  EXPECT_EQ(installed_catalogue(), catalogue);
}

TEST(InstalledCatalogue, Translates) {
  EXPECT_EQ(translate("Cancel"), "Abbrechen");
  EXPECT_EQ(translate("Not in the catalogue"), "Not in the catalogue");
  EXPECT_EQ(translate("Dup"), "second");
  EXPECT_EQ(translate("Empty"), "Empty");
  EXPECT_EQ(translate(""), kHeader);
  EXPECT_EQ(translate("November"), "November");  // only under its context
  EXPECT_EQ(translate_template_text(std::nullopt, "Cancel"), "Abbrechen");
  EXPECT_EQ(translate_template_text("details pane", "Details"), "Einzelheiten");
}

TEST(InstalledCatalogue, TranslatesInContext) {
  EXPECT_EQ(translate_in_context("month in a date", "November"), "novembre");
  EXPECT_EQ(translate_in_context("month", "November"), "November");  // the id, not the context
  EXPECT_EQ(translate_in_context("missing context", "Cancel"), "Cancel");

  const std::string id = "November";
  const std::string_view found = translate_in_context_view("month in a date", id);
  EXPECT_EQ(found, "novembre");
  const std::string_view missing = translate_in_context_view("month", id);
  EXPECT_EQ(missing.data(), id.data());

  EXPECT_EQ(find_context_translation("month in a date", "November"), "novembre");
  EXPECT_EQ(find_context_translation("month", "November"), std::nullopt);
}

TEST(InstalledCatalogue, ChoosesPluralForms) {
  struct Case {
    const char* singular;
    const char* plural;
    std::uint64_t count;
    const char* expected;
  };
  const Case cases[] = {
      {"{count} file", "{count} files", 1, "{count} Datei"},
      {"{count} file", "{count} files", 2, "{count} Dateien"},
      // The rule gives 5 for 0, limited to the last of the three forms.
      {"{count} file", "{count} files", 0, "{count} Dateien (viele)"},
      // An entry with a single form gives it for every count.
      {"{n} one", "{n} ones", 1, "{n} nur eins"},
      {"{n} one", "{n} ones", 7, "{n} nur eins"},
      // No entry or an empty form: the English choice by the English rule.
      {"{n} blank", "{n} blanks", 1, "{n} blank"},
      {"{n} blank", "{n} blanks", 0, "{n} blanks"},
      {"{n} new", "{n} news", 1, "{n} new"},
      {"{n} new", "{n} news", 0, "{n} news"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.singular) + " / " + std::to_string(c.count));
    EXPECT_EQ(translate_plural(c.singular, c.plural, c.count), c.expected);
  }
}

TEST(InstalledCatalogue, TranslateFormatFillsTheTranslation) {
  EXPECT_EQ(translate_format("{count} of {total}", {{"count", "3"}, {"total", "10"}}),
            "10 insgesamt, davon 3");
  EXPECT_EQ(translate_format("{count} left", {{"count", "3"}}), "3 left");
}

// Readers on other threads see the complete catalogue without locking.
TEST(InstalledCatalogue, ReadableFromManyThreads) {
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (translate("Cancel") != "Abbrechen" ||
            translate_plural("{count} file", "{count} files", i) ==
                std::string_view("{count} files"))
          ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // Before anything asks GLib for the data folders, which it reads only once.
  tw::test::TempTree tree;
  tree.write("user/locale/de/LC_MESSAGES/tidewell.mo", tw::test::build_mo(tw::catalogue_entries()));
  g_setenv("XDG_DATA_HOME", (tree.root() + "/user").c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (tree.root() + "/none").c_str(), TRUE);
  g_setenv("LANGUAGE", "de", TRUE);
  if (!tw::install_catalogue("tidewell")) {
    std::fprintf(stderr, "the test catalogue was not installed\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
