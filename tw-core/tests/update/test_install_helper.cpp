// The privileged update helper's own work, with stand-in package tools under a root of their
// own: dpkg-deb prints the case's fields, apt-get logs what it was given and the bytes it read,
// dpkg-query confirms.
#include <glib.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/update/install_helper.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using F = HelperFailure::Kind;

// Gives the digest as 64 lower-case hex digits, the one spelling the argument parser takes. GLib
// returns an allocated string, which GLibPtr frees after its text has gone into the result.
std::string sha256(const std::string& bytes) {
  GLibPtr<char> digest{g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                   bytes.size())};
  return digest.get();
}

// A file that is missing reads as an empty string, just like an empty one, so a test that must
// tell them apart has to ask fs::exists as well.
std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(InstallHelperArguments, OnlyTheHelpersOwnCommandLinesAreTaken) {
  const std::string digest(64, 'a');
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::optional<InstallHelperRequest> request;
  };
  // Once the indexes agree, std::get on b cannot throw. Whatever is left after the two get_if
  // branches is taken to be HelperPasswordless, so a further alternative would need its own branch
  // here.
  const auto same = [](const InstallHelperRequest& a, const InstallHelperRequest& b) {
    if (a.index() != b.index()) return false;
    if (const auto* r = std::get_if<HelperInstallRelease>(&a))
      return r->version == std::get<HelperInstallRelease>(b).version;
    if (const auto* f = std::get_if<HelperInstallFile>(&a))
      return f->version == std::get<HelperInstallFile>(b).version && f->file == std::get<HelperInstallFile>(b).file;
    return std::get<HelperPasswordless>(a).enable == std::get<HelperPasswordless>(b).enable;
  };
  // 18446744073709551616 is 2^64, one more than a 64-bit size can hold, so a parser that wrapped
  // around would read it as 0. The plus sign, the capital letters and the 63-digit digest check
  // that near misses in spelling are refused, not repaired.
  const Case cases[] = {
      {"a version", {"2.1.10"}, HelperInstallRelease{{2, 1, 10}}},
      {"a tag is not a version", {"v2.1.10"}, std::nullopt},
      {"nothing", {}, std::nullopt},
      {"two versions", {"2.1.10", "2.1.11"}, std::nullopt},
      {"on", {"--enable-passwordless"}, HelperPasswordless{true}},
      {"off", {"--disable-passwordless"}, HelperPasswordless{false}},
      {"a file", {"--install-file", "2.1.4", "1200", digest, "/home/u/.cache/t.deb"},
       HelperInstallFile{{2, 1, 4}, HelperFile{"/home/u/.cache/t.deb", 1200, digest}}},
      {"a relative file", {"--install-file", "2.1.4", "1200", digest, "t.deb"}, std::nullopt},
      {"a signed size", {"--install-file", "2.1.4", "+1200", digest, "/t.deb"}, std::nullopt},
      {"a size past 64 bits", {"--install-file", "2.1.4", "18446744073709551616", digest, "/t.deb"}, std::nullopt},
      {"an upper-case digest", {"--install-file", "2.1.4", "1200", std::string(64, 'A'), "/t.deb"}, std::nullopt},
      {"a short digest", {"--install-file", "2.1.4", "1200", std::string(63, 'a'), "/t.deb"}, std::nullopt},
      {"a file without its digest", {"--install-file", "2.1.4", "1200", "/t.deb"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_install_helper_arguments(c.arguments);
    // From here on both sides agree on whether there is a value, so c.request may be dereferenced
    // whenever parsed holds one.
    ASSERT_EQ(parsed.has_value(), c.request.has_value());
    if (parsed) { EXPECT_TRUE(same(*parsed, *c.request)); }
  }
}

// pkexec names the user it runs the helper for; a name that is no user id names nobody, and
// without pkexec the helper works for its own real user.
TEST(InstallHelperCaller, TheCallerIsTheUserPkexecNames) {
  const passwd* own = ::getpwuid(::getuid());
  ASSERT_NE(own, nullptr);
  // getpwuid answers from storage that a later lookup may overwrite, so the home folder is copied
  // before helper_caller runs.
  const std::string own_home = own->pw_dir;
  struct Case {
    const char* named;  // PKEXEC_UID; none: unset
    bool known;
  };
  // Kept in a named string because the first case holds a pointer into it for the whole loop.
  const std::string own_uid = std::to_string(::getuid());
  // 4294967295 is 2^32 - 1, that is (uid_t)-1, which calls such as chown take to mean no id at
  // all. The twenty nines do not even fit 64 bits. An empty value is refused while an unset
  // variable is accepted, so the two must not be treated alike.
  const Case cases[] = {
      {own_uid.c_str(), true}, {nullptr, true}, {"", false}, {"+0", false}, {"-1", false}, {"0x0", false},
      {"4294967295", false},   {"99999999999999999999", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named != nullptr ? c.named : "unset");
    if (c.named != nullptr)
      g_setenv("PKEXEC_UID", c.named, TRUE);
    else
      g_unsetenv("PKEXEC_UID");
    const std::optional<HelperCaller> caller = helper_caller();
    ASSERT_EQ(caller.has_value(), c.known);
    if (caller) {
      EXPECT_EQ(caller->uid, ::getuid());
      EXPECT_EQ(caller->home, own_home);
    }
  }
  // The environment belongs to the whole process, so the variable is taken out again for the tests
  // that run after this one.
  g_unsetenv("PKEXEC_UID");
}

TEST(InstallHelperReports, EveryReportReadsBackAsItself) {
  // Sets the kind alone. Fields left at their defaults have to survive the round trip too, because
  // whole reports are compared.
  auto failed = [](F kind) {
    HelperFailure failure;
    failure.kind = kind;
    return failure;
  };
  HelperFailure refused = failed(F::DownloadRefused);
  refused.http_status = 404;
  HelperFailure tool = failed(F::PackageToolFailed);
  tool.program = "/usr/bin/apt-get";
  // The status has to come back with its sign.
  tool.exit_status = -9;
  HelperFailure late = failed(F::PackageToolTimedOut);
  late.program = "/usr/bin/dpkg-deb";
  late.seconds = 30;
  HelperFailure install = failed(F::InstallFailed);
  // The quotes and the line break need escaping in a one-line report, and the byte 0xff cannot
  // occur in UTF-8. This failure stays out of the list below because it does not read back
  // unchanged.
  install.details = "E: \"dpkg\" was interrupted\n\xff";
  const HelperReport reports[] = {HelperDownloading{}, HelperInstalling{}, HelperInstalled{{2, 1, 4}},
                                  HelperFailed{failed(F::ChecksumMismatch)}, HelperFailed{refused},
                                  HelperFailed{tool}, HelperFailed{late}};
  for (const HelperReport& report : reports) {
    const std::string line = helper_report_line(report);
    SCOPED_TRACE(line);
    // Reports are told apart by line breaks, so one inside a report would cut it in two.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Comparing the optional with the report also fails when nothing could be parsed, so has_value
    // needs no check of its own.
    EXPECT_EQ(parse_helper_report(line), report);
  }
  // Invalid bytes in a tool's text still give a report, with the bytes replaced.
  auto read = parse_helper_report(helper_report_line(HelperFailed{install}));
  ASSERT_TRUE(read.has_value());
  // The stray 0xff becomes ef bf bd, the UTF-8 form of U+FFFD, while the quotes and the line break
  // come back as they were.
  EXPECT_EQ(std::get<HelperFailed>(*read).failure.details, "E: \"dpkg\" was interrupted\n\xef\xbf\xbd");
}

TEST(InstallHelperReports, ErrorsKeepTheirKindOnTheWire) {
  EXPECT_EQ(helper_failure_of(UpdateError::download_refused(503)).http_status, 503u);
  const UpdateError tool = UpdateError::package_tool_failed("/usr/bin/dpkg-query", 1);
  // The error goes to its wire form and back, and the debug texts stand in for comparing the two
  // errors field by field.
  EXPECT_EQ(UpdateError::from_helper_failure(helper_failure_of(tool)).debug_text(), tool.debug_text());
  // A kind the wire has no name for goes with its sentence.
  const HelperFailure other = helper_failure_of(UpdateError::of(UpdateError::Kind::NotConfirmed));
  EXPECT_EQ(other.kind, F::Other);
  EXPECT_EQ(other.details, UpdateError::of(UpdateError::Kind::NotConfirmed).message());
}

// Builds a small system tree in a fresh temporary folder for each test. places_ tells the helper
// where its folders are and run() gives the package runner the same root, so both work below
// root_. SetUp leaves tools that let an installation of 2.1.4 succeed; a test then spoils the one
// thing it is about.
class HelperRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_mkdtemp writes the chosen name over the XXXXXX, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/tw-install-helper-XXXXXX";
    ASSERT_NE(g_mkdtemp(pattern), nullptr);
    root_ = pattern;
    places_.staging = root_ / "var/cache/tidewell-update";
    places_.rule_template = root_ / "usr/share/tidewell/install-update.rules";
    places_.rule = root_ / "etc/polkit-1/rules.d/60-io.orvalend.Development.install-update.rules";
    places_.marker = root_ / "var/lib/tidewell/install-updates-without-password";
    // Files the tests create belong to the effective user, so the caller must be that user for the
    // ownership check to pass.
    places_.caller = HelperCaller{::geteuid(), root_ / "home/u"};
    fields("Package: tidewell\nVersion: 2.1.4\nArchitecture: all\n");
    // The loop leaves the last argument, the package path, in f. Each run therefore logs its
    // arguments on one line, then the bytes of that file, then a line break.
    put_script("usr/bin/apt-get", "echo \"$@\" >> '" + log() + "'\nfor a; do f=$a; done\ncat \"$f\" >> '" + log() +
                                      "'\necho >> '" + log() + "'");
    // The status stands on the first line and the version on the second. The answer is 2.1.4
    // whether or not anything was installed, so the requests in these tests name that version.
    put_script("usr/bin/dpkg-query", "printf 'install ok installed\\n2.1.4\\n'");
  }
  void TearDown() override { fs::remove_all(root_); }
  void put_script(const std::string& path, const std::string& body) {
    fs::create_directories((root_ / path).parent_path());
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before anything runs it.
    std::ofstream(root_ / path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(root_ / path, fs::perms(0755));
  }
  // The text becomes printf's format string inside single quotes: real line breaks and \n escapes
  // both work, but a single quote or a bare percent sign would break the script.
  void fields(const std::string& text) { put_script("usr/bin/dpkg-deb", "printf '" + text + "'"); }
  std::string log() const { return (root_ / "apt-get.log").string(); }
  // Each call writes to the same path and truncates what was there, so a case does not see the
  // content of the one before.
  fs::path put_installer(const std::string& bytes) {
    const fs::path file = root_ / "home/u/.cache/orvalend/updates/release-abcdef/tidewell_2.1.4_all.deb";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Uses places_ as it stands at the call, so changes to it must come first. Lines are appended,
  // so several runs with one vector add up. The result is the helper's exit status, 0 for success
  // and 1 for the failures tested here.
  int run(const InstallHelperRequest& request, std::vector<std::string>& lines) {
    SystemPackageRunner runner(std::chrono::seconds(5), root_);
    return run_install_helper(request, places_, runner, nullptr,
                              [&](const HelperReport& report) { lines.push_back(helper_report_line(report)); });
  }
  fs::path root_;
  HelperPlaces places_;
};

TEST_F(HelperRoot, AHandedOverInstallerIsInstalledFromTheHelpersOwnCheckedCopy) {
  const std::string bytes = "a Debian package";
  const fs::path source = put_installer(bytes);
  std::vector<std::string> lines;
  EXPECT_EQ(run(HelperInstallFile{{2, 1, 4}, HelperFile{source, bytes.size(), sha256(bytes)}}, lines), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"report":"installing"})",
                                             R"({"report":"installed","version":"2.1.4"})"}));
  // apt-get read the copy in the helper's folder, which is gone again afterwards.
  const std::string logged = text_of(log());
  // The path given to apt-get lies in the staging folder, not in the caller's cache: the caller
  // could still rewrite its own file after the check.
  EXPECT_TRUE(logged.starts_with("-y --no-remove install " + places_.staging.string() + "/release-")) << logged;
  // The bytes follow the path directly in the log, which shows that the copy was whole and
  // readable while apt-get ran.
  EXPECT_NE(logged.find("/tidewell_2.1.4_all.deb\n" + bytes + "\n"), std::string::npos) << logged;
  EXPECT_TRUE(fs::is_empty(places_.staging));
  struct stat st {};
  ASSERT_EQ(::stat(places_.staging.c_str(), &st), 0);
  // With 0700 other users cannot enter the folder between the check and the installation. The mask
  // drops the file type but keeps the setuid, setgid and sticky bits in the comparison.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(HelperRoot, AnInstallerThatIsNotWhatWasCheckedIsNeverInstalled) {
  const std::string bytes = "a Debian package";
  struct Case {
    const char* name;
    std::string content;  // what lies in the file when the helper reads it
    std::uint64_t size;
    std::string fields;
    bool link;
    F failure;
  };
  const std::string good_fields = "Package: tidewell\\nVersion: 2.1.4\\nArchitecture: all\\n";
  // The first content is 16 bytes long like the original and differs in its last letter, so the
  // size cannot give it away. The grown file has 17 bytes against a stated 16 and a wrong digest
  // too, yet the size is what gets reported. The last two hold the right bytes, so the refusal
  // comes from the package fields and from the link.
  const Case cases[] = {
      {"changed after the check", "a Debian packagf", bytes.size(), good_fields, false, F::ChecksumMismatch},
      {"grown after the check", bytes + "!", bytes.size(), good_fields, false, F::InstallerTooLarge},
      {"another package inside", bytes, bytes.size(), "Package: other\\nVersion: 2.1.4\\nArchitecture: all\\n", false,
       F::MetadataMismatch},
      {"a link in its place", bytes, bytes.size(), good_fields, true, F::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing log is the proof that apt-get did not run, so one from an earlier run must go.
    // fs::remove accepts a file that is not there.
    fs::remove(log());
    fields(c.fields);
    fs::path source = put_installer(c.content);
    if (c.link) {
      const fs::path link = source.parent_path() / "link.deb";
      fs::remove(link);
      fs::create_symlink(source, link);
      source = link;
    }
    std::vector<std::string> lines;
    EXPECT_EQ(run(HelperInstallFile{{2, 1, 4}, HelperFile{source, c.size, sha256(bytes)}}, lines), 1);
    // A single line means that the failure came before any installing report.
    ASSERT_EQ(lines.size(), 1u);
    auto report = parse_helper_report(lines.back());
    ASSERT_TRUE(report && std::holds_alternative<HelperFailed>(*report)) << lines.back();
    EXPECT_EQ(std::get<HelperFailed>(*report).failure.kind, c.failure) << lines.back();
    EXPECT_FALSE(fs::exists(log()));
    // The helper may give up before it creates the staging folder; if the folder exists, no copy
    // may be left in it.
    if (fs::exists(places_.staging)) { EXPECT_TRUE(fs::is_empty(places_.staging)); }
  }
}

// Whoever may start the helper (with passwordless installation, any program of the session)
// names the file root reads: only a regular file of the caller's, reached inside the caller's
// cache folder without a link, and no larger than an installer may be, is read at all.
TEST_F(HelperRoot, AHandedOverFileIsTakenOnlyFromInsideTheCallersCacheFolder) {
  const std::string bytes = "a Debian package";
  const fs::path cache = root_ / "home/u/.cache";
  const fs::path updates = cache / "orvalend/updates";
  const auto put = [](const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
  };
  // create_symlink makes no parent folders, so this one has to exist before the link is put in it.
  fs::create_directories(updates);
  // A good installer outside the cache folder, and a folder of it that a link inside points to.
  put(root_ / "home/u/Downloads/tidewell_2.1.4_all.deb", bytes);
  put(root_ / "elsewhere/tidewell_2.1.4_all.deb", bytes);
  fs::create_symlink(root_ / "elsewhere", updates / "release-link");
  // Another home whose cache folder is a link to this one.
  fs::create_directories(root_ / "home/v");
  fs::create_symlink(cache, root_ / "home/v/.cache");
  const fs::path inside = put(updates / "release-abcdef/tidewell_2.1.4_all.deb", bytes);
  // Opening a FIFO for reading normally waits for a writer and there is none here, so a helper
  // that simply opened it would hang.
  ASSERT_EQ(::mkfifo((updates / "fifo.deb").c_str(), 0600), 0);
  // One byte past the limit, sparse: the copy would be written out in full by root.
  const fs::path large = updates / "release-large/tidewell_2.1.4_all.deb";
  fs::create_directories(large.parent_path());
  {
    std::ofstream(large, std::ios::binary).close();
    fs::resize_file(large, kInstallerLimit + 1);
  }
  // The true digest of the large file, so that its refusal cannot be put down to a wrong checksum.
  std::string large_digest;
  {
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    std::ifstream in(large, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    // On a short last chunk read() fails but gcount still tells how many bytes arrived; the second
    // condition brings that tail into the digest.
    while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0)
      g_checksum_update(checksum, reinterpret_cast<const guchar*>(chunk.data()), gsize(in.gcount()));
    // The string belongs to the checksum object, so it is copied before the object is freed.
    large_digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
  }
  struct Case {
    const char* name;
    std::string file;
    std::uint64_t size;
    std::string digest;
    std::optional<HelperCaller> caller;  // the fixture's when absent
  };
  // The home is the same and the uid is not, so the path passes and ownership alone is off.
  const HelperCaller other_user{::geteuid() + 1, root_ / "home/u"};
  const std::string digest = sha256(bytes);
  // Where a case leads to the good bytes, its size and digest are right, so the path or the owner
  // must be the reason for the refusal. From updates, three .. steps end in home/u, whose
  // Downloads folder holds a valid installer.
  const Case cases[] = {
      {"a size past the installer limit", large.string(), kInstallerLimit + 1, large_digest, std::nullopt},
      {"no size", inside.string(), 0, sha256(""), std::nullopt},
      {"a way out with ..", (updates / "../../../Downloads/tidewell_2.1.4_all.deb").string(), bytes.size(), digest,
       std::nullopt},
      {"a . segment", (updates / "./release-abcdef/tidewell_2.1.4_all.deb").string(), bytes.size(), digest,
       std::nullopt},
      {"a link in a middle component", (updates / "release-link/tidewell_2.1.4_all.deb").string(), bytes.size(),
       digest, std::nullopt},
      {"a cache folder that is a link", (root_ / "home/v/.cache/orvalend/updates/release-abcdef/tidewell_2.1.4_all.deb").string(),
       bytes.size(), digest, HelperCaller{::geteuid(), root_ / "home/v"}},
      {"the kernel's view of the same file", "/proc/self/root" + inside.string(), bytes.size(), digest, std::nullopt},
      {"a way out of /proc", "/proc/self/cwd/../../../../../../.." + inside.string(), bytes.size(), digest,
       std::nullopt},
      {"a FIFO", (updates / "fifo.deb").string(), bytes.size(), digest, std::nullopt},
      {"outside the cache folder", (root_ / "home/u/Downloads/tidewell_2.1.4_all.deb").string(), bytes.size(), digest,
       std::nullopt},
      {"the cache folder itself", cache.string(), bytes.size(), digest, std::nullopt},
      {"a file of another user", inside.string(), bytes.size(), digest, other_user},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log());
    // A case with its own caller changes the fixture, so the usual one is put back for the others.
    places_.caller = c.caller ? *c.caller : HelperCaller{::geteuid(), root_ / "home/u"};
    std::vector<std::string> lines;
    EXPECT_EQ(run(HelperInstallFile{{2, 1, 4}, HelperFile{c.file, c.size, c.digest}}, lines), 1);
    // back() on an empty vector is undefined, so the test has to stop here.
    ASSERT_FALSE(lines.empty());
    auto report = parse_helper_report(lines.back());
    EXPECT_TRUE(report && std::holds_alternative<HelperFailed>(*report)) << lines.back();
    EXPECT_FALSE(fs::exists(log())) << "apt-get ran";
    if (fs::exists(places_.staging)) {
      EXPECT_TRUE(fs::is_empty(places_.staging));
    }
  }
  // The same file, named plainly, is taken.
  places_.caller = HelperCaller{::geteuid(), root_ / "home/u"};
  std::vector<std::string> lines;
  // Several refused cases lead to this same file, so its success shows that the fixture was not
  // what stopped them.
  EXPECT_EQ(run(HelperInstallFile{{2, 1, 4}, HelperFile{inside, bytes.size(), digest}}, lines), 0);
  EXPECT_EQ(lines.back(), R"({"report":"installed","version":"2.1.4"})");
}

TEST_F(HelperRoot, PasswordlessInstallationLeavesTheRuleAndTheMarkerOrNeither) {
  const std::string rule = "polkit.addRule(function(action, subject) {});\n";
  fs::create_directories(places_.rule_template.parent_path());
  std::ofstream(places_.rule_template) << rule;
  std::vector<std::string> lines;
  ASSERT_EQ(run(HelperPasswordless{true}, lines), 0);
  EXPECT_EQ(text_of(places_.rule), rule);
  EXPECT_EQ(text_of(places_.marker), "on\n");
  // lstat does not follow links, so a link to a proper file would fail the S_ISREG check.
  for (const fs::path& path : {places_.rule, places_.marker}) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u) << path;
  }
  // Switching on what is already on succeeds, and so does switching off twice below, so a caller
  // need not know the current state.
  EXPECT_EQ(run(HelperPasswordless{true}, lines), 0);
  ASSERT_EQ(run(HelperPasswordless{false}, lines), 0);
  EXPECT_FALSE(fs::exists(places_.rule));
  EXPECT_FALSE(fs::exists(places_.marker));
  EXPECT_EQ(run(HelperPasswordless{false}, lines), 0);
  // After four runs there is still no report: for a successful switch the exit status is the whole
  // answer.
  EXPECT_TRUE(lines.empty());

  // A template that is a link is not ours to install.
  fs::rename(places_.rule_template, root_ / "elsewhere.rules");
  // Read through the link, the rule text would be the same valid one, so the refusal is about the
  // link itself.
  fs::create_symlink(root_ / "elsewhere.rules", places_.rule_template);
  EXPECT_EQ(run(HelperPasswordless{true}, lines), 1);
  EXPECT_FALSE(fs::exists(places_.rule));
  EXPECT_FALSE(fs::exists(places_.marker));
}

}  // namespace
}  // namespace tw
