// Failed system, GLib and GIO calls in the wording of a Windows file manager: every failure
// becomes one Windows status (code and English message) and a translated user sentence.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/system_error/io_error.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct SystemError {
  std::string message;  // one of the table's English messages, unless a caller replaced it
  std::uint32_t code = 0;

  // The message through the translator.
  [[nodiscard]] std::string text() const;
  // "Error {code}: {message}" with the code as 0x%08X and the translated message.
  [[nodiscard]] std::string caption() const;
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

struct SystemStatus {
  std::uint32_t code;
  std::string_view message;
};

// The 43 statuses, in the order that message matching uses.
[[nodiscard]] std::span<const SystemStatus> system_status_table() noexcept;
// A status of the table by its code (the first with that code).
[[nodiscard]] SystemError system_status(std::uint32_t code);
// 0x80004005 "Unspecified error", the fallback of every mapping.
[[nodiscard]] SystemError unspecified_system_error();

[[nodiscard]] SystemError system_error_from_glib(const GError* error);
[[nodiscard]] SystemError system_error_from_io(const IoError& error);
[[nodiscard]] std::optional<SystemError> system_error_for_errno(int number);
[[nodiscard]] std::optional<SystemError> system_error_in_text(std::string_view text);
[[nodiscard]] SystemError network_error_text(const SystemError& status);

// The user sentence of an I/O error.
[[nodiscard]] std::string system_error_text(const IoError& error);
// The user sentence of a GIO or GLib failure, preceded by the file it names.
[[nodiscard]] std::string file_error_text(const GError* error);

// These take ownership of the error and free it.
[[nodiscard]] NodeError io_error_from_glib(GError* error);
[[nodiscard]] NodeError io_error_user_text(IoError error);
[[nodiscard]] GioFailure gio_error_text(GError* error);

// The value gio_error_code / file_error_code give for an error of another domain.
inline constexpr int kOtherErrorDomain = -1;
[[nodiscard]] int gio_error_code(const GError* error) noexcept;
[[nodiscard]] int file_error_code(const GError* error) noexcept;

}  // namespace tw
