// The size facts of files and folders that size scans walk, read through GIO without
// following symbolic links.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tw-core/system_error/operation_error.hpp"

namespace tw {

enum class SizeFactsKind : std::uint8_t { Folder, File, Symlink, Other };

struct SizeFacts {
  std::optional<std::uint64_t> size;            // apparent size in bytes
  std::optional<std::uint64_t> allocated_size;  // bytes on disk
  std::optional<std::uint64_t> extra;           // not filled by the GIO source
  std::string address;
  std::string name;
  std::optional<std::string> filesystem_id;
  bool flag = false;  // not set by the GIO source
  SizeFactsKind kind = SizeFactsKind::Other;
  friend bool operator==(const SizeFacts&, const SizeFacts&) = default;
};

enum class ListingOutcome : std::uint8_t { Completed, Cancelled };

// Gives true to stop the listing.
using SizeFactsCallback = std::function<bool(SizeFacts)>;

// What the size walk calls on its worker thread.
class SizeFactsSource {
 public:
  virtual ~SizeFactsSource() = default;
  [[nodiscard]] virtual std::expected<SizeFacts, GioFailure> query(const std::string& address,
                                                                   GCancellable* cancellable) = 0;
  [[nodiscard]] virtual std::expected<ListingOutcome, GioFailure> list_children(
      const std::string& address, GCancellable* cancellable, const SizeFactsCallback& callback) = 0;
};

inline constexpr const char* kSizeFactsAttributes =
    "standard::name,standard::type,standard::size,standard::allocated-size,"
    "standard::is-symlink,id::filesystem";

[[nodiscard]] SizeFacts size_record_from_info(GFile* file, GFileInfo* info);
[[nodiscard]] std::expected<SizeFacts, GioFailure> query_size_facts(const std::string& address,
                                                                   GCancellable* cancellable);
[[nodiscard]] std::expected<ListingOutcome, GioFailure> list_child_size_facts(
    const std::string& address, GCancellable* cancellable, const SizeFactsCallback& callback);

class GioSizeFactsSource final : public SizeFactsSource {
 public:
  std::expected<SizeFacts, GioFailure> query(const std::string& address,
                                             GCancellable* cancellable) override {
    return query_size_facts(address, cancellable);
  }
  std::expected<ListingOutcome, GioFailure> list_children(
      const std::string& address, GCancellable* cancellable,
      const SizeFactsCallback& callback) override {
    return list_child_size_facts(address, cancellable, callback);
  }
};

}  // namespace tw
