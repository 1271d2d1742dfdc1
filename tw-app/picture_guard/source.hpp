// What a decode reads: a GIO file, or a boxed reader over a descriptor or bytes in memory.
#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <memory>
#include <variant>

#include "tw-app/picture_guard/protocol.hpp"
#include "tw-core/base/gobject.hpp"

namespace tw {

class PictureReader {
 public:
  virtual ~PictureReader() = default;
  // The count read, 0 at the end, or a failure.
  virtual std::expected<std::size_t, std::monostate> read(unsigned char* into, std::size_t capacity) = 0;
};

// Takes the descriptor.
[[nodiscard]] std::unique_ptr<PictureReader> descriptor_reader(int fd);
[[nodiscard]] std::unique_ptr<PictureReader> bytes_reader(PictureBytes bytes);
// Reads a shared list's item without copying it.
[[nodiscard]] std::unique_ptr<PictureReader> shared_bytes_reader(std::shared_ptr<const std::vector<PictureBytes>> list,
                                                                 std::size_t index);

struct PictureSource {
  std::variant<Ref<GFile>, std::unique_ptr<PictureReader>> form;
  static PictureSource file(GFile* file) { return {Ref<GFile>::share(file)}; }
  static PictureSource reader(std::unique_ptr<PictureReader> r) { return {std::move(r)}; }
};

// A reader for either form: a file is opened through GIO with the cancellable; failure gives
// Cancelled when the cancellable is set, else Unreadable.
[[nodiscard]] std::expected<std::unique_ptr<PictureReader>, PictureError> open_picture_source(PictureSource source,
                                                                                             GCancellable* cancellable);

}  // namespace tw
