#include "tw-core/update/install_helper.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "tw-core/icon_files/bounded_file.hpp"
#include "tw-core/update/download.hpp"

namespace tw {

namespace {

namespace fs = std::filesystem;
using Kind = UpdateError::Kind;
using Reports = std::function<void(const HelperReport&)>;

// Rules are a few lines; anything much larger is not ours.
constexpr std::uint64_t kRuleTemplateLimit = 65536;

std::optional<std::uint64_t> number_of(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty() || text.front() == '+') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_digest(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The installer the program left, read through one descriptor opened without following a link.
class FileBody final : public BodyReader {
 public:
  explicit FileBody(UniqueFd fd) : fd_(std::move(fd)) {}
  std::expected<std::size_t, IoError> read(std::span<char> buffer) override {
    const ssize_t got = ::read(fd_.get(), buffer.data(), buffer.size());
    if (got < 0) return std::unexpected(IoError::last_os_error());
    return static_cast<std::size_t>(got);
  }

 private:
  UniqueFd fd_;
};

// Checks the copy in the helper's own folder, then installs and confirms it.
std::expected<void, UpdateError> install_staged(PackageRunner& runner, const fs::path& file, const Version& version,
                                                GCancellable* cancellable, const Reports& report) {
  auto fields = runner.run(PackageInspect{file});
  if (!fields) return std::unexpected(fields.error());
  if (auto checked = check_package_fields(*fields, version); !checked) return checked;
  return install_checked_file(runner, PackageInstall{file}, version,
                              [&](const InstallProgress&) { report(HelperInstalling{}); }, cancellable);
}

std::expected<void, UpdateError> install_release(const HelperInstallRelease& request, const HelperPlaces& places,
                                                 PackageRunner& runner, GCancellable* cancellable,
                                                 const Reports& report) {
  report(HelperDownloading{});
  HttpFetcher fetcher("Tidewell/" + builtin_version().text(), places.sources);
  auto feed = fetch_latest_release(fetcher, cancellable);
  if (!feed) return std::unexpected(feed.error());
  auto release = parse_release(*feed, request.version, fetcher.sources());
  if (!release) return std::unexpected(release.error());
  // Only the release the user was offered: a newer one has not been looked at.
  if (release->version != request.version) return std::unexpected(UpdateError::of(Kind::NotChecked));
  auto saved = download_installer(fetcher, *release, places.staging, cancellable);
  if (!saved) return std::unexpected(saved.error());
  return install_staged(runner, (*saved)->file(), request.version, cancellable, report);
}

// The components of an absolute path; nothing when one is empty, "." or "..".
std::optional<std::vector<std::string>> plain_components(const std::string& path) {
  if (!path.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  for (std::size_t at = 1; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    std::string part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

// The installer the program left for us, opened as root on the word of whoever started the
// helper: only a regular file of the caller's below the caller's cache folder, each component
// below the home opened from the one before without following a link.
std::expected<UniqueFd, UpdateError> open_handed_over(const fs::path& source, const std::optional<HelperCaller>& caller) {
  const auto refused = [&](const char* why) {
    return std::unexpected(UpdateError::io(source, IoError::with_text(IoErrorKind::InvalidInput, why)));
  };
  const auto failed = [&] { return std::unexpected(UpdateError::io(source, IoError::last_os_error())); };
  if (!caller) return refused("the user who started the update is not known");
  std::string home_text = caller->home.lexically_normal().string();
  while (home_text.size() > 1 && home_text.ends_with('/')) home_text.pop_back();
  const auto home = plain_components(home_text);
  if (!home) return refused("the user's home folder is not a plain path");
  const auto parts = plain_components(source.string());
  if (!parts) return refused("not a plain absolute path");
  const std::size_t cache = home->size();  // the index of ".cache"
  if (parts->size() <= cache + 1 || !std::equal(home->begin(), home->end(), parts->begin()) ||
      (*parts)[cache] != ".cache")
    return refused("not inside the user's cache folder");
  // The home is the administrator's to name (links allowed there); it must be the user's or root's.
  UniqueFd folder{::open(home_text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (!folder) return failed();
  struct stat st {};
  if (::fstat(folder.get(), &st) != 0) return failed();
  if (st.st_uid != caller->uid && st.st_uid != 0) return refused("the home folder is another user's");
  for (std::size_t i = cache; i + 1 < parts->size(); ++i) {
    UniqueFd next{::openat(folder.get(), (*parts)[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (!next) return failed();
    folder = std::move(next);
  }
  UniqueFd fd{::openat(folder.get(), parts->back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (!fd) return failed();
  if (::fstat(fd.get(), &st) != 0) return failed();
  if (!S_ISREG(st.st_mode)) return refused("not a regular file");
  // A hard link to a file of someone else's is not the user's download.
  if (st.st_uid != caller->uid) return refused("not the user's file");
  (void)::fcntl(fd.get(), F_SETFL, O_RDONLY);
  return fd;
}

std::expected<void, UpdateError> install_file(const HelperInstallFile& request, const HelperPlaces& places,
                                              PackageRunner& runner, GCancellable* cancellable, const Reports& report) {
  // Held to what a release may be before anything is read: the copy lands in a system folder.
  if (request.file.size == 0 || request.file.size > kInstallerLimit)
    return std::unexpected(UpdateError::of(Kind::InvalidInstallerSize));
  auto fd = open_handed_over(request.file.file, places.caller);
  if (!fd) return std::unexpected(fd.error());
  Release release;
  release.asset_name = "tidewell_" + request.version.text() + "_all.deb";
  release.version = request.version;
  release.size = request.file.size;
  release.digest = request.file.digest;
  // The copy is what gets checked and installed: the session can no longer change it.
  FileBody body(std::move(*fd));
  auto saved = save_installer(body, release, places.staging, cancellable);
  if (!saved) return std::unexpected(saved.error());
  return install_staged(runner, (*saved)->file(), request.version, cancellable, report);
}

bool set_passwordless(bool enable, const HelperPlaces& places) {
  if (!enable) {
    bool ok = true;
    for (const fs::path& path : {places.rule, places.marker}) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    }
    return ok;
  }
  struct stat st {};
  if (::lstat(places.rule_template.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto file = BoundedFile::open(places.rule_template.string());
  if (!file || file->size() > kRuleTemplateLimit) return false;
  auto bytes = file->read_exact_at(0, static_cast<std::size_t>(file->size()));
  if (!bytes) return false;
  const std::string rule(bytes->begin(), bytes->end());
  // polkit's own user reads the rule and the program reads the marker: both stay readable.
  const std::pair<const fs::path&, std::string_view> files[] = {{places.rule, rule}, {places.marker, "on\n"}};
  for (const auto& [path, text] : files) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    if (!write_data_file_atomically(path, ".tidewell-", text)) return false;
    if (::chmod(path.c_str(), 0644) != 0) return false;
  }
  return true;
}

}  // namespace

std::optional<HelperCaller> helper_caller() {
  uid_t uid = ::getuid();
  // pkexec itself sets it for the program it runs; the caller cannot choose it.
  if (const char* named = std::getenv("PKEXEC_UID")) {
    const auto number = number_of(named);
    if (!number || *number > std::uint64_t(static_cast<uid_t>(-1) - 1)) return std::nullopt;
    uid = static_cast<uid_t>(*number);
  }
  std::vector<char> buffer(16384);
  passwd entry {};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      entry.pw_dir == nullptr || entry.pw_dir[0] != '/')
    return std::nullopt;
  return HelperCaller{uid, entry.pw_dir};
}

std::optional<InstallHelperRequest> parse_install_helper_arguments(std::span<const std::string> arguments) {
  if (arguments.size() == 1) {
    if (arguments[0] == "--enable-passwordless") return HelperPasswordless{true};
    if (arguments[0] == "--disable-passwordless") return HelperPasswordless{false};
    auto version = parse_version(arguments[0]);
    if (!version) return std::nullopt;
    return HelperInstallRelease{*version};
  }
  // --install-file VERSION SIZE SHA256 FILE
  if (arguments.size() == 5 && arguments[0] == "--install-file") {
    auto version = parse_version(arguments[1]);
    auto size = number_of(arguments[2]);
    const fs::path file = arguments[4];
    if (!version || !size || !is_digest(arguments[3]) || !file.is_absolute()) return std::nullopt;
    return HelperInstallFile{*version, HelperFile{file, *size, arguments[3]}};
  }
  return std::nullopt;
}

int run_install_helper(const InstallHelperRequest& request, const HelperPlaces& places, PackageRunner& runner,
                       GCancellable* cancellable, const Reports& report) {
  if (const auto* passwordless = std::get_if<HelperPasswordless>(&request))
    return set_passwordless(passwordless->enable, places) ? 0 : 1;
  std::expected<void, UpdateError> result;
  Version version;
  if (const auto* release = std::get_if<HelperInstallRelease>(&request)) {
    version = release->version;
    result = install_release(*release, places, runner, cancellable, report);
  } else {
    const auto& file = std::get<HelperInstallFile>(request);
    version = file.version;
    result = install_file(file, places, runner, cancellable, report);
  }
  if (!result) {
    report(HelperFailed{helper_failure_of(result.error())});
    return 1;
  }
  report(HelperInstalled{version});
  return 0;
}

}  // namespace tw
