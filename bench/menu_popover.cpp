// Menu opening, from the popup call to the popover's first painted frame: the program's menu
// popover with 25 entries against a GtkPopoverMenu with the same 25, and 1,000 entries against
// 100 (rows past the first 100 are built later, at idle), the four opened in turn each round.
// Prints medians and the two ratios.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tw-app/window/menu_popover/menu_popover.hpp"

#include "bench/ratio.hpp"

namespace {

constexpr int kRounds = 15;

void spin_until(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
}

// Microseconds from popup to the end of the popover's first frame.
double time_to_first_paint(GtkPopover* popover) {
  bool painted = false;
  gint64 start = 0, done_at = 0;
  gulong map_id = g_signal_connect_swapped(popover, "map", G_CALLBACK(+[](gpointer) {}), nullptr);
  struct Paint {
    bool* painted;
    gint64* at;
    gulong id = 0;
    GdkFrameClock* clock = nullptr;
  } paint{&painted, &done_at};
  start = g_get_monotonic_time();
  gtk_popover_popup(popover);
  spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover)); });
  paint.clock = gtk_widget_get_frame_clock(GTK_WIDGET(popover));
  if (paint.clock != nullptr)
    paint.id = g_signal_connect(paint.clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                  auto* p = static_cast<Paint*>(data);
                                  if (!*p->painted) *p->at = g_get_monotonic_time();
                                  *p->painted = true;
                                }),
                                &paint);
  gtk_widget_queue_draw(GTK_WIDGET(popover));
  spin_until([&] { return painted; });
  if (paint.clock != nullptr && paint.id != 0) g_signal_handler_disconnect(paint.clock, paint.id);
  g_signal_handler_disconnect(popover, map_id);
  gtk_popover_popdown(popover);
  spin_until([&] { return !gtk_widget_get_mapped(GTK_WIDGET(popover)); });
  // What a menu leaves to do once closed runs before the next menu opens, as it does between
  // two menus a person opens.
  const gint64 settle_end = g_get_monotonic_time() + G_USEC_PER_SEC;
  while (g_main_context_pending(nullptr) && g_get_monotonic_time() < settle_end) g_main_context_iteration(nullptr, FALSE);
  return static_cast<double>(done_at - start);
}

double median(std::vector<double> v) {
  std::ranges::sort(v);
  return v[v.size() / 2];
}

std::vector<tw::MenuItem> entries(int n) {
  std::vector<tw::MenuItem> items;
  for (int i = 0; i < n; ++i) {
    tw::MenuItem item;
    item.label = "Entry " + std::to_string(i);
    item.action = "win.bench";
    item.accel_label = "Ctrl+B";
    items.push_back(std::move(item));
  }
  return items;
}

GtkPopover* ours(GtkWidget* anchor, int n) {
  TwMenuPopover* menu = tw::MenuPopover::attached_to(anchor, ("bench-" + std::to_string(n)).c_str());
  tw::MenuPopover::of(menu).set_items(entries(n));
  return GTK_POPOVER(menu);
}

GtkPopover* gtk_menu(GtkWidget* anchor, int n) {
  GMenu* model = g_menu_new();
  for (int i = 0; i < n; ++i) g_menu_append(model, ("Entry " + std::to_string(i)).c_str(), "win.bench");
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  gtk_widget_set_parent(popover, anchor);
  return GTK_POPOVER(popover);
}

}  // namespace

int main() {
  gtk_init();
  GtkWindow* window = GTK_WINDOW(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
  GSimpleAction* action = g_simple_action_new("bench", nullptr);
  g_action_map_add_action(G_ACTION_MAP(window), G_ACTION(action));
  g_object_unref(action);
  GtkWidget* anchor = gtk_button_new_with_label("anchor");
  gtk_window_set_child(window, anchor);
  gtk_window_set_default_size(window, 600, 400);
  gtk_window_present(window);
  spin_until([&] { return gtk_widget_get_mapped(anchor); });

  // The four menus open in turn each round, so the machine's drift between rounds weighs on
  // each ratio's two sides alike.
  GtkPopover* menus[] = {gtk_menu(anchor, 25), ours(anchor, 25), ours(anchor, 100), ours(anchor, 1000)};
  std::vector<double> times[std::size(menus)];
  for (int r = 0; r < kRounds; ++r)
    for (std::size_t m = 0; m < std::size(menus); ++m) times[m].push_back(time_to_first_paint(menus[m]));
  const double gtk25 = median(times[0]);
  const double ours25 = median(times[1]);
  const double ours100 = median(times[2]);
  const double ours1000 = median(times[3]);
  std::printf("GtkPopoverMenu, 25 entries: %.0f us\n", gtk25);
  std::printf("menu popover, 25 entries: %.0f us (%.2fx, target at most 2x)\n", ours25, ours25 / gtk25);
  std::printf("menu popover, 100 entries: %.0f us\n", ours100);
  std::printf("menu popover, 1000 entries: %.0f us (%.2fx of 100, target at most 1.1x)\n", ours1000,
              ours1000 / ours100);
  bench::ratio_row("menu popover, 25 entries / GtkPopoverMenu", ours25 / gtk25, "<=2");
  bench::ratio_row("menu popover, 1,000 entries / 100 entries", ours1000 / ours100, "<=1.1");
  gtk_widget_unparent(GTK_WIDGET(menus[0]));
  gtk_window_destroy(window);
  return 0;
}
