// The crash-safe journal of a copy or move: its files in the private cache folder, the JSON
// record and the rules by which a record read back is accepted.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/gio_node/item_state.hpp"

namespace tw {

inline constexpr std::uint32_t kJournalVersion = 1;
inline constexpr std::uint64_t kJournalReadLimit = 67'108'864;  // 64 MiB
inline constexpr std::size_t kJournalMaxItems = 100'000;
inline constexpr std::uint64_t kJournalFileRecordMin = 16'777'216;  // 16 MiB
inline constexpr std::uint64_t kCheckpointTailLen = 65'536;

struct JournalConfig {
  std::filesystem::path folder;
  double save_interval_seconds = 1.0;
};

// "orvalend/transfer-journal" in the user cache folder, with the 1-second base interval.
[[nodiscard]] JournalConfig transfer_journal_dir();

namespace journal {

enum class Mode : std::uint8_t { Copy, Move };

struct TimeRecord {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;
  friend bool operator==(const TimeRecord&, const TimeRecord&) = default;
};
// The device and inode of an item, as recorded.
using IdentityRecord = ItemIdentity;
struct CheckpointRecord {
  std::uint64_t offset = 0;
  std::string tail;  // 64 hexadecimal digits
  friend bool operator==(const CheckpointRecord&, const CheckpointRecord&) = default;
};
struct FileRecord {
  std::uint64_t size = 0;
  std::optional<TimeRecord> modified;
  std::optional<IdentityRecord> identity;
  std::optional<CheckpointRecord> checkpoint;
  friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
struct ActiveRecord {
  std::uint32_t item = 0;
  std::optional<std::string> staging;
  std::optional<IdentityRecord> staging_identity;
  std::optional<FileRecord> file;
  friend bool operator==(const ActiveRecord&, const ActiveRecord&) = default;
};
struct Record {
  std::uint32_t version = kJournalVersion;
  Mode mode = Mode::Copy;
  std::string destination;
  std::vector<std::string> items;
  std::vector<std::uint32_t> settled;
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t copied_bytes = 0;
  std::uint64_t settled_bytes = 0;
  std::optional<ActiveRecord> active;
  friend bool operator==(const Record&, const Record&) = default;
};

// Compact JSON, every key in its fixed order, absent values as null.
[[nodiscard]] std::string serialise(const Record& record);
// Parses and checks a record; the error is for logs only.
[[nodiscard]] std::expected<Record, std::string> parse(std::string_view text);
[[nodiscard]] std::expected<void, std::string> validate(const Record& record);

// 32 lowercase hexadecimal digits.
[[nodiscard]] bool is_journal_id(std::string_view text) noexcept;
// "<id>.json" or "<id>.lock": the id and whether it is the record.
struct JournalFileName {
  std::string id;
  bool is_record = false;
};
[[nodiscard]] std::optional<JournalFileName> parse_journal_file_name(std::string_view name);

[[nodiscard]] bool is_hex_digest(std::string_view text) noexcept;  // 64 digits, either case

}  // namespace journal

// Whether the location's last segment is a staging name and its parent is `destination`.
[[nodiscard]] bool is_staging_in(std::string_view uri, std::string_view destination);
[[nodiscard]] bool is_staging_in(GFile* location, GFile* destination);

}  // namespace tw
