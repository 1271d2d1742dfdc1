// Pressing a button as a person does: only when it is shown, mapped, sensitive and on top where
// the pointer lands, and then with the real pointer (xdotool under Xvfb). A hidden, greyed or
// covered button fails the test instead of being clicked behind the person's back.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace tw::testing {

namespace press_detail {

inline void spin_until(const std::function<bool()>& done, int ms) {
  const gint64 end = g_get_monotonic_time() + gint64(ms) * 1000;
  while (!done() && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

inline bool run(const std::string& arguments) {
  const std::string command = "xdotool " + arguments;
  int status = -1;
  return g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) && status == 0;
}

// xdotool with its words as they stand: typed text needs no shell quoting.
inline bool run_words(const std::vector<std::string>& words) {
  std::vector<char*> argv{const_cast<char*>("xdotool")};
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  int status = -1;
  return g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      nullptr) &&
         status == 0;
}

// xdotool in a process of its own while the main loop turns, as keys come while a person types:
// the program takes each as it comes. True when it ended in time and succeeded.
inline bool run_words_looping(const std::vector<std::string>& words, int ms = 20000) {
  std::vector<const char*> argv{"xdotool"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  GSubprocess* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, nullptr);
  if (process == nullptr) return false;
  bool done = false;
  g_subprocess_wait_async(process, nullptr, [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; },
                          &done);
  spin_until([&] { return done; }, ms);
  const bool ok = done && g_subprocess_get_successful(process);
  g_object_unref(process);
  return ok;
}

// A button's label as shown: without the mnemonic's underscore.
inline std::string shown_label(GtkButton* button) {
  const char* label = gtk_button_get_label(button);
  if (label == nullptr) return "";
  if (!gtk_button_get_use_underline(button)) return label;
  std::string out;
  for (const char* c = label; *c != '\0'; ++c) {
    if (*c == '_' && c[1] != '\0') ++c;
    out += *c;
  }
  return out;
}

// The texts of the labels under the widget (a button built of a glyph and a label).
inline void label_texts(GtkWidget* at, std::vector<std::string>& out) {
  if (GTK_IS_LABEL(at)) out.emplace_back(gtk_label_get_text(GTK_LABEL(at)));
  for (GtkWidget* c = gtk_widget_get_first_child(at); c != nullptr; c = gtk_widget_get_next_sibling(c)) label_texts(c, out);
}

inline void buttons_labelled(GtkWidget* root, std::string_view label, std::vector<GtkWidget*>& found) {
  if (GTK_IS_BUTTON(root) && !GTK_IS_CHECK_BUTTON(root)) {
    const char* own = gtk_button_get_label(GTK_BUTTON(root));
    if (own != nullptr && (label == own || label == shown_label(GTK_BUTTON(root)))) {
      found.push_back(root);
    } else if (own == nullptr) {
      std::vector<std::string> texts;
      label_texts(root, texts);
      for (const std::string& t : texts)
        if (t == label) found.push_back(root);
    }
  }
  for (GtkWidget* c = gtk_widget_get_first_child(root); c != nullptr; c = gtk_widget_get_next_sibling(c))
    buttons_labelled(c, label, found);
}

inline bool on_x11() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && std::string(G_OBJECT_TYPE_NAME(display)) == "GdkX11Display";
}

}  // namespace press_detail

// Why a person could not press the widget now, or "" when they could. Waits a little for a
// window that is still being mapped.
inline std::string why_not_pressable(GtkWidget* widget) {
  if (widget == nullptr) return "there is no such button";
  const char* label = GTK_IS_BUTTON(widget) ? gtk_button_get_label(GTK_BUTTON(widget)) : nullptr;
  const std::string name = std::string(G_OBJECT_TYPE_NAME(widget)) + (label ? std::string(" \"") + label + "\"" : "");
  if (!gtk_widget_is_visible(widget)) return name + " is hidden";
  press_detail::spin_until([widget] { return gtk_widget_get_mapped(widget); }, 3000);
  if (!gtk_widget_get_mapped(widget)) return name + " is not on the screen (not mapped)";
  if (!gtk_widget_is_sensitive(widget)) return name + " is greyed (insensitive)";
  // A fresh window settles its size before the button has one.
  press_detail::spin_until([widget] { return gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0; },
                           2000);
  if (gtk_widget_get_width(widget) <= 0 || gtk_widget_get_height(widget) <= 0) return name + " has no size";
  GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
  const graphene_point_t centre =
      GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F);
  graphene_point_t at;
  GtkWidget* picked = nullptr;
  auto on_top = [&] {
    if (!gtk_widget_compute_point(widget, native, &centre, &at)) return false;
    picked = gtk_widget_pick(native, at.x, at.y, GTK_PICK_DEFAULT);
    return picked == widget || (picked != nullptr && gtk_widget_is_ancestor(picked, widget));
  };
  // A panel that slides or fades in is not there to be hit until it has.
  press_detail::spin_until(on_top, 2000);
  if (!on_top())
    return name + " is covered by " + (picked ? G_OBJECT_TYPE_NAME(picked) : "nothing that takes the pointer") +
           " at " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + " of a window of " +
           std::to_string(gtk_widget_get_width(native)) + "x" + std::to_string(gtk_widget_get_height(native));
  return "";
}

// The plain button under `root` with the label (as written or as shown, without its
// underscore): the first one a person can see, else the first at all; null when none.
inline GtkWidget* button_labelled(GtkWidget* root, std::string_view label) {
  if (root == nullptr) return nullptr;
  std::vector<GtkWidget*> found;
  press_detail::buttons_labelled(root, label, found);
  for (GtkWidget* b : found)
    if (gtk_widget_is_visible(b)) return b;
  return found.empty() ? nullptr : found.front();
}

// Presses the button with the real pointer and waits for its click; fails the test (and
// returns false) when a person could not have pressed it. The press lands at the widget's
// centre, or at the point given in its coordinates (a label's text, say, where the label is
// wider than it). Two `clicks` make a double click.
inline bool press(GtkWidget* widget, std::optional<graphene_point_t> spot = std::nullopt, int clicks = 1) {
  const std::string why = why_not_pressable(widget);
  if (!why.empty()) {
    ADD_FAILURE() << "cannot press: " << why;
    return false;
  }
  // An emission hook sees the click before the button's own handlers, which may destroy it.
  struct Seen {
    GtkWidget* widget;
    int clicks = 0;
  } seen{widget};
  gulong hook = 0;
  guint signal = 0;
  if (GTK_IS_BUTTON(widget)) {
    signal = g_signal_lookup("clicked", GTK_TYPE_BUTTON);
    hook = g_signal_add_emission_hook(
        signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
          auto* s = static_cast<Seen*>(data);
          if (g_value_get_object(&values[0]) == G_OBJECT(s->widget)) ++s->clicks;
          return TRUE;
        },
        &seen, nullptr);
  }
  GObject* alive = G_OBJECT(widget);
  g_object_add_weak_pointer(alive, reinterpret_cast<gpointer*>(&alive));
  auto finish = [&] {
    if (hook != 0) g_signal_remove_emission_hook(signal, hook);
    hook = 0;
    if (alive != nullptr) g_object_remove_weak_pointer(alive, reinterpret_cast<gpointer*>(&alive));
  };
  if (!press_detail::on_x11()) {
    // No X server to point with (a Wayland run): the checks above are all a test can make.
    if (GTK_IS_BUTTON(widget)) {
      for (int i = 0; i < clicks; ++i) g_signal_emit_by_name(widget, "clicked");
    } else {
      gtk_widget_grab_focus(widget);
    }
    finish();
    return true;
  }
  GtkNative* native = gtk_widget_get_native(widget);
  GdkSurface* surface = gtk_native_get_surface(native);
  const graphene_point_t centre = spot.value_or(
      GRAPHENE_POINT_INIT(gtk_widget_get_width(widget) / 2.0F, gtk_widget_get_height(widget) / 2.0F));
  graphene_point_t at = GRAPHENE_POINT_INIT(0, 0);
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &centre, &at)) {
    finish();
    ADD_FAILURE() << "cannot press: " << G_OBJECT_TYPE_NAME(widget) << " left its window";
    return false;
  }
  double sx = 0, sy = 0;
  gtk_native_get_surface_transform(native, &sx, &sy);
  const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
  const std::string point = std::to_string(int(at.x + sx)) + " " + std::to_string(int(at.y + sy));
  const std::string near = std::to_string(int(at.x + sx) + 1) + " " + std::to_string(int(at.y + sy) + 1);
  // A move that ends where the pointer already rests sends no motion: come from beside it.
  if (!press_detail::run("mousemove --sync --window " + xid + " " + near + " mousemove --sync --window " + xid + " " +
                         point)) {
    finish();
    ADD_FAILURE() << "xdotool could not move the pointer";
    return false;
  }
  // Another window (a dialog over this one) may take the point: a person would hit that.
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkSurface* under = nullptr;
  press_detail::spin_until([&] { return (under = gdk_device_get_surface_at_position(pointer, nullptr, nullptr)) == surface; },
                           1000);
  if (under != surface) {
    finish();
    GtkNative* over = under != nullptr ? gtk_native_get_for_surface(under) : nullptr;
    const char* title = over != nullptr && GTK_IS_WINDOW(over) ? gtk_window_get_title(GTK_WINDOW(over)) : nullptr;
    ADD_FAILURE() << "cannot press: " << G_OBJECT_TYPE_NAME(widget) << " is covered by another window ("
                  << (over != nullptr ? G_OBJECT_TYPE_NAME(over) : "none of this program's") << " "
                  << (title ? title : "") << ")";
    return false;
  }
  if (!press_detail::run(clicks > 1 ? "click --repeat " + std::to_string(clicks) + " --delay 80 1" : "click 1")) {
    finish();
    ADD_FAILURE() << "xdotool could not click";
    return false;
  }
  if (hook != 0) press_detail::spin_until([&] { return seen.clicks > 0; }, 5000);
  const bool done = hook == 0 || seen.clicks > 0;
  finish();
  if (!done) ADD_FAILURE() << "the press on " << G_OBJECT_TYPE_NAME(widget) << " never became a click";
  return done;
}

// Presses the button with the label under `root` (a dialog, a page) as a person does.
inline bool press_button(GtkWidget* root, std::string_view label) {
  GtkWidget* button = button_labelled(root, label);
  if (button == nullptr) {
    ADD_FAILURE() << "no button \"" << label << "\" to press";
    return false;
  }
  return press(button);
}

// Ticks or clears a check box (or a toggle button) with the pointer, when it is not so already;
// true when it then shows that state.
inline bool set_ticked(GtkWidget* box, bool ticked) {
  auto state = [box] {
    if (GTK_IS_CHECK_BUTTON(box)) return bool(gtk_check_button_get_active(GTK_CHECK_BUTTON(box)));
    return GTK_IS_TOGGLE_BUTTON(box) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
  };
  if (state() != ticked && !press(box)) return false;
  press_detail::spin_until([&] { return state() == ticked; }, 2000);
  return state() == ticked;
}

// Presses keys (xdotool's names: "Return", "ctrl+a") on whatever has the keyboard, key by key
// while the program runs.
inline bool press_keys(const std::string& keys) {
  const bool done = press_detail::run_words_looping({"key", "--clearmodifiers", keys});
  if (!done) ADD_FAILURE() << "xdotool could not press " << keys;
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  return done;
}

namespace press_detail {

// Clicks into the field so that it has the keyboard; false (the test failed) when a person could
// not. A window manager gives a window the keyboard when it is clicked; without one the test
// does as it would, before the click (else the keys follow the pointer, into a tooltip that opens
// under it, say).
inline bool click_into(GtkWidget* field) {
  GtkRoot* root = field != nullptr ? gtk_widget_get_root(field) : nullptr;
  if (root != nullptr && GTK_IS_WINDOW(root) && on_x11() && gtk_widget_get_mapped(GTK_WIDGET(root))) {
    const std::string xid = std::to_string(gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(root))));
    run_words({"windowfocus", "--sync", xid});
    spin_until([root] { return gtk_window_is_active(GTK_WINDOW(root)); }, 2000);
  }
  if (!press(field)) return false;
  spin_until([field] { return gtk_widget_has_focus(field) || gtk_widget_get_focus_child(field) != nullptr; }, 2000);
  return true;
}

inline bool type_words(const std::string& text) {
  if (!run_words_looping({"type", "--clearmodifiers", "--delay", "20", text})) {
    ADD_FAILURE() << "xdotool could not type";
    return false;
  }
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  return true;
}

}  // namespace press_detail

// Types the text after what the field holds, as a person who clicks into it and goes to its end;
// what the field then shows is the caller's to check (a field that filters what is typed).
inline bool type_at_end(GtkWidget* field, const std::string& text) {
  if (!press_detail::click_into(field)) return false;
  if (!press_detail::on_x11()) {
    int at = -1;
    gtk_editable_insert_text(GTK_EDITABLE(field), text.c_str(), int(text.size()), &at);
    return true;
  }
  return press_detail::run_words_looping({"key", "--clearmodifiers", "End"}) && press_detail::type_words(text);
}

// Types into a text field as a person does: a click into it, everything it holds selected, and
// the text typed over it on the real keyboard (an empty text erases it). True when the field
// then shows the text; a field that filters or refuses what is typed shows something else.
inline bool type_into(GtkWidget* field, const std::string& text) {
  if (!press_detail::click_into(field)) return false;
  if (!press_detail::on_x11()) {
    // No keyboard to type with (a Wayland run): the field is set as typing would leave it.
    gtk_editable_set_text(GTK_EDITABLE(field), text.c_str());
    return true;
  }
  if (!press_detail::run_words_looping({"key", "--clearmodifiers", "ctrl+a"})) {
    ADD_FAILURE() << "xdotool could not select the field's text";
    return false;
  }
  if (!press_detail::run_words_looping(text.empty() ? std::vector<std::string>{"key", "--clearmodifiers", "BackSpace"}
                                            : std::vector<std::string>{"type", "--clearmodifiers", "--delay", "20", text})) {
    ADD_FAILURE() << "xdotool could not type";
    return false;
  }
  auto shows = [&] { return GTK_IS_EDITABLE(field) && gtk_editable_get_text(GTK_EDITABLE(field)) == text; };
  press_detail::spin_until(shows, 3000);
  // Keys still on their way land before the caller looks.
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  if (!shows())
    ADD_FAILURE() << "typed \"" << text << "\", the field shows \""
                  << (GTK_IS_EDITABLE(field) ? gtk_editable_get_text(GTK_EDITABLE(field)) : "(no text field)") << "\"";
  return shows();
}

}  // namespace tw::testing
