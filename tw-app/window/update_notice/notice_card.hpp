// The small card at the top right of a window that offers one action: the update notice and the
// star prompt both use it.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "tw-app/settings_store/weak_object.hpp"

typedef struct _TwBrowserWindow TwBrowserWindow;

namespace tw {

class BrowserWindow;

struct NoticeCard {
  GtkBox* card = nullptr;
  GtkLabel* text = nullptr;
  GtkButton* primary = nullptr;
  GtkButton* secondary = nullptr;
  GtkButton* close = nullptr;

  // Builds the card into the host (which it leaves hidden, at the top right, labelled by the
  // title); `glyph` becomes the card's first child.
  static NoticeCard build(GtkWidget* host, GtkWidget* glyph, std::string_view title);
};

// A card made when its host first shows or is looked at: most windows never show one.
class LazyNoticeCard {
 public:
  using Build = NoticeCard (*)(GtkWidget* host);
  using Connect = void (*)(GtkWidget* host, const NoticeCard& card, BrowserWindow& window);

  LazyNoticeCard(Build build, Connect connect) : build_(build), connect_(connect) {}
  // Sets on the host what the card sets when it is made: hidden, at the top right, labelled.
  static void prepare_host(GtkWidget* host, std::string_view title);
  // The card, made now if it was not, its buttons connected to the window given before.
  const NoticeCard& card(GtkWidget* host);
  // Connects the buttons now, or when the card is made.
  void connect_buttons(GtkWidget* host, BrowserWindow& window);

 private:
  Build build_;
  Connect connect_;
  NoticeCard card_;
  std::unique_ptr<WeakObject<TwBrowserWindow>> window_;
};

}  // namespace tw
