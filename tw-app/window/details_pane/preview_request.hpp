// What the details pane's preview mode loads for the item it describes: a message, its text
// (or an RTF document's text), its picture, or the pages of a PDF or office document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/entry/entry.hpp"

namespace tw {

struct PreviewRequest {
  enum class Kind : std::uint8_t { Message, Text, RichText, Picture, Pdf, Document, Details };
  Kind kind = Kind::Details;
  std::string message;   // Message
  std::string location;  // every kind that loads: the recent target, else the address
  bool local_only = false;
  std::optional<std::uint64_t> revision;
  std::uint32_t icon = 0;  // Document

  static PreviewRequest text_message(std::string message) { return {Kind::Message, std::move(message)}; }
  friend bool operator==(const PreviewRequest&, const PreviewRequest&) = default;
};

// The request for one item. `location_remote`: the item or its folder lies on a remote place.
[[nodiscard]] PreviewRequest preview_request_for(const Entry& entry, bool location_remote, bool remote_previews,
                                                 std::uint32_t art);

}  // namespace tw
