/*
 * Puts a small icon over a file's thumbnail and keeps it current when the icon theme or the
 * installed applications change. A request made from the preview policy and the entry goes to
 * show(), which finds or builds the badge box among the overlay's children, places it by margins
 * and has refresh() resolve the picture. Resolved pictures are shared by the badges of a thread
 * through a cache keyed by content type, size and scale. A change signal empties that cache and
 * queues one idle pass, which refreshes the badges still alive and then the folder views.
 */
#include "tw-app/folder_view/cells/type_badge.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/base/saturate.hpp"

namespace tw {

namespace {

constexpr const char* kBadgeKey = "tw-type-badge";

struct Badge {
  GtkWidget* box = nullptr;  // owned by the overlay
  GtkWidget* icon = nullptr;
  GtkWidget* art = nullptr;
  std::optional<std::string> content_type;
  std::uint32_t size = 0;
  std::uint32_t fallback = 0;
};

using IconKey = std::tuple<std::string, std::uint32_t, int>;
// An empty value is stored too: it means that neither the application nor the type has a usable
// icon, so the lookup is not repeated until a change clears the map.
thread_local std::map<IconKey, Ref<GdkPaintable>> badge_icons;
// Weak, so that the list keeps no cell alive; dead entries are dropped when a badge is made and
// before each idle refresh.
thread_local std::vector<WeakObject<GtkWidget>> live_badges;
thread_local bool watching = false;
thread_local bool refresh_pending = false;

Badge* badge_of(GtkWidget* box) { return static_cast<Badge*>(g_object_get_data(G_OBJECT(box), kBadgeKey)); }

// An empty result tells refresh() to try its next source. The theme lookup answers an unknown icon
// with a placeholder instead of failing, so missing files and names are ruled out before it and
// the placeholder's name is checked after it.
Ref<GdkPaintable> badge_paintable(GtkIconTheme* theme, GIcon* icon, int size, int scale) {
  if (icon == nullptr) return {};
  if (G_IS_FILE_ICON(icon)) {
    if (!g_file_query_exists(g_file_icon_get_file(G_FILE_ICON(icon)), nullptr)) return {};
  } else if (!gtk_icon_theme_has_gicon(theme, icon)) {
    return {};
  }
  Ref<GtkIconPaintable> found =
      adopt(gtk_icon_theme_lookup_by_gicon(theme, icon, size, scale, GTK_TEXT_DIR_NONE, GtkIconLookupFlags(0)));
  if (!found) return {};
  if (GLibPtr<char> name{g_strdup(gtk_icon_paintable_get_icon_name(found.get()))}; name && std::string_view(name.get()) == "image-missing")
    return {};
  return Ref<GdkPaintable>::share(GDK_PAINTABLE(found.get()));
}

// Tries the default application's icon, then the content type's icon, then the fallback art. A
// badge without a content type is hidden and is left as it is.
void refresh(Badge& b) {
  if (!b.content_type) return;
  int scale = std::max(1, gtk_widget_get_scale_factor(b.box));
  IconKey key{*b.content_type, b.size, scale};
  Ref<GdkPaintable> paintable;
  if (auto it = badge_icons.find(key); it != badge_icons.end()) {
    paintable = it->second;
  } else if (GdkDisplay* display = gdk_display_get_default()) {
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
    if (Ref<GAppInfo> app = adopt(g_app_info_get_default_for_type(b.content_type->c_str(), FALSE)))
      paintable = badge_paintable(theme, g_app_info_get_icon(app.get()), int(b.size), scale);
    if (!paintable) {
      Ref<GIcon> type_icon = adopt(g_content_type_get_icon(b.content_type->c_str()));
      paintable = badge_paintable(theme, type_icon.get(), int(b.size), scale);
    }
    badge_icons[key] = paintable;
  }
  // Exactly one of the two children is visible afterwards; shown_icon() reads the icon's
  // visibility to tell which.
  if (paintable) {
    gtk_image_set_from_paintable(GTK_IMAGE(b.icon), paintable.get());
    gtk_image_set_pixel_size(GTK_IMAGE(b.icon), int(b.size));
    gtk_widget_set_visible(b.icon, TRUE);
    gtk_widget_set_visible(b.art, FALSE);
  } else {
    ArtImage::set_art(TW_ART_IMAGE(b.art), b.fallback, int(b.size));
    gtk_widget_set_visible(b.art, TRUE);
    gtk_widget_set_visible(b.icon, FALSE);
  }
}

// Icon themes and installed applications change what badges and item icons show: resolve them
// all again, once the work waiting before the loop is idle is done.
void on_installed_apps_changed() {
  // Both caches are emptied at once, not in the idle pass, so a cell bound in between already
  // resolves against the new theme.
  badge_icons.clear();
  forget_folder_view_icons();
  // A burst of change signals leads to a single pass: later ones find the flag set and only clear
  // the caches.
  if (std::exchange(refresh_pending, true)) return;
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, [](gpointer) -> gboolean {
    // Cleared before the work, so that a change arriving during the refresh queues another pass.
    refresh_pending = false;
    std::erase_if(live_badges, [](const WeakObject<GtkWidget>& w) { return !w.lock(); });
    for (const WeakObject<GtkWidget>& w : live_badges)
      if (Ref<GtkWidget> box = w.lock())
        if (Badge* b = badge_of(box.get())) refresh(*b);
    CellOwners::refresh_live_folder_views();
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
}

void watch_icon_sources() {
  if (std::exchange(watching, true)) return;
  if (GdkDisplay* display = gdk_display_get_default())
    connect(gtk_icon_theme_get_for_display(display), "changed", [](GtkIconTheme*) { on_installed_apps_changed(); }).release();
  connect(g_app_info_monitor_get(), "changed", [](GAppInfoMonitor*) { on_installed_apps_changed(); }).release();
}

// A child counts as the badge when it carries the data under kBadgeKey, so an overlay gets at most
// one, reused as its cell shows other files.
Badge& badge_for(GtkOverlay* overlay) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(overlay)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (Badge* b = badge_of(c)) return *b;
  watch_icon_sources();
  auto* b = new Badge();
  b->box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // The box owns the Badge and deletes it when it is finalized. A Badge pointer is therefore good
  // only as long as its box lives.
  g_object_set_data_full(G_OBJECT(b->box), kBadgeKey, b, [](gpointer data) { delete static_cast<Badge*>(data); });
  b->icon = gtk_image_new();
  gtk_accessible_update_property(GTK_ACCESSIBLE(b->icon), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
  g_object_set(b->icon, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  b->art = GTK_WIDGET(ArtImage::create());
  gtk_box_append(GTK_BOX(b->box), b->icon);
  gtk_box_append(GTK_BOX(b->box), b->art);
  gtk_widget_set_halign(b->box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(b->box, GTK_ALIGN_CENTER);
  gtk_widget_set_visible(b->box, FALSE);
  // Pointer events pass through the badge to the widgets below it.
  gtk_widget_set_can_target(b->box, FALSE);
  gtk_widget_add_css_class(b->box, "item-art");
  gtk_widget_add_css_class(b->box, "type-badge");
  gtk_overlay_add_overlay(overlay, b->box);
  // The scale is part of the cache key, so a move to a monitor with another scale needs a new
  // lookup.
  connect(b->box, "notify::scale-factor", [](GtkWidget* box, GParamSpec*) {
    if (Badge* badge = badge_of(box)) refresh(*badge);
  }).release();
  std::erase_if(live_badges, [](const WeakObject<GtkWidget>& w) { return !w.lock(); });
  live_badges.emplace_back(b->box);
  return *b;
}

}  // namespace

// The first term rules small icons and the second large ones: 32 gives max(12, 8) = 12, 48 gives
// max(16, 12) = 16 and 96 gives max(16, 24) = 24. From 42 to 65 the result stays 16.
std::uint32_t type_badge_size(std::uint32_t s) { return std::max(std::min((3 * s + 4) / 8, 16u), (s + 2) / 4); }

std::optional<TypeBadgeRequest> type_badge_request(const PreviewPolicy& policy, const Entry& entry, bool badge_capable,
                                                   std::uint32_t icon_size, std::uint32_t art) {
  if (!policy.type_overlays || !badge_capable || !entry.content_type) return std::nullopt;
  std::string_view type = *entry.content_type;
  if (type.empty() || type.starts_with("image/") || type.starts_with("video/")) return std::nullopt;
  TypeBadgeRequest request;
  request.content_type = std::string(type);
  request.size = type_badge_size(icon_size);
  request.fallback = art;
  return request;
}

// A margin on one side moves a centred widget by half its amount. A 200 x 100 texture in a 96
// pixel icon is shown as 96 x 48; a badge of 24 gets start 72 and top 24, moves 36 right and 12
// down, and so ends exactly at the picture's corner. A badge larger than the picture gets margin 0
// and stays centred.
BadgeMargins type_badge_margins(int texture_width, int texture_height, std::uint32_t icon_size, std::uint32_t badge) {
  double w = std::max(texture_width, 1), h = std::max(texture_height, 1);
  double e = double(icon_size) / std::max(w, h);
  BadgeMargins m;
  m.start = std::max(0, saturated_round(w * e) - int(badge));
  m.top = std::max(0, saturated_round(h * e) - int(badge));
  if (m.start < 1) m.start = 0;
  if (m.top < 1) m.top = 0;
  return m;
}

namespace type_badge {

void follow_icon_sources() { watch_icon_sources(); }

// Without a thumbnail a 1 x 1 texture is assumed, which places the badge at the corner of the full
// square icon. The request must be stored before refresh(), which reads it from the Badge.
void show(GtkOverlay* overlay, const TypeBadgeRequest& request, GdkTexture* thumbnail, std::uint32_t icon_size) {
  Badge& b = badge_for(overlay);
  BadgeMargins m = type_badge_margins(thumbnail ? gdk_texture_get_width(thumbnail) : 1,
                                      thumbnail ? gdk_texture_get_height(thumbnail) : 1, icon_size, request.size);
  gtk_widget_set_margin_start(b.box, m.start);
  gtk_widget_set_margin_top(b.box, m.top);
  b.content_type = request.content_type;
  b.size = request.size;
  b.fallback = request.fallback;
  refresh(b);
  gtk_widget_set_visible(b.box, TRUE);
}

// The box stays in the overlay for the next show(). Dropping the content type makes later theme
// and scale changes skip this badge.
void hide(GtkOverlay* overlay) {
  GtkWidget* b = box(overlay);
  if (b == nullptr) return;
  gtk_widget_set_visible(b, FALSE);
  badge_of(b)->content_type.reset();
}

GtkWidget* box(GtkOverlay* overlay) {
  for (GtkWidget* c = gtk_widget_get_first_child(GTK_WIDGET(overlay)); c != nullptr; c = gtk_widget_get_next_sibling(c))
    if (badge_of(c) != nullptr) return c;
  return nullptr;
}

// The returned paintable is borrowed from the image; a caller that keeps it must take its own
// reference.
GdkPaintable* shown_icon(GtkOverlay* overlay) {
  GtkWidget* b = box(overlay);
  if (b == nullptr || !gtk_widget_get_visible(badge_of(b)->icon)) return nullptr;
  return gtk_image_get_paintable(GTK_IMAGE(badge_of(b)->icon));
}

}  // namespace type_badge

}  // namespace tw
