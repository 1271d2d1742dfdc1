/*
 * Builds the report of a file copy's progress and, separately, its translated text.
 * progress_detail_text stores the name, phase and counts without formatting anything;
 * progress_text later turns them into words, passing the ready text of other reports through.
 * validate_child_name stands apart and is the check a name passes before it becomes a child of a
 * folder.
 */
#include "tw-core/transfer/progress.hpp"

#include <algorithm>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

FileProgress progress_detail_text(std::string_view name, const ByteProgress& progress, bool first,
                                  std::uint32_t speed_limit_mib) {
  FileProgress report;
  report.phase = progress.phase;
  report.byte_text = true;
  // While verifying, the count is the full size, but the fraction below still follows the bytes
  // done.
  report.count = progress.phase == CopyPhase::Verifying ? progress.total : progress.done;
  // An empty file gives 0.0 instead of dividing by zero, and 150 bytes done of 100 gives 1.0.
  report.fraction =
      progress.total == 0
          ? 0.0
          : std::min(1.0, static_cast<double>(progress.done) / static_cast<double>(progress.total));
  report.name = std::string(name);
  report.total = progress.total;
  report.speed_limit_mib = speed_limit_mib;
  report.first = first;
  return report;
}

std::string progress_text(const FileProgress& report) {
  if (!report.byte_text) return report.text;
  if (report.phase == CopyPhase::Verifying) return verifying_text(report.name);
  return copying_text(report.name, report.count, report.total);
}

std::string copying_text(std::string_view name, std::uint64_t current, std::uint64_t total) {
  const std::string done = group_digits(number_style(), current);
  const std::string all = group_digits(number_style(), total);
  return translate_format("Copying {name} · {current} / {total} bytes",
                          {{"name", name}, {"current", done}, {"total", all}});
}

std::string verifying_text(std::string_view name) {
  return translate_format("Verifying {name}…", {{"name", name}});
}

std::string items_completed_text(std::uint64_t done) {
  const std::string count = std::to_string(done);
  return translate_format("{done} item(s) completed", {{"done", count}});
}

NodeResult<GioNode> validate_child_name(const GioNode& folder, std::string_view name) {
  // A slash would make several path parts, and a NUL would end the name early in C calls.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return std::unexpected(NodeError::failed(translate("Invalid child name.")));
  return folder.child(name);
}

}  // namespace tw
