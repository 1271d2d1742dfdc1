// The Format and Rename dialogs of a drive. The label entry of both takes only what the chosen
// file system accepts, as typed or pasted. Each answer goes to the handler of the code that
// opened the dialog; the dialog stays open while that work runs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-app/dialog/window.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/integration/drive_format.hpp"

namespace tw {

using FormatStart = std::function<void(TwDialog*, FormatRequest)>;
using RenameStart = std::function<void(TwDialog*, std::string)>;

// The kind the dialog opens on: the drive's own when offered, else FAT up to 32 GiB and exFAT
// above when offered, else the first offered.
[[nodiscard]] FileSystemKind initial_format_kind(const DriveRecord& record, std::span<const FileSystemKind> offered);

// The allocation drop-down's rows ("Default allocation size", then the sizes) and the entries
// they stand for (none, then the sizes in bytes).
struct AllocationModel {
  Ref<GtkStringList> rows;
  std::vector<std::optional<std::uint32_t>> entries;
};
[[nodiscard]] AllocationModel allocation_unit_model(FileSystemKind kind, std::uint64_t capacity);

// The entry's limit and text follow the kind.
void apply_label_rules(GtkEntry* entry, FileSystemKind kind);
// Typed or pasted text loses what the cell's kind refuses and what passes its limit.
void attach_label_filter(GtkEntry* entry, std::shared_ptr<FileSystemKind> kind);

// `offered` is not empty. The caller presents the dialog.
[[nodiscard]] TwDialog* build_format_dialog(GtkWindow* parent, std::string_view drive, const DriveRecord& record,
                                            std::vector<FileSystemKind> offered, FormatStart start);
[[nodiscard]] TwDialog* build_rename_dialog(GtkWindow* parent, std::string_view drive, const DriveRecord& record,
                                            RenameStart rename);

}  // namespace tw
