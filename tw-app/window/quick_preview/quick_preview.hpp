// The quick preview card over a browser window: a header with the item's icon, name and facts,
// Open and Close buttons, and a body that shows the preview of the focused item. Space in an
// items view opens it, the arrows move through the pane's items, Escape closes it.
//
// Threading: main thread only. Loads run on GLib's worker pool and come back here; a load's
// result is applied only while the card's generation is the one it started with.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-app/icons/art_image.hpp"
#include "tw-app/window/quick_preview/kinds.hpp"
#include "tw-app/window/quick_preview/layer/layer.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
typedef struct _TwFileItem TwFileItem;
typedef struct _TwBrowserWindow TwBrowserWindow;
typedef struct _TwDetailsPane TwDetailsPane;
G_END_DECLS

namespace tw {

class BrowserWindow;

enum class BodyKind : std::uint8_t { Note, Picture, Media, Code, Table, Font, Archive, Document, Empty };

struct QuickPreview {
  TwQuickPreviewLayer* layer = nullptr;
  GtkWidget* card = nullptr;
  TwArtImage* icon = nullptr;
  GtkLabel* title = nullptr;
  GtkLabel* subtitle = nullptr;
  GtkButton* open_button = nullptr;
  GtkButton* close_button = nullptr;
  GtkStack* body = nullptr;
  // The details pane a document is shown in, once details_pane() built it.
  TwDetailsPane* pane = nullptr;
  GtkBox* room = nullptr;

  std::string subtitle_text;
  std::optional<PreviewKind> kind;
  Ref<TwFileItem> item;
  std::optional<guint> position;
  std::uint64_t generation = 0;
  Ref<GCancellable> load_cancellable;
  Ref<GCancellable> listing;
  Ref<GtkMediaStream> player;
  guint pending_timeout = 0;
  BodyKind body_kind = BodyKind::Empty;
  // The active tab and its address when the card opened.
  std::optional<std::pair<std::optional<std::uint64_t>, std::string>> origin;

  // Builds the card and its layer over the overlay's child (hidden).
  static QuickPreview create(GtkOverlay* overlay);
  // The window's card, built and wired at its first need: most windows never preview, and a
  // new window's first frame should not wait for a card it does not show.
  static QuickPreview& for_window(BrowserWindow& window);
  // Connects the buttons, the outside click and the card's keys to the window (once).
  static void wire(BrowserWindow& window);
  void close_layer() const;
  // The body's details pane, built on the first call.
  TwDetailsPane* details_pane();
  [[nodiscard]] bool shown() const;

  // The card's parts that loaders fill.
  void add_fact(std::string_view text);
  void show_body(GtkWidget* widget, BodyKind kind);
  // The item's art at 96 px and, when given, the translated message.
  void show_note(std::uint32_t art, std::optional<std::string_view> message);
  [[nodiscard]] std::pair<int, int> body_size() const;
  // The title's colour as red | green << 8 | blue << 16, and whether it is light.
  [[nodiscard]] std::uint32_t text_rgb() const;
  [[nodiscard]] bool text_is_light() const;
  // Abandons the running load: a new generation, no timer, loads cancelled, the player stopped.
  void cancel_pending();
  // Stops a media player's helper from the main loop; the stream keeps its last frame.
  static void shut_down_player(Ref<GtkMediaStream> stream);
  // A previewed media stream's handlers: an error ends in the note, a known length is a fact.
  static void on_stream_error(GtkMediaStream* stream, const WeakObject<TwBrowserWindow>& window, std::uint64_t generation,
                              std::uint32_t art);
  static void on_stream_prepared(GtkMediaStream* stream, const WeakObject<TwBrowserWindow>& window,
                                 std::uint64_t generation);

  // The window when it still has its card at this generation.
  [[nodiscard]] static BrowserWindow* current_window(const WeakObject<TwBrowserWindow>& window, std::uint64_t generation);

  // The window side (every one does nothing for a window without its card).
  static void open_at_focus(BrowserWindow& window);
  static void close(BrowserWindow& window);
  static void open_shown_item(BrowserWindow& window);
  static void step(BrowserWindow& window, int delta);
  static void scroll_content(BrowserWindow& window, guint keyval);
  static bool key_pressed(BrowserWindow& window, guint keyval, GdkModifierType modifiers);
  static bool trap_focus(BrowserWindow& window, GtkDirectionType direction);
  static void on_location_changed(BrowserWindow& window);
  static void show_item(BrowserWindow& window, guint position, TwFileItem* item);
  [[nodiscard]] static std::optional<guint> current_position(BrowserWindow& window);
};

// Every GtkScrolledWindow below the widget, depth first, each before the ones inside it.
[[nodiscard]] std::vector<GtkScrolledWindow*> collect_scrolled_windows(GtkWidget* widget);
// The first position whose file item has this address byte for byte.
[[nodiscard]] std::pair<bool, guint> position_of_uri(GListModel* model, std::string_view uri);

}  // namespace tw
