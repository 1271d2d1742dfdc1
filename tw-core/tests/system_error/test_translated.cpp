// System messages through a real catalogue: translated texts are recognised as the statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

class Translated : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* data_home = g_get_user_data_dir();
    const std::string dir = std::string(data_home) + "/locale/de/LC_MESSAGES";
    g_mkdir_with_parents(dir.c_str(), 0700);
    const std::string po = dir + "/tidewell.po";
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"Access is denied.\"\nmsgstr \"Zugriff verweigert.\"\n\n"
                         "msgid \"The system cannot find the file specified.\"\n"
                         "msgstr \"Datei nicht gefunden.\"\n";
    const std::string command = "msgfmt -o '" + dir + "/tidewell.mo' '" + po + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(install_catalogue("tidewell"));
  }
};

TEST_F(Translated, SentencesAreTranslatedAndTranslationsRecognised) {
  EXPECT_EQ(system_status(0x80070005).text(), "Zugriff verweigert.");
  // An own text equal to a translation is that status and is kept as it is.
  const auto own = IoError::with_text(IoErrorKind::Other, "Zugriff verweigert.");
  EXPECT_EQ(system_error_from_io(own).code, 0x80070005u);
  EXPECT_EQ(system_error_text(own), "Zugriff verweigert.");
  GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                  "Error opening \u201C/srv/x\u201D: gone");
  EXPECT_EQ(file_error_text(e), "/srv/x: Datei nicht gefunden.");
  g_error_free(e);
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
