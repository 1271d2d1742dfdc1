// What kind of quick preview an item gets, and the card's size rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tw-app/player/video_widget.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

struct PreviewKind {
  enum class Type : std::uint8_t { Folder, Unavailable, Picture, Video, Audio, Code, Table, Font, Archive, Document, None };
  Type type = Type::None;
  std::string syntax;  // Code: the syntax key
  char delimiter = 0;  // Table
  friend bool operator==(const PreviewKind&, const PreviewKind&) = default;
};

// The kind of preview of an entry; `unavailable` is set for locations whose files are not
// previewed (remote ones while remote previews are off).
[[nodiscard]] PreviewKind preview_kind_of(const Entry& entry, bool unavailable);

// The thumbnail that stands in for a picture the decoder refused; none without a content type.
[[nodiscard]] std::optional<ThumbnailRequest> thumbnail_request_for_entry(const Entry& entry, std::uint32_t pixels);

// Blocking: the file path of the address, or its GVfs FUSE path; none on a network or FUSE mount
// when asked for local files only.
[[nodiscard]] std::optional<std::string> preview_local_path_task(const std::string& address, bool local_only);
// Whether GIO gives the address a local path (no FUSE look-up).
[[nodiscard]] bool address_has_local_path(const std::string& address);

// One side of the card over a layer side `layer`: 80 % of it, at least `floor` (820 or 620),
// at most the layer less 30, never below the card's own minimum unless the layer is smaller.
[[nodiscard]] int card_extent(int layer, int floor, int minimum);
// The size a body may take before the card was laid out, from the layer's size.
[[nodiscard]] std::pair<int, int> body_size_for_layer(double width, double height);
// The note of a table preview: "{count} rows", or "First {count} rows" when it was cut.
[[nodiscard]] std::string table_note(std::size_t rows, bool truncated);

}  // namespace tw
