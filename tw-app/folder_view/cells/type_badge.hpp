// The type badge: the icon of the application that opens a file (else its type's icon, else the
// item's own art), drawn at the bottom-right corner of the file's thumbnail in large cells.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/entry.hpp"

namespace tw {

struct TypeBadgeRequest {
  std::string content_type;
  std::uint32_t size = 0;
  std::uint32_t fallback = 0;  // the item's art code
};

// max(min((3S + 4) / 8, 16), (S + 2) / 4) for an icon of S pixels.
[[nodiscard]] std::uint32_t type_badge_size(std::uint32_t icon_size);
// None unless badges are on and the cell can show one; pictures and videos carry none.
// `art` is the item's own art code, the badge's fallback.
[[nodiscard]] std::optional<TypeBadgeRequest> type_badge_request(const PreviewPolicy& policy, const Entry& entry,
                                                                 bool badge_capable, std::uint32_t icon_size,
                                                                 std::uint32_t art);

struct BadgeMargins {
  int start = 0;
  int top = 0;
};
// Puts a centred badge at the bottom-right corner of a thumbnail shown scaled into the icon.
[[nodiscard]] BadgeMargins type_badge_margins(int texture_width, int texture_height, std::uint32_t icon_size,
                                              std::uint32_t badge_size);

namespace type_badge {

// The badge of a cell's overlay (made on first use) shows the request over the thumbnail.
void show(GtkOverlay* overlay, const TypeBadgeRequest& request, GdkTexture* thumbnail, std::uint32_t icon_size);
void hide(GtkOverlay* overlay);
// The badge box of an overlay, if it has one.
[[nodiscard]] GtkWidget* box(GtkOverlay* overlay);
// The icon it shows now (application or type icon), or null when it shows the fallback art.
[[nodiscard]] GdkPaintable* shown_icon(GtkOverlay* overlay);
// Follows the icon theme and the installed applications (once per thread): a change resolves
// every badge and every folder view's icons again.
void follow_icon_sources();

}  // namespace type_badge

}  // namespace tw
