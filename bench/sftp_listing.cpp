// The size scans' GIO provider listing 20,000 entries of a folder on an SFTP server (sshd on
// 127.0.0.1 through GVfs) against a bare g_file_enumerate_children loop asking the same
// attributes (target at most 1.1x), in ten interleaved rounds. Skipped (77) without sshd or
// GVfs's SFTP back end. Size: TW_BENCH_SFTP_ENTRIES (default 20000).
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio.hpp"
#include "tw-core/sizes/size_provider.hpp"
#include "tw-core/tests/gio_node/localtest_mount.hpp"
#include "tw-core/tests/gio_node/sftp_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// An unset variable gives the fallback, but one that is set always wins: strtoull stops at the
// first character that is not a digit, so "500x" gives 500, and an empty text gives 0 rather than
// the fallback.
std::size_t env_count(const char* name, std::size_t fallback) {
  const char* value = g_getenv(name);
  return value != nullptr ? std::strtoull(value, nullptr, 10) : fallback;
}

// The entries a bare enumeration yields; -1 when it fails.
long bare_listing(const std::string& address) {
  // Making the GFile does no I/O, so a bad or unmounted address shows only as a null enumerator
  // below.
  GFile* folder = g_file_new_for_uri(address.c_str());
  GFileEnumerator* entries = g_file_enumerate_children(folder, tw::kSizeEntryAttributes,
                                                       G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
  // The enumerator holds its own reference to the folder, so this one can go before the null check
  // and covers both ways out.
  g_object_unref(folder);
  if (entries == nullptr) return -1;
  long count = 0;
  // Null means the end or an error alike, and the error is not asked for: a listing that breaks
  // off halfway returns a short count, which main catches by comparing it with the number of files
  // made.
  while (GFileInfo* info = g_file_enumerator_next_file(entries, nullptr, nullptr)) {
    ++count;
    g_object_unref(info);
  }
  g_object_unref(entries);
  return count;
}

// Counts through the visitor, which never asks to stop. A failed listing gives -1 whatever was
// counted before it, as in bare_listing, so main can compare the two results directly.
long provider_listing(const std::string& address) {
  tw::GioSizeProvider provider;
  long count = 0;
  auto listed = provider.list(address, nullptr, [&](const tw::SizeEntry&) {
    ++count;
    return tw::VisitStep::Continue;
  });
  return listed ? count : -1;
}

// Both listings go through this one function pointer, so their setup and clean-up inside the call
// are timed alike.
double ms_of(long (*run)(const std::string&), const std::string& address, long& count) {
  const auto start = Clock::now();
  count = run(address);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
  if (!g_file_test("/usr/sbin/sshd", G_FILE_TEST_IS_EXECUTABLE) ||
      !g_file_test("/usr/libexec/gvfsd-sftp", G_FILE_TEST_IS_EXECUTABLE)) {
    std::printf("sftp listing: skipped, needs an SSH server and GVfs's SFTP back end\n");
    return 77;
  }
  if (!tw::put_first_on_gvfs_search_path(tw::wrapper_folder())) {
    std::printf("sftp listing: no session bus for GVfs\n");
    return 1;
  }
  tw::SftpServer server;
  if (!server.start()) {
    std::printf("sftp listing: the SSH server did not start\n");
    return 1;
  }
  const std::size_t entries = env_count("TW_BENCH_SFTP_ENTRIES", 20000);
  const std::filesystem::path folder = server.dir() / "srv";
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < entries; ++i) {
    // The names f0, f1 and so on are distinct, so the folder gains one empty file a turn. Closing
    // each at once keeps a large count clear of the open file limit.
    const int fd = ::open((folder / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    ::close(fd);
  }
  const std::string server_address =
      std::string("sftp://") + g_get_user_name() + "@127.0.0.1:" + std::to_string(server.port());
  if (!tw::mount_enclosing_volume((server_address + "/").c_str())) {
    std::printf("sftp listing: the server could not be mounted\n");
    return 1;
  }
  const std::string address = server_address + folder.string();
  long count = 0;
  (void)ms_of(bare_listing, address, count);  // the first listing warms the connection
  std::vector<double> ours, peer;
  for (int round = 0; round < 10; ++round) {
    long bare = 0, mine = 0;
    peer.push_back(ms_of(bare_listing, address, bare));
    ours.push_back(ms_of(provider_listing, address, mine));
    // A short listing would pass for a fast one, so any mismatch ends the run. Failures land here
    // too: -1 from the bare loop differs from the number made, and -1 from the provider alone
    // differs from the bare count.
    if (bare != static_cast<long>(entries) || mine != bare) {
      std::printf("sftp listing: %ld entries listed by the provider, %ld bare, %zu made\n", mine, bare, entries);
      return 1;
    }
  }
  std::printf("sftp listing of %zu entries: provider %.1f ms, bare enumeration %.1f ms (medians of 10)\n", entries,
              bench::median_of(ours), bench::median_of(peer));
  bench::paired_ratio_row("GIO size provider / bare enumeration, SFTP", ours, peer, "<=1.1");
  return 0;
}
