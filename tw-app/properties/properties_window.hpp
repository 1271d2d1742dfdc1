// TwPropertiesWindow: the frame of every properties sheet and of the dialogs opened from one
// (and of Folder Options): a fixed-width window with its own title bar, a notebook whose tabs
// are laid out in rows, and OK, Cancel and Apply. Pages take part in applying through change
// probes; their background tasks are cancelled when the window closes.
#pragma once

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/base/gobject.hpp"

G_BEGIN_DECLS
#define TW_TYPE_PROPERTIES_WINDOW (tw_properties_window_get_type())
G_DECLARE_FINAL_TYPE(TwPropertiesWindow, tw_properties_window, TW, PROPERTIES_WINDOW, GtkWindow)
G_END_DECLS

namespace tw {

enum class PropertiesTab : std::uint8_t {
  General = 0,
  Shortcut = 1,
  Hardware = 2,
  Sharing = 3,
  Security = 4,
  Location = 5,
  Details = 6,
  Versions = 7,
  Customize = 8,
};

// "general", "shortcut", ... "customize".
const char* properties_tab_page_name(PropertiesTab tab);

// The end of a page's apply step: success, or a failure text for the error dialog. An empty text
// stops OK without a dialog (the user declined, or the page reported it itself).
using ApplyOutcome = std::expected<void, std::string>;

// A page's part in OK and Apply. `has_changes` is cheap and has no side effects; `apply` may
// finish later on the main context.
struct ChangeProbe {
  std::function<bool()> has_changes;
  std::function<void(std::function<void(ApplyOutcome)> done)> apply;
};

// What a page's background task keeps; the window cancels it when it closes.
struct Cancellation {
  Ref<GCancellable> cancellable;
  std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
};

class PropertiesWindow {
 public:
  static constexpr int kDefaultWidth = 378;
  static constexpr int kPageWidth = 354;

  // A window with the title, the header art (an art code) when given, and the browser window it
  // belongs to remembered weakly. It is not made transient; callers decide that.
  [[nodiscard]] static TwPropertiesWindow* create(std::string_view title, std::optional<std::uint32_t> art,
                                                  GtkWindow* browser);
  // A modal sub-dialog of `parent`, destroyed with it.
  [[nodiscard]] static TwPropertiesWindow* create_child(GtkWindow* parent, std::string_view title);
  // The properties window the widget is in, or null.
  [[nodiscard]] static TwPropertiesWindow* of_widget(GtkWidget* widget);
  // The window a dialog of `window` belongs to: its transient parent, else the remembered
  // browser window of a properties window, else null.
  [[nodiscard]] static GtkWindow* owner_window(GtkWindow* window);

  static void set_title(GtkWindow* window, std::string_view title);
  static void set_header_art(GtkWindow* window, std::uint32_t art);
  // The page's widget name becomes `name`; it gets a tab button.
  static void append_tab(GtkWindow* window, std::string_view name, std::string_view title, GtkWidget* page);
  // Shows the tab rows also for a single tab.
  static void show_tabs_always(GtkWindow* window);
  static void set_kind(GtkWindow* window, std::uint8_t kind);
  [[nodiscard]] static std::uint8_t kind(GtkWindow* window);

  // Turns to the first page with that name; false when there is none.
  static bool select_tab(GtkWindow* window, std::string_view name);
  static bool select_tab(GtkWindow* window, PropertiesTab tab);
  // The name of the page shown; none for a window that is not a properties window, or has no page.
  [[nodiscard]] static std::optional<std::string> current_tab_name(GtkWindow* window);
  [[nodiscard]] static GtkWidget* page_named(GtkWindow* window, std::string_view name);

  static void add_change_probe(GtkWindow* window, ChangeProbe probe);
  // Applied after every probe added with add_change_probe, whenever those were added.
  static void add_trailing_change_probe(GtkWindow* window, ChangeProbe probe);
  // Apply is sensitive while no apply runs and a probe reports changes.
  static void update_apply_button(GtkWindow* window);
  static void set_buttons_sensitive(GtkWindow* window, bool on);
  // What a click on OK does.
  static void ok(GtkWindow* window);
  // One apply run; `done` gets its outcome. A run while another runs fails at once.
  static void apply_changes(GtkWindow* window, std::function<void(ApplyOutcome)> done = {});
  [[nodiscard]] static bool applying(GtkWindow* window);

  static void track_cancellable(GtkWindow* window, Cancellation cancellation);
  static void add_close_handler(GtkWindow* window, std::function<void()> handler);
  static void add_after_apply_handler(GtkWindow* window, std::function<void()> handler);
  // F5 calls these with the current page's name.
  static void add_refresh_handler(GtkWindow* window, std::function<void(const std::string&)> handler);

  static void set_fixed_width(GtkWindow* window, int width);
  // The size of a window built for a location or a selection: its pages scroll inside a fixed
  // content height, from the first frame on; without a browser window it can be made larger.
  static void settle_size(GtkWindow* window);
  // Lets the user make the window larger, from its edges too (unless a fixed size is chosen).
  static void allow_resizing(GtkWindow* window);
  // Placed over the window that opened it, yet a window of its own: a modal question of that
  // window (a running format's dialog, say) leaves it usable, and its own questions block only it.
  static void place_over(GtkWindow* window, GtkWindow* opener);
  [[nodiscard]] static GtkWidget* fixed_width_child(GtkWindow* window);
  // A modal error with the window's title and OK; nothing once the window is closing.
  static void show_error(GtkWindow* window, std::string_view message);

  // Keyboard on the tab strip.
  static void mark_current_tab(GtkWindow* window, int index);
  static bool focus_current_tab(GtkWindow* window);
  [[nodiscard]] static bool focus_in_tabs(GtkWindow* window);
  static bool handle_tab_key(GtkWindow* window, guint keyval, GdkModifierType state);

  struct Buttons {
    GtkButton* ok = nullptr;
    GtkButton* cancel = nullptr;
    GtkButton* apply = nullptr;
  };
  [[nodiscard]] static Buttons buttons(GtkWindow* window);
  [[nodiscard]] static GtkWidget* tab_rows(GtkWindow* window);
  [[nodiscard]] static GtkNotebook* notebook(GtkWindow* window);
  // Whether the window started closing (its pages' work is dropped from then on).
  [[nodiscard]] static bool closing(GtkWindow* window);
};

// A start-aligned button with the css class "properties-button" (mnemonic label).
GtkButton* properties_button(std::string_view label);
// The same with a 16 px glyph before its plain label; callers give it an access key.
GtkButton* properties_icon_button(std::string_view label, std::string_view glyph);

// A titled group box ("properties-group") and its content box ("properties-group-content").
// A frame labelled with the group's title, holding the content box.
struct PropertiesGroup {
  GtkFrame* group = nullptr;
  GtkBox* content = nullptr;
};
PropertiesGroup new_properties_group(std::string_view title);

}  // namespace tw
