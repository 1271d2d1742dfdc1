/*
 * Turns a JPEG or PNG file a quarter turn and puts the result in the photo's place. photo_rotate
 * holds one lock throughout: it resolves the path, opens and checks the photo, reads it whole,
 * builds the turned bytes in memory and passes them to replace_file, which writes a sibling file
 * and renames it over the photo. For a JPEG the work is on the EXIF data: rotated_jpeg finds or
 * adds the segment and rotated_tiff edits the orientation in it. Source carries the open
 * descriptor with its stat data, so later steps can compare the name with the file that was
 * opened.
 */
#include "tw-app/photo_rotate/photo_rotate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "tw-app/photo_rotate/png_rotate.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint16_t kOrientationTag = 274;

// One lock for the process, so turns run one after another. Of two overlapping turns of one photo,
// both could start from the same bytes, and the later one would find the file replaced.
std::mutex& rotation_lock() {
  static std::mutex lock;
  return lock;
}

// Reads and writes numbers in the byte order of the TIFF data. Nothing here checks bounds, so
// callers must prove the offsets first. It refers to the vector, not to its storage, so it stays
// usable while the vector grows.
struct Tiff {
  Bytes& data;
  bool little;
  std::uint16_t u16(std::size_t at) const {
    return little ? static_cast<std::uint16_t>(data[at] | data[at + 1] << 8)
                  : static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
  }
  std::uint32_t u32(std::size_t at) const {
    return little ? static_cast<std::uint32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                               static_cast<std::uint32_t>(data[at + 3]) << 24)
                  : static_cast<std::uint32_t>(static_cast<std::uint32_t>(data[at]) << 24 | data[at + 1] << 16 |
                                               data[at + 2] << 8 | data[at + 3]);
  }
  void put16(std::size_t at, std::uint16_t v) {
    data[at] = static_cast<std::uint8_t>(little ? v & 0xFF : v >> 8);
    data[at + 1] = static_cast<std::uint8_t>(little ? v >> 8 : v & 0xFF);
  }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
      data[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (little ? 8 * i : 8 * (3 - i)));
  }
  Bytes bytes16(std::uint16_t v) const {
    Bytes out(2);
    Tiff t{out, little};
    t.put16(0, v);
    return out;
  }
  Bytes bytes32(std::uint32_t v) const {
    Bytes out(4);
    Tiff t{out, little};
    t.put32(0, v);
    return out;
  }
};

// The orientation entry of a turned photo that had none.
Bytes orientation_entry(const Tiff& t, bool clockwise) {
  // Twelve bytes: tag, type 3 (SHORT), a count of 1, the value, and two bytes that fill up the
  // four-byte value field. A clockwise turn in little-endian order gives 12 01 03 00 01 00 00 00
  // 06 00 00 00.
  Bytes entry;
  for (auto part : {t.bytes16(kOrientationTag), t.bytes16(3), t.bytes32(1), t.bytes16(clockwise ? 6 : 8), Bytes{0, 0}})
    entry.insert(entry.end(), part.begin(), part.end());
  return entry;
}

}  // namespace

std::vector<Bytes> read_ifd_entries(const Bytes& tiff, std::size_t first, std::size_t count) {
  std::vector<Bytes> entries;
  // Stops at the first entry that would pass the end. With first = 10, count = 3 and 40 bytes of
  // data, the entries at 10 and 22 are taken, and the one at 34 would end at 46.
  for (std::size_t i = 0; i < count && first + 12 * i + 12 <= tiff.size(); ++i)
    entries.emplace_back(tiff.begin() + static_cast<std::ptrdiff_t>(first + 12 * i),
                         tiff.begin() + static_cast<std::ptrdiff_t>(first + 12 * i + 12));
  return entries;
}

void sort_ifd_entries(std::vector<Bytes>& entries, bool little_endian) {
  // Reads the first two bytes of an entry unchecked, so no entry may be shorter than that.
  const auto tag = [little_endian](const Bytes& e) {
    return little_endian ? static_cast<std::uint16_t>(e[0] | e[1] << 8) : static_cast<std::uint16_t>(e[0] << 8 | e[1]);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Bytes& a, const Bytes& b) { return tag(a) < tag(b); });
}

namespace {

std::optional<Bytes> rotated_tiff(Bytes tiff, bool clockwise) {
  if (tiff.size() < 8) return std::nullopt;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0)
    little = true;
  else if (!(tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42))
    return std::nullopt;
  Tiff t{tiff, little};
  // Kept in 64 bits, so that the sums in the next checks cannot wrap for an offset near
  // 0xFFFFFFFF.
  const std::uint64_t ifd = t.u32(4);
  if (ifd + 2 > tiff.size()) return std::nullopt;
  const std::uint16_t count = t.u16(static_cast<std::size_t>(ifd));
  // Two bytes of count, twelve for each entry and four for the offset of the next directory. Past
  // this check, the reads of the directory below stay within the data.
  if (ifd + 2 + 12ull * count + 4 > tiff.size()) return std::nullopt;
  const std::size_t first = static_cast<std::size_t>(ifd) + 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = first + 12 * i;
    if (t.u16(at) != kOrientationTag) continue;
    // A single SHORT is stored in the entry itself, at byte 8. With another type or count that
    // place need not hold the orientation, so the data is refused.
    if (t.u16(at + 2) != 3 || t.u32(at + 4) != 1) return std::nullopt;
    t.put16(at + 8, rotated_orientation(t.u16(at + 8), clockwise));
    return tiff;
  }
  // No orientation yet: a new first directory with it, appended; the old one stays unreferenced
  // so that no other offset of the EXIF data moves.
  std::vector<Bytes> entries = read_ifd_entries(tiff, first, count);
  entries.push_back(orientation_entry(t, clockwise));
  // TIFF wants the entries of a directory in ascending tag order, and the new one was added at the
  // end.
  sort_ifd_entries(entries, little);
  // The count is stored in 16 bits: a full directory of 65535 entries has no room for one more.
  if (entries.size() >= 65536) return std::nullopt;
  // The link to the next directory moves to the new one, so the rest of the chain can still be
  // reached.
  const std::uint32_t next = t.u32(first + 12 * count);
  // TIFF directories begin at an even offset: data of 101 bytes is padded to 102, and the new
  // directory starts there.
  if (tiff.size() % 2 != 0) tiff.push_back(0);
  if (tiff.size() >= 0xFFFFFFFFull) return std::nullopt;
  const auto start = static_cast<std::uint32_t>(tiff.size());
  Tiff grown{tiff, little};
  auto count_bytes = grown.bytes16(static_cast<std::uint16_t>(entries.size()));
  tiff.insert(tiff.end(), count_bytes.begin(), count_bytes.end());
  for (const Bytes& e : entries) tiff.insert(tiff.end(), e.begin(), e.end());
  auto next_bytes = grown.bytes32(next);
  tiff.insert(tiff.end(), next_bytes.begin(), next_bytes.end());
  // The header now points at the appended directory; until this write it still names the old one.
  Tiff{tiff, little}.put32(4, start);
  return tiff;
}

std::string errno_text(int error) { return std::strerror(error); }

// The photo itself, not a link to it: the open refuses a link and never waits on a pipe, and
// anything but a regular file is refused.
struct Source {
  // Below zero means nothing is open. Pass a Source by reference, as a copy would close the same
  // descriptor a second time.
  int fd = -1;
  struct stat st {};
  ~Source() {
    if (fd >= 0) ::close(fd);
  }
};

bool copy_user_attributes(int from, int to, int* error) {
  std::vector<char> names(4096);
  ssize_t listed;
  // The list may outgrow the buffer between the two calls, hence a loop. If the size query fails,
  // listed is still negative and errno holds the query's error for the test below.
  while ((listed = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) {
    const ssize_t wanted = ::flistxattr(from, nullptr, 0);
    if (wanted < 0) break;
    // One more than asked, so the size is not zero: a zero size would ask for the length instead
    // of the names.
    names.resize(static_cast<std::size_t>(wanted) + 1);
  }
  if (listed < 0) {
    // A file system without extended attributes has none to lose.
    if (errno == ENOTSUP) return true;
    *error = errno;
    return false;
  }
  std::vector<char> value;
  // The names lie one after another, each ended by a zero byte.
  for (const char* name = names.data(); name < names.data() + listed; name += std::strlen(name) + 1) {
    // The user's attributes and the access list: who may read the photo stays the same.
    if (std::strncmp(name, "user.", 5) != 0 && std::strcmp(name, "system.posix_acl_access") != 0) continue;
    ssize_t size;
    for (;;) {
      // The first call asks for the length and the second fetches the value.
      size = ::fgetxattr(from, name, nullptr, 0);
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      size = ::fgetxattr(from, name, value.data(), value.size());
      if (size >= 0 || errno != ERANGE) break;  // grown meanwhile: ask again
    }
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      *error = errno;
      return false;
    }
    if (::fsetxattr(to, name, value.data(), static_cast<std::size_t>(size), 0) != 0) {
      *error = errno;
      return false;
    }
  }
  return true;
}

// The new content replaces the photo through a hidden sibling and one rename; the photo's owner,
// group and mode, its user attributes (colour tags among them) and its access list go over to
// the new file first.
PhotoRotateResult replace_file(const std::filesystem::path& target, const Source& source, const Bytes& content) {
  namespace fs = std::filesystem;
  if (!target.has_parent_path() || !target.has_filename()) return PhotoRotateRefused{};
  const fs::path folder = target.parent_path();
  const std::string base = "." + target.filename().string() + ".rotating";
  fs::path temporary = folder / base;
  struct stat probe {};
  // For cat.jpg this tries .cat.jpg.rotating, then .cat.jpg.rotating-1 and so on. lstat also
  // counts a dangling link as a taken name.
  for (unsigned n = 1; ::lstat(temporary.c_str(), &probe) == 0; ++n) temporary = folder / (base + "-" + std::to_string(n));
  // O_EXCL fails if the name has appeared since the probe. Mode 0600 keeps the content from other
  // users until the photo's own mode is set. A sibling is on the photo's file system, which rename
  // needs.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return PhotoRotateFailed{errno_text(errno)};
  bool open = true;
  // Callers pass errno as an argument, so it is saved before close and unlink can change it.
  const auto fail = [&](int error) -> PhotoRotateResult {
    if (open) ::close(fd);
    ::unlink(temporary.c_str());
    return PhotoRotateFailed{errno_text(error)};
  };
  // A folder open to all must not let the turn hand someone else's photo over to this user.
  if (::fchown(fd, source.st.st_uid, source.st.st_gid) != 0) {
    // Called for its clean-up; the message returned is the next line's.
    fail(errno);
    return PhotoRotateFailed{translate("The rotated picture could not keep the owner and group of the original.")};
  }
  std::size_t written = 0;
  // A write may take fewer bytes than asked, so the loop goes on from where it ended.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  int error = 0;
  if (!copy_user_attributes(source.fd, fd, &error)) return fail(error);
  // Comes after the owner change and the writes, which can clear the set-user-ID and set-group-ID
  // bits. The mask keeps the permission and special bits and drops the file type.
  if (::fchmod(fd, source.st.st_mode & 07777) != 0) return fail(errno);
  // The data must be on disk before the rename, or a crash could leave the photo's name on an
  // incomplete file.
  if (::fsync(fd) != 0) return fail(errno);
  // Cleared before the close, as the descriptor must not be closed again by fail, even when close
  // reports an error.
  open = false;
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  // The name must still be the photo that was read.
  struct stat now {};
  if (::lstat(target.c_str(), &now) != 0) return fail(errno);
  // Another device or inode means that the name was given to a different file in the meantime.
  // That file is left alone and the temporary one is removed.
  if (now.st_dev != source.st.st_dev || now.st_ino != source.st.st_ino) return fail(ESTALE);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  return PhotoRotateDone{};
}

// Reads the whole file, at most `limit` bytes; a file that holds more gives none with no error.
std::optional<Bytes> read_source(const Source& source, std::size_t limit, int* error) {
  Bytes content;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(source.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return std::nullopt;
    }
    if (n == 0) return content;
    // Checked again here because the file may have grown since fstat. The error stays untouched,
    // which is how the caller tells a refusal from a failed read.
    if (content.size() + std::size_t(n) > limit) return std::nullopt;
    content.insert(content.end(), buffer, buffer + n);
  }
}

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

enum class PhotoKind : std::uint8_t { Other, Jpeg, Png };

// The kind by the file's first bytes, read without moving the file offset.
PhotoKind sniff_photo(int fd) {
  std::uint8_t head[8] = {};
  ssize_t n;
  while ((n = ::pread(fd, head, sizeof head, 0)) < 0 && errno == EINTR) {
  }
  // n is compared as well as the bytes, since a short file leaves the rest of head at zero.
  if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) return PhotoKind::Jpeg;
  if (n == ssize_t(sizeof head) && std::equal(std::begin(kPngSignature), std::end(kPngSignature), head))
    return PhotoKind::Png;
  return PhotoKind::Other;
}

}  // namespace

std::uint16_t rotated_orientation(std::uint16_t current, bool clockwise) {
  // Indexed by the current value; slot 0 is filler, as the range check returns first. Repeated
  // clockwise turns go 1, 6, 3, 8, 1, and the mirrored values 2, 7, 4, 5, 2. kCounter undoes
  // kClockwise, so the tables must change together.
  static constexpr std::array<std::uint16_t, 9> kClockwise{6, 6, 7, 8, 5, 2, 3, 4, 1};
  static constexpr std::array<std::uint16_t, 9> kCounter{8, 8, 5, 6, 7, 4, 1, 2, 3};
  // A value outside 1 to 8 counts as upright, the same as 1.
  if (current < 1 || current > 8) return clockwise ? 6 : 8;
  return clockwise ? kClockwise[current] : kCounter[current];
}

std::optional<Bytes> exif_app1_segment(const Bytes& tiff) {
  // The length field counts its own two bytes and the six of the Exif mark, but not the FF E1
  // marker: 65527 + 8 is 65535, the largest it can hold.
  if (tiff.size() > 65527) return std::nullopt;
  const std::size_t length = tiff.size() + 8;
  Bytes out{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF),
            'E',  'x',  'i',  'f', 0, 0};
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}

std::optional<Bytes> rotated_jpeg(const Bytes& jpeg, bool clockwise) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  std::size_t insert_at = 2;
  std::size_t at = 2;
  // Walks the segments up to the scan data (DA) or the end of the image (D9). at does not pass the
  // size, so the subtraction cannot wrap.
  while (jpeg.size() - at >= 4 && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9 && jpeg[at + 1] != 0xDA) {
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) return std::nullopt;
    const std::size_t end = at + 2 + length;
    // A JFIF segment has to follow the start of the image directly, so a new EXIF segment goes
    // after it.
    if (marker == 0xE0 && at == 2) insert_at = end;
    static constexpr std::uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // APP1 also carries other data, such as XMP, so the Exif mark decides. A length of 8 is the
    // least that holds the length field and the mark.
    if (marker == 0xE1 && length >= 8 && std::equal(std::begin(kExif), std::end(kExif), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      // The TIFF data starts 10 bytes in: marker 2, length 2, mark 6.
      auto tiff = rotated_tiff(Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 10), jpeg.begin() + static_cast<std::ptrdiff_t>(end)), clockwise);
      if (!tiff) return std::nullopt;
      auto segment = exif_app1_segment(*tiff);
      if (!segment) return std::nullopt;
      Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
      out.insert(out.end(), segment->begin(), segment->end());
      out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
      return out;
    }
    at = end;
  }
  // No EXIF yet: a minimal one holding only the orientation.
  Bytes tiff{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
  Tiff t{tiff, true};
  const Bytes entry = orientation_entry(t, clockwise);
  tiff.insert(tiff.end(), entry.begin(), entry.end());
  // A zero offset says that no directory follows. The data is now 10 + 12 + 4 = 26 bytes, far
  // below the segment's limit, so the result of exif_app1_segment is used without a test.
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  const auto segment = exif_app1_segment(tiff);
  Bytes out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(insert_at));
  out.insert(out.end(), segment->begin(), segment->end());
  out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(insert_at), jpeg.end());
  return out;
}

PhotoRotateResult photo_rotate(const std::string& path, bool clockwise) {
  std::lock_guard guard(rotation_lock());
  // A link is followed to its photo, which is turned beside itself; the link stays as it was.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return PhotoRotateFailed{errno_text(errno)};
  const std::filesystem::path target(resolved);
  std::free(resolved);
  Source source;
  source.fd = ::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  // The path is already resolved, so ELOOP means that a link has taken the photo's place since.
  if (source.fd < 0) return errno == ELOOP ? PhotoRotateResult{PhotoRotateRefused{}} : PhotoRotateFailed{errno_text(errno)};
  if (::fstat(source.fd, &source.st) != 0) return PhotoRotateFailed{errno_text(errno)};
  if (!S_ISREG(source.st.st_mode)) return PhotoRotateRefused{};
  // The rename would replace a photo the user may not write: ask as a write in place would.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
    return PhotoRotateFailed{errno == EACCES || errno == EPERM
                                 ? translate("You don't have permission to change this picture.")
                                 : errno_text(errno)};
  // Only a photo of a kind we turn, and of a size we hold in memory, is read at all.
  const PhotoKind kind = sniff_photo(source.fd);
  if (kind == PhotoKind::Other || std::uint64_t(source.st.st_size) > kMaxRotatedBytes) return PhotoRotateRefused{};
  int error = 0;
  const auto content = read_source(source, kMaxRotatedBytes, &error);
  if (!content) return error != 0 ? PhotoRotateResult{PhotoRotateFailed{errno_text(error)}} : PhotoRotateRefused{};
  std::optional<Bytes> turned;
  // The kind came from a separate read, so the start is tested again on the bytes that will be
  // turned.
  if (kind == PhotoKind::Jpeg && content->size() >= 2 && (*content)[0] == 0xFF && (*content)[1] == 0xD8)
    turned = rotated_jpeg(*content, clockwise);
  else if (kind == PhotoKind::Png && content->size() >= 8 &&
           std::equal(std::begin(kPngSignature), std::end(kPngSignature), content->begin()))
    turned = rotated_png(*content, clockwise);
  else
    return PhotoRotateRefused{};
  if (!turned) return PhotoRotateRefused{};
  return replace_file(target, source, *turned);
}

}  // namespace tw
