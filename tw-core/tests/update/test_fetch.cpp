// The release feed and the installer download over real HTTPS: the test runs itself again in
// a namespace of its own with the loopback release host (feed_host.hpp).
#include <fcntl.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tw-core/base/gobject.hpp"
#include "tw-core/tests/update/feed_host.hpp"
#include "tw-core/update/download.hpp"
#include "tw-core/update/install_helper.hpp"
#include "tw-core/update/release.hpp"
#include "tw-core/update/worker.hpp"

#include <thread>

namespace tw {
namespace {

namespace fs = std::filesystem;
using K = UpdateError::Kind;
using feed_host::FeedHost;
using feed_host::text_of;

using feed_host::kSources;

std::string sha256(const std::string& bytes) {
  GLibPtr<char> digest{g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                                   bytes.size())};
  return digest.get();
}

void fetch_and_download_inside() {
  // Each function named _inside starts a host of its own. A failed ASSERT only leaves the function
  // it stands in, which is enough here because the calling test returns right after it.
  FeedHost host;
  ASSERT_TRUE(host.ok()) << "the loopback release host did not start";
  const std::string installer(400000, 'p');
  // The raw string is broken up to splice in the digest and size of the 400000 bytes stored below,
  // so the feed and the installer cannot drift apart.
  const std::string feed = R"({"tag_name":"v2.1.4","body":"Notes","assets":[{"name":"tidewell_2.1.4_all.deb",
      "browser_download_url":"https://code.example.org/owner/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb",
      "digest":"sha256:)" + sha256(installer) + R"(","size":)" + std::to_string(installer.size()) + "}]}";
  host.put("repos/owner/tidewell/releases/latest", feed);
  // The feed names an address on code.example.org, but the bytes are served under blob/. The
  // download succeeds only if the fetcher follows the redirect there.
  host.put("blob/tidewell_2.1.4_all.deb", installer);
  HttpFetcher fetcher("Tidewell/2.1.3", kSources);

  auto fetched = fetch_latest_release(fetcher, nullptr);
  ASSERT_TRUE(fetched.has_value()) << fetched.error().debug_text();
  // 2.1.3 stands for the running version, which makes the 2.1.4 in the feed newer.
  auto release = parse_release(*fetched, Version{2, 1, 3}, kSources);
  ASSERT_TRUE(release.has_value()) << release.error().debug_text();
  EXPECT_TRUE(release->newer);

  // The download is sent on to the asset host and checked on the way.
  const fs::path downloads = host.dir() / "cache/updates";
  auto saved = download_installer(fetcher, *release, downloads, nullptr);
  ASSERT_TRUE(saved.has_value()) << saved.error().debug_text();
  EXPECT_EQ(fs::file_size((*saved)->file()), installer.size());
  saved->reset();

  const std::string requests = host.requests();
  // A logged request holds the host, the path, the user agent and the Accept header, so this one
  // search proves all four for the feed. The next search does the same for the installer at the
  // end of its redirect.
  EXPECT_NE(requests.find("api.example.org /repos/owner/tidewell/releases/latest Tidewell/2.1.3 "
                          "application/vnd.github+json"),
            std::string::npos)
      << requests;
  EXPECT_NE(requests.find("objects.example.net /blob/tidewell_2.1.4_all.deb Tidewell/2.1.3 application/octet-stream"),
            std::string::npos)
      << requests;

  struct Case {
    const char* name;
    std::string address;
    K error;
    std::uint32_t status;
  };
  // The first address is answered with 404, and that number is passed on in http_status. The
  // second fails over where its redirect leads, not over a refusing answer, so its status stays 0.
  const Case cases[] = {
      {"missing installer", "https://assets.example.net/blob/none.deb", K::DownloadRefused, 404},
      {"redirect to an untrusted host", "https://assets.example.net/evil/x", K::UntrustedLocation, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Release other = *release;
    // Both addresses lie on a trusted host and therefore parse. In the second case only the target
    // of the redirect is untrusted, so the rule has to be applied again while following it. The
    // other fields keep the values that passed above.
    other.download = *parse_trusted_url(c.address, kSources);
    auto refused = download_installer(fetcher, other, downloads, nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, c.error);
    EXPECT_EQ(refused.error().http_status, c.status);
  }
  // A feed host that answers with a refusal.
  UpdateSources gone = kSources;
  gone.endpoint = "https://api.example.org/repos/owner/gone/releases/latest";
  auto refused = fetch_latest_release(HttpFetcher("Tidewell/2.1.3", gone), nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "GitHub refused the update check (HTTP 404). Try again later.");
}

void put_script(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms(0755));
}

// The installed package under a root of its own: pkexec runs what it is given (the fixed
// tools from under the root), the helper reports the installed version, dpkg-query confirms.
fs::path package_root(const fs::path& root) {
  put_script(root / "opt/tidewell/bin/tidewell", "");
  // A script with an empty body exits with 0, so these tools succeed without doing anything until
  // a test replaces them.
  for (const char* tool : {"usr/bin/apt-get", "usr/bin/dpkg-deb", "usr/bin/tidewell"}) put_script(root / tool, "");
  // The first argument is the program and the rest are passed on unchanged. /usr/bin/apt-get is
  // run as the root's own usr/bin/apt-get, while the helper's path already lies under the root and
  // is used as it is. exec makes the program's exit status that of pkexec.
  put_script(root / "usr/bin/pkexec", "p=$1; shift\ncase $p in /usr/bin/*) p='" + root.string() + "'$p;; esac\nexec \"$p\" \"$@\"");
  // The helper echoes its first argument as the installed version: called with 2.1.4 it ends with
  // {"report":"installed","version":"2.1.4"}. It fetches nothing.
  put_script(root / "opt/tidewell/libexec/tidewell-install-update",
             "echo '{\"report\":\"installing\"}'\necho \"{\\\"report\\\":\\\"installed\\\",\\\"version\\\":\\\"$1\\\"}\"");
  // The answer is always 2.1.4, whatever is asked, so only an install of that version can be
  // confirmed.
  put_script(root / "usr/bin/dpkg-query", "printf 'install ok installed\\n2.1.4\\n'");
  return root / "opt/tidewell/bin/tidewell";
}

void worker_inside() {
  FeedHost host;
  ASSERT_TRUE(host.ok()) << "the loopback release host did not start";
  // No installer is put on the host, because the scripted helper reports success without
  // downloading. The digest and the size of 1 only have to make the feed well formed.
  const std::string feed = R"({"tag_name":"v2.1.4","assets":[{"name":"tidewell_2.1.4_all.deb",
      "browser_download_url":"https://code.example.org/owner/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb",
      "digest":"sha256:)" + sha256("x") + R"(","size":1}]})";
  host.put("repos/owner/tidewell/releases/latest", feed);
  const fs::path root = host.dir() / "root";
  // package_root writes the scripts and returns the program's path under the root. That path and
  // the matching root are what let the worker see itself as an installed Debian package.
  UpdateWorker worker({Version{2, 1, 3}, package_root(root), root, kSources, host.dir() / "cache",
                       std::make_unique<SystemPackageRunner>(std::chrono::seconds(5), root)});
  EXPECT_EQ(worker.installation(), Installation::DebianPackage);
  // The order of these calls is the point of the test. Before a check no version can be installed;
  // after it only the version it found can, so 2.1.5 is still NotChecked. With the third argument
  // true, even 2.1.4 ends in NotConfirmed.
  EXPECT_EQ(worker.install(Version{2, 1, 4}, false, nullptr, nullptr).error().kind, K::NotChecked);
  auto outcome = worker.check(nullptr);
  ASSERT_TRUE(outcome.has_value()) << outcome.error().debug_text();
  EXPECT_TRUE(outcome->newer && outcome->can_install && !outcome->installed_pending_restart);
  EXPECT_EQ(worker.install(Version{2, 1, 5}, false, nullptr, nullptr).error().kind, K::NotChecked);
  EXPECT_EQ(worker.install(Version{2, 1, 4}, true, nullptr, nullptr).error().kind, K::NotConfirmed);
  std::vector<std::string> steps;
  auto installed = worker.install(Version{2, 1, 4}, false, [&](const InstallProgress& step) {
    steps.push_back(std::holds_alternative<InstallDownloading>(step) ? "downloading " + std::get<InstallDownloading>(step).version.text()
                    : std::holds_alternative<InstallInstalling>(step) ? "installing"
                                                                      : "installed");
  }, nullptr);
  ASSERT_TRUE(installed.has_value()) << installed.error().debug_text();
  // The scripted helper never reports a download, so the first step comes from the worker itself.
  // The other two match the helper's two lines.
  EXPECT_EQ(steps, (std::vector<std::string>{"downloading 2.1.4", "installing", "installed"}));
  EXPECT_EQ(worker.installed_version(), (Version{2, 1, 4}));
  // The worker still runs as 2.1.3 but remembers the install, so a new check says that a restart
  // is due.
  EXPECT_TRUE(worker.check(nullptr)->installed_pending_restart);

  // A build from elsewhere checks but never installs.
  UpdateWorker unpackaged({Version{2, 1, 3}, host.dir() / "home/build/tidewell", root, kSources, host.dir() / "cache"});
  auto checked = unpackaged.check(nullptr);
  ASSERT_TRUE(checked.has_value());
  EXPECT_FALSE(checked->can_install);
  auto refused = unpackaged.install(Version{2, 1, 4}, false, nullptr, nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, K::InstallUnavailable);
  EXPECT_EQ(refused.error().installation, Installation::Unpackaged);

  // While a check waits for the host, nothing else starts.
  UpdateSources slow = kSources;
  slow.endpoint = "https://api.example.org/slow/latest";
  UpdateWorker busy({Version{2, 1, 3}, package_root(root), root, slow, host.dir() / "cache"});
  // Written by the thread and read only after the join. The optional shows whether the check
  // returned at all.
  std::optional<std::expected<CheckOutcome, UpdateError>> first;
  std::thread running([&] { first = busy.check(nullptr); });
  // Gives the thread time to get into its check. The host has to hold back its answer for longer
  // than these 400 ms, or the two calls below would find the worker idle.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(busy.check(nullptr).error().kind, K::TaskRunning);
  EXPECT_EQ(busy.install(Version{2, 1, 4}, false, nullptr, nullptr).error().kind, K::TaskRunning);
  running.join();
  ASSERT_TRUE(first.has_value());
  // The slow address ends in a refusal. What counts is that the first check ran to its own result,
  // undisturbed by the two rejected calls.
  EXPECT_EQ(first->error().kind, K::CheckRefused);
}

// The helper fetches the release from the feed itself; when it cannot reach the release, the
// program downloads it and hands the checked file to the helper.
void helper_inside() {
  FeedHost host;
  ASSERT_TRUE(host.ok()) << "the loopback release host did not start";
  const std::string installer(300000, 'd');
  const std::string feed = R"({"tag_name":"v2.1.4","assets":[{"name":"tidewell_2.1.4_all.deb",
      "browser_download_url":"https://code.example.org/owner/tidewell/releases/download/v2.1.4/tidewell_2.1.4_all.deb",
      "digest":"sha256:)" + sha256(installer) + R"(","size":)" + std::to_string(installer.size()) + "}]}";
  host.put("repos/owner/tidewell/releases/latest", feed);
  host.put("blob/tidewell_2.1.4_all.deb", installer);
  const fs::path root = host.dir() / "root";
  // Has to run before the put_script calls below, since it would overwrite their dpkg-deb and
  // apt-get with empty scripts.
  package_root(root);
  const fs::path log = host.dir() / "tools.log";
  // Prints exactly the three fields that check_package_fields accepts for 2.1.4.
  put_script(root / "usr/bin/dpkg-deb", "printf 'Package: tidewell\\nVersion: 2.1.4\\nArchitecture: all\\n'");
  // The loop leaves the last argument in f, which is the package file. The log gets the arguments
  // followed by the file's size in bytes, here 300000, which proves that the whole file was there
  // while apt-get ran.
  put_script(root / "usr/bin/apt-get", "for a; do f=$a; done\necho \"apt-get $@ $(wc -c < \"$f\")\" >> '" + log.string() + "'");
  HelperPlaces places;
  places.staging = host.dir() / "staging";
  places.sources = kSources;
  SystemPackageRunner runner(std::chrono::seconds(5), root);
  std::vector<std::string> lines;
  // Reports are compared as the lines the helper would print, so the exact JSON text is tested as
  // well.
  const auto reported = [&](const HelperReport& report) { lines.push_back(helper_report_line(report)); };
  EXPECT_EQ(run_install_helper(HelperInstallRelease{{2, 1, 4}}, places, runner, nullptr, reported), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{R"({"report":"downloading"})", R"({"report":"installing"})",
                                             R"({"report":"installed","version":"2.1.4"})"}));
  // apt-get read the whole copy in the helper's own folder.
  const std::string installed_from = text_of(log);
  EXPECT_TRUE(installed_from.starts_with("apt-get -y --no-remove install " + (places.staging / "release-").string()))
      << installed_from;
  EXPECT_TRUE(installed_from.ends_with("/tidewell_2.1.4_all.deb " + std::to_string(installer.size()) + "\n"))
      << installed_from;
  // The helper's copy is gone after a successful install; only the log still tells where it was.
  EXPECT_TRUE(fs::is_empty(places.staging));
  // The feed names another release than the one the user was offered.
  lines.clear();
  // The feed still offers 2.1.4, so a request for 2.1.5 ends with status 1. The failure is the
  // second of two reports, and no installed line follows.
  EXPECT_EQ(run_install_helper(HelperInstallRelease{{2, 1, 5}}, places, runner, nullptr, reported), 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"failure":"not-checked","report":"failed"})");

  // A helper that cannot reach the release gets the program's own checked download.
  fs::remove(log);
  // The first call has the version as $1, so it reports unreachable and exits with 1. The second
  // call has --install-file, version, size, digest and path, which makes $5 the file to measure.
  put_script(root / "opt/tidewell/libexec/tidewell-install-update",
             "echo \"helper $@\" >> '" + log.string() + "'\n"
             "if [ \"$1\" != --install-file ]; then echo '{\"report\":\"failed\",\"failure\":\"unreachable\"}'; exit 1; fi\n"
             "echo \"size $(wc -c < \"$5\")\" >> '" + log.string() + "'\n"
             "echo '{\"report\":\"installing\"}'\necho '{\"report\":\"installed\",\"version\":\"2.1.4\"}'");
  // The program's path is written out instead of calling package_root again, which would replace
  // the helper script just set up.
  UpdateWorker worker({Version{2, 1, 3}, root / "opt/tidewell/bin/tidewell", root, kSources, host.dir() / "cache",
                       std::make_unique<SystemPackageRunner>(std::chrono::seconds(5), root)});
  ASSERT_TRUE(worker.check(nullptr).has_value());
  std::vector<std::string> steps;
  auto installed = worker.install(Version{2, 1, 4}, false, [&](const InstallProgress& step) {
    steps.push_back(std::holds_alternative<InstallDownloading>(step)  ? "downloading"
                    : std::holds_alternative<InstallInstalling>(step) ? "installing"
                                                                      : "installed");
  }, nullptr);
  ASSERT_TRUE(installed.has_value()) << installed.error().debug_text();
  // Both downloading and installing appear once although the helper runs twice: its first call
  // reports nothing but the failure, and the change to the program's own download is not announced
  // as a new step.
  EXPECT_EQ(steps, (std::vector<std::string>{"downloading", "installing", "installed"}));
  const std::string logged = text_of(log);
  const std::string handed = "helper --install-file 2.1.4 " + std::to_string(installer.size()) + " " + sha256(installer) +
                             " " + (host.dir() / "cache/release-").string();
  // The order of the log shows that the helper was tried alone first and was handed a file only
  // after that failed.
  EXPECT_TRUE(logged.starts_with("helper 2.1.4\n" + handed)) << logged;
  EXPECT_NE(logged.find("/tidewell_2.1.4_all.deb\nsize " + std::to_string(installer.size()) + "\n"), std::string::npos)
      << logged;
  // The program's download is gone once the helper has its copy installed.
  EXPECT_TRUE(fs::is_empty(host.dir() / "cache"));
}

TEST(UpdateOverHttps, TheHelperInstallsTheOfferedReleaseOrTheProgramsCheckedDownload) {
  // Must be asked first: the inner run enters this same test, and without the early return it
  // would start yet another run instead of doing the work.
  if (feed_host::inside()) {
    helper_inside();
    return;
  }
  if (!feed_host::namespaces_available()) GTEST_SKIP() << "user namespaces are not available here";
  // The pattern has to match this test and no other, so a new test whose name begins with
  // TheHelper would be run along with it. The redirection sends the inner run's output to stderr.
  const int status = feed_host::run_inside("--gtest_filter=UpdateOverHttps.TheHelper* >&2");
  EXPECT_EQ(status, 0) << "the run inside the namespace failed (its output is above)";
}

TEST(UpdateOverHttps, TheWorkerInstallsOnlyTheCheckedReleaseOneTaskAtATime) {
  if (feed_host::inside()) {
    worker_inside();
    return;
  }
  if (!feed_host::namespaces_available()) GTEST_SKIP() << "user namespaces are not available here";
  const int status = feed_host::run_inside("--gtest_filter=UpdateOverHttps.TheWorker* >&2");
  // Failures in the inner run reach this process only as its exit status.
  EXPECT_EQ(status, 0) << "the run inside the namespace failed (its output is above)";
}

TEST(UpdateOverHttps, FeedAndInstallerComeFromTheTrustedHostsOnly) {
  if (feed_host::inside()) {
    fetch_and_download_inside();
    return;
  }
  if (!feed_host::namespaces_available()) GTEST_SKIP() << "user namespaces are not available here";
  // Selects this test by the start of its name, so renaming the test means changing the pattern
  // too.
  const int status = feed_host::run_inside("--gtest_filter=UpdateOverHttps.Feed* >&2");
  EXPECT_EQ(status, 0) << "the run inside the namespace failed (its output is above)";
}

}  // namespace
}  // namespace tw
