// The gallery's photos: every picture below the gallery folders, found by the live-search
// walker on the thread "tidewell-gallery" with the date each was taken and its upright pixel
// size, and handed to the main context in batches (the first as soon as it exists, later ones
// merged into at most one delivery per 200 ms).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/entry/entry.hpp"
#include "tw-core/entry/listing.hpp"

namespace tw {

// The folders a gallery load reads: the gallery folders, or only the collection when it is one
// of them; a folder listed twice (the same address text) is read once.
[[nodiscard]] std::vector<std::string> gallery_folders_to_read(const std::vector<std::string>& folders,
                                                               const std::string& collection);

// A picture for the gallery: a file whose content type is an image type.
[[nodiscard]] bool is_gallery_photo(const Entry& entry);

// Keeps the pictures of a batch and fills in their dates taken and pixel sizes (through the
// photo facts cache), then sends it; a batch whose cancellable is cancelled is dropped. Blocking.
void fill_photo_facts(std::vector<Entry>& batch, GCancellable* cancellable,
                      const std::function<void(std::vector<Entry>)>& send);

// One running read; destroying it cancels the thread, and nothing of it is delivered after that.
class GalleryRead {
 public:
  using Deliver = std::function<void(std::vector<Entry>)>;
  using Finish = std::move_only_function<void(ListingResult)>;
  // `deliver` and `finish` run on the main context of the caller.
  [[nodiscard]] static std::unique_ptr<GalleryRead> start(std::vector<std::string> folders, bool skip_hidden,
                                                          Deliver deliver, Finish finish);
  ~GalleryRead();
  GalleryRead(const GalleryRead&) = delete;
  GalleryRead& operator=(const GalleryRead&) = delete;

  struct State;

 private:
  explicit GalleryRead(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace tw
