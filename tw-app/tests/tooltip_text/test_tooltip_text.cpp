// Tooltips set through our setters end as GTK's own setters leave them, and a widget that is
// hidden on the way ends shown and is told so once at most.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "tw-app/tooltip_text/tooltip_text.hpp"

// The order matters: GoogleTest takes its own flags out of argv first, and gtk_init must have run
// before a test creates its first widget. It ends the process when no display can be opened, so
// these tests need one.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init();
  return RUN_ALL_TESTS();
}

namespace tw {
namespace {

// One setter call. A null value clears the tooltip, which is a different case from the empty
// string.
struct Step {
  bool markup;
  const char* value;
};

// What the two widgets are compared by. The defaulted comparison covers each field, so a field
// added here is checked at every step without further code.
struct State {
  std::optional<std::string> text;
  std::optional<std::string> markup;
  bool has_tooltip;
  bool visible;
  bool operator==(const State&) const = default;
};

// Copies the string, because GTK's getters return memory the widget owns and the next setter may
// free. Null becomes nullopt while "" stays an empty string, so the two never compare equal.
std::optional<std::string> held(const char* s) { return s != nullptr ? std::optional<std::string>(s) : std::nullopt; }

State state_of(GtkWidget* w) {
  return {held(gtk_widget_get_tooltip_text(w)), held(gtk_widget_get_tooltip_markup(w)),
          gtk_widget_get_has_tooltip(w) != FALSE, gtk_widget_get_visible(w) != FALSE};
}

// Only for failure messages. An empty tooltip prints nothing after the equals sign, a missing one
// prints (none).
std::string shown(const State& s) {
  return "text=" + s.text.value_or("(none)") + " markup=" + s.markup.value_or("(none)") +
         " has=" + std::to_string(s.has_tooltip) + " visible=" + std::to_string(s.visible);
}

// Each sequence runs on a widget through GTK's setters and on its twin through ours; after
// every step both read the same. The unchanged-text cases are where a shortcut can go wrong.
TEST(TooltipText, EveryStepLeavesWhatGtksOwnSettersLeave) {
  // Besides repeats, the sequences cross between the two setters where the words stay the same but
  // the form changes. Plain "Fish & chips" escapes to the markup "Fish &amp; chips", so a shortcut
  // that compares only one of the two forms could skip a call that still has something to change.
  const std::vector<std::vector<Step>> sequences = {
      {{false, "Back"}},
      {{false, "Back"}, {false, "Back"}},
      {{false, "Back"}, {false, "Forward"}, {false, "Back"}},
      {{false, "Back"}, {false, nullptr}, {false, nullptr}},
      {{false, ""}, {false, ""}, {false, nullptr}},
      {{false, nullptr}, {false, ""}},
      {{false, "Fish & chips <b>"}, {false, "Fish & chips <b>"}},
      {{true, "<b>Back</b>"}, {false, "Back"}},
      {{true, "<b>Back</b>"}, {true, "<b>Back</b>"}, {true, "Back"}},
      {{false, "Fish & chips"}, {true, "Fish &amp; chips"}, {false, "Fish & chips"}},
      {{true, "Fish &amp; chips"}, {false, "Fish & chips"}, {true, "<i>Fish</i>"}},
      {{true, ""}, {false, nullptr}, {true, nullptr}},
  };
  enum class Place { Loose, InBox, InWindow, Hidden };
  for (Place place : {Place::Loose, Place::InBox, Place::InWindow, Place::Hidden}) {
    for (std::size_t n = 0; n < sequences.size(); ++n) {
      // Sinking the floating reference makes the test an owner in every place, also where no box
      // adopts the button. The unrefs at the end of the loop rely on this.
      GtkWidget* gtk_side = g_object_ref_sink(gtk_button_new());
      GtkWidget* our_side = g_object_ref_sink(gtk_button_new());
      GtkWidget* box = g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
      GtkWindow* window = nullptr;
      if (place == Place::InBox || place == Place::InWindow) {
        gtk_box_append(GTK_BOX(box), gtk_side);
        gtk_box_append(GTK_BOX(box), our_side);
      }
      if (place == Place::InWindow) {
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, box);
      }
      // Hidden widgets must stay hidden: a setter that hides and shows again without looking at
      // the earlier state would differ from GTK's side in the visible field.
      if (place == Place::Hidden) {
        gtk_widget_set_visible(gtk_side, FALSE);
        gtk_widget_set_visible(our_side, FALSE);
      }
      for (std::size_t i = 0; i < sequences[n].size(); ++i) {
        const Step& step = sequences[n][i];
        if (step.markup) {
          gtk_widget_set_tooltip_markup(gtk_side, step.value);
          set_tooltip_markup(our_side, step.value);
        } else {
          gtk_widget_set_tooltip_text(gtk_side, step.value);
          set_tooltip_text(our_side, step.value);
        }
        EXPECT_EQ(state_of(our_side), state_of(gtk_side))
            << "place " << int(place) << ", sequence " << n << ", step " << i << ": ours "
            << shown(state_of(our_side)) << ", GTK's " << shown(state_of(gtk_side));
      }
      // The window lets go of the box here, but the references taken above keep the box and both
      // buttons alive until their own unrefs.
      if (window != nullptr) gtk_window_destroy(window);
      g_object_unref(box);
      g_object_unref(gtk_side);
      g_object_unref(our_side);
    }
  }
}

// A window being built keeps its focus, its default and the page its stack shows while the
// tooltips of the widgets that hold them change.
TEST(TooltipText, AWindowBeingBuiltKeepsItsFocusDefaultAndPage) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  GtkWidget* stack = gtk_stack_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  GtkWidget* entry = gtk_entry_new();
  GtkWidget* focused = gtk_button_new_with_label("Back");
  GtkWidget* fallback = gtk_button_new_with_label("Open");
  GtkWidget* page = gtk_button_new_with_label("Page");
  GtkWidget* other_page = gtk_button_new_with_label("Other page");
  gtk_box_append(GTK_BOX(box), entry);
  gtk_box_append(GTK_BOX(box), focused);
  gtk_box_append(GTK_BOX(box), fallback);
  gtk_stack_add_child(GTK_STACK(stack), box);
  gtk_stack_add_child(GTK_STACK(stack), page);
  gtk_stack_add_child(GTK_STACK(stack), other_page);
  // The middle page is shown, with a visible page on either side. A GtkStack whose visible child
  // is hidden switches to another page, so even a brief hide of this one would show in the check
  // below.
  gtk_stack_set_visible_child(GTK_STACK(stack), page);
  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(outer), stack);
  gtk_window_set_child(window, outer);
  // GTK takes the focus and the default away from a widget that is hidden, and showing it again
  // does not give them back.
  gtk_window_set_focus(window, focused);
  gtk_window_set_default_widget(window, fallback);
  ASSERT_FALSE(gtk_widget_get_realized(GTK_WIDGET(window)));
  for (const char* tip : {"Back", "Back to Documents", "<b>Back</b>"}) {
    // The stack is an ancestor of the other four, so hiding it would disturb the focus and the
    // default as much as hiding the buttons themselves.
    for (GtkWidget* w : {focused, fallback, page, stack, entry}) {
      if (*tip == '<')
        set_tooltip_markup(w, tip);
      else
        set_tooltip_text(w, tip);
    }
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window)), focused) << tip;
    EXPECT_EQ(gtk_window_get_default_widget(window), fallback) << tip;
    EXPECT_EQ(gtk_stack_get_visible_child(GTK_STACK(stack)), page) << tip;
    for (GtkWidget* w : {focused, fallback, page, stack, entry}) EXPECT_TRUE(gtk_widget_get_visible(w)) << tip;
  }
  gtk_window_destroy(window);
}

// A loose widget ends shown, and its visibility is told once at most.
TEST(TooltipText, ALooseWidgetStaysShownAndIsToldOnce) {
  GtkWidget* button = g_object_ref_sink(gtk_button_new());
  int told = 0;
  // The unary plus turns the captureless lambda into a plain function pointer that G_CALLBACK can
  // cast; the counter travels as user data.
  g_signal_connect(button, "notify::visible", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     ++*static_cast<int*>(data);
                   }),
                   &told);
  set_tooltip_text(button, "Back");
  EXPECT_TRUE(gtk_widget_get_visible(button));
  // Zero is fine too. A hide and a show under one g_object_freeze_notify are told as a single
  // change, without the freeze as two.
  EXPECT_LE(told, 1);
  g_object_unref(button);
}

}  // namespace
}  // namespace tw
