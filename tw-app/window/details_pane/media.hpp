// The details pane's media section: the selected item at a larger size in the preview area (its
// picture, the desktop's thumbnail of it, or a player for audio and video), loaded 90 ms after
// the selection settles and sized by the pane's width and preview height.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>

namespace tw {

// The pane's width for pictures: its width request less 2 when positive (the asked width while
// the user's width is in force), else its width less 1; below 2 it counts as 261.
[[nodiscard]] int media_picture_width(int width_request, int pane_width);

// The height a picture gets in the preview area: from the width without a chosen height
// (`chosen` none, or the pane in preview mode), else from the chosen height.
[[nodiscard]] int preview_picture_height(std::optional<int> chosen, int picture_width, int pane_height);
// The height of a video widget in the area.
[[nodiscard]] int media_video_height(std::optional<int> chosen, int pane_height);
// Gives a video widget of the area its height: with a chosen preview height the video is that
// tall at most (its aspect would otherwise make the area taller than chosen), else at least.
void size_media_video(GtkWidget* video, std::optional<int> chosen, int pane_height);

struct MediaPictureLayout {
  GtkContentFit fit = GTK_CONTENT_FIT_CONTAIN;
  int width_request = -1;
  int height_request = 0;
  int margin_top = 0;
  int margin_bottom = 0;
  friend bool operator==(const MediaPictureLayout&, const MediaPictureLayout&) = default;
};

// How a picture of that intrinsic size lies in a `width` by `height` area: a wide picture
// covers a band as tall as it is at that width, every other one is contained in the area.
[[nodiscard]] MediaPictureLayout media_picture_layout(int width, int height, int intrinsic_width,
                                                      int intrinsic_height, bool user_width, bool chosen_height);

}  // namespace tw
