// Private names under which work is written in a destination folder before it is published,
// and the rewriting of failure texts so that users never see them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/gio_node/file_op_error.hpp"

namespace tw {

inline constexpr std::string_view kTransferStagingPrefix = ".orvalend-transfer-";
inline constexpr std::string_view kTransferStagingSuffix = ".part";
inline constexpr std::string_view kReplacedPrefix = ".orvalend-replaced-";
inline constexpr std::string_view kReplacedSuffix = ".backup";
inline constexpr std::string_view kNewFilePrefix = ".orvalend-new-";
inline constexpr std::string_view kPayloadName = "payload";

// 32 lowercase hexadecimal digits from 16 bytes of /dev/urandom.
[[nodiscard]] NodeResult<std::string> staging_token();
[[nodiscard]] bool is_staging_token(std::string_view text) noexcept;
// ".orvalend-transfer-" + token + ".part"
[[nodiscard]] NodeResult<std::string> reserve_private_staging_name();
// ".orvalend-replaced-" + token + ".backup"
[[nodiscard]] NodeResult<std::string> reserve_replacement_name();
[[nodiscard]] bool is_transfer_staging_name(std::string_view name) noexcept;

class MessageScrubber {
 public:
  // Further private names first, longest first; the item's own private name last.
  MessageScrubber(std::string private_name, std::string public_name,
                  std::vector<std::string> further = {});
  // The same, also holding a second visible name (an extraction that refuses links keeps the
  // destination folder's own name with it); messages still show the first.
  [[nodiscard]] static MessageScrubber with_two_names(std::string private_name, std::string public_name,
                                                      std::string second_public_name);
  [[nodiscard]] const std::string& private_name() const noexcept { return private_name_; }
  [[nodiscard]] const std::optional<std::string>& second_name() const noexcept { return second_name_; }
  [[nodiscard]] std::string scrub(std::string_view message) const;

 private:
  std::string private_name_;
  std::vector<std::pair<std::string, std::string>> pairs_;
  std::optional<std::string> second_name_;
};

// The archive jobs' name for the same record: their failures show the visible name too.
using StagingNameRewriter = MessageScrubber;

[[nodiscard]] inline std::string scrub_message(const MessageScrubber& scrubber,
                                               std::string_view message) {
  return scrubber.scrub(message);
}
[[nodiscard]] NodeError scrub_operation_error(const MessageScrubber& scrubber,
                                                   NodeError error);
[[nodiscard]] FileOpError scrub_item_error(const MessageScrubber& scrubber, FileOpError error);

// Writes a new file through ".orvalend-new-<token>" in `folder` and publishes it as `target`
// without replacing anything.
[[nodiscard]] std::expected<void, FileOpError> create_new_file_staged(
    const GioNode& folder, const GioNode& target, std::span<const std::byte> content,
    GCancellable* cancellable);

}  // namespace tw
