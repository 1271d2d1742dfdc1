#include "tw-app/archive_view/compress.hpp"

#include <cmath>

#include "tw-core/base/gobject.hpp"

namespace tw {

std::uint32_t compression_level_from_scale(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded <= 0) return 0;
  if (rounded >= 4294967295.0) return UINT32_MAX;
  return static_cast<std::uint32_t>(rounded);
}

namespace detail {

void connect_create_clicked(GtkButton* button, GtkWindow* window, TwDialogFrame* frame, GtkRange* level,
                            std::function<std::optional<std::string>(GtkWindow*, TwDialogFrame*, std::uint32_t)> run) {
  struct Held {
    GWeakRef window;
    GWeakRef frame;
    Ref<GtkRange> level;
    std::function<std::optional<std::string>(GtkWindow*, TwDialogFrame*, std::uint32_t)> run;
  };
  auto* held = new Held{{}, {}, share(level), std::move(run)};
  g_weak_ref_init(&held->window, window);
  g_weak_ref_init(&held->frame, frame);
  g_signal_connect_data(button, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
    auto* h = static_cast<Held*>(data);
    auto win = Ref<GtkWindow>::adopt(static_cast<GtkWindow*>(g_weak_ref_get(&h->window)));
    if (!win) {
      g_debug("Failed to upgrade `window`");
      return;
    }
    auto fr = Ref<TwDialogFrame>::adopt(static_cast<TwDialogFrame*>(g_weak_ref_get(&h->frame)));
    if (!fr) {
      g_debug("Failed to upgrade `frame`");
      return;
    }
    const std::uint32_t l = compression_level_from_scale(h->level ? gtk_range_get_value(h->level.get()) : 0.0);
    if (auto problem = h->run(win.get(), fr.get(), l)) DialogFrame::of(fr.get()).set_error(*problem);
  }), held, +[](gpointer data, GClosure*) {
    auto* h = static_cast<Held*>(data);
    g_weak_ref_clear(&h->window);
    g_weak_ref_clear(&h->frame);
    delete h;
  }, GConnectFlags(0));
}

}  // namespace detail

}  // namespace tw
