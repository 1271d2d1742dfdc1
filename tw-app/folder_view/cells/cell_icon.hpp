// The icon of a bound cell: the item's themed art at once, then in the background its custom
// icon, folder picture or thumbnail, cancelled when the cell is bound again.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-app/folder_view/cells/cell_owners.hpp"
#include "tw-app/folder_view/cells/file_cell.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/thumbnails/thumbnails.hpp"

namespace tw {

inline constexpr const char* kCustomIconKey = "metadata::custom-icon";
inline constexpr const char* kFolderPictureKey = "metadata::tidewell-folder-picture";

// The art code of a listed item's art, before and after the user's file icon choices.
[[nodiscard]] std::uint32_t item_art_code(const ItemArt& art);
[[nodiscard]] std::uint32_t shown_art_code(TwFileItem* item);
// Shows the item's art after the user's file icon choice, with its link and lock badges.
void show_item_art(TwArtImage* image, TwFileItem* item, int pixels);

// The thumbnail request of an entry under a policy, or none (folders, virtual entries, kinds
// the policy does not enable, files over the limit, remote items while previews stay local).
[[nodiscard]] std::optional<ThumbnailRequest> thumbnail_request_for_entry(const PreviewPolicy& policy,
                                                                          const Entry& entry,
                                                                          std::uint32_t pixels);

// A kept thumbnail for the request, or none. A request that must stay local gets one only when
// the local folder of its item (or of its target) is known to be local; one with no local path
// at all is not held back.
[[nodiscard]] Ref<GdkTexture> kept_thumbnail_for_request(const ThumbnailRequest& request);

void bind_cell_icon(TwFileCell* cell, TwFileItem* item, const PreviewPolicy& policy);
// Cancels the running load of a cell (at unbind and rebind).
void cancel_cell_icon(TwFileCell* cell);

// Loads a picture named by metadata on a worker, through the shared slots and a per-thread
// cache of 256 pictures; `done` gets none on any failure. Not called once cancelled.
// Empties the pictures the folder views keep by address.
void forget_folder_view_icons();
// Drops the picture kept for one address, so that its file is read again at the next use.
void forget_custom_icon(std::string_view uri);
void load_custom_icon_async(std::string_view uri, GCancellable* cancellable,
                            std::function<void(Ref<GdkTexture>)> done);

// Shows a picture in place of the art.
void show_cell_picture(TwFileCell* cell, GdkTexture* texture);

}  // namespace tw
