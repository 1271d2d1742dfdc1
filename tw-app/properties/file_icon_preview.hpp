// The icon of a kind of file at 32 pixels, as program art or as a picture; the file-icon
// settings page chooses which of the two shows and fills the picture.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

#include "tw-app/icons/art_image.hpp"

namespace tw {

struct FileIconPreview {
  GtkBox* box = nullptr;
  TwArtImage* art_image = nullptr;
  GtkImage* picture = nullptr;  // hidden until the owner fills and shows it
  std::shared_ptr<std::uint64_t> generation = std::make_shared<std::uint64_t>(0);  // tells picture loads apart
  std::uint32_t art = 0;
};

[[nodiscard]] FileIconPreview new_file_icon_preview(std::uint32_t art);

}  // namespace tw
