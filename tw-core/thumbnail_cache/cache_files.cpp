/*
 * Finds, checks and writes thumbnails and failure records in the shared cache. A file's URI is
 * hashed into a file name, the size class picks the folder, and the text chunks inside the PNG
 * then decide whether the file still describes the subject. Lookups of thumbnails and of failure
 * records go through the same read, parse and compare steps, so both go stale when the file's time
 * changes. Writes go to a temporary file that is renamed over the target.
 */
#include "tw-core/thumbnail_cache/cache_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <format>
#include <utility>

#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

namespace {

// Indexed by the value of ThumbnailSizeClass, so the order here must follow the enum.
constexpr const char* kFolders[] = {"normal", "large", "x-large", "xx-large"};

std::string root_of(std::string_view cache) { return std::string(cache) + "/thumbnails"; }

// A stamp of the thumbnail's text: trimmed of Unicode white space, an optional "+", then
// decimal digits; a modification time is read up to its first "." only.
std::optional<std::uint64_t> parse_stamp(std::string_view text, bool cut_at_dot) {
  // The cut comes before the trim: "1700000000.25" becomes "1700000000", and a space left before
  // the dot is still trimmed away. Without a dot the whole text stays.
  if (cut_at_dot) text = text.substr(0, text.find('.'));
  text = trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Catches blank text as well as a lone "+", which would otherwise be read as zero.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = std::uint64_t(c - '0');
    // Tests for overflow before multiplying. At 1844674407370955161 a further 5 gives exactly the
    // largest 64-bit value and passes; a further 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string error_text(int error) { return g_strerror(error); }

}  // namespace

// Picks the smallest class that covers the request, with inclusive bounds: 128 is Normal and 129
// is Large. Zero and negative sizes give Normal, and anything above 512 gives the largest class,
// even beyond its 1024 pixels.
ThumbnailSizeClass size_class_for_pixels(std::int64_t pixel_size) {
  if (pixel_size <= 128) return ThumbnailSizeClass::Normal;
  if (pixel_size <= 256) return ThumbnailSizeClass::Large;
  if (pixel_size <= 512) return ThumbnailSizeClass::XLarge;
  return ThumbnailSizeClass::XXLarge;
}

const char* size_class_folder(ThumbnailSizeClass size_class) { return kFolders[std::size_t(size_class) & 3]; }

// Doubles per class: 128, 256, 512, 1024. The mask keeps the shift between 0 and 3.
int size_class_pixels(ThumbnailSizeClass size_class) { return 128 << (int(size_class) & 3); }

std::string thumbnail_uri_hash(std::string_view uri) {
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.data(), gssize(uri.size()));
  if (digest == nullptr) return {};
  std::string text(digest);
  g_free(digest);
  return text;
}

std::optional<ThumbnailHash> parse_thumbnail_hash(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  ThumbnailHash value = 0;
  for (char c : text) {
    const int digit = g_ascii_xdigit_value(c);
    if (digit < 0) return std::nullopt;
    // The first digit ends up highest. 32 digits of 4 bits fill the 128 bits exactly, so nothing
    // is shifted out.
    value = (value << 4) | ThumbnailHash(digit);
  }
  return value;
}

// When no digest could be made, the hash text is empty, fails the length check and gives no key.
std::optional<ThumbnailHash> thumbnail_uri_key(std::string_view uri) { return parse_thumbnail_hash(thumbnail_uri_hash(uri)); }

std::string cached_thumbnail_path(std::string_view cache, std::string_view uri, ThumbnailSizeClass size_class) {
  return std::format("{}/{}/{}.png", root_of(cache), size_class_folder(size_class), thumbnail_uri_hash(uri));
}

std::string failure_folder(std::string_view cache, std::string_view name) {
  return std::format("{}/fail/{}", root_of(cache), name);
}

std::string failure_record_path(std::string_view cache, std::string_view uri) {
  return std::format("{}/{}.png", failure_folder(cache, "tidewell"), thumbnail_uri_hash(uri));
}

std::optional<ThumbnailSizeClass> thumbnail_class_of_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view parent = path.substr(0, slash);
  // Keeps the last folder name: "/c/thumbnails/large/x.png" gives "large". A relative
  // "large/x.png" has no second slash, so the parent is taken from its start.
  parent = parent.substr(parent.rfind('/') == std::string_view::npos ? 0 : parent.rfind('/') + 1);
  for (ThumbnailSizeClass c : kThumbnailSizeClasses)
    if (parent == size_class_folder(c)) return c;
  return std::nullopt;
}

std::optional<Bytes> read_small_regular_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Asks the open descriptor and not the path, so the answer concerns the very file that is read
  // below. A negative size turns into a huge unsigned one and is refused too.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kCacheFileLimit) {
    close(fd);
    return std::nullopt;
  }
  // The spare byte lets a file of unchanged size reach its end without growing the buffer: 1000
  // bytes fill 1000 of 1001, and the next read returns 0.
  Bytes bytes(std::size_t(st.st_size) + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // A full buffer of limit + 1 bytes already proves that the file is too large, so reading
      // stops and the check after the loop refuses it.
      if (bytes.size() > kCacheFileLimit) break;
      bytes.resize(std::min(bytes.size() * 2, kCacheFileLimit + 1));
    }
    const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    filled += std::size_t(n);
  }
  close(fd);
  if (filled > kCacheFileLimit) return std::nullopt;  // it grew past the limit
  bytes.resize(filled);
  return bytes;
}

// The URI and the modification time must be present and equal. The size is compared when both
// sides have one; a cached size that does not parse then counts as a mismatch.
bool thumbnail_text_matches(const ThumbnailPngText& text, const ThumbnailSubject& subject) {
  if (!text.uri || *text.uri != subject.uri) return false;
  if (!text.mtime) return false;
  auto mtime = parse_stamp(*text.mtime, true);
  if (!mtime || *mtime != subject.mtime) return false;
  if (text.size && subject.size) {
    // The whole text: a size has no fraction to cut away.
    auto parsed = parse_stamp(*text.size, false);
    if (!parsed || *parsed != *subject.size) return false;
  }
  return true;
}

namespace {

bool file_matches(const std::string& path, const ThumbnailSubject& subject, Bytes* bytes_out) {
  auto bytes = read_small_regular_file(path);
  if (!bytes) return false;
  auto text = read_thumbnail_png_text(*bytes);
  if (!text || !thumbnail_text_matches(*text, subject)) return false;
  // The bytes are handed over after a full match, so a caller's buffer stays untouched on failure.
  // Callers that need just the verdict pass null.
  if (bytes_out != nullptr) *bytes_out = std::move(*bytes);
  return true;
}

}  // namespace

std::optional<FoundThumbnail> find_valid_cached_thumbnail(std::string_view cache, const ThumbnailSubject& subject,
                                                          ThumbnailSizeClass size_class) {
  for (ThumbnailSizeClass c : kThumbnailSizeClasses) {
    // Relies on the class list and the enum values both rising. Smaller classes are skipped
    // because their image would have to be enlarged.
    if (c < size_class) continue;
    FoundThumbnail found{cached_thumbnail_path(cache, subject.uri, c), {}, c};
    if (file_matches(found.path, subject, &found.bytes)) return found;
  }
  return std::nullopt;
}

bool has_failure_record(std::string_view cache, const ThumbnailSubject& subject,
                        const std::vector<std::string>& folder_names) {
  const std::string name = thumbnail_uri_hash(subject.uri) + ".png";
  for (const std::string& folder : folder_names)
    if (file_matches(failure_folder(cache, folder) + "/" + name, subject, nullptr)) return true;
  return false;
}

std::expected<std::string, std::string> write_failure_record(std::string_view cache, const ThumbnailSubject& subject) {
  // Fails when the URI holds a character that cannot be written as Latin-1, since the text chunks
  // use that encoding.
  auto png = insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text(subject, std::nullopt));
  if (!png) return std::unexpected(std::string("no PNG"));
  std::string path = failure_record_path(cache, subject.uri);
  if (auto written = write_cache_file_atomically(path, *png); !written) return std::unexpected(written.error());
  return path;
}

std::expected<void, std::string> write_cache_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::size_t slash = path.rfind('/');
  // A bare name has no folder to create, and a file directly under "/" is refused as well.
  if (slash == std::string::npos || slash == 0) return std::unexpected(std::string("no folder"));
  const std::string folder = path.substr(0, slash);
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::unexpected(error_text(errno));
  std::uint8_t random[8];
  {
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(error_text(errno));
    std::size_t got = 0;
    while (got < sizeof random) {
      const ssize_t n = read(fd, random + got, sizeof random - got);
      if (n < 0 && errno == EINTR) continue;
      // An end of file sets no errno, so it is reported as an I/O error.
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        close(fd);
        return std::unexpected(error_text(error));
      }
      got += std::size_t(n);
    }
    close(fd);
  }
  // The temporary file sits in the target's own folder because a rename cannot cross file systems.
  // The eight random bytes become 16 hex digits, which keeps parallel writers apart, and the
  // leading dot hides the name.
  std::string temporary = folder + "/.";
  for (std::uint8_t b : random) temporary += std::format("{:02x}", b);
  temporary += ".tidewell.tmp";
  // O_EXCL makes the call fail if the name already exists, so another writer's file is not
  // overwritten.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error_text(errno));
  // Takes the error by value because close and unlink may change errno. It sees the current fd, so
  // -1 means already closed.
  auto fail = [&](int error) -> std::expected<void, std::string> {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    return std::unexpected(error_text(error));
  };
  int status;
  // The mode given to open is narrowed by the process umask; this sets exactly 0600.
  do status = fchmod(fd, 0600);
  while (status != 0 && errno == EINTR);
  if (status != 0) return fail(errno);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    at += std::size_t(n);
  }
  // The descriptor is set to -1 before the result is known, so a failed close is not followed by a
  // second one in fail. Some file systems report write errors only here, hence the check before
  // the rename.
  if (close(std::exchange(fd, -1)) != 0) return fail(errno);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

ThumbnailHashSet cached_hashes_in_class(std::string_view cache, ThumbnailSizeClass size_class) {
  ThumbnailHashSet hashes;
  const std::string folder = root_of(cache) + "/" + size_class_folder(size_class);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return hashes;
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // Checks the ending first, so cutting four characters below cannot run past the start of the
    // name.
    if (name.size() < 4 || !name.ends_with(".png") || !g_utf8_validate_len(name.data(), name.size(), nullptr)) continue;
    if (auto hash = parse_thumbnail_hash(name.substr(0, name.size() - 4))) hashes.insert(*hash);
  }
  closedir(dir);
  return hashes;
}

GioThumbnailState gio_thumbnail_state(GFileInfo* info, ThumbnailSizeClass wanted) {
  const char* path = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_THUMBNAIL_PATH)
                         ? g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_THUMBNAIL_PATH)
                         : nullptr;
  const bool valid = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID) &&
                     g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID);
  if (valid && path != nullptr) {
    // A path outside the four class folders counts as Normal, so it is usable only when Normal is
    // wanted.
    const ThumbnailSizeClass found = thumbnail_class_of_path(path).value_or(ThumbnailSizeClass::Normal);
    // Too small a thumbnail is reported as Missing, not Failed, so a larger one can still be made.
    if (found < wanted) return {};
    return {GioThumbnailState::Kind::Usable, path};
  }
  const bool failed = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_THUMBNAILING_FAILED) &&
                      g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAILING_FAILED);
  return {failed ? GioThumbnailState::Kind::Failed : GioThumbnailState::Kind::Missing, {}};
}

}  // namespace tw
