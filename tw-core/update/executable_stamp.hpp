// The stamp that tells two processes run the very same executable file, and the one a running
// instance publishes. Header-only: the program compares them before it loads any module.
#pragma once

#include <sys/stat.h>

#include <format>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

// device:inode:size:mtime.nanoseconds:ctime.nanoseconds of a file's status.
[[nodiscard]] inline std::string stamp_of_status(const struct stat& st) {
  return std::format("{}:{}:{}:{}.{:09}:{}.{:09}", static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                     static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
}

// The "executable" member of an identity text; the last occurrence of a repeated key wins.
[[nodiscard]] inline std::optional<std::string> runtime_info_executable(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto executable = value.find("executable");
  if (executable == value.end() || !executable->is_string()) return std::nullopt;
  return executable->get<std::string>();
}

}  // namespace tw
