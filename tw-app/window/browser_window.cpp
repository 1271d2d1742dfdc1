#include "tw-app/window/browser_window.hpp"

#include <new>

struct _TwBrowserWindow {
  GtkApplicationWindow parent_instance;
  tw::BrowserWindowParts parts;  // plain pointers, filled by the template
  tw::BrowserWindow* state;
  alignas(tw::BrowserWindow) unsigned char storage[sizeof(tw::BrowserWindow)];
};

G_DEFINE_FINAL_TYPE(TwBrowserWindow, tw_browser_window, GTK_TYPE_APPLICATION_WINDOW)

static void tw_browser_window_init(TwBrowserWindow* self) {
  self->state = new (self->storage) tw::BrowserWindow(self);
  gtk_widget_init_template(GTK_WIDGET(self));
}

static void tw_browser_window_dispose(GObject* object) {
  // The window's child is its own: let GtkWindow drop it before the template forgets it.
  gtk_window_set_child(GTK_WINDOW(object), nullptr);
  gtk_widget_dispose_template(GTK_WIDGET(object), TW_TYPE_BROWSER_WINDOW);
  G_OBJECT_CLASS(tw_browser_window_parent_class)->dispose(object);
}

static void tw_browser_window_finalize(GObject* object) {
  TW_BROWSER_WINDOW(object)->state->~BrowserWindow();
  G_OBJECT_CLASS(tw_browser_window_parent_class)->finalize(object);
}

static void tw_browser_window_class_init(TwBrowserWindowClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  object_class->dispose = tw_browser_window_dispose;
  object_class->finalize = tw_browser_window_finalize;
  gtk_widget_class_set_template_from_resource(widget_class,
                                              "/io/orvalend/Development/ui/browser-window.ui");
  constexpr auto base = offsetof(TwBrowserWindow, parts);
  gtk_widget_class_bind_template_child_full(widget_class, "content", FALSE,
                                            base + offsetof(tw::BrowserWindowParts, content));
}

namespace tw {

TwBrowserWindow* BrowserWindow::create(GtkApplication* application) {
  return TW_BROWSER_WINDOW(g_object_new(TW_TYPE_BROWSER_WINDOW, "application", application, nullptr));
}

BrowserWindow& BrowserWindow::of(TwBrowserWindow* window) {
  return *window->state;
}

const BrowserWindowParts& BrowserWindow::parts() const {
  return window_->parts;
}

}  // namespace tw
