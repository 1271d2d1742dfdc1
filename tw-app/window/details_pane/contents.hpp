// The preview side of the details pane: a message, the item's text or its picture, loaded 90 ms
// after the last request off the main thread; a result is shown only while the pane's load
// generation is the one it started with.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-core/base/gobject.hpp"

#include "tw-app/window/details_pane/preview_request.hpp"

G_BEGIN_DECLS
typedef struct _TwDetailsPane TwDetailsPane;
G_END_DECLS

namespace tw {

class PreviewContents {
 public:
  struct Widgets {
    GtkStack* stack;  // "message", "text", "picture", "pdf"
    GtkLabel* message_label;
    GtkBox* icon_box;  // the message's icon, when it has one
    GtkTextView* text_view;
    GtkScrolledWindow* text_scroller;
    GtkScrolledWindow* picture_scroller;
    GtkBox* pages_box;  // one picture per shown document page
    GtkScrolledWindow* pages_scroller;
  };
  // Puts the contents into the pane's page stack under "preview"; once per pane.
  static void create(TwDetailsPane* pane, GtkStack* parent);
  // The contents' pages, made on first use.
  [[nodiscard]] static const Widgets& widgets(TwDetailsPane* pane);
  // Shows the request (loading it unless it is the one shown); none shows nothing new.
  static void show_request(TwDetailsPane* pane, std::optional<PreviewRequest> request);
  // Stops loading and forgets the request, so that the next one loads again.
  static void forget_request(TwDetailsPane* pane);
  // Loads the picture again once the pane has grown taller than it was decoded for.
  static void reload_on_resize(TwDetailsPane* pane);
  // From the allocation: queues that reload when it is due.
  static void note_resized(TwDetailsPane* pane);
  [[nodiscard]] static const std::optional<PreviewRequest>& current_request(TwDetailsPane* pane);
  // The last request asked for, shown or not (the pane shows it again when it becomes visible).
  [[nodiscard]] static const std::optional<PreviewRequest>& wanted_request(TwDetailsPane* pane);
  [[nodiscard]] static std::uint64_t load_generation(TwDetailsPane* pane);

  // Empties every page and shows the message page with no text.
  static void clear(TwDetailsPane* pane);
  static void show_message(TwDetailsPane* pane, std::string_view text);
  static void show_message_with_icon(TwDetailsPane* pane, std::string_view text, std::uint32_t art);
  static void show_preview_text(TwDetailsPane* pane, const std::string& text);
  static void show_preview_picture(TwDetailsPane* pane, GdkTexture* texture);
  static void add_preview_page(TwDetailsPane* pane, GdkTexture* texture);
};

// The first pages of converted documents, by PDF path and width in device pixels; most recently
// used last. Main thread only.
class PageCache {
 public:
  static constexpr std::size_t kEntries = 8;
  [[nodiscard]] std::optional<std::vector<Ref<GdkTexture>>> take(const std::string& path, int width);
  void store(const std::string& path, int width, std::vector<Ref<GdkTexture>> pages);
  // The pane's cache, one per main thread.
  [[nodiscard]] static PageCache& shared();

 private:
  struct Entry {
    std::string path;
    int width;
    std::vector<Ref<GdkTexture>> pages;
  };
  std::vector<Entry> entries_;
};

}  // namespace tw
