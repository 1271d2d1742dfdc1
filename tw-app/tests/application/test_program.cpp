// End-to-end tests of the program on the test's private session bus and display.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <format>
#include <fstream>
#include <nlohmann/json.hpp>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "tw-app/tests/support/have_xdotool.hpp"
#include "program.hpp"
#include "tw-core/integration/reveal.hpp"
#include "tw-core/tests/integration/session_bus.hpp"
#include "tw-core/update/executable_stamp.hpp"

namespace {

using twtest::run;

using twtest::tmp_path;

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string sha256_of(const std::string& bytes) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                              bytes.size());
  std::string text = digest;
  g_free(digest);
  return text;
}

bool request_name(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (reply == nullptr) return false;
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  return answer == 1;
}

void release_name(GDBusConnection* connection, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", name),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

// The stand-in desktop portal takes the portal's name before any test starts the program: the
// program's toolkit would otherwise have the bus start the real portal, which keeps the name.
GDBusConnection* portal_stand_in() {
  static GDBusConnection* connection = tw::test::new_session_connection().release();
  return connection;
}
class PortalNameFirst : public ::testing::Environment {
 public:
  void SetUp() override { owned = portal_stand_in() != nullptr && request_name(portal_stand_in(), "org.freedesktop.portal.Desktop"); }
  static inline bool owned = false;
};
[[maybe_unused]] auto* const kPortalNameFirst = ::testing::AddGlobalTestEnvironment(new PortalNameFirst);

TEST(ProgramEntry, CommandsThatEndBeforeTheToolkit) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int code;
    std::string out_prefix;
    std::string err_contains;
  } cases[] = {
      {{"--version"}, {}, 0, "Tidewell 2.1.3\n", ""},
      // A helper switch counts only as the first argument.
      {{"--version", "--tw-decode-picture"}, {}, 0, "Tidewell 2.1.3\n", ""},
      {{"--select"}, {}, 2, "", "--select needs a file path.\n"},
      {{"--quit"}, {}, 0, "", ""},
      {{}, {{"TIDEWELL_SNAPSHOT", tmp_path("x.png")}, {"TIDEWELL_THEME", "Dark"}}, 1, "",
       "Tidewell snapshot: TIDEWELL_THEME cannot be \u201cDark\u201d: expected light, dark or system\n"},
      {{"--play-media-typo"}, {}, 1, "", ""},  // unknown options are refused by the option parser
  };
  for (const auto& c : cases) {
    auto result = run(c.args, c.env);
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result.exit_code, c.code) << label << "\n" << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out_prefix)) << label << ": " << result.out;
    EXPECT_NE(result.err.find(c.err_contains), std::string::npos) << label << ": " << result.err;
  }
  auto check = run({"--check"});
  EXPECT_EQ(check.exit_code, 0);
  std::istringstream lines(check.out);
  std::string line;
  std::vector<std::string> all;
  while (std::getline(lines, line)) all.push_back(line);
  ASSERT_EQ(all.size(), 4u) << check.out;
  EXPECT_EQ(all[0], "Tidewell 2.1.3");
  EXPECT_TRUE(all[1].starts_with("GTK 4."));
  EXPECT_TRUE(all[2].starts_with("GIO/GVfs: G"));
  EXPECT_TRUE(all[3].starts_with("Build: "));
}

TEST(ProgramEntry, StartupTraceAndHelperDispatch) {
  auto traced = run({"--version"}, {{"TW_STARTUP_TRACE", "1"}});
  EXPECT_TRUE(traced.err.starts_with("tw-startup main ")) << traced.err;
  // The check's build line needs the executable's digest: its step is marked once, after the
  // start and before the digest is taken.
  auto checked = run({"--check"}, {{"TW_STARTUP_TRACE", "1"}});
  EXPECT_TRUE(checked.err.starts_with("tw-startup main ")) << checked.err;
  const std::size_t digest = checked.err.find("\ntw-startup executable-digest ");
  EXPECT_NE(digest, std::string::npos) << checked.err;
  EXPECT_EQ(checked.err.find("\ntw-startup executable-digest ", digest + 1), std::string::npos) << checked.err;
  EXPECT_EQ(traced.err.find("executable-digest"), std::string::npos) << "the version alone takes no digest";
  for (const char* value : {"true", "01", ""}) {
    auto quiet = run({"--version"}, {{"TW_STARTUP_TRACE", value}});
    EXPECT_EQ(quiet.err.find("tw-startup"), std::string::npos) << value;
  }
  // A helper process does no start-up work at all: no trace line, no crash hook.
  // The decoder ends quietly when its input ends; the vector helper refuses a missing box.
  struct Helper {
    const char* name;
    bool succeeds;
  } helpers[] = {{"--tw-decode-picture", true}, {"--tw-draw-vector-picture", false}, {"--tw-read-media-details", false}};
  for (const auto& helper : helpers) {
    auto result = run({helper.name}, {{"TW_STARTUP_TRACE", "1"}});
    EXPECT_EQ(result.err.find("tw-startup"), std::string::npos) << helper.name;
    EXPECT_EQ(result.exit_code == 0, helper.succeeds) << helper.name;
  }
  EXPECT_EQ(run({"--tw-play-media"}).exit_code, 1);
}

TEST(ProgramEntry, TheMediaDetailsHelperRefusesBadArgumentsAndAnswersForAnUnreadableFile) {
  const std::vector<std::string> refused[] = {
      {"--tw-read-media-details"},
      {"--tw-read-media-details", "image", "file:///tmp/a.png"},
      {"--tw-read-media-details", "audio"},
  };
  for (const auto& args : refused) {
    auto result = run(args);
    EXPECT_EQ(result.exit_code, 1) << args.size();
    EXPECT_EQ(result.out, "") << args.size();
  }
  // Nothing found is still an answer: every key, all null but rating_readable.
  auto empty = run({"--tw-read-media-details", "picture", "file:///nonexistent/a.png", "+12"});
  EXPECT_EQ(empty.exit_code, 0);
  ASSERT_TRUE(empty.out.ends_with("}\n")) << empty.out;
  EXPECT_EQ(empty.out.find('\n'), empty.out.size() - 1);
  const nlohmann::json answer = nlohmann::json::parse(empty.out);
  EXPECT_EQ(answer.size(), 49u);
  for (const auto& [key, value] : answer.items())
    EXPECT_TRUE(key == "rating_readable" ? value == false : value.is_null()) << key;
}

// The program holds no application: it loads the module beside its resolved path, the media
// one for the media and picture helpers and the application one for everything else, and says which it
// could not load. A preloaded library makes it bind the modules the plain way, which works too.
TEST(ProgramEntry, EachStartLoadsItsOwnModuleFoundBesideTheResolvedProgram) {
  namespace fs = std::filesystem;
  const fs::path built = twtest::program();
  const fs::path dir = tmp_path("program-places");
  fs::remove_all(dir);
  for (const char* sub : {"linked", "media-only", "alone"}) fs::create_directories(dir / sub);
  fs::create_symlink(built, dir / "linked" / "tidewell");
  fs::copy_file(built, dir / "media-only" / "tidewell");
  fs::copy_file(built.parent_path() / "libtidewell-media.so", dir / "media-only" / "libtidewell-media.so");
  fs::copy_file(built, dir / "alone" / "tidewell");
  const std::vector<std::string> media_args{"--tw-read-media-details", "audio", "file:///nonexistent/a.ogg", ""};
  struct Case {
    const char* folder;
    std::vector<std::string> args;
    int exit_code;
    std::string out_prefix;
    std::string err_part;
    const char* preload = nullptr;
  } cases[] = {
      {"linked", {"--version"}, 0, "Tidewell 2.1.3\n", ""},
      {"linked", {"--version"}, 0, "Tidewell 2.1.3\n", "", "libm.so.6"},
      {"linked", media_args, 0, "{\"title\":null,", ""},
      {"linked", media_args, 0, "{\"title\":null,", "", "libm.so.6"},
      {"media-only", media_args, 0, "{\"title\":null,", ""},
      {"media-only", {"--version"}, 1, "", "libtidewell-app.so"},
      {"alone", media_args, 1, "", "libtidewell-media.so"},
      {"alone", {"--tw-play-media", "audio", "1", "1", "x"}, 1, "", "libtidewell-media.so"},
      {"alone", {"--tw-decode-picture"}, 1, "", "libtidewell-media.so"},
      {"alone", {"--tw-draw-vector-picture", "64", "64"}, 1, "", "libtidewell-media.so"},
  };
  for (const auto& c : cases) {
    const std::string program = (dir / c.folder / "tidewell").string();
    std::vector<const char*> argv{program.c_str()};
    for (const auto& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    gchar** env = g_get_environ();
    env = c.preload != nullptr ? g_environ_setenv(env, "LD_PRELOAD", c.preload, TRUE) : g_environ_unsetenv(env, "LD_PRELOAD");
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                             &err, &status, nullptr));
    g_strfreev(env);
    const std::string what = std::string(c.folder) + " " + c.args.front() + (c.preload != nullptr ? " preloaded" : "");
    EXPECT_TRUE(WIFEXITED(status)) << what;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << what << ": " << err;
    EXPECT_TRUE(std::string(out).starts_with(c.out_prefix)) << what << ": " << out;
    if (c.out_prefix.empty()) {
      EXPECT_STREQ(out, "") << what;
    }
    EXPECT_NE(std::string(err).find(c.err_part), std::string::npos) << what << ": " << err;
    if (!c.err_part.empty()) {
      EXPECT_TRUE(std::string(err).starts_with("Tidewell: ")) << what << ": " << err;
    }
    g_free(out);
    g_free(err);
  }
  fs::remove_all(dir);
}

// The build digest is the SHA-256 of the program file, as every running instance takes it. The
// program is a small launcher and two modules that hold the code: it carries the digest of each
// module it was built with, so that a build that changes only a module is another program file,
// another build, and a start never hands over to a running instance of it.
TEST(ProgramEntry, TheBuildDigestIsTheProgramFilesAndTheProgramCarriesItsModulesDigests) {
  namespace fs = std::filesystem;
  const fs::path built = twtest::program();
  const std::string program = bytes_of(built);
  for (const char* module : {"libtidewell-app.so", "libtidewell-media.so"}) {
    const std::string line = std::string(module) + " " + sha256_of(bytes_of(built.parent_path() / module)) + "\n";
    EXPECT_NE(program.find(line), std::string::npos) << "the program does not carry " << line;
  }
  const fs::path dir = tmp_path("program-build");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(built, dir / "tidewell");
  fs::copy_file(built.parent_path() / "libtidewell-app.so", dir / "libtidewell-app.so");
  const auto build_of = [&] {
    const std::string copy = (dir / "tidewell").string();
    const char* argv[] = {copy.c_str(), "--diagnose", nullptr};
    gchar* out = nullptr;
    gint status = -1;
    EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                             &out, nullptr, &status, nullptr));
    const auto report = nlohmann::json::parse(out != nullptr ? out : "", nullptr, false);
    g_free(out);
    EXPECT_TRUE(report.is_object()) << status;
    return report.is_object() ? report["installed"].value("build", std::string()) : std::string();
  };
  EXPECT_EQ(build_of(), sha256_of(program));
  // Bytes past the end of the program's contents: it runs as before, but it is another file.
  std::ofstream(dir / "tidewell", std::ios::binary | std::ios::app) << std::string(16, '\0');
  EXPECT_EQ(build_of(), sha256_of(bytes_of(dir / "tidewell")));
  EXPECT_NE(build_of(), sha256_of(program));
  fs::remove_all(dir);
}

// The report tells what the desktop takes as the handler of each watched type, and a FIFO in
// place of a Show in folder file is "not enabled", never a command that hangs.
TEST(ProgramEntry, TheDiagnosisReportsTheDesktopsHandlersAndTheShowInFolderFiles) {
  namespace fs = std::filesystem;
  const fs::path dir = tmp_path("program-diagnose");
  fs::remove_all(dir);
  fs::create_directories(dir / "data" / "applications");
  fs::create_directories(dir / "data" / "dbus-1" / "services");
  fs::create_directories(dir / "config" / "orvalend");
  std::ofstream(dir / "data" / "applications" / "io.orvalend.Development.desktop")
      << "[Desktop Entry]\nType=Application\nName=Tidewell\nExec=/bin/true\n";
  ASSERT_EQ(::mkfifo((dir / "data" / "dbus-1" / "services" / "org.freedesktop.FileManager1.service").c_str(), 0600), 0);
  std::ofstream(dir / "config" / "orvalend" / "previous-defaults.json") << R"({"application/zip":"archiver.desktop"})";
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", (dir / "data").string()},
                                               {"XDG_CONFIG_HOME", (dir / "config").string()},
                                               {"XDG_DATA_DIRS", (dir / "none").string()},
                                               {"XDG_CONFIG_DIRS", (dir / "none").string()},
                                               {"XDG_CURRENT_DESKTOP", "<unset>"}};
  gchar** xdg = g_get_environ();
  for (const auto& [key, value] : env)
    xdg = value == "<unset>" ? g_environ_unsetenv(xdg, key.c_str())
                             : g_environ_setenv(xdg, key.c_str(), value.c_str(), TRUE);
  const char* choose[] = {"xdg-mime", "default", "io.orvalend.Development.desktop", "inode/directory", nullptr};
  gint chosen = -1;
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(choose), xdg, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, &chosen, nullptr));
  g_strfreev(xdg);
  ASSERT_EQ(chosen, 0);
  auto result = run({"--diagnose"}, env, 60000);
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto report = nlohmann::ordered_json::parse(result.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << result.out;
  const auto& associations = report["associations"];
  EXPECT_EQ(associations.value("appId", ""), "io.orvalend.Development.desktop") << result.out;
  EXPECT_EQ(associations["current"].dump(),
            R"({"application/x-zip":"","application/x-zip-compressed":"","application/zip":"",)"
            R"("inode/directory":"io.orvalend.Development.desktop","x-scheme-handler/smb":""})");
  EXPECT_EQ(associations.value("isDefault", false), true);
  EXPECT_EQ(associations.value("allDefault", true), false);
  EXPECT_EQ(associations.value("canRestoreZip", false), true);
  EXPECT_EQ(associations.value("canRestore", false), true);
  EXPECT_EQ(report["showInFolder"].value("enabled", true), false);
  fs::remove_all(dir);
}

TEST(SingleInstance, SecondStartHandsOverAndQuitEndsThePrimary) {
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  auto second = run({"--new-window", "/"}, {}, 60000);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 10000));
  // Refused locally: nothing reaches the primary.
  EXPECT_EQ(run({"--select"}).exit_code, 2);
  EXPECT_EQ(twtest::exported_windows(), 2);
  // Over D-Bus: the same normalising as the command line; a refused location opens nothing.
  auto forwarded = run({"--select", "/tmp/a"});
  EXPECT_EQ(forwarded.exit_code, 0);
  auto quit = run({"--quit"});
  EXPECT_EQ(quit.exit_code, 0) << quit.err;
  EXPECT_EQ(primary.wait(), 0);
  EXPECT_FALSE(twtest::name_owner("io.orvalend.Development").has_value());
}

// A folder of the temporary folder holding one file (without an extension, which the list may
// hide), both named after `name`; its path.
std::string folder_with_file(const std::string& name) {
  const std::string folder = tmp_path("split-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + name + "-inside") << name;
  return folder;
}

// Each window shown with its saved size is traced as presented, and each marks its first frame.
// The split window shows its two folders side by side.
TEST(SingleInstance, EachPresentedWindowIsTraced) {
  const std::string errors = tmp_path("presented.err");
  const std::string alpha = folder_with_file("alpha"), beta = folder_with_file("beta");
  {
    twtest::Running primary({}, {{"TW_STARTUP_TRACE", "1"}, {"GTK_A11Y", "atspi"}}, errors);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    auto second = run({"--new-window", "/"}, {}, 60000);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 10000));
    auto split = run({"--split", "--new-window", alpha, beta}, {}, 60000);
    EXPECT_EQ(split.exit_code, 0) << split.err;
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 3; }, 10000));
    EXPECT_TRUE(twtest::wait_until(
        [&] {
          const auto nodes = twtest::shown_nodes(primary);
          return twtest::shows(nodes, "split-alpha", "", "alpha-inside") &&
                 twtest::shows(nodes, "split-alpha", "", "beta-inside");
        },
        30000))
        << "the split window does not list both folders";
    // Each window has drawn itself before the quit.
    EXPECT_TRUE(twtest::wait_until(
        [&] {
          std::stringstream so_far;
          so_far << std::ifstream(errors).rdbuf();
          const std::string text = so_far.str();
          const std::size_t first = text.find("\ntw-startup window-painted ");
          return first != std::string::npos && text.find("\ntw-startup window-painted ", first + 1) != std::string::npos;
        },
        10000));
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  const std::string all = text.str();
  auto count = [&](const std::string& mark) {
    int n = 0;
    for (std::size_t at = all.find("\ntw-startup " + mark + " "); at != std::string::npos;
         at = all.find("\ntw-startup " + mark + " ", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("presented"), 3) << all;
  EXPECT_LT(all.find("tw-startup main "), all.find("tw-startup presented ")) << all;
  // Every window marks its first frame, however it was opened.
  EXPECT_EQ(count("built"), 1) << all;
  EXPECT_EQ(count("painted"), 1) << all;
  EXPECT_EQ(count("window-built"), 2) << all;
  EXPECT_EQ(count("window-painted"), 2) << all;
}

// --split in the running instance: the active window shows the first folder in its active pane
// and the second beside it, while split view is offered; without the offer only a new window
// opens, at the first folder.
TEST(SingleInstance, SplitShowsTheFoldersSideBySideWhileSplitViewIsOffered) {
  const auto settings = std::filesystem::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  const std::string kept = bytes_of(settings);
  const std::string gamma = folder_with_file("gamma"), delta = folder_with_file("delta");
  struct Case {
    const char* name;
    bool offered;
    std::vector<std::string> args;
    int windows;  // after the request
    bool second_shown;
  } cases[] = {
      {"in the active window", true, {"--split", gamma, delta}, 1, true},
      {"not offered, in a new window", false, {"--split", "--new-window", gamma, delta}, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(settings, std::ios::trunc)
        << R"({"version": 2, "preferences": {"askToMakeDefault": false, "offerSplitView": )"
        << (c.offered ? "true" : "false") << "}}";
    {
      twtest::Running primary({}, {{"GTK_A11Y", "atspi"}});
      ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
      ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
      auto split = run(c.args, {}, 60000);
      EXPECT_EQ(split.exit_code, 0) << split.err;
      EXPECT_TRUE(twtest::wait_until([&] { return twtest::exported_windows() == c.windows; }, 10000));
      std::vector<twtest::ShownNode> nodes;
      EXPECT_TRUE(twtest::wait_until(
          [&] {
            nodes = twtest::shown_nodes(primary);
            return twtest::shows(nodes, "split-gamma", "", "gamma-inside");
          },
          30000))
          << "the first folder is not shown";
      EXPECT_EQ(twtest::shows(nodes, "split-gamma", "", "delta-inside"), c.second_shown);
      // The first folder's side keeps the keyboard.
      const auto focused_row = [&] {
        for (const twtest::ShownNode& node : nodes)
          if (node.focused && node.window.find("split-gamma") != std::string::npos) return node.name;
        return std::string();
      };
      EXPECT_TRUE(twtest::wait_until(
          [&] {
            nodes = twtest::shown_nodes(primary);
            return focused_row() == "gamma-inside";
          },
          10000))
          << "the keyboard is on \"" << focused_row() << "\"";
      EXPECT_EQ(run({"--quit"}).exit_code, 0);
      EXPECT_EQ(primary.wait(), 0);
    }
  }
  std::ofstream(settings, std::ios::trunc) << kept;
}

// The window menu of the running instance, asked for from outside: the command line's
// --windows (also as the first start), the application's "windows" action over the bus, and a
// plain start while two windows are open. It shows in the active window, listing the windows.
TEST(SingleInstance, TheWindowMenuShowsWhenAskedForFromOutside) {
  const std::map<std::string, std::string> readable{{"GTK_A11Y", "atspi"}};
  const auto activate_windows_action = [] {
    GVariant* reply = g_dbus_connection_call_sync(
        twtest::bus(), "io.orvalend.Development", "/io/orvalend/Development", "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", "windows", nullptr, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  };
  struct Road {
    const char* name;
    std::vector<std::string> first_start;
    std::function<void()> ask;  // none: the first start asks
  } roads[] = {
      {"--windows", {}, [] { EXPECT_EQ(run({"--windows"}, {}, 60000).exit_code, 0); }},
      {"the windows action", {}, activate_windows_action},
      {"a plain start", {}, [] { EXPECT_EQ(run({}, {}, 60000).exit_code, 0); }},
      {"--windows starting the program", {"--windows"}, {}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    twtest::Running primary(road.first_start, readable);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    const auto menu_shown = [&] {
      const auto nodes = twtest::shown_nodes(primary);
      return twtest::shows(nodes, "", "menu item", "New window") && twtest::shows(nodes, "", "menu item", "Quit Tidewell");
    };
    if (road.ask) {
      auto second = run({"--new-window", "/"}, {}, 60000);
      EXPECT_EQ(second.exit_code, 0) << second.err;
      ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 10000));
      EXPECT_FALSE(menu_shown()) << "the menu shows before it is asked for";
      road.ask();
    }
    EXPECT_TRUE(twtest::wait_until(menu_shown, 30000)) << "no window menu shown";
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
}

// An update replaces the program file (written new and renamed over the old one, as a package
// manager does): the same bytes again are the same build, whose running instance takes the
// start unasked; other bytes are another build, and with nobody to ask the start is refused.
TEST(SingleInstance, AStartAfterTheProgramWasReplacedIsJudgedByItsBytes) {
  namespace fs = std::filesystem;
  const std::string built = twtest::program();
  const fs::path dir = tmp_path("program-replaced");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(built, dir / "tidewell");
  for (const char* module : {"libtidewell-app.so", "libtidewell-media.so"})
    fs::copy_file(fs::path(built).parent_path() / module, dir / module);
  g_setenv("TW_PROGRAM", (dir / "tidewell").c_str(), TRUE);
  const std::map<std::string, std::string> nobody_to_ask{{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}};
  const auto replace_program = [&](const std::string& extra) {
    fs::copy_file(dir / "tidewell", dir / "tidewell.new");
    std::ofstream(dir / "tidewell.new", std::ios::binary | std::ios::app) << extra;
    fs::rename(dir / "tidewell.new", dir / "tidewell");
  };
  {
    twtest::Running primary({});
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    auto same = run({"--new-window", "/"}, nobody_to_ask, 60000);
    EXPECT_EQ(same.exit_code, 0) << same.err;
    replace_program("");
    auto reinstalled = run({"--new-window", "/"}, nobody_to_ask, 60000);
    EXPECT_EQ(reinstalled.exit_code, 0) << reinstalled.err;
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 3; }, 10000));
    replace_program(std::string(16, '\0'));
    auto other = run({"--new-window", "/"}, nobody_to_ask, 60000);
    EXPECT_EQ(other.exit_code, 3) << other.err;
    EXPECT_EQ(twtest::exported_windows(), 3);
    auto quit = run({"--quit"});
    EXPECT_EQ(quit.exit_code, 0) << quit.err;
    EXPECT_EQ(primary.wait(), 0);
  }
  g_setenv("TW_PROGRAM", built.c_str(), TRUE);
  fs::remove_all(dir);
}

TEST(SingleInstance, TheStallTraceNeverWritesThroughALink) {
  std::string dir = tmp_path("stall-trace");
  std::filesystem::create_directories(dir);
  std::string absent = dir + "/absent", link = dir + "/trace";
  std::filesystem::remove(link);
  std::filesystem::create_symlink(absent, link);
  {
    twtest::Running primary({}, {{"TW_THUMBNAIL_TRACE", link}});
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(absent)) << "the link's target was created";
}

TEST(SingleInstance, ADifferentBuildRunningRefusesTheStart) {
  GSimpleActionGroup* group = g_simple_action_group_new();
  GSimpleAction* info = g_simple_action_new_stateful("runtime-info", nullptr, g_variant_new_string("tidewell 2.0.0 old"));
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(info));
  int quits = 0;
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) { ++*static_cast<int*>(data); }),
                   &quits);
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(quit));
  guint exported = g_dbus_connection_export_action_group(twtest::bus(), "/io/orvalend/Development",
                                                         G_ACTION_GROUP(group), nullptr);
  ASSERT_NE(exported, 0u);
  ASSERT_TRUE(request_name(twtest::bus(), "io.orvalend.Development"));
  // Without a display nobody can be asked whether to replace it: the start is refused.
  auto refused = run({"/"}, {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}});
  EXPECT_EQ(refused.exit_code, 3);
  EXPECT_NE(refused.err.find("A different or older Tidewell process is running. Finish file operations and run "
                             "tidewell --restart."),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(quits, 0);
  // The fake keeps running when asked to quit: --quit gives up after its wait.
  auto still = run({"--quit"}, {}, 20000);
  EXPECT_EQ(still.exit_code, 3);
  EXPECT_NE(still.err.find("Tidewell is still running."), std::string::npos) << still.err;
  EXPECT_EQ(quits, 1);
  release_name(twtest::bus(), "io.orvalend.Development");
  g_dbus_connection_unexport_action_group(twtest::bus(), exported);
  g_object_unref(quit);
  g_object_unref(info);
  g_object_unref(group);
}

// The identity text of another build that runs the executable of the given stamp.
std::string stamp_info(const std::string& stamp) {
  return nlohmann::json{{"build", std::string(64, '0')}, {"executable", stamp}, {"protocol", 1}, {"version", "0"}}.dump();
}

// A stand-in for the running instance, owning the application's name: its "runtime-info" holds
// `info`, and it answers command lines with `status` after printing.
struct StandInInstance {
  explicit StandInInstance(const std::string& info, int status) : status(status) {
    group = g_simple_action_group_new();
    GSimpleAction* action = g_simple_action_new_stateful("runtime-info", nullptr, g_variant_new_string(info.c_str()));
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    g_object_unref(action);
    actions = g_dbus_connection_export_action_group(twtest::bus(), kPath, G_ACTION_GROUP(group), nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.gtk.Application'><method name='CommandLine'>"
        "<arg type='o' direction='in'/><arg type='aay' direction='in'/><arg type='a{sv}' direction='in'/>"
        "<arg type='i' direction='out'/></method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable{&StandInInstance::command_line, nullptr, nullptr, {}};
    application = g_dbus_connection_register_object(twtest::bus(), kPath, node->interfaces[0], &vtable, this, nullptr,
                                                    nullptr);
    g_dbus_node_info_unref(node);
    owned = request_name(twtest::bus(), "io.orvalend.Development");
  }
  ~StandInInstance() {
    release_name(twtest::bus(), "io.orvalend.Development");
    g_dbus_connection_unregister_object(twtest::bus(), application);
    g_dbus_connection_unexport_action_group(twtest::bus(), actions);
    g_object_unref(group);
    if (platform != nullptr) g_variant_unref(platform);
  }
  static void command_line(GDBusConnection* connection, const char* sender, const char*, const char*, const char*,
                           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInInstance*>(data);
    ++self->calls;
    if (self->refuse)
      return g_dbus_method_invocation_return_error_literal(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "refused");
    const char* printer = nullptr;
    GVariant* args = nullptr;
    g_variant_get(parameters, "(&o@aay@a{sv})", &printer, &args, &self->platform);
    for (gsize i = 0; i < g_variant_n_children(args); ++i) {
      GVariant* arg = g_variant_get_child_value(args, i);
      self->arguments.emplace_back(g_variant_get_bytestring(arg));
      g_variant_unref(arg);
    }
    g_variant_unref(args);
    g_dbus_connection_call(connection, sender, printer, "org.gtk.private.CommandLine", "Print",
                           g_variant_new("(s)", "handed over\n"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                           nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(i)", self->status));
  }
  std::string platform_text(const char* key, const GVariantType* type) const {
    GVariant* value = platform != nullptr ? g_variant_lookup_value(platform, key, type) : nullptr;
    if (value == nullptr) return "<none>";
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_BYTESTRING) ? g_variant_get_bytestring(value)
                                                                              : g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    return text;
  }

  static constexpr const char* kPath = "/io/orvalend/Development";
  int status = 0;
  // Answers every command line with an error, as an instance that is shutting down may.
  bool refuse = false;
  int calls = 0;
  GSimpleActionGroup* group = nullptr;
  guint actions = 0, application = 0;
  bool owned = false;
  std::vector<std::string> arguments;
  GVariant* platform = nullptr;
};

// The stamp a running instance of this very program file publishes.
std::string program_stamp() {
  struct stat st {};
  if (::stat(twtest::program().c_str(), &st) != 0) return {};
  return tw::stamp_of_status(st);
}

// A start without arguments is handed to an instance of the same files with what GApplication
// sends (the program's name, the folder, the desktop's activation token), shows what the
// instance prints and ends with its answer, its start-up trace line written before; another
// build's instance is refused as before.
TEST(SingleInstance, AStartWithoutArgumentsIsHandedToTheSameFilesRunning) {
  const std::string folder = tmp_path("plain-start");
  std::filesystem::create_directories(folder);
  {
    StandInInstance same(stamp_info(program_stamp()), 7);
    ASSERT_TRUE(same.owned);
    auto handed = run({}, {{"XDG_ACTIVATION_TOKEN", "token-1"}, {"DESKTOP_STARTUP_ID", "<unset>"}, {"TW_STARTUP_TRACE", "1"}},
                      20000, folder);
    EXPECT_EQ(handed.exit_code, 7) << handed.err;
    EXPECT_NE(handed.out.find("handed over"), std::string::npos) << handed.out;
    // A start handed over still writes its trace line first, and only once.
    EXPECT_TRUE(handed.err.starts_with("tw-startup main ")) << handed.err;
    EXPECT_EQ(handed.err.find("tw-startup main ", 1), std::string::npos) << handed.err;
    EXPECT_EQ(same.arguments, std::vector<std::string>{twtest::program()});
    EXPECT_EQ(same.platform_text("cwd", G_VARIANT_TYPE_BYTESTRING), folder);
    EXPECT_EQ(same.platform_text("activation-token", G_VARIANT_TYPE_STRING), "token-1");
    EXPECT_EQ(same.platform_text("desktop-startup-id", G_VARIANT_TYPE_STRING), "token-1");
  }
  {
    // The hand-over fails after its trace line: the start goes on without writing it again.
    StandInInstance refusing(stamp_info(program_stamp()), 7);
    ASSERT_TRUE(refusing.owned);
    refusing.refuse = true;
    auto failed = run({}, {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}, {"TW_STARTUP_TRACE", "1"}}, 20000,
                      folder);
    EXPECT_GE(refusing.calls, 1);
    EXPECT_TRUE(failed.err.starts_with("tw-startup main ")) << failed.err;
    EXPECT_EQ(failed.err.find("tw-startup main ", 1), std::string::npos) << failed.err;
  }
  {
    StandInInstance other(stamp_info("1:2:3:4.000000000:5.000000000"), 7);
    ASSERT_TRUE(other.owned);
    auto refused = run({}, {{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}});
    EXPECT_EQ(refused.exit_code, 3) << refused.err;
    EXPECT_TRUE(other.arguments.empty());
  }
  std::filesystem::remove_all(folder);
}

// The identity of a running instance is its version, protocol and the SHA-256 of its program
// file, and the "executable" stamp of that one file: an instance of this build that publishes
// exactly that, from another copy of the file or with no stamp at all, is handed the start; the
// program's own instance publishes the same.
TEST(SingleInstance, AnInstancePublishingTheProgramsDigestIsTheSameBuild) {
  const std::string build = sha256_of(bytes_of(twtest::program()));
  const std::map<std::string, std::string> nobody_to_ask{{"DISPLAY", "<unset>"}, {"WAYLAND_DISPLAY", "<unset>"}};
  const std::string peers[] = {
      nlohmann::json{{"build", build}, {"executable", "1:2:3:4.000000000:5.000000000"}, {"protocol", 1},
                     {"version", "2.1.3"}}
          .dump(),
      nlohmann::ordered_json{{"version", "2.1.3"}, {"protocol", 1}, {"build", build}}.dump(),
  };
  for (const std::string& info : peers) {
    SCOPED_TRACE(info);
    StandInInstance peer(info, 5);
    ASSERT_TRUE(peer.owned);
    auto handed = run({"--new-window", "/"}, nobody_to_ask, 20000);
    EXPECT_EQ(handed.exit_code, 5) << handed.err;
    EXPECT_NE(handed.out.find("handed over"), std::string::npos) << handed.out;
    EXPECT_FALSE(peer.arguments.empty());
  }

  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  std::string published;
  ASSERT_TRUE(twtest::wait_until(
      [&] {
        GVariant* reply = g_dbus_connection_call_sync(
            twtest::bus(), "io.orvalend.Development", "/io/orvalend/Development", "org.gtk.Actions", "Describe",
            g_variant_new("(s)", "runtime-info"), G_VARIANT_TYPE("((bgav))"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
            nullptr);
        if (reply == nullptr) return false;
        GVariant* state = nullptr;
        g_variant_get(reply, "((bg@av))", nullptr, nullptr, &state);
        if (g_variant_n_children(state) > 0) {
          GVariant* boxed = g_variant_get_child_value(state, 0);
          GVariant* text = g_variant_get_variant(boxed);
          if (g_variant_is_of_type(text, G_VARIANT_TYPE_STRING)) published = g_variant_get_string(text, nullptr);
          g_variant_unref(text);
          g_variant_unref(boxed);
        }
        g_variant_unref(state);
        g_variant_unref(reply);
        return published.find(build) != std::string::npos;
      },
      15000))
      << published;
  EXPECT_EQ(published, nlohmann::json({{"build", build}, {"executable", program_stamp()}, {"protocol", 1},
                                       {"version", "2.1.3"}})
                           .dump());
  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
}

struct CallResult {
  bool done = false;
  GVariant* reply = nullptr;
  std::string error_name, message;
};

// Keeps a bus call's reply or its error name and message.
void keep_call_result(GObject* source, GAsyncResult* res, gpointer data) {
  auto* r = static_cast<CallResult*>(data);
  GError* error = nullptr;
  r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
  if (error != nullptr) {
    gchar* remote = g_dbus_error_get_remote_error(error);
    r->error_name = remote != nullptr ? remote : "";
    g_free(remote);
    g_dbus_error_strip_remote_error(error);
    r->message = error->message;
    g_error_free(error);
  }
  r->done = true;
}

void call_chooser(GDBusConnection* connection, const char* method, GVariant* parameters, CallResult* result) {
  g_dbus_connection_call(
      connection, "io.orvalend.Development", "/org/freedesktop/portal/desktop", "org.freedesktop.impl.portal.FileChooser",
      method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, nullptr,
      keep_call_result, result);
}

GVariant* open_file_args(const char* handle, GVariant* options = nullptr) {
  if (options == nullptr) options = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
  return g_variant_new("(osss@a{sv})", handle, "org.example.App", "", "Open a file", options);
}

TEST(FileChooserPortal, OnlyThePortalIsServedAndItsRequestsCanBeClosed) {
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));

  // A caller that is not the desktop portal is refused.
  const tw::Ref<GDBusConnection> owned_stranger = tw::test::new_session_connection();
  GDBusConnection* stranger = owned_stranger.get();
  ASSERT_NE(stranger, nullptr);
  CallResult refused;
  call_chooser(stranger, "OpenFile", open_file_args("/org/freedesktop/portal/desktop/request/1_9/s"), &refused);
  ASSERT_TRUE(twtest::wait_until([&] { return refused.done; }, 10000));
  EXPECT_EQ(refused.error_name, "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(refused.message, "Only the desktop portal may open Tidewell's file dialogs.");

  // The stand-in portal owns the portal's name and opens a dialog.
  GDBusConnection* portal = portal_stand_in();
  ASSERT_TRUE(PortalNameFirst::owned);
  const char* handle = "/org/freedesktop/portal/desktop/request/1_2/t1";
  CallResult opened;
  call_chooser(portal, "OpenFile", open_file_args(handle), &opened);
  // Wrong argument types never reach the program's handler.
  CallResult bad_args;
  call_chooser(portal, "SaveFile", g_variant_new("(ossss)", handle, "a", "", "t", "not options"), &bad_args);
  ASSERT_TRUE(twtest::wait_until([&] { return bad_args.done; }, 10000));
  EXPECT_EQ(bad_args.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  // Options the parser refuses.
  CallResult bad_options;
  call_chooser(portal, "SaveFiles", open_file_args("/org/freedesktop/portal/desktop/request/1_2/t2"), &bad_options);
  ASSERT_TRUE(twtest::wait_until([&] { return bad_options.done; }, 10000));
  EXPECT_EQ(bad_options.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(bad_options.message, "No files to save were named.");
  // The open request waits for its answer, in a picker window of its own.
  EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 15000));
  EXPECT_FALSE(opened.done);

  // Only the portal may close it.
  auto close = [&](GDBusConnection* who, CallResult* result) {
    g_dbus_connection_call(
        who, "io.orvalend.Development", handle, "org.freedesktop.impl.portal.Request", "Close", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<CallResult*>(data);
          GError* error = nullptr;
          r->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
          if (error != nullptr) {
            gchar* remote = g_dbus_error_get_remote_error(error);
            r->error_name = remote != nullptr ? remote : "";
            g_free(remote);
            g_dbus_error_strip_remote_error(error);
            r->message = error->message;
            g_error_free(error);
          }
          r->done = true;
        },
        result);
  };
  CallResult stranger_close;
  close(stranger, &stranger_close);
  ASSERT_TRUE(twtest::wait_until([&] { return stranger_close.done; }, 10000));
  EXPECT_EQ(stranger_close.error_name, "org.freedesktop.DBus.Error.AccessDenied");
  EXPECT_EQ(stranger_close.message, "Only the desktop portal that opened this dialog may close it.");
  EXPECT_FALSE(opened.done);
  CallResult portal_close;
  close(portal, &portal_close);
  ASSERT_TRUE(twtest::wait_until([&] { return portal_close.done && opened.done; }, 10000));
  EXPECT_TRUE(portal_close.error_name.empty()) << portal_close.message;
  ASSERT_NE(opened.reply, nullptr) << opened.message;
  guint32 response = 99;
  g_variant_get(opened.reply, "(u@a{sv})", &response, nullptr);
  EXPECT_EQ(response, 2u) << "closed by the portal, not cancelled by the user";
  // GTK's Wayland side leaves a closed window's actions exported, so only X11 shows it by that.
  if (g_getenv("WAYLAND_DISPLAY") == nullptr) {
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000)) << "the picker closed";
  }
  CallResult closed_again;
  close(portal, &closed_again);
  ASSERT_TRUE(twtest::wait_until([&] { return closed_again.done; }, 10000));
  EXPECT_EQ(closed_again.error_name, "org.freedesktop.DBus.Error.UnknownMethod") << "the request's object is gone";
  g_variant_unref(opened.reply);

  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
  // Quitting unregistered the back end with the application.
  EXPECT_FALSE(twtest::name_owner("io.orvalend.Development").has_value());
}

// Show in folder turned on, as the Default apps page leaves it: the registration's files in the
// test's data and configuration folders, taken away again at the end.
class ShowInFolderOn {
 public:
  ShowInFolderOn()
      : registration_(tw::RevealRegistration::for_session(
            std::filesystem::path(g_get_user_config_dir()) / "orvalend", false)) {
    installed_ = tw::install_reveal(registration_).has_value();
  }
  // Whatever the test made of them, the files go: the next test starts with Show in folder off.
  ~ShowInFolderOn() {
    std::error_code ignored;
    for (const tw::ManagedFile& file : registration_.files) std::filesystem::remove(file.path, ignored);
    std::filesystem::remove(registration_.record, ignored);
  }
  bool installed() const { return installed_; }
  const tw::RevealRegistration& registration() const { return registration_; }

 private:
  tw::RevealRegistration registration_;
  bool installed_ = false;
};

// A start for Show in folder (at login, or by the bus) answers only while Show in folder is on:
// with the registration gone, or a file of it the user's own, the start ends and leaves the name
// to whichever file manager the desktop has.
TEST(FileManagerService, AStartForTheServiceAnswersOnlyWhileShowInFolderIsOn) {
  const struct {
    const char* what;
    bool registered;
    bool edited;  // the autostart entry, by the user
  } refused[] = {{"Show in folder off", false, false}, {"the autostart entry edited by the user", true, true}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    std::optional<ShowInFolderOn> on;
    if (c.registered) {
      ASSERT_TRUE(on.emplace().installed());
    }
    if (c.edited) std::ofstream(on->registration().files.back().path, std::ios::app) << "Hidden=true\n";
    twtest::Running service({"--filemanager-service"});
    EXPECT_EQ(service.wait(), 0) << "the start ended by itself";
    EXPECT_FALSE(twtest::name_owner("org.freedesktop.FileManager1").has_value());
  }
  ShowInFolderOn on;
  ASSERT_TRUE(on.installed());
  twtest::Running service({"--filemanager-service"});
  ASSERT_TRUE(twtest::wait_for_owner("org.freedesktop.FileManager1"));
  EXPECT_EQ(twtest::exported_windows(), 0);
  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(service.wait(), 0);
}

TEST(FileManagerService, ServesShowInFolderOnceAskedAndGivesTheNameBackOnQuit) {
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  EXPECT_FALSE(twtest::name_owner("org.freedesktop.FileManager1").has_value());
  // Unregistered, the request starts nothing.
  EXPECT_EQ(run({"--filemanager-service"}).exit_code, 0);
  twtest::wait_until([] { return twtest::name_owner("org.freedesktop.FileManager1").has_value(); }, 3000);
  EXPECT_FALSE(twtest::name_owner("org.freedesktop.FileManager1").has_value()) << "started without its registration";
  ShowInFolderOn on;
  ASSERT_TRUE(on.installed());
  EXPECT_EQ(run({"--filemanager-service"}).exit_code, 0);
  ASSERT_TRUE(twtest::wait_for_owner("org.freedesktop.FileManager1"));

  // The diagnosis finds the program behind the name, which it holds on a connection of its own.
  auto diagnosis = run({"--diagnose"}, {}, 60000);
  ASSERT_EQ(diagnosis.exit_code, 0) << diagnosis.err;
  const auto report = nlohmann::ordered_json::parse(diagnosis.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << diagnosis.out;
  EXPECT_EQ(report["showInFolder"].value("owner", ""), twtest::name_owner("org.freedesktop.FileManager1").value_or(""));
  EXPECT_EQ(report["showInFolder"].value("ownedByTidewell", false), true) << diagnosis.out;
  EXPECT_EQ(report["showInFolder"].value("ownerLabel", ""), "Tidewell") << diagnosis.out;
  EXPECT_EQ(report["showInFolder"].value("enabled", false), true) << diagnosis.out;

  auto show = [](const std::vector<std::string>& texts, CallResult* result) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const std::string& text : texts) g_variant_builder_add(&list, "s", text.c_str());
    g_dbus_connection_call(
        twtest::bus(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowFolders", g_variant_new("(@ass)", g_variant_builder_end(&list), ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
        20000, nullptr, keep_call_result, result);
  };
  CallResult too_many;
  show(std::vector<std::string>(101, "/tmp"), &too_many);
  ASSERT_TRUE(twtest::wait_until([&] { return too_many.done; }, 10000));
  EXPECT_EQ(too_many.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(too_many.message, "Expected 1–100 file locations.");
  CallResult shown;
  show({g_get_tmp_dir()}, &shown);
  ASSERT_TRUE(twtest::wait_until([&] { return shown.done; }, 10000));
  EXPECT_TRUE(shown.error_name.empty()) << shown.message;

  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
  EXPECT_FALSE(twtest::name_owner("org.freedesktop.FileManager1").has_value());
}

// On KDE Plasma the program looks at its Super+E records two seconds after it started; a look
// that fails (here the records' lock is a link) is dropped without a line in the log.
TEST(LaunchShortcut, AFailedStartUpCheckLeavesNoWordInTheLog) {
  namespace fs = std::filesystem;
  const fs::path dir = tmp_path("program-launch-shortcut");
  fs::remove_all(dir);
  const fs::path settings = dir / "config" / "orvalend";
  fs::create_directories(settings);
  fs::copy_file(fs::path(g_get_user_config_dir()) / "orvalend" / "settings.json", settings / "settings.json");
  std::ofstream(settings / "launch-shortcut.json") << "{}";
  fs::create_symlink(dir / "elsewhere", settings / "launch-shortcut.lock");
  // The program is asked to quit once the check has had its time.
  struct Quit {
    std::string command = twtest::program() + " --quit";
    guint source = 0;
  } quit;
  quit.source = g_timeout_add(
      6000,
      +[](gpointer data) {
        auto* q = static_cast<Quit*>(data);
        q->source = 0;
        g_spawn_command_line_async(q->command.c_str(), nullptr);
        return G_SOURCE_REMOVE;
      },
      &quit);
  auto result = run({}, {{"XDG_CONFIG_HOME", (dir / "config").string()}, {"XDG_CURRENT_DESKTOP", "KDE"}}, 30000);
  if (quit.source != 0) g_source_remove(quit.source);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err.find("launch-shortcut"), std::string::npos) << result.err;
  fs::remove_all(dir);
}

// A message sent to the Show in folder name reaches only the Show in folder object: never the
// application's or a window's actions, nor anything else the program exports on its bus.
TEST(FileManagerService, TheShowInFolderNameReachesNothingButShowInFolder) {
  const std::string item = tmp_path("shown-beside-actions.txt");
  ASSERT_TRUE(g_file_set_contents(item.c_str(), "shown\n", -1, nullptr));
  tw::GLibPtr<char> uri{g_filename_to_uri(item.c_str(), nullptr, nullptr)};
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  ShowInFolderOn on;
  ASSERT_TRUE(on.installed());
  EXPECT_EQ(run({"--filemanager-service"}).exit_code, 0);
  ASSERT_TRUE(twtest::wait_for_owner("org.freedesktop.FileManager1"));

  auto send = [](const char* path, const char* interface, const char* method, GVariant* args) {
    CallResult result;
    g_dbus_connection_call(twtest::bus(), "org.freedesktop.FileManager1", path, interface, method, args, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, keep_call_result, &result);
    EXPECT_TRUE(twtest::wait_until([&] { return result.done; }, 15000)) << path << " " << method;
    if (result.reply != nullptr) g_variant_unref(std::exchange(result.reply, nullptr));
    return result;
  };
  auto no_parameters = [] { return g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0); };
  auto no_platform_data = [] { return g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0); };
  const struct Case {
    const char* what;
    const char* path;
    const char* interface;
    const char* method;
    GVariant* args;
  } cases[] = {
      {"the application's actions listed", "/io/orvalend/Development", "org.gtk.Actions", "List", nullptr},
      {"a window's actions listed", "/io/orvalend/Development/window/1", "org.gtk.Actions", "List", nullptr},
      {"a window's copy of a folder", "/io/orvalend/Development/window/1", "org.gtk.Actions", "Describe",
       g_variant_new("(s)", "copy-folder")},
      {"a new window opened", "/io/orvalend/Development", "org.gtk.Actions", "Activate",
       g_variant_new("(s@av@a{sv})", "new-window", no_parameters(), no_platform_data())},
      {"a new window through the desktop's interface", "/io/orvalend/Development", "org.freedesktop.Application",
       "ActivateAction",
       g_variant_new("(s@av@a{sv})", "new-window", no_parameters(), no_platform_data())},
      {"the file dialogs' back end", "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties", "GetAll",
       g_variant_new("(s)", "org.freedesktop.impl.portal.FileChooser")},
  };
  for (const auto& c : cases) {
    CallResult refused = send(c.path, c.interface, c.method, c.args);
    EXPECT_TRUE(refused.error_name == "org.freedesktop.DBus.Error.UnknownMethod" ||
                refused.error_name == "org.freedesktop.DBus.Error.UnknownObject")
        << c.what << ": answered " << (refused.error_name.empty() ? "with success" : refused.error_name);
  }
  EXPECT_FALSE(twtest::wait_until([] { return twtest::exported_windows() != 1; }, 1000)) << "a window opened";

  // Show in folder itself is served, for every method.
  const struct Shown {
    const char* method;
    std::string location;
  } shown_cases[] = {{"ShowFolders", g_get_tmp_dir()}, {"ShowItems", uri.get()}, {"ShowItemProperties", uri.get()}};
  for (const Shown& c : shown_cases) {
    const char* texts[] = {c.location.c_str(), nullptr};
    CallResult shown = send("/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", c.method,
                            g_variant_new("(^ass)", texts, ""));
    EXPECT_TRUE(shown.error_name.empty()) << c.method << ": " << shown.message;
  }
  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
}

// Closing the browser window that opened a Properties window closes that one too, so nothing of
// the window stays behind to keep the program running.
TEST(ProgramWindows, PropertiesCloseWithTheirBrowserWindow) {
  if (!tw::testing::have_xdotool()) GTEST_SKIP() << "xdotool is not installed";
  const std::string item = tmp_path("outliving-props.txt");
  ASSERT_TRUE(g_file_set_contents(item.c_str(), "shown\n", -1, nullptr));
  tw::GLibPtr<char> uri{g_filename_to_uri(item.c_str(), nullptr, nullptr)};
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  // The X windows named as the item's Properties window is.
  const auto properties_shown = [] {
    gchar* out = nullptr;
    int status = -1;
    const bool ran = g_spawn_command_line_sync("xdotool search --onlyvisible --name \"outliving-props.* Properties\"", &out,
                                               nullptr, &status, nullptr);
    const bool found = ran && g_spawn_check_wait_status(status, nullptr) && out != nullptr && *out != '\0';
    g_free(out);
    return found;
  };
  // The window's actions, as another program activates them on the bus.
  auto activate = [](const char* action, GVariant* parameter) {
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
    if (parameter != nullptr) g_variant_builder_add(&parameters, "v", parameter);
    CallResult result;
    g_dbus_connection_call(twtest::bus(), "io.orvalend.Development", "/io/orvalend/Development/window/1",
                           "org.gtk.Actions", "Activate",
                           g_variant_new("(s@ava{sv})", action, g_variant_builder_end(&parameters), nullptr), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, keep_call_result, &result);
    EXPECT_TRUE(twtest::wait_until([&] { return result.done; }, 15000)) << action;
    EXPECT_TRUE(result.error_name.empty()) << action << ": " << result.message;
    if (result.reply != nullptr) g_variant_unref(result.reply);
  };
  activate("properties-of", g_variant_new_string(uri.get()));
  ASSERT_TRUE(twtest::wait_until(properties_shown, 15000)) << "the Properties window opened";
  activate("close-window", nullptr);
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 0; }, 15000)) << "the browser window closed";
  EXPECT_TRUE(twtest::wait_until([&] { return !properties_shown(); }, 15000)) << "Properties outlived its browser window";
  if (!twtest::wait_until([&] { return g_subprocess_get_identifier(primary.process()) == nullptr; }, 5000)) {
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
  }
  EXPECT_EQ(primary.wait(), 0);
}

// A program started for a call prepares its first window while it waits; a call that comes at
// once, or while that runs, is served as well as one that comes after it.
TEST(FileManagerService, AStartedServiceShowsTheItemOfACallWheneverTheCallComes) {
  const std::string item = tmp_path("shown-by-service.txt");
  ASSERT_TRUE(g_file_set_contents(item.c_str(), "shown\n", -1, nullptr));
  tw::GLibPtr<char> uri{g_filename_to_uri(item.c_str(), nullptr, nullptr)};
  struct Case {
    const char* when;
    int pause_ms;
  } cases[] = {{"as soon as the name is owned", 0}, {"while the program prepares", 30}, {"well after the start", 1500}};
  ShowInFolderOn on;
  ASSERT_TRUE(on.installed());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    twtest::Running service({"--filemanager-service"});
    ASSERT_TRUE(twtest::wait_for_owner("org.freedesktop.FileManager1"));
    if (c.pause_ms > 0) twtest::wait_until([] { return false; }, c.pause_ms);
    EXPECT_EQ(twtest::exported_windows(), 0) << "nothing is shown before the call";
    const char* items[] = {uri.get(), nullptr};
    CallResult shown;
    g_dbus_connection_call(twtest::bus(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, keep_call_result, &shown);
    ASSERT_TRUE(twtest::wait_until([&] { return shown.done; }, 15000));
    EXPECT_TRUE(shown.error_name.empty()) << shown.message;
    if (shown.reply != nullptr) g_variant_unref(shown.reply);
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(service.wait(), 0) << "the service ended cleanly";
    EXPECT_TRUE(twtest::wait_until([] { return !twtest::name_owner("org.freedesktop.FileManager1").has_value(); },
                                   10000));
  }
}

// Started by the bus for the file dialogs, the program opens the portal's picker for a call that
// comes during its preparation.
TEST(FileChooserPortal, AServiceStartedByTheBusOpensThePickerOfAnEarlyCall) {
  ASSERT_TRUE(PortalNameFirst::owned);
  twtest::Running service({"--gapplication-service"});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  const char* handle = "/org/freedesktop/portal/desktop/request/1_2/early";
  CallResult opened;
  call_chooser(portal_stand_in(), "OpenFile", open_file_args(handle), &opened);
  EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000)) << "the picker opened";
  CallResult closed;
  g_dbus_connection_call(portal_stand_in(), "io.orvalend.Development", handle, "org.freedesktop.impl.portal.Request",
                         "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, keep_call_result, &closed);
  ASSERT_TRUE(twtest::wait_until([&] { return closed.done && opened.done; }, 10000));
  EXPECT_TRUE(closed.error_name.empty()) << closed.message;
  if (opened.reply != nullptr) g_variant_unref(opened.reply);
  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(service.wait(), 0);
}

// What the bus tells of a window's action ("((bgav))": enabled, parameter type, state), or null.
GVariant* describe_window_action(int window, const char* action) {
  const std::string path = "/io/orvalend/Development/window/" + std::to_string(window);
  return g_dbus_connection_call_sync(twtest::bus(), "io.orvalend.Development", path.c_str(), "org.gtk.Actions",
                                     "Describe", g_variant_new("(s)", action), G_VARIANT_TYPE("((bgav))"),
                                     G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
}

// The state of a window's boolean action as the bus shows it; none when it cannot be read.
std::optional<bool> window_action_state(int window, const char* action) {
  GVariant* reply = describe_window_action(window, action);
  if (reply == nullptr) return std::nullopt;
  GVariant* state = nullptr;
  g_variant_get(reply, "((bg@av))", nullptr, nullptr, &state);
  std::optional<bool> out;
  if (g_variant_n_children(state) == 1) {
    GVariant* boxed = g_variant_get_child_value(state, 0);
    GVariant* value = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) out = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(boxed);
  }
  g_variant_unref(state);
  g_variant_unref(reply);
  return out;
}

// New windows open in split view here; the portal's picker is a window of its own that opens
// only the folder it was given, in one pane.
TEST(FileChooserPortal, APickerOpensInOnePaneWhereNewWindowsSplit) {
  const auto settings = std::filesystem::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  const std::string kept = bytes_of(settings);
  std::ofstream(settings, std::ios::trunc)
      << R"({"version": 2, "preferences": {"askToMakeDefault": false, "beginInSplitView": true}})";
  {
    twtest::Running primary({});
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    EXPECT_EQ(window_action_state(1, "split-view"), std::optional(true)) << "the first window opened split";
    const std::string folder = folder_with_file("chooser");
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(folder.c_str()));
    const char* handle = "/org/freedesktop/portal/desktop/request/1_2/single";
    CallResult opened;
    call_chooser(portal_stand_in(), "OpenFile", open_file_args(handle, g_variant_builder_end(&options)), &opened);
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 15000)) << "no picker opened";
    EXPECT_EQ(window_action_state(2, "split-view"), std::optional(false)) << "the picker opened split";
    CallResult closed;
    g_dbus_connection_call(portal_stand_in(), "io.orvalend.Development", handle,
                           "org.freedesktop.impl.portal.Request", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           10000, nullptr, keep_call_result, &closed);
    ASSERT_TRUE(twtest::wait_until([&] { return closed.done && opened.done; }, 10000));
    if (opened.reply != nullptr) g_variant_unref(opened.reply);
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
  std::ofstream(settings, std::ios::trunc) << kept;
}

// Whether a window's action is enabled, as the bus shows it; none when it cannot be read.
std::optional<bool> window_action_enabled(int window, const char* action) {
  GVariant* reply = describe_window_action(window, action);
  if (reply == nullptr) return std::nullopt;
  gboolean enabled = FALSE;
  g_variant_get(reply, "((bgav))", &enabled, nullptr, nullptr);
  g_variant_unref(reply);
  return enabled != FALSE;
}

// A caller's folder that is gone, or a start folder that is not there (the test's home has no
// Desktop or Documents), is never listed: the picker opens at the first start folder that is,
// with nothing before it to go back to.
TEST(FileChooserPortal, APickerOpensAtTheFirstStartFolderThatIsThere) {
  twtest::Running primary({});
  ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
  ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
  const std::string there = folder_with_file("start-there");
  const std::string gone = tmp_path("start-gone");
  std::filesystem::remove_all(gone);
  const struct {
    const char* name;
    std::optional<std::string> current_folder;
  } cases[] = {{"gone", gone}, {"none", std::nullopt}, {"there", there}};
  int window = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    if (c.current_folder)
      g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(c.current_folder->c_str()));
    const std::string handle = std::string("/org/freedesktop/portal/desktop/request/1_2/start_") + c.name;
    CallResult opened;
    call_chooser(portal_stand_in(), "OpenFile", open_file_args(handle.c_str(), g_variant_builder_end(&options)),
                 &opened);
    ++window;
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 2; }, 15000)) << "no picker opened";
    // A new window's commands are on until its first folder sets them; after that, the walk
    // may still be moving on, and the folder it settles in has nothing behind it.
    ASSERT_TRUE(twtest::wait_until([&] { return window_action_enabled(window, "back") == std::optional(false); }, 15000));
    EXPECT_FALSE(twtest::wait_until([&] { return window_action_enabled(window, "back") == std::optional(true); }, 1500))
        << "a folder was listed before the start folder";
    CallResult closed;
    g_dbus_connection_call(portal_stand_in(), "io.orvalend.Development", handle.c_str(),
                           "org.freedesktop.impl.portal.Request", "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           10000, nullptr, keep_call_result, &closed);
    ASSERT_TRUE(twtest::wait_until([&] { return closed.done && opened.done; }, 10000));
    if (opened.reply != nullptr) g_variant_unref(opened.reply);
    EXPECT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000)) << "the picker stayed";
  }
  EXPECT_EQ(run({"--quit"}).exit_code, 0);
  EXPECT_EQ(primary.wait(), 0);
}

}  // namespace

// A start whose profile has not answered asks, once its first window is active, whether to become
// the default file explorer (another program is); "Don't ask again", done as a screen reader does
// it, is kept in the settings file, and the next start asks nothing.
TEST(DefaultExplorerQuestion, TheFirstActiveWindowOfAStartAsksAndTheAnswerIsKept) {
  namespace fs = std::filesystem;
  const fs::path xdg = tmp_path("default-question");
  fs::remove_all(xdg);
  fs::create_directories(xdg / "config" / "orvalend");
  fs::create_directories(xdg / "data" / "applications");
  const fs::path settings = xdg / "config" / "orvalend" / "settings.json";
  std::ofstream(settings) << R"({"version": 2, "preferences": {"askToMakeDefault": true}})";
  fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  std::ofstream(xdg / "config" / "mimeapps.list") << "[Default Applications]\ninode/directory=otherfm.desktop\n";
  for (const char* id : {"io.orvalend.Development", "otherfm"})
    std::ofstream(xdg / "data" / "applications" / (std::string(id) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/true\nMimeType=inode/directory;\n";
  const std::map<std::string, std::string> env{{"GTK_A11Y", "atspi"},
                                               {"XDG_CONFIG_HOME", (xdg / "config").string()},
                                               {"XDG_DATA_HOME", (xdg / "data").string()}};
  const std::string question = "Make Tidewell your default file explorer?";
  {
    twtest::Running primary({}, env);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    std::vector<twtest::ShownNode> nodes;
    EXPECT_TRUE(twtest::wait_until(
        [&] {
          nodes = twtest::shown_nodes(primary);
          return twtest::shows(nodes, "", "", question);
        },
        30000))
        << "the first start did not ask";
    const std::string script = std::string(std::getenv("TW_SOURCE_ROOT")) + "/tw-app/tests/window/atspi_do_action.py";
    const std::string pid = g_subprocess_get_identifier(primary.process());
    const char* argv[] = {"python3", script.c_str(), pid.c_str(), "Don't ask again", nullptr};
    gchar* out = nullptr;
    int status = -1;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                             nullptr, &status, nullptr));
    const std::string acted = out != nullptr ? out : "";
    g_free(out);
    EXPECT_NE(acted.find("done"), std::string::npos) << acted;
    EXPECT_TRUE(twtest::wait_until(
        [&] {
          const auto prefs = nlohmann::json::parse(bytes_of(settings), nullptr, false);
          return prefs.is_object() && prefs.value("preferences", nlohmann::json::object()).value("askToMakeDefault", true) == false;
        },
        10000))
        << bytes_of(settings);
    EXPECT_EQ(twtest::run({"--quit"}, env).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
  {
    twtest::Running again({}, env);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    std::vector<twtest::ShownNode> nodes;
    ASSERT_TRUE(twtest::wait_until(
        [&] {
          nodes = twtest::shown_nodes(again);
          return !nodes.empty();
        },
        30000));
    // Given the time the first start took to ask.
    twtest::wait_until([] { return false; }, 3000);
    EXPECT_FALSE(twtest::shows(twtest::shown_nodes(again), "", "", question)) << "asked again after Don't ask again";
    EXPECT_EQ(twtest::run({"--quit"}, env).exit_code, 0);
    EXPECT_EQ(again.wait(), 0);
  }
  fs::remove_all(xdg);
}

// Every start counts itself in the settings file; the sixth, once its window has been left alone
// for half a minute, asks for a star, and no start before it does.
TEST(StarQuestion, TheSixthStartAsksOnceItsWindowIsLeftAlone) {
  namespace fs = std::filesystem;
  const auto settings = fs::path(g_get_user_config_dir()) / "orvalend" / "settings.json";
  const std::string kept = bytes_of(settings);
  std::ofstream(settings, std::ios::trunc) << R"({"version": 2, "preferences": {"askToMakeDefault": false}})";
  const std::map<std::string, std::string> readable{{"GTK_A11Y", "atspi"}};
  const auto launches = [&] {
    const auto prefs = nlohmann::json::parse(bytes_of(settings), nullptr, false);
    if (!prefs.is_object()) return -1;
    return prefs.value("preferences", nlohmann::json::object()).value("starPromptLaunches", 0);
  };
  for (int start = 1; start <= 6; ++start) {
    SCOPED_TRACE(std::format("start {}", start));
    twtest::Running primary({}, readable);
    ASSERT_TRUE(twtest::wait_for_owner("io.orvalend.Development"));
    ASSERT_TRUE(twtest::wait_until([] { return twtest::exported_windows() == 1; }, 15000));
    EXPECT_TRUE(twtest::wait_until([&] { return launches() == start; }, 10000)) << bytes_of(settings);
    const auto asked = [&] { return twtest::shows(twtest::shown_nodes(primary), "", "", "Enjoying Tidewell?"); };
    // The program's quiet wait is half a minute: the first five starts outlast it unasked, the
    // sixth asks only after it.
    EXPECT_FALSE(twtest::wait_until(asked, start < 6 ? 35000 : 20000))
        << (start < 6 ? "an early start asked" : "the sixth start asked before its window was left alone");
    if (start == 6) {
      EXPECT_TRUE(twtest::wait_until([&] { return twtest::shows(twtest::shown_nodes(primary), "", "", "Enjoying Tidewell?"); },
                                     60000))
          << "the sixth start did not ask";
    }
    EXPECT_EQ(run({"--quit"}).exit_code, 0);
    EXPECT_EQ(primary.wait(), 0);
  }
  std::ofstream(settings, std::ios::trunc) << kept;
}
