/*
 * Turns icon codes and glyph ids into GTK images and keeps them current. An id is resolved to a
 * code, the code is drawn as a picture texture if the picture folder has one and as a themed icon
 * otherwise, and the image is then registered per thread with its code, size and role. A change of
 * pictures or of the scale factor draws it again from that record. Images shown by user slot have
 * a list of their own and drop back to the icon path when the slot has no texture. Both lists
 * refer to widgets weakly, so an image can die while still listed.
 */
#include "tw-app/icons/glyph_image.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/command_icon.hpp"
#include "tw-app/icons/glyph_widget.hpp"
#include "tw-app/icons/picture_set.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/command_icons.hpp"

namespace tw {

namespace {

// Object data holding the glyph id an image was set with. The id has to be stored, because several
// ids share one code and it cannot be worked out from the code.
constexpr const char* kGlyphKey = "tw-glyph-id";

struct Pair {
  std::string_view glyph;
  int code;
};
// Searched from the front for an exact, case-sensitive match. Different ids may give the same
// code: "Cancel", "Close" and "Dismiss" all give 61, while "Dismiss16" has its own, 62.
constexpr Pair kGlyphCodes[] = {
    {"Add", 0}, {"AddNetworkLocation", 1}, {"Apps", 2}, {"AppsListDetail", 3}, {"ArrowAutofitHeight", 4},
    {"ArrowClockwise", 5}, {"ArrowCounterclockwise", 6}, {"ArrowDownload", 23}, {"ArrowLeft", 25},
    {"ArrowRight", 28}, {"ArrowSort", 29}, {"ArrowSwap", 30}, {"ArrowUndo", 31}, {"ArrowUp", 32}, {"Branch", 47},
    {"Cancel", 61}, {"CellPhone", 116}, {"CheckMark", 36}, {"CheckboxChecked", 35}, {"ChevronDoubleLeft16", 38},
    {"ChevronDown", 37}, {"ChevronDown16", 40}, {"ChevronRight", 44}, {"ChevronRight16", 44}, {"ChevronUp", 45},
    {"ChromeMaximize", 102}, {"ChromeMinimize", 136}, {"ChromeRestore", 133}, {"ClipboardPaste", 48},
    {"Clock", 49}, {"Cloud", 50}, {"Close", 61}, {"Collection", 89}, {"ContentView", 53}, {"Copy", 54},
    {"CopyTo", 11}, {"Cut", 55}, {"Delete", 56}, {"DeleteDismiss", 57}, {"Desktop", 58}, {"Details", 146},
    {"DisconnectNetworkDrive", 60}, {"Dismiss", 61}, {"Dismiss16", 62}, {"Document", 65}, {"Documents", 65}, {"Download", 23},
    {"Drive", 82}, {"DriveOptical", 82}, {"DriveRemovable", 82}, {"Eject", 22}, {"Eye", 75},
    {"FavoriteStar", 134}, {"FavoriteStarFill", 135}, {"Filter", 79}, {"Folder", 77}, {"FolderZip", 80},
    {"GlobeDesktop", 97}, {"Grid", 81}, {"HardDrive", 82}, {"History", 86}, {"Home", 87}, {"Image", 89}, {"Info", 93},
    {"InvertSelection", 94}, {"Laptop", 95}, {"Link", 98}, {"List", 146}, {"MapNetworkDrive", 100},
    {"MoreHorizontal", 103}, {"Music", 104}, {"Network", 108}, {"NewWindow", 156}, {"Open", 106},
    {"OpenFile", 106}, {"OpenWith", 12}, {"PanelLeft", 111}, {"PanelRight", 112}, {"Paste", 48}, {"Phone", 116}, {"Picture", 89},
    {"Pictures", 89}, {"Pin", 118}, {"PinnedFill", 119}, {"Properties", 157}, {"RadioBullet", 46}, {"Redo", 26}, {"Refresh", 5},
    {"Rename", 121}, {"Repair", 157}, {"Search", 122}, {"SearchSettings", 123}, {"SelectAll", 125},
    {"SelectNone", 128}, {"Server", 129}, {"SetAsBackground", 10}, {"Settings", 130}, {"Share", 131}, {"Shortcut", 98}, {"Sort", 29},
    {"Star", 134}, {"TVMonitor", 58}, {"Tag", 124}, {"TextBulletList", 141}, {"TextColumnTwo", 146},
    {"TextDescription", 142}, {"Undo", 31}, {"Unpin", 145}, {"Video", 147}, {"Videos", 147}, {"View", 75},
    {"ViewAll", 81}, {"ViewExtraLarge", 17}, {"ViewLarge", 16}, {"ViewMedium", 18}, {"ViewSmall", 19},
    {"WeatherMoon", 152}, {"WeatherSunny", 153}, {"Wrench", 157}, {"ZipFolder", 80},
    // Ids named after the drawing the entry shows, where no glyph of the symbol font is.
    {"ArrowCollapseAll", 44}, {"ArrowExpandAll", 40}, {"ArrowReset", 27}, {"DocumentCopy", 70},
    {"DocumentOnePage", 114}, {"ExpandUpRight", 15}, {"ExtractAll", 20}, {"FolderAdd", 78}, {"FontDecrease", 136}, {"FontIncrease", 0},
    {"Mail", 99}, {"OpenInNewTab", 21}, {"Options", 107}, {"ShieldLock", 132}, {"SplitVertical", 112}, {"TextBulletListTree", 108},
    {"WindowConsole", 154},
};

// What a redraw needs to repeat the last drawing. The reference is null in an entry the map has
// just created, until remember() fills it in.
struct Entry {
  std::unique_ptr<WeakObject<GtkImage>> image;
  int code = 0;
  int size = 0;
  PictureRole role;
};

// Keyed by the bare widget address, which outlives the widget, so an entry found by address counts
// only when its weak reference still leads to that same image.
struct IconImageRegistry {
  std::unordered_map<GtkImage*, Entry> images;
  // Entries left by the last pruning; the next one waits until the map has outgrown twice this
  // number.
  std::size_t length_after_pruning = 0;
};

IconImageRegistry& icon_images() {
  thread_local IconImageRegistry r;
  return r;
}

// Declared ahead because the scale handler below draws through it, while it is also the function
// that connects that handler.
void set_image_icon(GtkImage* image, int code, int size, const PictureRole& role);

void remember(GtkImage* image, int code, int size, PictureRole role) {
  IconImageRegistry& r = icon_images();
  // A change of the picture folder, its set or the variant draws every shown icon again.
  thread_local bool follows_pictures = false;
  // Once per thread, when its first image is registered. The callback answers true, which keeps it
  // in the refresh list for good.
  if (!follows_pictures) {
    follows_pictures = true;
    add_picture_refresh([] {
      refresh_registered_icon_images();
      return true;
    });
  }
  // Dead entries are swept only after real growth, so registering an image does not walk the map
  // each time. With 200 survivors the next sweep comes above 400 entries; with 100 it comes above
  // 256. It runs before the entry below is taken, so that reference cannot be swept away.
  if (r.images.size() > std::max<std::size_t>(256, 2 * r.length_after_pruning)) {
    std::erase_if(r.images, [](const auto& item) { return !item.second.image->lock(); });
    r.length_after_pruning = r.images.size();
  }
  Entry& entry = r.images[image];
  // An address freed and reused by another image gets a fresh reference.
  if (!entry.image || entry.image->lock().get() != image) entry.image = std::make_unique<WeakObject<GtkImage>>(image);
  entry.code = code;
  entry.size = size;
  entry.role = std::move(role);
}

// The role an image was last shown with; the plain icon's for one not registered.
PictureRole current_role(GtkImage* image) {
  const IconImageRegistry& r = icon_images();
  auto it = r.images.find(image);
  // Without the identity check, a new image placed at a dead one's address would inherit its role,
  // for instance another command's picture.
  if (it == r.images.end() || !it->second.image || it->second.image->lock().get() != image) return {};
  return it->second.role;
}

// Marks an image whose scale handler is connected, so that drawing it again does not connect a
// second one.
constexpr const char* kScaleWatched = "tw-icon-scale-watched";

// A picture is drawn for the scale its image had: after a change of the display's scale it is
// drawn again, from the icon the image last showed. Themed icons follow the scale by themselves.
void refresh_icon_on_scale_change(GtkImage* image) {
  // The class is present just while a picture is shown, since set_image_icon adds and removes it.
  // It is how this handler tells a picture from a themed icon.
  if (!gtk_widget_has_css_class(GTK_WIDGET(image), "explorer-icon")) return;
  const IconImageRegistry& r = icon_images();
  auto it = r.images.find(image);
  if (it == r.images.end() || !it->second.image || it->second.image->lock().get() != image) return;
  // Copies are taken so that the drawing does not depend on the entry staying in the map.
  const int code = it->second.code, size = it->second.size;
  const PictureRole role = it->second.role;
  set_image_icon(image, code, size, role);
}

// Draws without touching the registry, which lets a redraw run from registered values;
// show_glyph_icon adds the registration. A negative code means an unknown glyph: it skips the
// picture lookup and shows the missing-image icon.
void set_image_icon(GtkImage* image, int code, int size, const PictureRole& role) {
  GtkWidget* widget = GTK_WIDGET(image);
  if (g_object_get_data(G_OBJECT(image), kScaleWatched) == nullptr) {
    g_object_set_data(G_OBJECT(image), kScaleWatched, GINT_TO_POINTER(1));
    g_signal_connect(image, "notify::scale-factor",
                     G_CALLBACK(+[](GtkImage* self, GParamSpec*, gpointer) { refresh_icon_on_scale_change(self); }),
                     nullptr);
  }
  // A picture asked for above 16 keeps its 16-unit design, centred.
  if (code >= 0) {
    // For size 24 at scale 2 the design stays at min(24, 16) = 16 units and the texture is 48
    // pixels wide. For size 12 the design is 12 units.
    if (Ref<GdkTexture> picture = adopt(explorer_icon_texture(code, role.role, role.action, size, std::min(size, 16),
                                                              size, gtk_widget_get_scale_factor(widget)))) {
      gtk_widget_add_css_class(widget, "explorer-icon");
      gtk_image_set_from_paintable(image, GDK_PAINTABLE(picture.get()));
      // The texture has more pixels than the image has units on a scaled display, so the size is
      // set in units here rather than left to the texture.
      gtk_image_set_pixel_size(image, size);
      return;
    }
  }
  // Has to go when a picture gives way to a themed icon, or the scale handler would go on treating
  // the image as a picture.
  gtk_widget_remove_css_class(widget, "explorer-icon");
  add_builtin_icons_to_theme(gtk_widget_get_display(widget));
  const std::string name = code >= 0 ? glyph_source(code, size) : std::string("image-missing-symbolic");
  show_themed_icon(image, name, size);
}

GtkWidget* new_image() {
  GtkWidget* image = glyph_image_new();
  gtk_widget_set_halign(image, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(image, GTK_ALIGN_CENTER);
  gtk_widget_add_css_class(image, "glyph");
  g_object_set(image, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  return image;
}

}  // namespace

// Tries the id table, then the program's resource names, then the symbol font's names, and stops
// at the first match. An id starting with "tw-" is settled by the resource names alone and does
// not reach the font's.
std::optional<int> glyph_id_code(std::string_view glyph) {
  for (const Pair& pair : kGlyphCodes)
    if (pair.glyph == glyph) return pair.code;
  // A resource name ("tw-arrow-right-20-symbolic") names its own icon.
  if (glyph.starts_with("tw-")) return AppIcon::code_of(glyph);
  // Else the symbol font's own name of a glyph ("MusicInfo", "Up"): its icon, before an alias's.
  for (const std::uint8_t code : glyph_icon_codes())
    if (std::optional<GlyphInfo> info = Glyph::info(code); info && glyph == info->name) return int(code);
  // Codes 8 to 21 come last, so a name that one of the codes above also carries resolves there.
  for (int code = 8; code <= 21; ++code)
    if (std::optional<GlyphInfo> info = Glyph::info(code); info && glyph == info->name) return code;
  // Callers in this namespace that draw turn this into -1, which shows the missing-image icon.
  return std::nullopt;
}

GtkWidget* new_glyph_image(int code, int pixel_size) {
  GtkWidget* image = new_image();
  // A new image has no registered role yet, so it gets the default one, the icon's own picture.
  set_icon_image(GTK_IMAGE(image), code, pixel_size);
  return image;
}

GtkWidget* new_glyph_image(std::string_view glyph, int pixel_size) {
  GtkWidget* image = new_image();
  set_icon_image(GTK_IMAGE(image), glyph, pixel_size);
  return image;
}

void set_icon_image(GtkImage* image, int code, int pixel_size) {
  // An image set by code has no glyph id. Clearing the data also frees the id an earlier call
  // stored, so glyph_image_id does not report a stale one.
  g_object_set_data(G_OBJECT(image), kGlyphKey, nullptr);
  show_glyph_icon(image, code, pixel_size, current_role(image));
}

// Keeps the role the image already has: a command's image given another glyph still looks for the
// command's picture first. The id is stored even when it resolves to no code.
void set_icon_image(GtkImage* image, std::string_view glyph, int pixel_size) {
  show_glyph_icon(image, glyph_id_code(glyph).value_or(-1), pixel_size, current_role(image));
  // The view need not end in a null byte, so exactly its length is copied. The image owns the copy
  // and frees it when it is replaced or when the image goes.
  g_object_set_data_full(G_OBJECT(image), kGlyphKey, g_strndup(glyph.data(), glyph.size()), g_free);
}

void show_glyph_icon(GtkImage* image, int code, int pixel_size, PictureRole role) {
  set_image_icon(image, code, pixel_size, role);
  // Comes after the drawing because the role is moved into the registry here.
  remember(image, code, pixel_size, std::move(role));
}

// Goes to show_glyph_icon directly, as set_icon_image would give a new image the plain icon's role
// and lose the action.
GtkWidget* new_command_glyph_image(std::string_view glyph, int pixel_size, std::string_view action) {
  GtkWidget* image = new_image();
  show_glyph_icon(GTK_IMAGE(image), glyph_id_code(glyph).value_or(-1), pixel_size,
                  {ExplorerIconRole::Command, std::string(action)});
  g_object_set_data_full(G_OBJECT(image), kGlyphKey, g_strndup(glyph.data(), glyph.size()), g_free);
  return image;
}

namespace {

// A command's accent shows only over the font's glyph: not over our own drawing of the icon,
// nor where the command's picture from the picture folder replaces it.
bool command_accent_shows(int code, int pixel_size, const std::string& action) {
  if (glyph_source(code, pixel_size) == AppIcon::name(code)) return false;
  // The command role tries the command's own picture and then the icon's, so a picture found under
  // either name hides the accent.
  if (const std::optional<std::string> path = explorer_icon_for_location(code, ExplorerIconRole::Command, action))
    if (load_explorer_icon(*path)) return false;
  return true;
}

}  // namespace

// An id without a code returns the plain image, with no accent around it.
GtkWidget* new_command_icon(std::string_view glyph, int pixel_size, std::string_view action) {
  GtkWidget* image = new_command_glyph_image(glyph, pixel_size, action);
  const std::optional<int> code = glyph_id_code(glyph);
  if (!code) return image;
  // The static's initialiser installs the accent test once for the whole process, before the first
  // accent is made.
  static const bool follows = (set_accent_allowed(command_accent_shows), true);
  (void)follows;
  return with_command_accent(image, *code, pixel_size, std::string(action));
}

// The view points into the string the image owns. It is valid until the image gets another id, is
// set by code or is destroyed.
std::string_view glyph_image_id(GtkWidget* image) {
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(image), kGlyphKey));
  return id != nullptr ? std::string_view(id) : std::string_view();
}

namespace {

// The request as the caller made it, kept so that a new set or scale can decide again between the
// slot's picture and the fallback.
struct SlotImage {
  std::unique_ptr<WeakObject<GtkImage>> image;
  std::uint8_t slot = 0;
  int fallback = 0;
  int size = 0;
};

std::vector<SlotImage>& slot_images() {
  thread_local std::vector<SlotImage> images;
  return images;
}

// Separate from the icon path's mark because an image showing its fallback carries both handlers.
constexpr const char* kSlotScaleWatched = "tw-user-slot-scale";

}  // namespace

void user_icon_slot_image(GtkImage* image, std::uint8_t slot, int fallback, int size) {
  // The fixed 16 applies to the slot's own picture only. Slot 34 at size 20 shows a 16-pixel
  // picture, but its fallback icon is drawn at 20.
  const int pixels = slot == 34 || slot == 35 ? 16 : size;
  GtkWidget* widget = GTK_WIDGET(image);
  if (Ref<GdkTexture> texture = user_icon_texture(slot, pixels, gtk_widget_get_scale_factor(widget))) {
    // The image may have shown its fallback as a picture before. With the class gone, the icon
    // scale handler leaves this texture alone.
    gtk_widget_remove_css_class(widget, "explorer-icon");
    gtk_image_set_from_paintable(image, GDK_PAINTABLE(texture.get()));
    gtk_image_set_pixel_size(image, pixels);
    return;
  }
  // Registers the image as an icon too, so the fallback follows changes of the picture folder.
  set_icon_image(image, fallback, size);
}

void show_user_icon_slot(GtkImage* image, std::uint8_t slot, int fallback, int size) {
  auto& images = slot_images();
  // Swept on each call, so a later image at a reused address starts with a record of its own.
  std::erase_if(images, [](const SlotImage& entry) { return !entry.image->lock(); });
  auto it = std::ranges::find_if(images, [&](const SlotImage& entry) { return entry.image->lock().get() == image; });
  if (it == images.end()) {
    // One record per image: showing another slot in the same image overwrites its record instead
    // of adding one.
    images.push_back({std::make_unique<WeakObject<GtkImage>>(image), slot, fallback, size});
  } else {
    *it = {std::move(it->image), slot, fallback, size};
  }
  if (g_object_get_data(G_OBJECT(image), kSlotScaleWatched) == nullptr) {
    g_object_set_data(G_OBJECT(image), kSlotScaleWatched, GINT_TO_POINTER(1));
    g_signal_connect(image, "notify::scale-factor",
                     G_CALLBACK(+[](GtkImage* self, GParamSpec*, gpointer) { refresh_user_icon_slot_image(self); }),
                     nullptr);
  }
  user_icon_slot_image(image, slot, fallback, size);
}

void refresh_user_icon_slot_image(GtkImage* image) {
  for (const SlotImage& entry : slot_images())
    if (entry.image->lock().get() == image) {
      // Copied before drawing, so the entry is not read once drawing has begun. An image that is
      // not listed is left as it is.
      const std::uint8_t slot = entry.slot;
      const int fallback = entry.fallback, size = entry.size;
      user_icon_slot_image(image, slot, fallback, size);
      return;
    }
}

void refresh_user_icon_slot_images() {
  struct Live {
    Ref<GtkImage> image;
    std::uint8_t slot;
    int fallback, size;
  };
  // Strong references are gathered first. They keep the images alive during the redraw, and the
  // list itself is no longer being walked when drawing starts.
  std::vector<Live> live;
  for (const SlotImage& entry : slot_images())
    if (Ref<GtkImage> image = entry.image->lock()) live.push_back({image, entry.slot, entry.fallback, entry.size});
  for (const Live& item : live) user_icon_slot_image(item.image.get(), item.slot, item.fallback, item.size);
}

void refresh_registered_icon_images() {
  struct Live {
    Ref<GtkImage> image;
    int code;
    int size;
    PictureRole role;
  };
  // Takes only images that still show a themed icon or a picture. One that has since been given
  // other content, such as a user slot's texture, is not drawn over with its old icon.
  std::vector<Live> live;
  for (const auto& [address, entry] : icon_images().images)
    if (Ref<GtkImage> image = entry.image->lock())
      if (themed_image_icon_name(image.get()) != nullptr ||
          gtk_widget_has_css_class(GTK_WIDGET(image.get()), "explorer-icon"))
        live.push_back({image, entry.code, entry.size, entry.role});
  // Draws from the copied values without registering again, so roles and sizes stay as they were.
  for (const Live& item : live) set_image_icon(item.image.get(), item.code, item.size, item.role);
  run_icon_refresh_callbacks();
}

}  // namespace tw
