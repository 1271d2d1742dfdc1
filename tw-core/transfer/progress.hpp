// What a file copy tells the progress sink, and the names a copy may create in a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>

#include "tw-core/gio_node/gio_node.hpp"

namespace tw {

enum class CopyPhase : std::uint8_t { Copying = 0, Verifying = 1 };

struct ByteProgress {
  CopyPhase phase = CopyPhase::Copying;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

struct FileProgress {
  std::uint8_t kind = 0;
  std::uint64_t count = 0;
  std::uint64_t total = 0;
  std::uint32_t speed_limit_mib = 0;
  bool first = false;
  CopyPhase phase = CopyPhase::Copying;
  // Left empty in a file's byte report (`byte_text`): a copy of many small files reports each
  // file, and only the few reports a panel shows need their text, which progress_text makes.
  std::string text;
  bool byte_text = false;
  std::string name;
  double fraction = 0.0;
  bool fraction_known = true;
  // Items done and in all, where the report counts them.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> items;
  // A file's report: the run's total bytes, when known, and the bytes done in the whole run.
  std::optional<std::uint64_t> run_total;
  std::uint64_t overall = 0;
};

using ByteProgressSink = std::function<void(const ByteProgress&)>;
using FileProgressSink = std::function<void(const FileProgress&)>;

// A file's byte report; its text is made by progress_text when it is read.
[[nodiscard]] FileProgress progress_detail_text(std::string_view name, const ByteProgress& progress,
                                                bool first, std::uint32_t speed_limit_mib);
// The report's text: a byte report's from its name, phase and counts, any other's as it is.
[[nodiscard]] std::string progress_text(const FileProgress& report);
[[nodiscard]] std::string copying_text(std::string_view name, std::uint64_t current,
                                       std::uint64_t total);
[[nodiscard]] std::string verifying_text(std::string_view name);
[[nodiscard]] std::string items_completed_text(std::uint64_t done);

// The folder's child of that name, refusing names that could step outside the folder.
[[nodiscard]] NodeResult<GioNode> validate_child_name(const GioNode& folder, std::string_view name);

}  // namespace tw
