// One link of a links operation, with the operation's failure question: try again, skip this
// item, or skip every later failing item too.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/ops/organizer_item.hpp"
#include "tw-core/transfer/failures.hpp"

namespace tw {

enum class LinkOption : std::uint8_t { Symbolic };

// Makes a link to the item in the destination folder, named after the item; the path of the
// new link, or the failure's sentence.
// Hook: the item operations will own link creation; this makes a plain symbolic link.
std::expected<std::string, std::string> create_link(std::string_view item_address,
                                                    std::string_view destination_address,
                                                    LinkOption option);

// The new link's path, or nothing when the item ended as a failure (which is then in the
// report with the answer that ended it).
std::optional<std::string> create_link_with_questions(FailureQuestionState& state,
                                                      OperationReport& report,
                                                      std::string_view item_text,
                                                      std::string_view item_address,
                                                      std::string_view destination_address,
                                                      LinkOption option);

}  // namespace tw
