// Opening files with their type's application, through GIO's real lookup of desktop files and
// mimeapps.list in the test's private data and config folders: the stand-in viewer writes the
// path it was given to a log, and this program's own launcher is never chosen.
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tw-app/integration/applications.hpp"
#include "tw-app/integration/default_open.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/tests/integration/desktop_tools.hpp"
#include "tw-core/versions/sources.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

class DefaultOpen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path data = g_get_user_data_dir(), config = g_get_user_config_dir();
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    log_ = fs::path(g_get_user_cache_dir()) / "viewer.log";
    fs::create_directories(log_.parent_path());
    auto desktop_file = [&](const char* id, const char* name) {
      std::ofstream(data / "applications" / id) << "[Desktop Entry]\nType=Application\nName=" << name
                                                << "\nExec=/bin/sh -c 'echo \"$1\" >> " << log_.string()
                                                << "' sh %f\nMimeType=text/plain;\n";
    };
    desktop_file("tw-viewer.desktop", "Viewer");
    desktop_file("io.orvalend.Tidewell.desktop", "Tidewell");
    desktop_file("io.orvalend.Development.Native.desktop", "Tidewell (native)");
    desktop_file("io.orvalend.Development.desktop", "Tidewell (this build)");
    desktop_file("tw-editor.desktop", "editor");
    desktop_file("tw-urlhandler.desktop", "Links");
    std::ofstream(data / "applications" / "tw-other.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nMimeType=image/png;image/x-tw-test;\n";
    // A launcher in a subfolder, whose id is its path joined with "-".
    fs::create_directories(data / "applications" / "kde");
    std::ofstream(data / "applications" / "kde" / "tw-sub.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sub\nExec=/bin/true\n";
    // Three launchers of one application, named alike but for case and spacing.
    for (const auto& [id, name] : {std::pair<const char*, const char*>{"tw-same-b.desktop", "Same  App"},
                                   {"tw-same-a.desktop", "same app"},
                                   {"tw-same-c.desktop", " SAME APP"}})
      std::ofstream(data / "applications" / id)
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true %f\n";
    // A settings panel: it shows in menus but opens no files.
    std::ofstream(data / "applications" / "tw-panel.desktop")
        << "[Desktop Entry]\nType=Application\nName=Panel\nExec=/bin/true\n";
    // The web browser: the handler of its scheme, not of a file type.
    web_log_ = fs::path(g_get_user_cache_dir()) / "browser.log";
    std::ofstream(data / "applications" / "tw-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/sh -c 'echo \"$1\" >> " << web_log_.string()
        << "' sh %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(data / "applications" / "tw-hidden.desktop")
        << "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\nExec=/bin/true %f\nMimeType=text/plain;\n";
    // What update-desktop-database writes, which GIO reads the associations from.
    std::ofstream(data / "applications" / "mimeinfo.cache")
        << "[MIME Cache]\ntext/plain=io.orvalend.Tidewell.desktop;io.orvalend.Development.Native.desktop;io.orvalend.Development.desktop;tw-viewer.desktop;tw-editor.desktop;tw-urlhandler.desktop;"
           "tw-hidden.desktop;\nx-scheme-handler/https=tw-browser.desktop;\nimage/png=tw-other.desktop;\nimage/x-tw-test=tw-other.desktop;\n";
    // The program's own launcher is the desktop's default: it must be passed over.
    std::ofstream(config / "mimeapps.list") << "[Default Applications]\ntext/plain=io.orvalend.Tidewell.desktop\n";
  }
  void SetUp() override {
    char* dir = g_dir_make_tmp("tw-open-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string uri(const fs::path& path) { return "file://" + path.string(); }
  OpenOutcome open(const std::string& address, const VersionsService* versions = nullptr) {
    std::optional<OpenOutcome> outcome;
    open_uri_with_default_app(address, versions, SandboxKind::Host, nullptr, [&](OpenOutcome o) { outcome = std::move(o); });
    for (int i = 0; i < 1000 && !outcome; ++i) g_main_context_iteration(nullptr, TRUE);
    return outcome.value_or(OpenFailed{"no answer"});
  }
  static std::string logged(const fs::path& log = log_) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      if (!text.str().empty()) return text.str();
      g_usleep(20000);
    }
    return {};
  }
  static std::string failure(const OpenOutcome& outcome) {
    const auto* failed = std::get_if<OpenFailed>(&outcome);
    return failed != nullptr ? failed->sentence : "";
  }

  fs::path dir_;
  static inline fs::path log_;
  static inline fs::path web_log_;
};

TEST_F(DefaultOpen, AFileOpensInItsTypesApplicationNeverThisProgram) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "some text\n";
  auto target = resolve_open_target(uri(file), SandboxKind::Host, nullptr);
  ASSERT_TRUE(target) << target.error().message();
  // This build and the packaged launcher are passed over; the other build installed beside this
  // one is another program, and the type's first usable application.
  EXPECT_EQ(target->app_id, "io.orvalend.Development.Native.desktop");
  EXPECT_EQ(target->file, file.string());
  EXPECT_TRUE(target->local);

  const OpenOutcome outcome = open(uri(file));
  ASSERT_TRUE(std::holds_alternative<OpenOpened>(outcome)) << failure(outcome);
  EXPECT_EQ(logged(), file.string() + "\n");
}

TEST_F(DefaultOpen, WhatDoesNotOpenSaysWhy) {
  fs::create_directories(dir_ / "folder");
  std::ofstream(dir_ / "blob.tw-unknown") << std::string("\x01\x02\x03\xff", 4);
  const fs::path kept = dir_ / "data" / ".snapshot" / "h1" / "notes.txt";
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "old text\n";
  VersionsService versions(dir_ / "state");
  const struct {
    std::string address;
    const char* sentence;
  } cases[] = {
      {uri(dir_ / "folder"), "This item is a folder."},
      {uri(dir_ / "blob.tw-unknown"), "No application is installed for this file type. Use Open with… to choose one."},
      {uri(kept), "Previous-version locations are read-only in Tidewell. Restore a copy to a different folder first."},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(open(c.address, &versions)), c.sentence) << c.address;
  EXPECT_NE(failure(open(uri(dir_ / "missing.txt"))), "");
}

// A web address goes to its scheme's handler as it is; a scheme nobody handles says why, in the
// user's words rather than GIO's.
TEST_F(DefaultOpen, AnAddressThatIsNoFileGoesToItsSchemesHandler) {
  const std::string page = "https://example.org/a%20b?q=1#top";
  std::vector<std::string> failures;
  bool started = false;
  open_external_uri(page, nullptr, [&](std::optional<std::string> sentence) {
    if (sentence) failures.push_back(std::move(*sentence));
    started = !sentence;
  });
  // The launch finishes on the main context; the handler then writes on its own.
  for (int i = 0; i < 200 && !fs::exists(web_log_); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(20000);
  }
  EXPECT_EQ(logged(web_log_), page + "\n");
  for (int i = 0; i < 1000 && !started && failures.empty(); ++i) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(started) << "a handler that started is told as such";
  bool answered = false;
  open_external_uri("tw-nobody-handles:thing", nullptr, [&](std::optional<std::string> sentence) {
    if (sentence) failures.push_back(std::move(*sentence));
    answered = true;
  });
  for (int i = 0; i < 1000 && !answered; ++i) g_main_context_iteration(nullptr, TRUE);
  ASSERT_EQ(failures.size(), 1u) << "the browser's start reported nothing";
  GError* unsupported = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "");
  EXPECT_EQ(failures[0], system_error_from_glib(unsupported).text());
  g_error_free(unsupported);
}

std::vector<std::string> ids(const AppListing& listing) {
  std::vector<std::string> out;
  for (const auto& app : listing.apps) out.push_back(app.id + (app.recommended ? "+" : ""));
  return out;
}

TEST_F(DefaultOpen, OpenWithListsTheTypesApplicationsThenEveryOther) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "some text\n";
  auto listed = list_open_with_apps(uri(file), false, nullptr);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(listed->content_type, "text/plain");
  // The default first, then by name, case aside; neither this build's own launcher, a URL handler
  // nor a hidden launcher. The other builds are other programs, offered as any other.
  EXPECT_EQ(ids(*listed), (std::vector<std::string>{"io.orvalend.Tidewell.desktop+", "tw-editor.desktop+",
                                                    "io.orvalend.Development.Native.desktop+", "tw-viewer.desktop+"}));
  EXPECT_TRUE(listed->apps[0].is_default);
  EXPECT_TRUE(listed->apps[0].can_open);
  EXPECT_EQ(listed->support, (DefaultSupport{DefaultSupport::Kind::KnownType, "text/plain"}));
  auto all = list_open_with_apps(uri(file), true, nullptr);
  ASSERT_TRUE(all);
  const auto every = ids(*all);
  ASSERT_GE(every.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(every.begin(), every.begin() + 4), ids(*listed));
  EXPECT_NE(std::ranges::find(every, "tw-other.desktop"), every.end());
  EXPECT_EQ(std::ranges::find(every, "io.orvalend.Development.desktop"), every.end()) << "this build";
}

// What the listing makes of the item: launchers named alike are one row, the first id of them;
// a link that cannot be followed is refused; a name's extension and its type decide Always.
TEST_F(DefaultOpen, OpenWithMergesLaunchersAndTakesTheItemAsItIs) {
  std::ofstream(dir_ / ".bashrc") << "alias ll='ls -l'\n";
  // ".asc" alone leaves the type uncertain (a text or a signature); the content says which.
  std::ofstream(dir_ / "release.asc") << "-----BEGIN PGP SIGNATURE-----\n\nabc\n-----END PGP SIGNATURE-----\n";
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  const struct {
    const char* name;
    std::optional<OpenWithError::Kind> refused;
    DefaultSupport support;
  } cases[] = {
      {".bashrc", std::nullopt, {}},
      {"release.asc", std::nullopt, {DefaultSupport::Kind::KnownType, "application/pgp-signature"}},
      {"dangling", OpenWithError::Kind::Link, {}},
  };
  for (const auto& c : cases) {
    auto listed = list_open_with_apps(uri(dir_ / c.name), true, nullptr);
    if (c.refused) {
      ASSERT_FALSE(listed) << c.name;
      EXPECT_EQ(listed.error().kind, *c.refused) << c.name;
      continue;
    }
    ASSERT_TRUE(listed) << c.name << ": " << listed.error().message();
    EXPECT_EQ(listed->support, c.support) << c.name;
    std::vector<std::string> alike;
    for (const auto& app : listed->apps)
      if (app.id.starts_with("tw-same-")) alike.push_back(app.id);
    EXPECT_EQ(alike, std::vector<std::string>{"tw-same-a.desktop"}) << c.name;
  }
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(DefaultOpen, AlwaysMakesTheApplicationTheDefaultRegisteringAnUnknownExtension) {
  const fs::path known = dir_ / "notes.txt", unknown = dir_ / "data.tw--q";
  std::ofstream(known) << "text\n";
  std::ofstream(unknown) << std::string("\x01\x02\xff", 3);
  const fs::path mimeapps = fs::path(g_get_user_config_dir()) / "mimeapps.list";
  auto choice = resolve_app_choice(uri(known), "tw-editor.desktop", nullptr);
  ASSERT_TRUE(choice) << choice.error().message();
  EXPECT_EQ(choice->file, known.string());
  EXPECT_EQ(set_default_app("tw-editor.desktop", *choice), "editor");
  EXPECT_NE(text_of(mimeapps).find("text/plain=tw-editor.desktop"), std::string::npos) << text_of(mimeapps);

  auto other = resolve_app_choice(uri(unknown), "tw-viewer.desktop", nullptr);
  ASSERT_TRUE(other) << other.error().message();
  ASSERT_EQ(other->support, (DefaultSupport{DefaultSupport::Kind::UnknownType, "tw--q"}));
  const fs::path package = fs::path(g_get_user_data_dir()) / "mime" / "packages" / "tidewell-extension-tw--q.xml";
  // Without update-mime-database the default is not changed, but the package stays for the next
  // update of the database to take in.
  // The folders are made as the user's umask lets them be made (here one that keeps group write).
  const fs::path mime = fs::path(g_get_user_data_dir()) / "mime";
  fs::remove_all(mime);
  const mode_t mask = ::umask(002);
  const std::string path = g_getenv("PATH");
  g_setenv("PATH", "/nonexistent", TRUE);
  auto refused = set_default_app("tw-viewer.desktop", *other);
  g_setenv("PATH", path.c_str(), TRUE);
  ::umask(mask);
  struct stat folder {};
  for (const fs::path& made : {mime, mime / "packages"}) {
    ASSERT_EQ(::stat(made.c_str(), &folder), 0) << made;
    EXPECT_EQ(folder.st_mode & 07777, 0775u) << made;
  }
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The default app could not be changed.");
  EXPECT_TRUE(test::well_formed_xml(package));
  EXPECT_FALSE(fs::exists(package.string() + ".new"));
  EXPECT_EQ(text_of(mimeapps).find("x-extension"), std::string::npos);

  if (gchar* tool = g_find_program_in_path("update-mime-database")) {
    g_free(tool);
    EXPECT_EQ(set_default_app("tw-viewer.desktop", *other), "Viewer");
    EXPECT_TRUE(test::well_formed_xml(package));
    const std::string document = text_of(package);
    EXPECT_NE(document.find("<glob pattern=\"*.tw--q\"/>"), std::string::npos) << document;
    const auto comment = document.substr(document.find("<!--"), document.find("-->") + 3 - document.find("<!--"));
    EXPECT_EQ(comment.find("tw--q"), std::string::npos) << "the comment stays one comment: " << comment;
    EXPECT_NE(text_of(mimeapps).find("application/x-extension-tw--q=tw-viewer.desktop"), std::string::npos);
  }
  // A choice that cannot open the item is not offered.
  EXPECT_EQ(resolve_app_choice(uri(known), "io.orvalend.Development.desktop", nullptr).error().kind,
            OpenWithError::Kind::Unavailable);
}

TEST(DefaultSupports, ByNameAndKind) {
  const struct {
    const char* name;
    bool folder;
    DefaultSupport support;
  } cases[] = {
      {"notes.txt", false, {DefaultSupport::Kind::KnownType, "text/plain"}},
      {"data.TWQX", false, {DefaultSupport::Kind::UnknownType, "twqx"}},
      {"photos.d", true, {}},
      {"README", false, {}},
      {"a.tar gz", false, {}},
      {"x.0123456789012345678901234567890123", false, {}},
      {".bashrc", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(default_support_for(c.name, c.folder, "text/plain"), c.support) << c.name;
}

TEST(CustomCommands, PlaceholdersAndFolders) {
  const CommandSubject file{"/data/docs/a b.txt", true, "text/plain", false};
  const CommandSubject share{"smb://nas/share/a.txt", false, "text/plain", false};
  const CommandSubject folder{"/data/docs", true, "inode/directory", true};
  const std::string home = g_get_home_dir();
  const struct {
    const char* command;
    const CommandSubject* subject;
    std::expected<PlannedCommand, std::string> planned;
  } cases[] = {
      {"gedit", &file, PlannedCommand{{"gedit", "/data/docs/a b.txt"}, "/data/docs"}},
      {"viewer %u --new", &share, PlannedCommand{{"viewer", "smb://nas/share/a.txt", "--new"}, home}},
      {"viewer %u", &file, PlannedCommand{{"viewer", "file:///data/docs/a%20b.txt"}, "/data/docs"}},
      {"viewer %f", &share, std::unexpected("This item has no local path for %f. Use %u, or mount its share first.")},
      {"tool --in=%f", &file, PlannedCommand{{"tool", "--in=%f", "/data/docs/a b.txt"}, "/data/docs"}},
      {"ls -l", &folder, PlannedCommand{{"ls", "-l", "/data/docs"}, "/data/docs"}},
      {"   ", &file, std::unexpected("Type a command to run.")},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_custom_command({c.command}, *c.subject), c.planned) << c.command;
  EXPECT_FALSE(plan_custom_command({"viewer 'unclosed"}, file).has_value());
}

TEST_F(DefaultOpen, ATypedCommandRunsWithTheItem) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "x";
  fs::remove(log_);
  auto subject = command_subject(uri(file), nullptr);
  ASSERT_TRUE(subject);
  const std::string command = "/bin/sh -c 'echo \"$PWD $1\" > " + log_.string() + "' sh %f";
  ASSERT_TRUE(launch_custom_command({command}, *subject, false));
  EXPECT_EQ(logged(), dir_.string() + " " + file.string() + "\n");
  auto missing = launch_custom_command({"/no/such/program"}, *subject, false);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("The command could not be started: ")) << missing.error();
}

// A typed command's output and error output are its own to show: they go where ours go.
TEST_F(DefaultOpen, ATypedCommandKeepsItsOutput) {
  const fs::path file = dir_ / "notes.txt";
  std::ofstream(file) << "x";
  auto subject = command_subject(uri(file), nullptr);
  ASSERT_TRUE(subject);
  const fs::path out = dir_ / "out.txt", err = dir_ / "err.txt";
  fflush(stdout);
  fflush(stderr);
  const int saved_out = dup(1), saved_err = dup(2);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  auto started = launch_custom_command({"/bin/sh -c 'echo said; echo complained >&2' sh %f"}, *subject, false);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (int fd : {saved_out, saved_err, out_fd, err_fd}) close(fd);
  ASSERT_TRUE(started) << started.error();
  for (int i = 0; i < 250 && (text_of(out).empty() || text_of(err).empty()); ++i) g_usleep(20000);
  EXPECT_EQ(text_of(out), "said\n");
  EXPECT_EQ(text_of(err), "complained\n");
}

// A file picked with "Choose an app on your PC": a launcher names its installed application, from
// where it lies among the applications folders or else by its file name; an executable file is a
// command line; anything else is refused.
TEST_F(DefaultOpen, AFilePickedFromDiskIsAnInstalledLauncherAProgramOrRefused) {
  const fs::path apps = fs::path(g_get_user_data_dir()) / "applications";
  const auto make = [&](const fs::path& path, const std::string& text, bool executable) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path.string();
  };
  const std::string launcher = "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/true\n";
  fs::create_directory_symlink(apps, dir_ / "apps-link");
  const std::string not_installed = "That app launcher is not installed.";
  const std::string not_program = "Choose a program file or an app launcher (.desktop).";
  using Kind = ProgramChoice::Kind;
  const struct {
    const char* what;
    std::string path;
    ProgramChoice want;
  } cases[] = {
      {"a launcher in the applications folder", (apps / "tw-viewer.desktop").string(), {Kind::Installed, "tw-viewer.desktop"}},
      {"a launcher in a subfolder of it", (apps / "kde" / "tw-sub.desktop").string(), {Kind::Installed, "kde-tw-sub.desktop"}},
      {"a copy of an installed launcher elsewhere", make(dir_ / "tw-viewer.desktop", launcher, false),
       {Kind::Installed, "tw-viewer.desktop"}},
      {"a launcher reached through a link to the folder", (dir_ / "apps-link" / "kde" / "tw-sub.desktop").string(),
       {Kind::Installed, "kde-tw-sub.desktop"}},
      {"a launcher of nothing installed", make(dir_ / "stray.desktop", launcher, false), {Kind::Refused, not_installed}},
      {"this program's own installed launcher", (apps / "io.orvalend.Tidewell.desktop").string(),
       {Kind::Installed, "io.orvalend.Tidewell.desktop"}},
      {"a program named only .desktop", make(dir_ / "only" / ".desktop", "#!/bin/sh\n", true),
       {Kind::Program, "'" + (dir_ / "only" / ".desktop").string() + "'"}},
      {"a program with a quote in its name", make(dir_ / "it's.sh", "#!/bin/sh\n", true),
       {Kind::Program, "'" + dir_.string() + "/it'\\''s.sh'"}},
      {"a program whose name is not UTF-8", make(dir_ / "t\xffol", "#!/bin/sh\n", true),
       {Kind::Program, "'" + dir_.string() + "/t\uFFFDol'"}},
      {"an upper-case extension is no launcher", make(dir_ / "tw-viewer.DESKTOP", launcher, false), {Kind::Refused, not_program}},
      {"a script with a space in its path", make(dir_ / "my tool.sh", "#!/bin/sh\n", true),
       {Kind::Program, "'" + (dir_ / "my tool.sh").string() + "'"}},
      {"a folder", dir_.string(), {Kind::Refused, not_program}},
      {"a file without execute bits", make(dir_ / "notes.txt", "x", false), {Kind::Refused, not_program}},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_program_file(c.path), c.want) << c.what;
}

// The applications of one type follow the user's own mimeapps.list: added, made the default,
// and forgotten again by a reset; folders, SMB and ZIP stay with the Default apps settings.
TEST_F(DefaultOpen, TheTypesApplicationsAreAddedMadeDefaultAndReset) {
  const std::string type = "image/x-tw-test";  // a type no system application takes
  const auto ids = [](const auto& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id);
    return out;
  };
  const auto added = [&] {
    std::vector<std::string> out;
    for (const TypeAppRow& row : list_type_apps(type))
      if (row.added_by_user) out.push_back(row.id);
    return out;
  };
  ASSERT_EQ(ids(list_type_apps(type)), std::vector<std::string>{"tw-other.desktop"});
  const auto others = ids(list_other_apps(type));
  EXPECT_NE(std::ranges::find(others, "tw-viewer.desktop"), others.end());
  EXPECT_EQ(std::ranges::find(others, "tw-other.desktop"), others.end());
  // Only this build's own launcher is left out; the program's other launchers are applications.
  EXPECT_EQ(std::ranges::find(others, "io.orvalend.Development.desktop"), others.end());
  EXPECT_NE(std::ranges::find(others, "io.orvalend.Tidewell.desktop"), others.end());
  EXPECT_NE(std::ranges::find(others, "io.orvalend.Development.Native.desktop"), others.end());
  EXPECT_EQ(std::ranges::find(others, "tw-hidden.desktop"), others.end());
  EXPECT_EQ(std::ranges::find(others, "tw-panel.desktop"), others.end()) << "it opens no files";

  const std::string settings = "Folder, SMB and ZIP associations are changed in Settings > Default apps.";
  const struct {
    TypeAction action;
    std::optional<std::string> refusal;
    std::vector<std::string> rows;  // the default first
    std::vector<std::string> added;
  } steps[] = {
      // GIO takes the user's added application as the type's default until one is set.
      {{TypeAction::Kind::Add, "tw-viewer.desktop"}, std::nullopt, {"tw-viewer.desktop", "tw-other.desktop"}, {"tw-viewer.desktop"}},
      // Setting a default adds it to the user's associations as well.
      {{TypeAction::Kind::SetDefault, "tw-other.desktop"}, std::nullopt, {"tw-other.desktop", "tw-viewer.desktop"},
       {"tw-other.desktop", "tw-viewer.desktop"}},
      {{TypeAction::Kind::Add, "tw-gone.desktop"}, "That application is not installed.", {"tw-other.desktop", "tw-viewer.desktop"},
       {"tw-other.desktop", "tw-viewer.desktop"}},
      {{TypeAction::Kind::Reset, {}}, std::nullopt, {"tw-other.desktop"}, {}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(apply_type_action(type, step.action), step.refusal) << step.action.id;
    EXPECT_EQ(ids(list_type_apps(type)), step.rows) << step.action.id;
    EXPECT_EQ(added(), step.added) << step.action.id;
  }
  EXPECT_TRUE(list_type_apps(type).front().is_default);
  for (const char* kept : {"inode/directory", "x-scheme-handler/smb", "application/zip"})
    EXPECT_EQ(apply_type_action(kept, {TypeAction::Kind::SetDefault, "tw-viewer.desktop"}), settings) << kept;
}

}  // namespace
}  // namespace tw
