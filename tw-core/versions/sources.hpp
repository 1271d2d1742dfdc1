// The snapshot sources the user added, and the errors of previous-version features.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class VersionsError {
 public:
  enum class Kind : std::uint8_t { Message, ReadOnly };

  [[nodiscard]] static VersionsError message_kind(std::string text) {
    return VersionsError(Kind::Message, std::move(text));
  }
  [[nodiscard]] static VersionsError read_only() { return VersionsError(Kind::ReadOnly, {}); }

  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The sentence shown to the user, translated.
  [[nodiscard]] std::string message() const;

  friend bool operator==(const VersionsError&, const VersionsError&) = default;

 private:
  VersionsError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

enum class SnapshotLayout : std::uint8_t { Direct, Snapper };

struct SnapshotSource {
  std::string live;       // normalised
  std::string snapshots;  // normalised collection folder
  SnapshotLayout layout = SnapshotLayout::Direct;
};

// What the application context holds for previous versions: where the sources file lives and
// the collection folders that look-ups remembered during this run.
class VersionsService {
 public:
  explicit VersionsService(std::filesystem::path state_folder)
      : sources_file_(std::move(state_folder) / "snapshot-sources.json") {}

  [[nodiscard]] const std::filesystem::path& sources_file() const noexcept { return sources_file_; }
  void remember_root(std::string root);
  [[nodiscard]] std::set<std::string> remembered_roots() const;

 private:
  std::filesystem::path sources_file_;
  mutable std::mutex roots_mutex_;
  std::set<std::string> roots_;
};

// The sources in file order; a missing, damaged or foreign file reads as none.
[[nodiscard]] std::vector<SnapshotSource> read_snapshot_sources(const VersionsService& service);

struct SnapshotSources {
  // The known snapshot roots: the collection folders of the file and those remembered.
  [[nodiscard]] static std::set<std::string> load(const VersionsService& service);
};

}  // namespace tw
