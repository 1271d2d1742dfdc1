// The tooltip of a gallery photo: where it lies, its type, its date and its size.
#pragma once

#include <memory>
#include <optional>
#include <string>

typedef struct _TwFileItem TwFileItem;

namespace tw {

class CellOwners;

// "Path: {name} ({folder})", then "Item type: …", "Date: …" and "Size: …" where known; none
// once the view's registry is gone.
[[nodiscard]] std::optional<std::string> gallery_tooltip_text(const std::weak_ptr<CellOwners>& owners,
                                                              TwFileItem* photo);

}  // namespace tw
