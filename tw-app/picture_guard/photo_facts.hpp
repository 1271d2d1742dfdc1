// What the photo gallery learns of each photo: when it was taken (EXIF DateTimeOriginal, local
// time) and its pixel size upright, read from the head of the file, with a size probe through
// the guarded decoder as the last resort. Answers are kept per address and change stamps.
// Blocking: call it off the main context.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "tw-core/media/exif_date.hpp"

namespace tw {

struct PhotoFacts {
  std::optional<std::int64_t> taken;  // seconds since 1970, never negative
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_size;
  bool operator==(const PhotoFacts&) const = default;
};

struct PhotoStamps {
  std::optional<std::int64_t> first;
  std::optional<std::int64_t> second;
  bool operator==(const PhotoStamps&) const = default;
};

// The EXIF orientation (1-8) given in the head of a picture file, when it gives one.
[[nodiscard]] std::optional<std::uint32_t> exif_orientation(const std::vector<unsigned char>& head);
// Reads the photo at a local address (no cache).
[[nodiscard]] PhotoFacts read_photo_facts(const std::string& uri, const std::optional<std::string>& content_type);
// The width and height a local picture stores (not turned by its orientation); none when
// neither its header nor the decoder tells them. Blocking.
[[nodiscard]] std::optional<std::pair<std::uint32_t, std::uint32_t>> stored_picture_size(
    const std::string& uri, const std::optional<std::string>& content_type);
// Through the process-wide cache: a photo whose stamps did not change is not read again.
[[nodiscard]] PhotoFacts photo_facts(const std::string& uri, const std::optional<std::string>& content_type,
                                     const PhotoStamps& stamps);
// A photo of a gallery batch: the facts go into its shared cell.
struct PhotoRecord {
  std::string uri;
  std::optional<std::string> content_type;
  PhotoStamps stamps;
  bool skip = false;
  std::shared_ptr<PhotoFacts> facts = std::make_shared<PhotoFacts>();
};
// Fills the facts of a batch (records marked skip are dropped first) through the cache, then
// hands it to `send_back`; a batch whose cancellable is cancelled before the end is dropped
// unsent. Blocking.
void read_picture_exif(std::vector<PhotoRecord> batch, GCancellable* cancellable,
                       const std::function<void(std::vector<PhotoRecord>)>& send_back);
// How many times a file was read through photo_facts (for tests of the cache).
[[nodiscard]] std::uint64_t photo_facts_reads();

}  // namespace tw
