/*
 * Turns a middle click on the address bar into a visit to the address held in the primary
 * selection. The gesture's handlers share one armed flag, so a release counts only after its own
 * press. The release then checks the bar's mode and the preferences and starts an asynchronous
 * clipboard read. Its callback finds the bar again, checks the text and opens it in the bar's
 * window.
 */
#include "tw-app/window/address_bar/middle_click.hpp"

#include <memory>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/window/address_bar/address_bar.hpp"
#include "tw-app/window/browser_window.hpp"
#include "tw-app/window/menu_popover/menu_popover_private.hpp"
#include "tw-app/window/navigation/typed_address.hpp"

namespace tw {
namespace {

// The bytes are read as unsigned: where char is signed, the bytes of a UTF-8 letter such as é
// would be negative, fall below 0x20 and be refused.
bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string_view trimmed(std::string_view text) {
  // A selected line often ends with its line break.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  // No check for npos here: a character that is not white space was already found.
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

// " /tmp\n" gives "/tmp", while "/tmp\n/etc" keeps its inner line break after trimming and is
// refused.
std::optional<std::string> primary_selection_address(std::string_view text) {
  const std::string_view core = trimmed(text);
  if (core.empty()) return std::nullopt;
  if (has_control(core)) {
    g_message("A selection with control characters is not taken as an address");
    return std::nullopt;
  }
  return std::string(core);
}

void go_to_primary_selection(TwAddressBar* bar) {
  GdkClipboard* primary = gdk_display_get_primary_clipboard(gtk_widget_get_display(GTK_WIDGET(bar)));
  // The selection's owner may answer late, after the bar is gone, so the read holds only a weak
  // reference. The callback frees it on each path.
  auto* weak = new WeakObject<TwAddressBar>(bar);
  gdk_clipboard_read_text_async(
      primary, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakObject<TwAddressBar>> weak_bar(static_cast<WeakObject<TwAddressBar>*>(data));
        // The read is finished before the bar is looked up, so the text can be freed on both
        // paths.
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        Ref<TwAddressBar> bar = weak_bar->lock();
        if (!bar) {
          g_debug("Failed to upgrade `bar`");
          g_free(text);
          return;
        }
        if (text == nullptr) return;
        const std::string read(text);
        g_free(text);
        GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(bar.get()));
        if (root == nullptr || !TW_IS_BROWSER_WINDOW(root) || !primary_selection_address(read)) return;
        // Opened as pasted: not remembered among the typed addresses, a file shown in its folder.
        open_typed_address(BrowserWindow::of(TW_BROWSER_WINDOW(root)), read, true);
      },
      weak);
}

void install_address_bar_middle_click(TwAddressBar* bar) {
  GtkGesture* gesture = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(gesture), GDK_BUTTON_MIDDLE);
  auto armed = std::make_shared<bool>(false);
  connect(gesture, "pressed", [armed](GtkGestureClick* g, int, double, double) {
    gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
    *armed = true;
  }).release();
  connect(gesture, "stopped", [armed](GtkGestureClick*) { *armed = false; }).release();
  connect(gesture, "cancel", [armed](GtkGesture*, GdkEventSequence*) { *armed = false; }).release();
  const WeakObject<TwAddressBar> weak(bar);
  connect(gesture, "released", [armed, weak](GtkGestureClick*, int, double, double) {
    // Reading the flag also clears it, so one press acts at most once. A press held too long or
    // dragged away emits "stopped" first, and its release does nothing.
    if (!std::exchange(*armed, false)) return;
    Ref<TwAddressBar> b = weak.lock();
    if (!b) {
      g_debug("Failed to upgrade `bar`");
      return;
    }
    if (AddressBar::is_editing(b.get())) return;
    std::optional<Preferences> prefs = browser_preferences(GTK_WIDGET(b.get()));
    if (!prefs || !prefs->extra_keyboard_shortcuts) return;
    go_to_primary_selection(b.get());
  }).release();
  gtk_widget_add_controller(GTK_WIDGET(bar), GTK_EVENT_CONTROLLER(gesture));
}

}  // namespace tw
