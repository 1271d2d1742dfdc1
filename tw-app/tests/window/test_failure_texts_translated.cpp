// The failure page's codes through a real catalogue: a system sentence in the user's language
// is known by its translation, and the hint shows the translated sentence.
#include <gtest/gtest.h>

#include <string>

#include "tw-app/window/file_ops/failure_dialog.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

class TranslatedFailures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string mo = test::build_mo({
        {"", "Content-Type: text/plain; charset=UTF-8\n"},
        {"Access is denied.", "Zugriff verweigert."},
        {"The media is write protected.", "Der Datenträger ist schreibgeschützt."},
        {"Error {code}: {message}", "Fehler {code}: {message}"},
    });
    const std::string dir = std::string(g_get_user_data_dir()) + "/locale/de/LC_MESSAGES";
    g_mkdir_with_parents(dir.c_str(), 0700);
    ASSERT_TRUE(g_file_set_contents((dir + "/tidewell.mo").c_str(), mo.data(), static_cast<gssize>(mo.size()), nullptr));
    ASSERT_TRUE(install_catalogue("tidewell"));
  }
};

TEST_F(TranslatedFailures, SystemSentencesAreKnownInEitherLanguage) {
  struct Case {
    const char* error;
    const char* hint;
    bool write_protected;
  } cases[] = {
      {"Kopieren von a.txt: Zugriff verweigert.", "Fehler 0x80070005: Zugriff verweigert.", false},
      {"Could not copy a.txt: Access is denied.", "Fehler 0x80070005: Zugriff verweigert.", false},
      {"x: Der Datenträger ist schreibgeschützt.", "Fehler 0x80070013: Der Datenträger ist schreibgeschützt.", true},
      {"Der Datenträger ist schreibgeschützt.", "Fehler 0x80070013: Der Datenträger ist schreibgeschützt.", true},
      // Only the part after the last ": " is compared.
      {"Zugriff verweigert.: sonst etwas", "Zugriff verweigert.: sonst etwas", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_code_hint(c.error), c.hint) << c.error;
    EXPECT_EQ(is_write_protected_text(c.error), c.write_protected) << c.error;
  }
  ItemFailure copy;
  copy.message = "Kopieren: Zugriff verweigert.";
  EXPECT_EQ(failure_dialog_texts(FailureKind::Unexpected, copy, false, "").hint, "Fehler 0x80070005: Zugriff verweigert.");
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // The language must be chosen before GLib first reads it.
  g_setenv("LANGUAGE", "de", TRUE);
  g_setenv("LC_ALL", "C.UTF-8", TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
