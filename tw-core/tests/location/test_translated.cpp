// Texts in the user's language, and the user's base folders. The catalogue and GLib's user
// folders are read once per process, so main sets both up before any test runs: the data
// folder is reached through a symbolic link, so that its resolved form differs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/location/typed/typed.hpp"
#include "tw-core/tests/i18n/mo_fixture.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

// Runs the location code against a German catalogue built for the test and compares names, titles
// and refusals word for word. These entries pair each English source text with its translation;
// the empty first key carries the header that declares UTF-8. main writes them as a .mo file, sets
// the environment and installs the catalogue before GoogleTest starts, because a later change
// would go unseen. It also leaves the data folder's two paths in globals, which the base folder
// test compares with the folder list.
std::vector<test::MoEntry> catalogue_entries() {
  return {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Recycle Bin", "Papierkorb"},
      {"Home", "Startseite"},
      {"Local Disk", "Lokaler Datenträger"},
      {"Use {location} without a server name.", "{location} ohne Servernamen verwenden."},
      {"Enter the IPv4 address “{host}” without brackets.",
       "IPv4-Adresse „{host}“ ohne Klammern eingeben."},
      {"Enter a local folder path or an SMB address.",
       "Einen lokalen Ordner oder eine SMB-Adresse eingeben."},
      {"Previous-version locations are read-only in Tidewell. Restore a copy to a different folder "
       "first.",
       "Frühere Versionen sind schreibgeschützt."},
  };
}

TEST(TranslatedLocations, PlaceNamesInTheUsersLanguage) {
  // Case and outer spaces don't matter, and the English name still works beside the translated
  // one. A mere beginning such as "Papier" names no place and counts as a folder.
  EXPECT_EQ(special_place_of_text("  PAPIERKORB "), PageKind::RecycleBin);
  EXPECT_EQ(special_place_of_text("recycle bin"), PageKind::RecycleBin);
  EXPECT_EQ(special_place_of_text("startseite"), PageKind::Home);
  EXPECT_EQ(special_place_of_text("Papier"), PageKind::Folder);
}

TEST(TranslatedLocations, TitlesAreTranslated) {
  Environment env;
  env.home = "/home/ann";
  // The path below the place follows its translated name, so x/y is kept as it stands.
  EXPECT_EQ(location_title(env, "trash:///x/y"), "Papierkorb / x/y");
  EXPECT_EQ(location_plain_title(env, "trash:///"), "Papierkorb");
  EXPECT_EQ(location_plain_title(env, "file:///"), "Lokaler Datenträger");
  // The address ends in a slash and env.home does not, yet both must count as the same folder.
  EXPECT_EQ(location_home_title(env, "file:///home/ann/"), "Startseite");
}

TEST(TranslatedLocations, RefusalsAreTranslatedAndFilled) {
  // error_or("") gives an empty text if the call succeeds, so an address accepted by mistake fails
  // the comparison too.
  EXPECT_EQ(normalise_location(" ").error_or(""),
            "Einen lokalen Ordner oder eine SMB-Adresse eingeben.");
  // The translation is looked up with {host} still in it and filled afterwards; a text filled
  // first would match no catalogue key.
  EXPECT_EQ(parse_address("smb://[10.0.0.1]/s").error_or(""),
            "IPv4-Adresse „10.0.0.1“ ohne Klammern eingeben.");
  EXPECT_EQ(parse_typed_location("trash://server/")->error_or(""),
            "trash:/// ohne Servernamen verwenden.");
  EXPECT_EQ(VersionsError::read_only().message(), "Frühere Versionen sind schreibgeschützt.");
  // Sentences without a translation stay English.
  EXPECT_EQ(normalise_location("file://srv/x").error_or(""),
            "For network folders, use smb://server/share rather than file://server/…");
}

// Set by main before the tests run: the data folder as the environment names it, and the same
// folder with links resolved.
std::string data_link;
std::string data_real;

TEST(BaseDirs, ResolvedFormsFollowTheirFolders) {
  UserBaseDirs dirs = user_base_dirs();
  ASSERT_FALSE(dirs.home.empty());
  EXPECT_EQ(dirs.home.front(), g_get_home_dir());
  // An assertion, because the indexing below needs these elements to exist.
  ASSERT_GE(dirs.others.size(), 6u);
  // The folder as given comes first and its resolved form directly after it, ahead of the config
  // folder.
  EXPECT_EQ(dirs.others[0], data_link);
  EXPECT_EQ(dirs.others[1], data_real);
  EXPECT_EQ(dirs.others[2], g_get_user_config_dir());
  for (const auto& path : dirs.others) EXPECT_FALSE(path.empty());
}

}  // namespace
}  // namespace tw

int main(int argc, char** argv) {
  // Before anything asks GLib for the data folders, which it reads only once.
  tw::test::TempTree tree;
  // The file name must match the domain passed to install_catalogue, and the "de" folder must
  // match LANGUAGE.
  tree.write("user-real/locale/de/LC_MESSAGES/tidewell.mo",
             tw::test::build_mo(tw::catalogue_entries()));
  tw::data_link = tree.root() + "/user";
  // The target is relative, so it is resolved from the folder that holds the link, the tree's
  // root.
  if (symlink("user-real", tw::data_link.c_str()) != 0) return 1;
  char resolved[PATH_MAX];
  // Resolves links higher up in the path as well, so the expected value is right even if the
  // temporary folder is itself reached through a link.
  if (!realpath(tw::data_link.c_str(), resolved)) return 1;
  tw::data_real = resolved;
  g_setenv("XDG_DATA_HOME", tw::data_link.c_str(), TRUE);
  g_setenv("XDG_DATA_DIRS", (tree.root() + "/none").c_str(), TRUE);
  g_setenv("LANGUAGE", "de", TRUE);
  // Stops here with a clear message; otherwise the translation tests would fail one by one on
  // English texts.
  if (!tw::install_catalogue("tidewell")) {
    std::fprintf(stderr, "the test catalogue was not installed\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
