// The Create button of the Create archive dialog: reads the dialog, reports a problem in the
// dialog's error line, or starts the compression with the chosen level.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "tw-app/dialog/frame.hpp"

namespace tw {

// The scale's value rounded half away from zero, held to 0 .. 4294967295.
[[nodiscard]] std::uint32_t compression_level_from_scale(double value);

// The dialog reads its own request and starts the compression; the button only runs the two.
template <typename Request>
struct CreateArchiveRoad {
  std::function<std::expected<Request, std::string>()> read_request;
  std::function<void(GtkWindow*, Request, TwDialogFrame*, std::uint32_t level)> start;
};

namespace detail {
void connect_create_clicked(GtkButton* button, GtkWindow* window, TwDialogFrame* frame, GtkRange* level,
                            std::function<std::optional<std::string>(GtkWindow*, TwDialogFrame*, std::uint32_t)> run);
}

// Holds the window and the frame weakly; either gone, a click only logs.
template <typename Request>
void connect_create_archive_button(GtkButton* button, GtkWindow* window, TwDialogFrame* frame, GtkRange* level,
                                   CreateArchiveRoad<Request> road) {
  detail::connect_create_clicked(button, window, frame, level,
                                 [road = std::move(road)](GtkWindow* w, TwDialogFrame* f, std::uint32_t l)
                                     -> std::optional<std::string> {
                                   auto request = road.read_request();
                                   if (!request) return request.error();
                                   road.start(w, std::move(*request), f, l);
                                   return std::nullopt;
                                 });
}

}  // namespace tw
