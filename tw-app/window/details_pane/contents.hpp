// The preview side of the details pane: a message, the item's text or its picture, loaded 90 ms
// after the last request off the main thread; a result is shown only while the pane's load
// generation is the one it started with.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "tw-app/window/details_pane/preview_request.hpp"

G_BEGIN_DECLS
typedef struct _TwDetailsPane TwDetailsPane;
G_END_DECLS

namespace tw {

class PreviewContents {
 public:
  struct Widgets {
    GtkStack* stack;  // "message", "text", "picture", "pdf"
    GtkLabel* message;
    GtkBox* message_icon_room;
    GtkTextView* text;
    GtkScrolledWindow* text_scroller;
    GtkScrolledWindow* picture_room;
    GtkBox* pdf_pages;  // one picture per shown document page
    GtkScrolledWindow* pdf_scroller;
  };
  // Builds the page; once per pane.
  [[nodiscard]] static GtkWidget* build(TwDetailsPane* pane);
  [[nodiscard]] static const Widgets& widgets(TwDetailsPane* pane);
  // Shows the request (loading it unless it is the one shown); none shows nothing new.
  static void show_request(TwDetailsPane* pane, std::optional<PreviewRequest> request);
  // Stops loading and forgets the request, so that the next one loads again.
  static void forget_request(TwDetailsPane* pane);
  [[nodiscard]] static const std::optional<PreviewRequest>& current_request(TwDetailsPane* pane);
  // The last request asked for, shown or not (the pane shows it again when it becomes visible).
  [[nodiscard]] static const std::optional<PreviewRequest>& wanted_request(TwDetailsPane* pane);
  [[nodiscard]] static std::uint64_t load_generation(TwDetailsPane* pane);

  static void show_message(TwDetailsPane* pane, std::string_view text, std::optional<std::uint32_t> art = std::nullopt);
  static void show_text(TwDetailsPane* pane, const std::string& text);
  static void show_picture(TwDetailsPane* pane, GdkTexture* texture);
  static void add_document_page(TwDetailsPane* pane, GdkTexture* texture);
};

}  // namespace tw
