// The snapshot sources the user added, and the errors of previous-version features.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

class VersionsError {
 public:
  enum class Kind : std::uint8_t {
    Message,
    ReadOnly,
    InsideCollection,
    UnknownLayout,
    CollectionContainsLive,
    TooManySources,
    Cancelled,
    Storage,  // a private-storage refusal
    Io,
  };

  [[nodiscard]] static VersionsError message_kind(std::string text) {
    return VersionsError(Kind::Message, std::move(text));
  }
  [[nodiscard]] static VersionsError read_only() { return VersionsError(Kind::ReadOnly, {}); }
  // One of the kinds with a fixed sentence.
  [[nodiscard]] static VersionsError fixed(Kind kind) { return VersionsError(kind, {}); }
  // Storage for a refusal, Io for a system failure.
  [[nodiscard]] static VersionsError storage(PrivateStorageError error);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The sentence shown to the user, translated.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const VersionsError& a, const VersionsError& b) {
    return a.kind_ == b.kind_ && a.message() == b.message();
  }

 private:
  VersionsError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
  std::shared_ptr<const PrivateStorageError> storage_;
};

enum class SnapshotLayout : std::uint8_t { Direct, Snapper };

struct SnapshotSource {
  std::string live;       // normalised; never at or below snapshots
  std::string snapshots;  // normalised collection folder
  SnapshotLayout layout = SnapshotLayout::Direct;

  // Message for a text that does not normalise; CollectionContainsLive.
  [[nodiscard]] static std::expected<SnapshotSource, VersionsError> from_texts(
      std::string_view live, std::string_view snapshots, SnapshotLayout layout);
  // An unknown or missing layout reads as Direct.
  [[nodiscard]] static std::optional<SnapshotSource> from_json(const nlohmann::json& value);

  friend bool operator==(const SnapshotSource&, const SnapshotSource&) = default;
};

class ShadowCopyProvider;

// What the application context holds for previous versions: where the sources file lives, the
// collection folders that look-ups remembered during this run and who lists SMB shadow copies.
class VersionsService {
 public:
  explicit VersionsService(std::filesystem::path state_folder,
                           std::shared_ptr<ShadowCopyProvider> shadow_copies = nullptr);
  ~VersionsService();
  VersionsService(const VersionsService&) = delete;
  VersionsService& operator=(const VersionsService&) = delete;

  [[nodiscard]] const std::filesystem::path& state_folder() const noexcept { return state_folder_; }
  [[nodiscard]] const std::filesystem::path& sources_file() const noexcept { return sources_file_; }
  // Held across the read, change and write of an edit, so two edits keep each other's change.
  [[nodiscard]] std::mutex& sources_mutex() const noexcept { return sources_mutex_; }
  void remember_root(std::string root);
  [[nodiscard]] std::set<std::string> remembered_roots() const;
  // Moves on whenever the snapshot roots may have changed: a new collection remembered, or a
  // change to the sources file that the watch on its folder saw (made, written, replaced,
  // removed, its mode changed). Cheap enough to ask before every write a copy checks; where the
  // folder cannot be watched it moves on at every call, so the file is looked at each time.
  [[nodiscard]] std::uint64_t sources_generation() const;
  // None when shares' shadow copies are not asked for.
  [[nodiscard]] const std::shared_ptr<ShadowCopyProvider>& shadow_copies() const noexcept { return shadow_copies_; }

 private:
  std::filesystem::path state_folder_;
  std::filesystem::path sources_file_;
  mutable std::mutex sources_mutex_;
  mutable std::mutex roots_mutex_;
  std::set<std::string> roots_;
  std::atomic<std::uint64_t> roots_generation_ = 0;
  std::shared_ptr<ShadowCopyProvider> shadow_copies_;
  class SourcesWatch;
  std::unique_ptr<SourcesWatch> watch_;
};

// The sources in file order; a missing, damaged or foreign file reads as none.
[[nodiscard]] std::vector<SnapshotSource> read_snapshot_sources(const VersionsService& service);

// Rewrites the whole file atomically; Storage or Io.
[[nodiscard]] std::expected<void, VersionsError> write_snapshot_sources(
    const VersionsService& service, const std::vector<SnapshotSource>& sources);

struct SnapshotSources {
  // Replaces the source of the same live folder; TooManySources past 64 live folders.
  [[nodiscard]] static std::expected<std::vector<SnapshotSource>, VersionsError> add(
      const VersionsService& service, SnapshotSource source);
  // Rewrites the file even when the live folder had no source.
  [[nodiscard]] static std::expected<std::vector<SnapshotSource>, VersionsError> remove(
      const VersionsService& service, std::string_view live);
  // The known snapshot roots: the collection folders of the file and those remembered.
  [[nodiscard]] static std::set<std::string> load(const VersionsService& service);
};

}  // namespace tw
