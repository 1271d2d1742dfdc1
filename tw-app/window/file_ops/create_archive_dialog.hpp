// The Create archive dialog: where the archive goes, its format, compression method and level.
// The method's extension is the only thing that carries format and method into the request.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/archive/create/create_job.hpp"

namespace tw {

class BrowserWindow;

struct CompressMethod {
  const char* label;  // translated when shown
  const char* extension;
};
struct CompressFormat {
  const char* name;  // shown as it stands
  std::span<const CompressMethod> methods;
};
// "zip", "7z", "tar", in that order.
[[nodiscard]] std::span<const CompressFormat> compress_formats();
// The method the indexes pick: a format index past the table is the first format, a method
// index past the format's list its first method.
[[nodiscard]] const CompressMethod& chosen_compress_method(unsigned format, unsigned method);

// The text with a known archive suffix of its last segment (one only, the segment longer than
// it) replaced by `extension`.
[[nodiscard]] std::string replace_archive_extension(std::string_view text, std::string_view extension);

struct CompressDialogFields {
  unsigned format = 0;
  unsigned method = 0;
  std::string typed;
  std::string home;
};
// The request (without a level) or the sentence for the dialog's error line.
[[nodiscard]] std::expected<ArchiveCreateRequest, std::string> read_compress_request(
    const CompressDialogFields& fields, const std::vector<std::string>& items);

void show_compress_dialog(BrowserWindow& window, std::vector<std::string> items, std::string folder,
                          std::string base_name);

}  // namespace tw
