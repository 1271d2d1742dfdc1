#include "tw-app/picture_guard/photo_facts.hpp"

#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tw-app/picture_guard/guard.hpp"
#include "tw-app/picture_guard/header.hpp"

namespace tw {

namespace {

// A JPEG's Exif comes before its frame header; a camera's embedded thumbnail can push both past
// the first read, which then grows once.
constexpr std::size_t kJpegHead = 69'632;
constexpr std::size_t kHead = 262'144;
constexpr std::string_view kExifTypes[] = {"image/jpeg", "image/tiff", "image/png",  "image/webp",
                                           "image/heic", "image/heif", "image/avif", "image/x-adobe-dng"};

struct CachedFacts {
  PhotoStamps stamps;
  PhotoFacts facts;
};

std::mutex cache_lock;
std::unordered_map<std::string, CachedFacts>& cache() {
  static auto* map = new std::unordered_map<std::string, CachedFacts>();
  return *map;
}
// The facts kept for `uri` while its stamps are unchanged.
std::optional<PhotoFacts> cached_facts(const std::string& uri, const PhotoStamps& stamps) {
  std::lock_guard lock(cache_lock);
  auto found = cache().find(uri);
  if (found == cache().end() || !(found->second.stamps == stamps)) return std::nullopt;
  return found->second.facts;
}
std::atomic<std::uint64_t> reads{0};

// Appends up to `limit` bytes in total; false on a read error.
bool read_up_to(int fd, std::vector<unsigned char>& into, std::size_t limit) {
  while (into.size() < limit) {
    std::size_t at = into.size();
    into.resize(limit);
    ssize_t n = ::read(fd, into.data() + at, limit - at);
    if (n < 0 && errno == EINTR) {
      into.resize(at);
      continue;
    }
    into.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0) return false;
    if (n == 0) break;
  }
  return true;
}

struct ExifFacts {
  std::optional<std::string> date_text;
  std::optional<std::uint32_t> orientation;
};

ExifFacts read_exif(const std::vector<unsigned char>& head) {
  static const bool ready = [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    // From 0.28 on a build with BMFF reads it always.
#if defined(EXV_ENABLE_BMFF) && !EXIV2_TEST_VERSION(0, 28, 0)
    Exiv2::enableBMFF(true);
#endif
    return true;
  }();
  (void)ready;
  ExifFacts facts;
  try {
    auto image = Exiv2::ImageFactory::open(head.data(), head.size());
    if (!image) return facts;
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
    if (date != exif.end() && date->count() > 0) {
      std::string text = date->toString(0);
      char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
      facts.date_text = valid;
      g_free(valid);
    }
    auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0)
      facts.orientation = static_cast<std::uint32_t>(orientation->toUint32(0));
  } catch (const std::exception&) {
    return {};
  }
  return facts;
}

}  // namespace

std::optional<std::uint32_t> exif_orientation(const std::vector<unsigned char>& head) { return read_exif(head).orientation; }

namespace {

// The head of a local picture file as far as its facts need it: a JPEG's first 69,632 bytes,
// extended to 262,144 when its size is not found in them; other types' first 262,144.
struct PictureHead {
  Ref<GFile> file;
  std::vector<unsigned char> bytes;
  bool opened = false;
  bool read_ok = false;
};

std::optional<PictureHead> read_picture_head(const std::string& uri, const std::optional<std::string>& content_type) {
  PictureHead head{Ref<GFile>::adopt(g_file_new_for_uri(uri.c_str()))};
  char* local = g_file_get_path(head.file.get());
  if (local == nullptr) return std::nullopt;
  std::string path(local);
  g_free(local);
  const bool jpeg = content_type == "image/jpeg";
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  head.opened = fd >= 0;
  if (head.opened) {
    struct stat st {};
    // Only a regular file: a pipe named like a photo never stalls the gallery.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      head.read_ok = read_up_to(fd, head.bytes, jpeg ? kJpegHead : kHead);
      // A file that ended before the read was filled has nothing further.
      if (head.read_ok && jpeg && head.bytes.size() == kJpegHead && !picture_size_from_header(head.bytes))
        head.read_ok = read_up_to(fd, head.bytes, kHead);
    }
    ::close(fd);
  }
  return head;
}

// The width and height as the picture stores them: from its header, else a size probe through
// the guarded decoder.
std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_size(const PictureHead& head) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size = picture_size_from_header(head.bytes);
  if (!size && head.opened) {
    auto probed = decode_picture(PictureSource::file(head.file.get()), 1, 1, kPictureSizeProbe, nullptr);
    if (probed) size = std::pair{probed->source_width, probed->source_height};
    else if (probed.error().kind == PictureErrorKind::TooLarge && probed.error().width > 0 && probed.error().height > 0)
      size = std::pair{probed.error().width, probed.error().height};
  }
  if (size && (size->first == 0 || size->second == 0)) return std::nullopt;
  return size;
}

}  // namespace

PhotoFacts read_photo_facts(const std::string& uri, const std::optional<std::string>& content_type) {
  PhotoFacts facts;
  const std::optional<PictureHead> head = read_picture_head(uri, content_type);
  if (!head) return facts;
  std::optional<std::uint32_t> orientation;
  if (head->read_ok && content_type &&
      std::ranges::find(kExifTypes, std::string_view(*content_type)) != std::end(kExifTypes)) {
    ExifFacts exif = read_exif(head->bytes);
    if (exif.date_text)
      if (auto when = parse_exif_datetime(*exif.date_text)) {
        GTimeZone* zone = g_time_zone_new_local();
        // GLib refuses second 60: a leap second is read as the moment after second 59.
        const int second = (*when)[5];
        GDateTime* moment =
            g_date_time_new(zone, (*when)[0], (*when)[1], (*when)[2], (*when)[3], (*when)[4], std::min(second, 59));
        if (moment != nullptr) {
          std::int64_t seconds = g_date_time_to_unix(moment) + (second == 60 ? 1 : 0);
          if (seconds >= 0) facts.taken = seconds;
          g_date_time_unref(moment);
        }
        g_time_zone_unref(zone);
      }
    orientation = exif.orientation;
  }
  facts.pixel_size = stored_size(*head);
  if (facts.pixel_size && orientation && *orientation >= 5 && *orientation <= 8)
    std::swap(facts.pixel_size->first, facts.pixel_size->second);
  return facts;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_picture_size(const std::string& uri,
                                                                           const std::optional<std::string>& content_type) {
  const std::optional<PictureHead> head = read_picture_head(uri, content_type);
  return head ? stored_size(*head) : std::nullopt;
}

PhotoFacts photo_facts(const std::string& uri, const std::optional<std::string>& content_type, const PhotoStamps& stamps) {
  if (auto kept = cached_facts(uri, stamps)) return std::move(*kept);
  ++reads;
  PhotoFacts facts = read_photo_facts(uri, content_type);
  std::lock_guard lock(cache_lock);
  cache()[uri] = {stamps, facts};
  return facts;
}

namespace {

// How many photos ahead of the one being read the kernel is asked for their heads.
constexpr std::size_t kHeadsAhead = 16;

// Asks the kernel for a photo's head without waiting: a cold folder is read one file after the
// other, and each read would otherwise wait alone for the disk.
void read_head_ahead(const PhotoRecord& record) {
  if (cached_facts(record.uri, record.stamps)) return;
  char* path = g_filename_from_uri(record.uri.c_str(), nullptr, nullptr);
  if (path == nullptr) return;
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  g_free(path);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    (void)posix_fadvise(fd, 0, off_t(record.content_type == "image/jpeg" ? kJpegHead : kHead), POSIX_FADV_WILLNEED);
  ::close(fd);
}

}  // namespace

void read_picture_exif(std::vector<PhotoRecord> batch, GCancellable* cancellable,
                       const std::function<void(std::vector<PhotoRecord>)>& send_back) {
  std::erase_if(batch, [](const PhotoRecord& record) { return record.skip; });
  for (std::size_t i = 0; i < std::min(kHeadsAhead, batch.size()); ++i) read_head_ahead(batch[i]);
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) return;
    if (i + kHeadsAhead < batch.size()) read_head_ahead(batch[i + kHeadsAhead]);
    PhotoRecord& record = batch[i];
    *record.facts = photo_facts(record.uri, record.content_type, record.stamps);
  }
  send_back(std::move(batch));
}

std::uint64_t photo_facts_reads() { return reads.load(); }

}  // namespace tw
