/*
 * Gives a decode one way to pull bytes, whether they come from a descriptor, a vector, an item of
 * a shared list or a GIO stream. The caller repeats read until it returns 0 or fails; a failure
 * carries no reason. Each reader owns or shares what it reads from, so it can outlive the call
 * that made it. open_picture_source turns a PictureSource into such a reader and opens a file only
 * at that point.
 */
#include "tw-app/picture_guard/source.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw {

namespace {

class DescriptorReader final : public PictureReader {
 public:
  explicit DescriptorReader(int fd) : fd_(fd) {}
  ~DescriptorReader() override {
    if (fd_ >= 0) close(fd_);
  }
  std::expected<std::size_t, std::monostate> read(unsigned char* into, std::size_t capacity) override {
    while (true) {
      ssize_t n = ::read(fd_, into, capacity);
      // A signal that interrupts the read before any byte arrived is neither the end nor a
      // failure, so the read is repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::unexpected(std::monostate{});
      return static_cast<std::size_t>(n);
    }
  }

 private:
  int fd_;
};

// Serves memory in pieces from the position at_. A subclass's bytes() must keep its length: if the
// span became shorter than at_, the unsigned subtraction in read would wrap.
class SpanReader : public PictureReader {
 public:
  std::expected<std::size_t, std::monostate> read(unsigned char* into, std::size_t capacity) override {
    std::span<const unsigned char> all = bytes();
    // With 10 bytes and a capacity of 4, the calls give 4, 4, 2 and then 0, the end.
    std::size_t n = std::min(capacity, all.size() - at_);
    if (n > 0) std::memcpy(into, all.data() + at_, n);
    at_ += n;
    return n;
  }
  virtual std::span<const unsigned char> bytes() const = 0;

 private:
  std::size_t at_ = 0;
};

class BytesReader final : public SpanReader {
 public:
  explicit BytesReader(PictureBytes bytes) : bytes_(std::move(bytes)) {}
  std::span<const unsigned char> bytes() const override { return bytes_; }

 private:
  PictureBytes bytes_;
};

class SharedBytesReader final : public SpanReader {
 public:
  SharedBytesReader(std::shared_ptr<const std::vector<PictureBytes>> list, std::size_t index)
      : list_(std::move(list)), index_(index) {}
  // The index is not checked here, so it must be below the list's size.
  std::span<const unsigned char> bytes() const override { return (*list_)[index_]; }

 private:
  std::shared_ptr<const std::vector<PictureBytes>> list_;
  std::size_t index_;
};

class StreamReader final : public PictureReader {
 public:
  StreamReader(Ref<GInputStream> stream, GCancellable* cancellable)
      : stream_(std::move(stream)), cancellable_(cancellable ? Ref<GCancellable>::share(cancellable) : nullptr) {}
  std::expected<std::size_t, std::monostate> read(unsigned char* into, std::size_t capacity) override {
    GError* error = nullptr;
    gssize n = g_input_stream_read(stream_.get(), into, capacity, cancellable_.get(), &error);
    // The GIO error is dropped, so a cancelled read fails like any other; a caller that must tell
    // them apart has to ask the cancellable.
    g_clear_error(&error);
    if (n < 0) return std::unexpected(std::monostate{});
    return static_cast<std::size_t>(n);
  }

 private:
  Ref<GInputStream> stream_;
  Ref<GCancellable> cancellable_;
};

}  // namespace

std::unique_ptr<PictureReader> descriptor_reader(int fd) { return std::make_unique<DescriptorReader>(fd); }
std::unique_ptr<PictureReader> bytes_reader(PictureBytes bytes) { return std::make_unique<BytesReader>(std::move(bytes)); }
std::unique_ptr<PictureReader> shared_bytes_reader(std::shared_ptr<const std::vector<PictureBytes>> list,
                                                   std::size_t index) {
  return std::make_unique<SharedBytesReader>(std::move(list), index);
}

std::expected<std::unique_ptr<PictureReader>, PictureError> open_picture_source(PictureSource source,
                                                                               GCancellable* cancellable) {
  if (auto* reader = std::get_if<std::unique_ptr<PictureReader>>(&source.form)) return std::move(*reader);
  GFile* file = std::get<Ref<GFile>>(source.form).get();
  GError* error = nullptr;
  auto stream = Ref<GInputStream>::adopt(G_INPUT_STREAM(g_file_read(file, cancellable, &error)));
  g_clear_error(&error);
  if (!stream) {
    // The cancellable decides, not the error: once it is set, a file that failed to open for
    // another reason also gives Cancelled.
    bool cancelled = cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
    return std::unexpected(PictureError{cancelled ? PictureErrorKind::Cancelled : PictureErrorKind::Unreadable});
  }
  return std::make_unique<StreamReader>(std::move(stream), cancellable);
}

}  // namespace tw
