// What a pane shows when it has nothing to list: the kinds of its empty page with their texts
// (built from the address and the listing's failure), and focus and selection on the landing
// content of the program's own pages.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/window/loading/empty_page.hpp"
#include "tw-core/system_error/operation_error.hpp"

namespace tw {

struct EmptyKind {
  enum class Variant : std::uint8_t {
    Unavailable,
    ArchiveUnreadable,
    NoMatches,
    EmptyFolder,
    NoSharedFolders,
    NoMtpDevices,
    NoPhotos,
  };
  Variant variant = Variant::EmptyFolder;
  std::string message;                 // Unavailable, ArchiveUnreadable, NoMatches: a user text
  std::optional<std::string> details;  // Unavailable only
  bool folder_icon = false;            // Unavailable only

  [[nodiscard]] static EmptyKind of(Variant variant) { return EmptyKind{variant, {}, std::nullopt, false}; }
  friend bool operator==(const EmptyKind&, const EmptyKind&) = default;
};

// Sets every widget of the page for the kind; nothing of an earlier kind stays.
void fill_empty_page(EmptyPage& page, const EmptyKind& kind);
// Drops a label's text selection, unless the user made it with the pointer.
void clear_label_selection(GtkLabel* label);
// The page for a failed listing of the address.
[[nodiscard]] EmptyKind unavailable_page_for(std::string_view address, const ActionError& failure);
// The page for a listing that succeeded with no items.
[[nodiscard]] EmptyKind empty_listing_kind(std::string_view address);
// "Error code: ..." for a system message (read as a network failure with `network`), else the
// message itself.
[[nodiscard]] std::string error_details_text(std::string_view message, bool network);
// Whether a local path is too long to list: above 4,095 bytes, or a component of 256 or more.
[[nodiscard]] bool path_too_long(std::string_view path);

enum class LandingChoice : std::uint8_t { All, None, Invert };
// Moves the focus into the landing content; true when a child took it.
bool landing_focus(GtkWidget* landing);
// Changes the selection of the This PC tiles; false (nothing changes) on any other page.
bool landing_select(GtkWidget* landing, LandingChoice choice);
// Set while a tile selection changes from code, so the tile areas' own handlers hold back.
[[nodiscard]] bool tile_selection_is_programmatic() noexcept;

}  // namespace tw
