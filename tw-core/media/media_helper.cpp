/*
 * Reads the details of one file under resource limits and writes them as a line to what was
 * standard output at the start. The arguments are checked first, then the limits are lowered and
 * the output is moved aside, all before the file is opened. Pictures are read from a bounded
 * prefix in memory; audio and video go by URI to the stream reader. A file that yields nothing
 * still produces a record, without facts.
 */
#include "tw-core/media/media_helper.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "tw-core/media/media_details.hpp"
#include "tw-core/media/media_streams.hpp"
#include "tw-core/media/picture_details.hpp"

namespace tw {

namespace {

constexpr rlim_t kProcessorSeconds = 20;
constexpr rlim_t kDataBytes = 1'073'741'824;
constexpr gsize kPictureBytes = 4'194'304;

void lower_limit(int resource, rlim_t value) {
  // Soft and hard limit are set together, so an unprivileged process cannot raise them again.
  const struct rlimit limit{value, value};
  (void)setrlimit(resource, &limit);
}

std::string read_picture_prefix(const std::string& uri) {
  GFile* file = g_file_new_for_uri(uri.c_str());
  GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
  g_object_unref(file);
  if (stream == nullptr) return {};
  std::string bytes(kPictureBytes, '\0');
  gsize got = 0;
  // A read that fails part-way still gives the bytes that arrived.
  (void)g_input_stream_read_all(G_INPUT_STREAM(stream), bytes.data(), bytes.size(), &got, nullptr, nullptr);
  g_object_unref(stream);
  bytes.resize(got);
  return bytes;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the rest is sent in further rounds; a signal
    // before the first byte just repeats the call.
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

}  // namespace

int run_media_details_helper(const std::vector<std::string>& args) {
  if (args.size() < 4) return 1;
  const std::optional<MediaKind> kind = parse_media_kind(args[2]);
  if (!kind) return 1;
  const std::string& uri = args[3];
  // A malformed size counts as no size and does not end the run.
  const std::optional<std::uint64_t> size = args.size() >= 5 ? parse_media_size(args[4]) : std::nullopt;

  lower_limit(RLIMIT_CPU, kProcessorSeconds);
  lower_limit(RLIMIT_DATA, kDataBytes);
  // The answer goes to a copy of standard output; the readers (and any GStreamer plugin that
  // prints) see /dev/null there, so nothing else can get into the line.
  const int answer = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (answer < 0) return 1;
  if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
    (void)dup2(null, STDOUT_FILENO);
    close(null);
  }

  MediaDetails record;
  if (*kind == MediaKind::Picture) {
    const std::string bytes = read_picture_prefix(uri);
    if (!bytes.empty()) read_picture_details(bytes, record);
  } else {
    read_media_streams(uri, size, record);
  }
  const bool written = write_all(answer, write_media_details(record));
  close(answer);
  return written ? 0 : 1;
}

}  // namespace tw
