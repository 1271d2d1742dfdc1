// Where the catalogue is found: each case runs the probe in a fresh process with its own
// language list and data folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tw-core/tests/i18n/mo_fixture.hpp"

namespace tw {
namespace {

// What the probe wrote to each stream; both stay empty when it could not be started.
struct ProbeResult {
  std::string out;
  std::string err;
};

// Starts the probe with an environment built from nothing, so the language and data folder
// settings of whoever runs the tests cannot change a result. The ids become the probe's arguments.
ProbeResult run_probe(const std::map<std::string, std::string>& env_vars,
                      const std::vector<std::string>& ids) {
  const char* build_root = std::getenv("TW_BUILD_ROOT");
  const std::string probe =
      std::string(build_root != nullptr ? build_root : ".") + "/tw-core/tests/i18n/catalogue-probe";
  std::vector<std::string> env_text;
  for (const char* keep : {"PATH", "HOME", "TMPDIR"})
    if (const char* value = std::getenv(keep)) env_text.push_back(std::string(keep) + "=" + value);
  for (const auto& [name, value] : env_vars) env_text.push_back(name + "=" + value);
  // The pointers refer into env_text, so they are taken only once it is complete: a later
  // push_back could move the strings. GLib expects a null pointer at the end of this list and of
  // argv.
  std::vector<gchar*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The first argument is the program itself, and g_spawn_sync takes the path to run from there.
  std::vector<std::string> arg_text = {probe};
  arg_text.insert(arg_text.end(), ids.begin(), ids.end());
  std::vector<gchar*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = -1;
  GError* error = nullptr;
  ProbeResult result;
  if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    // ADD_FAILURE records the failure without leaving the function, so the caller still gets a
    // result, an empty one.
    ADD_FAILURE() << "probe did not start: " << error->message;
    g_error_free(error);
    return result;
  }
  // A probe that exits with an error fails the test but its output is still returned, which lets
  // the caller's own comparisons show what it printed.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
  // Copied before the buffers are freed; GLib hands both over to the caller.
  result.out = out;
  result.err = err;
  g_free(out);
  g_free(err);
  return result;
}

// Source text of a catalogue with a header and one message. The translation is pasted in
// unescaped, so a quote or backslash in it would have to be escaped already.
std::string po_with(const char* translation) {
  return std::string("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                     "msgid \"Cancel\"\nmsgstr \"") +
         translation + "\"\n";
}

// Gives each test a temporary tree with one user folder and two system folders. A test places
// catalogues with add or write_raw, then calls probe, which passes the folders on in the order
// user_, system1_, system2_.
class CatalogueSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = tree_.root() + "/user";
    system1_ = tree_.root() + "/sys1";
    system2_ = tree_.root() + "/sys2";
  }
  // data_dir has to lie below the tree's root, because the root and its slash are cut off: root +
  // "/sys1" with "de" becomes "sys1/locale/de/LC_MESSAGES/tidewell.mo". A failed assertion here
  // leaves only this helper, not the test that called it.
  void add(const std::string& data_dir, const std::string& language, const char* translation) {
    const std::string relative = data_dir.substr(tree_.root().size() + 1) + "/locale/" +
                                 language + "/LC_MESSAGES/tidewell.mo";
    ASSERT_FALSE(tree_.compile(relative, po_with(translation)).empty());
  }
  // Stores the bytes as they are, without compiling them, so a damaged file can be placed. The
  // result is the path that the tests look for in the warning.
  std::string write_raw(const std::string& data_dir, const std::string& language,
                        const std::string& bytes) {
    const std::string relative = data_dir.substr(tree_.root().size() + 1) + "/locale/" +
                                 language + "/LC_MESSAGES/tidewell.mo";
    return tree_.write(relative, bytes);
  }
  ProbeResult probe(const std::string& language) {
    return run_probe({{"LANGUAGE", language},
                      {"LANG", "C.UTF-8"},
                      {"XDG_DATA_HOME", user_},
                      {"XDG_DATA_DIRS", system1_ + ":" + system2_}},
                     {"Cancel"});
  }

  test::TempTree tree_;
  std::string user_, system1_, system2_;
};

TEST_F(CatalogueSearch, FollowsLanguageListAndFolderOrder) {
  add(user_, "fr", "Annuler (user fr)");
  add(system1_, "de", "Abbrechen (sys1 de)");
  add(system2_, "de", "Abbrechen (sys2 de)");
  add(system2_, "pl", "Anuluj (sys2 pl)");
  add(user_, "pl", "Anuluj (user pl)");
  add(system2_, "en_GB", "Cancel (en_GB)");
  struct Case {
    const char* languages;
    const char* expected;
  };
  const Case cases[] = {
      // An earlier language in a system folder beats a later one in the user's folder.
      {"de:fr", "installed=1\nlanguage=de\nAbbrechen (sys1 de)\n"},
      {"fr:de", "installed=1\nlanguage=fr\nAnnuler (user fr)\n"},
      // The user's folder beats the system folders for the same language.
      {"pl", "installed=1\nlanguage=pl\nAnuluj (user pl)\n"},
      // The search stops at "en", "C" and "POSIX", but not at en_GB (whose list goes on
      // with "en", so de is never reached).
      {"en:de", "installed=0\nlanguage=-\nCancel\n"},
      {"C:de", "installed=0\nlanguage=-\nCancel\n"},
      {"POSIX:de", "installed=0\nlanguage=-\nCancel\n"},
      {"en_GB:de", "installed=1\nlanguage=en_GB\nCancel (en_GB)\n"},
      {"ru", "installed=0\nlanguage=-\nCancel\n"},
      // Territory and code set variants are tried in turn; the name found is kept as written.
      {"de_DE.UTF-8", "installed=1\nlanguage=de\nAbbrechen (sys1 de)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.languages);
    const ProbeResult result = probe(c.languages);
    EXPECT_EQ(result.out, c.expected);
    // Finding nothing is no reason for a warning, so the cases with installed=0 expect silence
    // too.
    EXPECT_EQ(result.err, "");
  }
}

// With only a "de" file the same request reports "de"; here the file carries the full name, and
// that name is reported unshortened.
TEST_F(CatalogueSearch, ExactLanguageNameIsKept) {
  add(system2_, "de_DE.UTF-8", "Abbrechen (exact)");
  EXPECT_EQ(probe("de_DE.UTF-8").out, "installed=1\nlanguage=de_DE.UTF-8\nAbbrechen (exact)\n");
}

// A damaged file is refused with a warning naming it, and the search goes on.
TEST_F(CatalogueSearch, SkipsRejectedFilesWithWarning) {
  // Nineteen letters are too short for the header of a .mo file and lack its magic number.
  const std::string bad_user = write_raw(user_, "de", std::string(19, 'x'));
  std::string huge_count = test::build_mo({{"Cancel", "kaputt"}});
  // Offset 8 of a .mo header is the number of messages; with this count the tables would reach far
  // past the end of the file.
  test::poke(huge_count, 8, 0x7FFFFFFF);
  const std::string bad_sys1 = write_raw(system1_, "de", huge_count);
  add(system2_, "de", "Abbrechen (sys2 de)");
  const ProbeResult result = probe("de");
  EXPECT_EQ(result.out, "installed=1\nlanguage=de\nAbbrechen (sys2 de)\n");
  EXPECT_NE(result.err.find("Not a message catalogue: " + bad_user + "\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Not a message catalogue: " + bad_sys1 + "\n"), std::string::npos)
      << result.err;

  // Rejected in every folder of the first language: the next language is used.
  const std::string bad_fr = write_raw(user_, "fr", test::build_mo({{"Cancel\xff", "x"}}));
  // The refused fr file has the byte 0xFF in its id, which is never valid in UTF-8. No system
  // folder holds an fr file, so the search has to move on to pl.
  add(system1_, "pl", "Anuluj");
  const ProbeResult next = probe("fr:pl");
  EXPECT_EQ(next.out, "installed=1\nlanguage=pl\nAnuluj\n");
  EXPECT_NE(next.err.find("Not a message catalogue: " + bad_fr), std::string::npos);
}

TEST_F(CatalogueSearch, WarningShowsUndecodablePathBytes) {
  // The byte 0xFF cannot be decoded as UTF-8, and the warning is expected to show U+FFFD (EF BF
  // BD) in its place. run_probe is called directly because probe would set user_ as the user's
  // folder.
  const std::string odd_dir = tree_.root() + "/odd\xff";
  write_raw(odd_dir, "de", "not a catalogue at all, but long enough");
  const ProbeResult result =
      run_probe({{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}, {"XDG_DATA_HOME", odd_dir}, {"XDG_DATA_DIRS", system1_}},
                {"Cancel"});
  EXPECT_EQ(result.out, "installed=0\nlanguage=-\nCancel\n");
  EXPECT_NE(result.err.find("Not a message catalogue: " + tree_.root() +
                            "/odd\xef\xbf\xbd/locale/de/LC_MESSAGES/tidewell.mo"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace tw
