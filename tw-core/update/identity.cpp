/*
 * Computes, writes and reads the record of which build a process runs. of_file streams a file
 * through SHA-256, executable_digest applies it to the running image and keeps the outcome for the
 * whole process, and current joins that outcome with a version. to_json and from_json turn the
 * record into text and back, and executable_stamp offers a cheap comparison that reads no file
 * contents. The one piece of shared state open to callers is the digest hook, which has to be set
 * before the first digest request to have any effect.
 */
#include "tw-core/update/identity.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/private_storage/private_storage.hpp"
#include "tw-core/update/sha256.hpp"

namespace tw {

namespace {

std::atomic<void (*)()> digest_mark{nullptr};

// The top-level object, or nothing: the last occurrence of a repeated key wins.
std::optional<nlohmann::json> object_of(std::string_view text) {
  // The third argument turns exceptions off, so malformed text yields a discarded value instead of
  // a throw.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<RuntimeIdentity, IoError> RuntimeIdentity::of_file(const std::filesystem::path& path,
                                                                 std::string_view version) {
  Sha256 checksum;
  // Large reads: the program is tens of megabytes.
  std::vector<unsigned char> buffer(1u << 20);
  UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!fd) return std::unexpected(IoError::last_os_error());
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    // A signal that interrupts the read before any data arrives is not a failure, so the same read
    // is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(IoError::last_os_error());
    if (n == 0) break;
    checksum.update(buffer.data(), std::size_t(n));
  }
  return RuntimeIdentity{std::string(version), kInstanceProtocol, checksum.hex()};
}

std::expected<RuntimeIdentity, IoErrorKind> RuntimeIdentity::current(const Version& version) {
  auto digest = executable_digest();
  if (!digest) return std::unexpected(digest.error());
  return RuntimeIdentity{version.text(), kInstanceProtocol, *digest};
}

RuntimeIdentity RuntimeIdentity::without_build(const Version& version) {
  return RuntimeIdentity{version.text(), kInstanceProtocol, {}};
}

void set_executable_digest_mark(void (*mark)()) { digest_mark.store(mark); }

std::expected<std::string, IoErrorKind> executable_digest() {
  // The static initialiser runs once even when several threads arrive together: the others wait
  // for it, then everyone gets a copy of the same result.
  static const std::expected<std::string, IoErrorKind> digest = []() -> std::expected<std::string, IoErrorKind> {
    if (auto mark = digest_mark.load()) mark();
    auto identity = RuntimeIdentity::of_file("/proc/self/exe", builtin_version().text());
    if (!identity) return std::unexpected(identity.error().kind);
    return identity->build;
  }();
  return digest;
}

std::expected<std::string, IoError> executable_stamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(IoError::last_os_error());
  return stamp_of_status(st);
}

std::string RuntimeIdentity::to_json(const std::optional<std::string>& stamp) const {
  if (stamp) {
    // nlohmann::json keeps its keys sorted: build, executable, protocol, version.
    nlohmann::json value{{"build", build}, {"executable", *stamp}, {"protocol", protocol}, {"version", version}};
    return value.dump();
  }
  // The ordered type keeps insertion order, so these three assignments fix the order of the text:
  // version, protocol, build.
  nlohmann::ordered_json value;
  value["version"] = version;
  value["protocol"] = protocol;
  value["build"] = build;
  return value.dump();
}

std::optional<RuntimeIdentity> RuntimeIdentity::from_json(std::string_view text) {
  auto value = object_of(text);
  if (!value) return std::nullopt;
  RuntimeIdentity identity;
  auto version = value->find("version");
  if (version == value->end() || !version->is_string()) return std::nullopt;
  identity.version = version->get<std::string>();
  // A missing member leaves the protocol at 0, but a present one that does not fit refuses the
  // whole text: 4294967295 is accepted, 4294967296 is not.
  if (auto protocol = value->find("protocol"); protocol != value->end()) {
    // Integers only: a fraction or an exponent makes a float, a sign a signed integer.
    if (!protocol->is_number_unsigned() || protocol->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
    identity.protocol = static_cast<std::uint32_t>(protocol->get<std::uint64_t>());
  }
  if (auto build = value->find("build"); build != value->end()) {
    if (!build->is_string()) return std::nullopt;
    identity.build = build->get<std::string>();
  }
  return identity;
}

std::filesystem::path current_executable_path() { return executable_path_from_link("/proc/self/exe"); }

std::filesystem::path executable_path_from_link(const std::filesystem::path& link) {
  GLibPtr<char> target{g_file_read_link(link.c_str(), nullptr)};
  if (!target) return link;
  std::string path(target.get());
  constexpr std::string_view kDeleted = " (deleted)";
  // The suffix is 10 characters, so "/opt/tidewell/bin/tidewell (deleted)" becomes
  // "/opt/tidewell/bin/tidewell".
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace tw
