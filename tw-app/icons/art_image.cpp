/*
 * Implements a GTK widget that shows the picture for a packed 32-bit art value: the low byte is
 * the kind, the next two bytes refine it. set_art stores the value and draw turns it into widgets,
 * taking the user's own icon for its slot if there is one, else the icon, classes, frame and
 * emblem worked out by plan_of. Frame, emblem and badges are built when first needed and later
 * hidden, not removed. Each widget joins a per-thread registry of weak references, through which a
 * change of icon set or contrast redraws them all. Redraw listeners run at the end of each draw.
 */
#include "tw-app/icons/art_image.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-app/icons/app_icons.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/icons/themed_icons.hpp"
#include "tw-app/icons/user_icons.hpp"
#include "tw-app/settings_store/weak_object.hpp"
#include "tw-app/theme/desktop_text.hpp"
#include "tw-app/theme/skin.hpp"

namespace tw {
namespace {

// The widget's parts and what they show. The pointers hold no references; the widget tree owns the
// parts. Parts made together are null together: stem with bar, plate with emblem, link badge with
// lock badge, so one of each pair is tested for both.
struct ArtState {
  GtkWidget* overlay = nullptr;
  GtkWidget* column = nullptr;
  // Present from init on and null after dispose, which draw takes as the sign to stop.
  GtkWidget* image = nullptr;
  GtkWidget* stem = nullptr;
  GtkWidget* bar = nullptr;
  GtkWidget* plate = nullptr;
  GtkWidget* emblem = nullptr;
  GtkWidget* link_badge = nullptr;
  GtkWidget* lock_badge = nullptr;
  // Stays Unset until the first set_art; refresh draws nothing before that.
  std::uint32_t art = std::uint32_t(ArtKind::Unset);
  int size = 0;
  // Null while the user's own icon is shown.
  const char* icon_name = nullptr;  // a static name of the program's table
  std::vector<std::function<void(TwArtImage*)>> listeners;
};

// State shared by the art images of one thread.
struct Registry {
  // Weak, so the list keeps no image alive; refresh_all passes over entries whose image is gone.
  std::vector<std::unique_ptr<WeakObject<TwArtImage>>> images;
  std::size_t additions_since_prune = 0;
  bool lock_emblems = false;
  bool high_contrast = false;
  // Set once the icon listeners are connected, so that later images don't connect them again.
  bool follows_icon_set = false;
};

Registry& registry() {
  thread_local Registry r;
  return r;
}

// 0x170103 is kind 3 with byte1 1 and byte2 23: a known folder with the second tint,
// "tint-downloads", and icon 23.
std::uint8_t kind_of(std::uint32_t art) { return std::uint8_t(art & 0xff); }
std::uint8_t byte1(std::uint32_t art) { return std::uint8_t((art >> 8) & 0xff); }
std::uint8_t byte2(std::uint32_t art) { return std::uint8_t((art >> 16) & 0xff); }

// The coloured version of a tinted icon, drawn unless the skin is in high contrast.
int coloured_version(int icon) {
  switch (icon) {
    case 23: return 24;
    case 58: return 59;
    case 65: return 67;
    case 87: return 88;
    case 89: return 90;
    case 95: return 96;
    case 104: return 105;
    case 108: return 109;
    case 147: return 148;
    default: return -1;
  }
}

// The icon code of a file kind at a size (three sizes: below 27, 27 to 40, above 40).
int icon_set_picture_number(std::uint8_t kind, int size) {
  const int step = size < 27 ? 0 : size <= 40 ? 1 : 2;
  auto by_size = [step](int a, int b, int c) { return step == 0 ? a : step == 1 ? b : c; };
  switch (kind) {
    case 1: return by_size(72, 73, 74);
    case 2: return by_size(138, 139, 140);
    case 3: return by_size(90, 91, 92);
    case 4: return by_size(148, 149, 150);
    case 5: return by_size(83, 84, 85);
    // These kinds have two pictures, not three: anything from 27 pixels up shares code 52.
    case 6: case 10: return size < 27 ? 51 : 52;
    default: return by_size(67, 68, 69);
  }
}

// Indexed by the folder number. The first six line up with kKnownFolderIcons and the slots 1 to 6
// in art_user_icon_slot, so a new order here has to be made there too.
constexpr std::array<const char*, 8> kKnownFolderTints{"tint-desktop",   "tint-downloads", "tint-documents",
                                                       "tint-pictures",  "tint-music",     "tint-videos",
                                                       "tint-templates", "tint-public"};
constexpr std::array<const char*, 7> kTagTints{"tint-tag-red",  "tint-tag-orange", "tint-tag-yellow", "tint-tag-green",
                                               "tint-tag-blue", "tint-tag-purple", "tint-tag-gray"};
constexpr std::array<int, 6> kKnownFolderIcons{58, 23, 65, 89, 104, 147};

// The small picture laid over a corner of the art, by icon code and pixel size.
struct Emblem {
  // Puts a backing plate behind the badge; apply_emblem sizes it from `pixels`.
  bool plate = false;
  const char* css_class = "";
  int icon = 0;
  int pixels = 0;
  // Bottom margin, which lifts the badge clear of the network frame.
  int bottom = 0;
  GtkAlign halign = GTK_ALIGN_END;
};

// What draw has to show for an art value, worked out without touching a widget. Left as it starts,
// it is the flat folder, code 76, which kinds without a case get.
struct Plan {
  int icon = 76;
  int pixels = 0;
  std::vector<const char*> classes;
  std::optional<std::array<int, 3>> frame;  // stem width, stem height, bar height
  std::optional<Emblem> emblem;
};

Plan plan_of(std::uint32_t art, int size) {
  Plan plan;
  plan.pixels = size;
  // Nine sixteenths of the size, rounded to nearest: 9 at 16 and 27 at 48.
  const int e = (9 * size + 8) / 16;
  const Emblem zip{false, "zip-badge", 80, e, 0, GTK_ALIGN_END};
  const std::uint8_t kind = kind_of(art);
  // Picks the coloured picture when there is one and high contrast is off, and then needs no tint.
  // Otherwise the plain icon stays and CSS colours it: code 87 becomes 88, or in high contrast
  // stays 87 with the classes "tinted" and "tint-home".
  auto tinted = [&](int icon, const char* tint) {
    if (const int coloured = coloured_version(icon); coloured >= 0 && !registry().high_contrast) {
      plan.icon = coloured;
      plan.classes.clear();
      return;
    }
    plan.icon = icon;
    plan.classes = {"tinted", tint};
  };
  switch (kind) {
    case 0: tinted(byte2(art), "tint-home"); break;
    case 1: tinted(byte2(art), "tint-this-pc"); break;
    case 2: tinted(byte2(art), "tint-network"); break;
    // The remainder keeps a folder number past the table inside it: 9 takes the tint of 1.
    case 3: tinted(byte2(art), kKnownFolderTints[byte1(art) % kKnownFolderTints.size()]); break;
    case 4: tinted(byte2(art), kTagTints[byte1(art) % kTagTints.size()]); break;
    case 5: plan.icon = byte1(art); break;
    case 9: case 10: plan.icon = 82; break;
    case 11: plan.emblem = zip; break;
    case 12:
      plan.icon = size < 27 ? 67 : size <= 40 ? 68 : 69;
      plan.emblem = zip;
      break;
    case 13: plan.icon = icon_set_picture_number(byte1(art), size); break;
    case 14: {
      // Splits the height into picture, stem and bar, the picture getting three quarters. At 16
      // this is 12, 2 and 2; at 48 it is 36, 6 and 6. The lower limit of 1 keeps stem and bar
      // visible at tiny sizes, where the sum can pass the size.
      const int m = (3 * size + 2) / 4;
      const int l = std::max((size + 4) / 8, 1);
      const int h = std::max(size - m - l, 1);
      plan.pixels = m;
      plan.frame = std::array<int, 3>{l, h, l};
      const std::uint8_t target = byte2(art);
      // Targets 0 to 5 are the known folders. A target above 11 matches no branch and keeps the
      // flat folder, still with its frame.
      if (target <= 5) {
        tinted(kKnownFolderIcons[target], kKnownFolderTints[target]);
      } else if (target == 6) {
        plan.icon = 65;
      } else if (target == 7 || target == 8) {
        plan.icon = 76;
      } else if (target == 9) {
        plan.icon = 82;
        plan.classes = {"mapped-drive"};
      } else if (target == 10) {
        plan.icon = 129;
        plan.classes = {"server"};
      } else if (target == 11) {
        plan.icon = 58;
        plan.classes = {"server"};
      }
      // Bit 0 of byte1 adds the badge, for targets 8 and 9 alone. Its margin is stem plus bar, so
      // it rests on the picture's lower edge: at 16 it is 9 pixels wide and raised by 4.
      if ((byte1(art) & 1) != 0 && (target == 8 || target == 9))
        plan.emblem = Emblem{true, "disconnected-badge", 63, e, l + h, GTK_ALIGN_START};
      break;
    }
    default: break;  // 7, 8 and unknown kinds: the flat folder
  }
  return plan;
}

// Declared ahead because the functions below need it, while the struct it reads is defined further
// down, outside the namespace.
ArtState& st(TwArtImage* image);

// Replaces every class the widget had, so a tint or "user-icon" from the last drawing doesn't
// linger. GTK wants the list to end in null.
void set_classes(GtkWidget* widget, const std::vector<const char*>& classes) {
  std::vector<const char*> list(classes);
  list.push_back(nullptr);
  gtk_widget_set_css_classes(widget, list.data());
}

void show_icon(GtkWidget* image, int code, int pixels) {
  // The bundle has to be on the theme before a name from it is looked up.
  add_builtin_icons_to_theme(gtk_widget_get_display(image));
  const char* name = AppIcon::name(code);
  const int scale = std::max(1, gtk_widget_get_scale_factor(image));
  // An image keeps what it already shows: setting it again only queues a redraw.
  GtkImage* shown = GTK_IMAGE(image);
  // Uses a texture that is ready for this size and scale, else leaves the lookup by name to
  // show_themed_icon.
  if (Ref<GdkTexture> ready = themed_icon_texture(image, name, pixels, scale)) {
    if (gtk_image_get_storage_type(shown) != GTK_IMAGE_PAINTABLE ||
        gtk_image_get_paintable(shown) != GDK_PAINTABLE(ready.get()))
      gtk_image_set_from_paintable(shown, GDK_PAINTABLE(ready.get()));
    gtk_image_set_pixel_size(shown, pixels);
  } else {
    show_themed_icon(shown, name, pixels);
  }
}

// The picture and emblem take the user's symbol-font glyph where the glyph set has one, as every
// other icon does, and stay registered so that a new glyph set draws them again; the colour
// pictures (which have no glyph) keep their ready picture. No picture of the Explorer folder
// stands for an item's art.
void show_art_icon(GtkWidget* image, int code, int pixels) {
  // When the two names are equal, the user's set has no glyph for this code and size. The direct
  // way also needs a ready texture; everything else goes through show_glyph_icon.
  if (glyph_source(code, pixels) == AppIcon::name(code) &&
      themed_icon_texture(image, AppIcon::name(code), pixels, std::max(1, gtk_widget_get_scale_factor(image)))) {
    show_icon(image, code, pixels);
    return;
  }
  show_glyph_icon(GTK_IMAGE(image), code, pixels, PictureRole{ExplorerIconRole::None, {}});
}

// Marks the widget as decoration for assistive technology. It is called on new widgets, before GTK
// has settled their accessible role, and returns its argument so that it can wrap the constructor.
GtkWidget* presentation(GtkWidget* widget) {
  g_object_set(widget, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
  return widget;
}

// Most pictures are the image alone, a child of the art itself; the overlay and column that
// hold frames, emblems and badges are built the first time one is needed (list cells bind
// thousands of art images, and every extra level is mapped and measured with each).
void ensure_overlay(ArtState& s, GtkWidget* self) {
  if (s.overlay != nullptr) return;
  s.overlay = presentation(gtk_overlay_new());
  gtk_widget_set_halign(s.overlay, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(s.overlay, GTK_ALIGN_CENTER);
  s.column = presentation(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_widget_add_css_class(s.column, "art-column");
  // The parent holds the only lasting reference to the image, so without this one, unparenting
  // would destroy it before the column takes it over.
  g_object_ref(s.image);
  gtk_widget_unparent(s.image);
  gtk_box_append(GTK_BOX(s.column), s.image);
  g_object_unref(s.image);
  gtk_overlay_set_child(GTK_OVERLAY(s.overlay), s.column);
  // From here on the overlay is the art's direct child in place of the image, and dispose has to
  // unparent it instead.
  gtk_widget_set_parent(s.overlay, self);
}

// Shows the stem and bar under the picture, or hides them if there is no frame; a widget that is
// reused for another art keeps them for next time.
void apply_frame(ArtState& s, GtkWidget* self, const std::optional<std::array<int, 3>>& frame, int size) {
  if (!frame) {
    if (s.stem != nullptr) gtk_widget_set_visible(s.stem, FALSE);
    if (s.bar != nullptr) gtk_widget_set_visible(s.bar, FALSE);
    return;
  }
  if (s.stem == nullptr) {
    ensure_overlay(s, self);
    const NetworkEmblem emblem = new_network_emblem();
    s.stem = emblem.stem;
    s.bar = emblem.bar;
    // The order in the vertical column gives the layout: picture, stem, bar.
    gtk_box_append(GTK_BOX(s.column), s.stem);
    gtk_box_append(GTK_BOX(s.column), s.bar);
  }
  gtk_widget_set_size_request(s.stem, (*frame)[0], (*frame)[1]);
  // The bar spans the whole art size, wider than the picture, which has three quarters of it.
  gtk_widget_set_size_request(s.bar, size, (*frame)[2]);
  gtk_widget_set_visible(s.stem, TRUE);
  gtk_widget_set_visible(s.bar, TRUE);
}

// Shows the emblem at its corner, or hides it together with its plate. Both are built on first
// use, and each later call sets every property again, since the previous art may have used another
// corner or margin.
void apply_emblem(ArtState& s, GtkWidget* self, const std::optional<Emblem>& emblem) {
  if (!emblem) {
    if (s.emblem != nullptr) gtk_widget_set_visible(s.emblem, FALSE);
    if (s.plate != nullptr) gtk_widget_set_visible(s.plate, FALSE);
    return;
  }
  if (s.emblem == nullptr) {
    ensure_overlay(s, self);
    const BadgePlate made = new_badge_plate();
    s.plate = made.plate;
    s.emblem = made.badge;
    // The plate first, so the badge is drawn above it.
    gtk_overlay_add_overlay(GTK_OVERLAY(s.overlay), s.plate);
    gtk_overlay_add_overlay(GTK_OVERLAY(s.overlay), s.emblem);
  }
  show_art_icon(s.emblem, emblem->icon, emblem->pixels);
  set_classes(s.emblem, {emblem->css_class});
  gtk_widget_set_halign(s.emblem, emblem->halign);
  gtk_widget_set_margin_bottom(s.emblem, emblem->bottom);
  gtk_widget_set_visible(s.emblem, TRUE);
  if (emblem->plate) {
    // The plate is half the badge, rounded up, and centred behind it: a badge of 9 gets a plate of
    // 5 with an inset of 2. The inset goes on both sides, so it holds for either alignment.
    const int plate = (emblem->pixels + 1) / 2, inset = (emblem->pixels - plate) / 2;
    gtk_widget_set_size_request(s.plate, plate, plate);
    gtk_widget_set_halign(s.plate, emblem->halign);
    gtk_widget_set_margin_start(s.plate, inset);
    gtk_widget_set_margin_end(s.plate, inset);
    gtk_widget_set_margin_bottom(s.plate, emblem->bottom + inset);
  }
  // The zip badge has no plate, so one left from an earlier art has to go.
  gtk_widget_set_visible(s.plate, emblem->plate);
}

// Redraws everything from the stored art and size; set_art and refresh both end here. The user's
// icon replaces the whole picture, so frame and emblem are hidden with it; hide_while_user_icon
// relies on the "user-icon" class set in that branch.
void draw(TwArtImage* self) {
  ArtState& s = st(self);
  if (s.image == nullptr) return;  // disposed
  const std::uint32_t art = s.art;
  const int size = s.size;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self));
  Ref<GdkTexture> user;
  if (auto slot = art_user_icon_slot(art)) user = user_icon_texture(*slot, size, scale);
  if (user) {
    gtk_image_set_from_paintable(GTK_IMAGE(s.image), GDK_PAINTABLE(user.get()));
    gtk_image_set_pixel_size(GTK_IMAGE(s.image), size);
    s.icon_name = nullptr;
    set_classes(s.image, {"user-icon"});
    apply_frame(s, GTK_WIDGET(self), std::nullopt, size);
    apply_emblem(s, GTK_WIDGET(self), std::nullopt);
  } else {
    const Plan plan = plan_of(art, size);
    show_art_icon(s.image, plan.icon, plan.pixels);
    s.icon_name = AppIcon::name(plan.icon);
    set_classes(s.image, plan.classes);
    apply_frame(s, GTK_WIDGET(self), plan.frame, size);
    apply_emblem(s, GTK_WIDGET(self), plan.emblem);
  }
  // A listener may add another; those run from the next redraw on.
  const std::size_t n = s.listeners.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A copy, because a listener that adds another can make the vector move its elements while
    // this one is still running.
    auto listener = s.listeners[i];
    listener(self);
  }
}

// The first image on a thread connects the thread to icon set and contrast changes and reads the
// current contrast, before that image is ever drawn.
void add_to_registry(TwArtImage* self) {
  Registry& r = registry();
  if (!r.follows_icon_set) {
    r.follows_icon_set = true;
    on_themed_icons_changed([] { ArtImage::refresh_all(); });
    // Keys of 2 and above count as high contrast; set_high_contrast ignores a key that doesn't
    // change this.
    add_icon_appearance_listener([](int key) { ArtImage::set_high_contrast(key >= 2); });
    r.high_contrast = icons_high_contrast();
  }
  if (++r.additions_since_prune > std::max<std::size_t>(64, r.images.size())) {
    std::erase_if(r.images, [](const auto& weak) { return !weak->lock(); });
    r.additions_since_prune = 0;
  }
  r.images.push_back(std::make_unique<WeakObject<TwArtImage>>(self));
}

}  // namespace
}  // namespace tw

// The instance GObject allocates as plain memory, so the C++ state sits behind a pointer that init
// creates and finalize deletes.
struct _TwArtImage {
  GtkWidget parent_instance;
  tw::ArtState* state;
};

G_DEFINE_FINAL_TYPE(TwArtImage, tw_art_image, GTK_TYPE_WIDGET)

namespace tw {
namespace {
ArtState& st(TwArtImage* image) { return *image->state; }
}  // namespace
}  // namespace tw

// Starts with the bare image as direct child and no art, so nothing shows until set_art.
static void tw_art_image_init(TwArtImage* self) {
  self->state = new tw::ArtState();
  tw::ArtState& s = *self->state;
  s.image = tw::presentation(gtk_image_new());
  gtk_widget_set_halign(s.image, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(s.image, GTK_ALIGN_CENTER);
  gtk_widget_set_parent(s.image, GTK_WIDGET(self));
  gtk_widget_set_halign(GTK_WIDGET(self), GTK_ALIGN_CENTER);
  gtk_widget_set_valign(GTK_WIDGET(self), GTK_ALIGN_CENTER);
  tw::add_to_registry(self);
  // Textures are made for one scale, so a move to a monitor with another scale has to fetch them
  // again.
  g_signal_connect(self, "notify::scale-factor", G_CALLBACK(+[](TwArtImage* image, GParamSpec*, gpointer) {
                     tw::ArtImage::refresh(image);
                   }),
                   nullptr);
}

// GTK expects a widget to drop its children here. The image is inside the overlay if there is one,
// so unparenting the overlay releases it too. GObject may run dispose more than once; the cleared
// pointers make a second run do nothing.
static void tw_art_image_dispose(GObject* object) {
  auto* self = TW_ART_IMAGE(object);
  if (self->state->overlay != nullptr) {
    gtk_widget_unparent(self->state->overlay);
    self->state->overlay = nullptr;
  } else if (self->state->image != nullptr && gtk_widget_get_parent(self->state->image) == GTK_WIDGET(self)) {
    gtk_widget_unparent(self->state->image);
  }
  self->state->image = nullptr;
  G_OBJECT_CLASS(tw_art_image_parent_class)->dispose(object);
}

// The state is deleted here rather than in dispose, as calls that arrive between the two still
// read it.
static void tw_art_image_finalize(GObject* object) {
  delete TW_ART_IMAGE(object)->state;
  G_OBJECT_CLASS(tw_art_image_parent_class)->finalize(object);
}

static void tw_art_image_class_init(TwArtImageClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = tw_art_image_dispose;
  G_OBJECT_CLASS(klass)->finalize = tw_art_image_finalize;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "art");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_PRESENTATION);
  // The bin layout measures and places the single direct child, be it the image or the overlay.
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
}

namespace tw {

// Compares just the bytes that can alter the picture for this kind, the user's icon included;
// set_art uses it to skip a redraw. If plan_of or art_user_icon_slot starts to read another byte
// for a kind, it has to be compared here, or a change would not show.
bool same_art_picture(std::uint32_t a, std::uint32_t b) {
  const std::uint8_t k = kind_of(a);
  if (k != kind_of(b)) return false;
  switch (k) {
    case 0: case 1: case 2: return byte2(a) == byte2(b);
    case 3: case 4: case 14: return byte1(a) == byte1(b) && byte2(a) == byte2(b);
    case 5: case 8: case 9: case 13: return byte1(a) == byte1(b);
    case 7: case 10: case 11: case 12: return true;
    default: return a == b;
  }
}

// The number of the user icon that can replace this art, or nothing if it has none and is drawn by
// plan_of.
std::optional<std::uint8_t> art_user_icon_slot(std::uint32_t art) {
  const std::uint8_t b1 = byte1(art), b2 = byte2(art);
  // Folders 0 to 5 have slots 1 to 6. For 6 and 7 the plain folder's slot 0 serves if the caller
  // allows it; higher numbers have none.
  auto known = [](std::uint8_t folder, bool plain_for_rest) -> std::optional<std::uint8_t> {
    if (folder <= 5) return std::uint8_t(folder + 1);
    if (plain_for_rest && folder <= 7) return 0;
    return std::nullopt;
  };
  switch (kind_of(art)) {
    case 7: return 0;
    case 8: return known(b1, true);
    case 5:
      switch (b1) {
        case 56: return 18;
        case 82: return 15;
        case 87: return 7;
        case 95: return 9;
        case 108: return 10;
        case 116: return 33;
        case 130: return 29;
        default: return std::nullopt;
      }
    case 0: case 1: case 2: case 3: case 4:
      // The icon in byte2 is asked first for all five kinds, so a known folder with icon 87 gets
      // slot 7, not its own. For 0x170103 no icon test matches, and folder 1 gives slot 2.
      if (b2 == 56) return 19;
      if (b2 == 87) return 7;
      if (b2 == 108) return 10;
      if (kind_of(art) == 0 && b2 == 89) return 8;
      if (kind_of(art) == 1 && b2 == 95) return 9;
      if (kind_of(art) == 3) return known(b1, false);
      return std::nullopt;
    case 9: return (b1 & 1) == 0 ? 16 : 17;
    case 10: return 15;
    case 11: return 20;
    case 13: {
      // Indexed by byte1, the file kind: 3 gives slot 22. Kinds past the end share 28.
      static constexpr std::array<std::uint8_t, 12> kSlots{28, 21, 28, 22, 24, 23, 28, 28, 20, 25, 26, 27};
      return b1 < kSlots.size() ? std::optional(kSlots[b1]) : std::optional<std::uint8_t>(28);
    }
    case 14:
      if (b2 <= 5) return std::uint8_t(b2 + 1);
      // With bit 0 set there is no slot, so the drawn folder with its disconnected badge is kept;
      // a drive has a slot for each state.
      if (b2 == 8) return (b1 & 1) == 0 ? std::optional<std::uint8_t>(12) : std::nullopt;
      if (b2 == 9) return (b1 & 1) == 0 ? 13 : 14;
      if (b2 == 10 || b2 == 11) return 11;
      return std::nullopt;
    default: return std::nullopt;
  }
}

// Returns a floating reference, as GTK constructors do; the container it is added to takes
// ownership.
TwArtImage* ArtImage::create() { return TW_ART_IMAGE(g_object_new(TW_TYPE_ART_IMAGE, nullptr)); }

// Redraws only when the size or a byte that matters to the picture changed, so rebinding a list
// cell to a like item costs little. The first call draws in any case.
void ArtImage::set_art(TwArtImage* image, std::uint32_t art, int pixel_size) {
  ArtState& s = st(image);
  // The top byte plays no part in the picture and is dropped before comparing and storing.
  art &= 0xffffff;
  if (kind_of(s.art) != std::uint8_t(ArtKind::Unset) && s.size == pixel_size && same_art_picture(s.art, art)) return;
  s.art = art;
  s.size = pixel_size;
  draw(image);
}

// Draws again though the art is the same, for changes that come from outside it, such as scale,
// contrast or the icon set.
void ArtImage::refresh(TwArtImage* image) {
  if (kind_of(st(image).art) != std::uint8_t(ArtKind::Unset)) draw(image);
}

void ArtImage::set_badge(TwArtImage* image, bool link, bool locked, int size) {
  ArtState& s = st(image);
  const bool lock = locked && registry().lock_emblems;
  // Most images have no badge, so nothing is built for them. Once badges exist, the call goes on
  // in order to hide them.
  if (!link && !lock && s.link_badge == nullptr) return;
  // Half the size, rounded up, and at least 8: 32 gives 16 and 12 gives 8.
  const int pixels = std::max((size + 1) / 2, 8);
  if (s.link_badge == nullptr) {
    ensure_overlay(s, GTK_WIDGET(image));
    s.link_badge = presentation(gtk_image_new());
    gtk_widget_add_css_class(s.link_badge, "emblem");
    gtk_widget_set_halign(s.link_badge, GTK_ALIGN_START);
    gtk_widget_set_valign(s.link_badge, GTK_ALIGN_END);
    gtk_overlay_add_overlay(GTK_OVERLAY(s.overlay), s.link_badge);
    s.lock_badge = presentation(gtk_image_new());
    gtk_widget_add_css_class(s.lock_badge, "emblem");
    gtk_widget_set_halign(s.lock_badge, GTK_ALIGN_END);
    gtk_widget_set_valign(s.lock_badge, GTK_ALIGN_START);
    gtk_overlay_add_overlay(GTK_OVERLAY(s.overlay), s.lock_badge);
  }
  show_icon(s.link_badge, 98, pixels);
  show_icon(s.lock_badge, 132, pixels);
  gtk_widget_set_visible(s.link_badge, link);
  gtk_widget_set_visible(s.lock_badge, lock);
}

void ArtImage::show_badges_only(TwArtImage* image) {
  ArtState& s = st(image);
  ensure_overlay(s, GTK_WIDGET(image));
  // Hides the column alone: the badges are its siblings in the overlay and stay visible, and the
  // column keeps its space.
  gtk_widget_set_opacity(s.column, 0);
}

void ArtImage::on_redraw(TwArtImage* image, std::function<void(TwArtImage*)> callback) {
  // Runs once right away, so the caller is in step with the present picture without waiting for a
  // redraw.
  callback(image);
  st(image).listeners.push_back(std::move(callback));
}

void ArtImage::hide_while_user_icon(TwArtImage* image, GtkWidget* widget) {
  // Weak, so that the stored listener doesn't keep the widget alive; once it is gone, the listener
  // just logs.
  auto weak = std::make_shared<WeakObject<GtkWidget>>(widget);
  on_redraw(image, [weak](TwArtImage* art) {
    Ref<GtkWidget> w = weak->lock();
    if (!w) {
      g_debug("Failed to upgrade `emblem`");
      return;
    }
    gtk_widget_set_visible(w.get(), !gtk_widget_has_css_class(st(art).image, "user-icon"));
  });
}

void ArtImage::refresh_all() {
  // Takes strong references before drawing anything, because a listener could create or drop
  // images and so change the registry while it is being walked.
  std::vector<Ref<TwArtImage>> live;
  for (const auto& weak : registry().images)
    if (Ref<TwArtImage> image = weak->lock()) live.push_back(std::move(image));
  for (const Ref<TwArtImage>& image : live) refresh(image.get());
  refresh_user_icon_slot_images();
}

void ArtImage::set_lock_emblems(bool on) {
  // Cells compare the icon generation on their next refresh and draw their badges again.
  if (std::exchange(registry().lock_emblems, on) != on) bump_file_icon_generation();
}
void ArtImage::set_high_contrast(bool on) {
  // plan_of reads this flag to choose between coloured and tinted pictures, so the redraw comes
  // after it is stored.
  if (std::exchange(registry().high_contrast, on) != on) refresh_all();
}
std::uint32_t ArtImage::art(TwArtImage* image) { return st(image).art; }
int ArtImage::pixel_size(TwArtImage* image) { return st(image).size; }
GtkImage* ArtImage::image(TwArtImage* image) { return GTK_IMAGE(st(image).image); }
// Null while the user's own icon is shown or before the first drawing.
const char* ArtImage::icon_name(TwArtImage* image) {
  const ArtState& s = st(image);
  if (s.icon_name == nullptr || s.image == nullptr) return s.icon_name;
  // A glyph, or a name a redraw of the registered images gave it since.
  if (const char* themed = themed_image_icon_name(GTK_IMAGE(s.image))) return themed;
  return s.icon_name;
}
// Null until an art with an emblem has been drawn; after that it may exist but be hidden.
GtkWidget* ArtImage::emblem(TwArtImage* image) { return st(image).emblem; }

// Makes the two boxes unsized and without a parent; the caller sets their sizes and adds stem
// before bar.
NetworkEmblem new_network_emblem() {
  NetworkEmblem emblem{gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)};
  gtk_widget_add_css_class(emblem.stem, "network-stem");
  gtk_widget_add_css_class(emblem.bar, "network-bar");
  for (GtkWidget* box : {emblem.stem, emblem.bar}) {
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    presentation(box);
  }
  return emblem;
}

// Both pieces start centred at the bottom; apply_emblem then moves them to the emblem's side.
BadgePlate new_badge_plate() {
  BadgePlate made{presentation(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)), presentation(gtk_image_new())};
  gtk_widget_set_css_classes(made.plate, std::array<const char*, 2>{"badge-plate", nullptr}.data());
  for (GtkWidget* piece : {made.plate, made.badge}) {
    gtk_widget_set_halign(piece, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(piece, GTK_ALIGN_END);
  }
  return made;
}

}  // namespace tw
