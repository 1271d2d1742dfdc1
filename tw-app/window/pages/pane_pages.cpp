/*
 * Fills the page shown in place of a folder's items, and handles focus and selection of the tiles
 * on landing pages. A failed load goes through unavailable_page_for and an empty result through
 * empty_listing_kind; both give an EmptyKind, which fill_empty_page turns into glyph, texts and
 * visible parts. The tile functions share a counter that tells a selection made by code from one
 * made by the user.
 */
#include "tw-app/window/pages/pane_pages.hpp"

#include <gio/gio.h>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-app/window/loading/network_error.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/network/server_address.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

// A label marked "selected-by-pointer" keeps its selection; the range from 0 to 0 is an empty one.
void clear_label_selection(GtkLabel* label) {
  if (gtk_label_get_selectable(label) && !gtk_widget_has_css_class(GTK_WIDGET(label), "selected-by-pointer"))
    gtk_label_select_region(label, 0, 0);
}

namespace {

using Variant = EmptyKind::Variant;

struct KindLook {
  const char* glyph;
  const char* title;
  const char* fixed_message;  // null: the kind carries its message, or has none
};

KindLook look_of(Variant variant) {
  switch (variant) {
    case Variant::Unavailable: return {"Folder", mark_translatable("This location is unavailable"), nullptr};
    case Variant::ArchiveUnreadable: return {"ZipFolder", mark_translatable("This archive can't be opened"), nullptr};
    case Variant::NoMatches: return {"Folder", mark_translatable("No matching items"), nullptr};
    case Variant::EmptyFolder:
      return {"Folder", mark_translatable("This folder is empty"), mark_translatable("Create a folder or paste files here.")};
    case Variant::NoSharedFolders: return {"Folder", mark_translatable("No shared folders found"), nullptr};
    case Variant::NoMtpDevices: return {"Folder", mark_translatable("No MTP-compatible devices found"), nullptr};
    case Variant::NoPhotos:
      return {"Picture", mark_translatable("No photos to show"),
              mark_translatable("Photos in your Pictures folder show here.")};
  }
  return {"Folder", "", nullptr};
}

// A text selection that a pointer left in the message goes, at once and twice more as the
// label settles (a press that is still being handled may select again).
void clear_pointer_selection(GtkLabel* label) {
  clear_label_selection(label);
  for (guint delay : {100u, 400u}) {
    // Each timer owns a weak reference, so the label may be destroyed before the 100 or 400 ms
    // have passed. It sits on the heap because GLib needs its address to stay the same. A
    // successful get returns a strong reference, hence the unref.
    auto* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, label);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, delay,
        +[](gpointer data) -> gboolean {
          if (GObject* object = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(data)))) {
            clear_label_selection(GTK_LABEL(object));
            g_object_unref(object);
          }
          return G_SOURCE_REMOVE;
        },
        weak,
        +[](gpointer data) {
          g_weak_ref_clear(static_cast<GWeakRef*>(data));
          g_free(data);
        });
  }
}

bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// GIO's parse name of the location: what the user would type for it.
std::string display_name_of(std::string_view address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(address).c_str()));
  GLibPtr<char> name{g_file_get_parse_name(file.get())};
  return name ? std::string(name.get()) : std::string(address);
}

SchemeKind scheme_kind_of(std::string_view address) {
  auto scheme = address_scheme(address);
  return scheme ? location_scheme_kind(scheme->scheme) : SchemeKind::Other;
}

bool is_network_kind(SchemeKind kind) {
  return kind == SchemeKind::Smb || kind == SchemeKind::Server || kind == SchemeKind::Cloud;
}

// Used as a key too: network_page and unavailable_page_for compare a failure's sentence with this
// translated text, so the wording must stay equal to the one the failure was given.
std::string disconnected_sentence() {
  return translate("The drive or network share that holds this folder was disconnected.");
}

EmptyKind unavailable(std::string message, std::optional<std::string> details, bool folder_icon) {
  return EmptyKind{Variant::Unavailable, std::move(message), std::move(details), folder_icon};
}

// The disconnected sentence already says it all, so it is shown without details. Otherwise an SMB
// location is named by its comparison address and others by GIO's parse name, and the failure's
// sentence becomes the details unless it is blank.
EmptyKind network_page(std::string_view address, SchemeKind kind, const ActionError& failure) {
  if (failure.sentence == disconnected_sentence()) return unavailable(failure.sentence, std::nullopt, false);
  const std::string location = kind == SchemeKind::Smb ? comparison_address(address) : display_name_of(address);
  std::optional<std::string> details;
  if (!blank(failure.sentence)) details = error_details_text(failure.sentence, true);
  return unavailable(translate_format("{location} is unavailable. Make sure you are connected to the network and the "
                                      "server is turned on, and then try again.",
                                      {{"location", location}}),
                     std::move(details), false);
}

bool is_other_kind(ActionError::Kind kind) {
  return kind == ActionError::Kind::Other || kind == ActionError::Kind::Message;
}

// A count and not a flag, so guards can nest: with two alive it is 2, and when the inner one ends
// it is 1 and still reports a programmatic change.
int g_programmatic_tiles = 0;

// Copying is barred because a copy would lower the count without having raised it.
struct ProgrammaticTiles {
  ProgrammaticTiles() { ++g_programmatic_tiles; }
  ~ProgrammaticTiles() { --g_programmatic_tiles; }
  ProgrammaticTiles(const ProgrammaticTiles&) = delete;
  ProgrammaticTiles& operator=(const ProgrammaticTiles&) = delete;
};

std::vector<GtkFlowBox*> tile_areas(GtkWidget* landing) {
  std::vector<GtkFlowBox*> out;
  // Depth first, in child order.
  auto walk = [&out](auto&& self, GtkWidget* widget) -> void {
    // The lambda receives itself as a parameter, since it can't call itself by name. It also goes
    // into a flow box it has found, so a nested one is listed after its parent.
    for (GtkWidget* c = gtk_widget_get_first_child(widget); c != nullptr; c = gtk_widget_get_next_sibling(c)) {
      if (GTK_IS_FLOW_BOX(c)) out.push_back(GTK_FLOW_BOX(c));
      self(self, c);
    }
  };
  walk(walk, landing);
  return out;
}

}  // namespace

bool tile_selection_is_programmatic() noexcept { return g_programmatic_tiles > 0; }

// Sizes are bytes, not characters: a part of 255 bytes passes and one of 256 fails, so 128
// two-byte letters are too many. The last part sets start to size + 1, which ends the loop.
bool path_too_long(std::string_view path) {
  if (path.size() > 4095) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end - start >= 256) return true;
    start = end + 1;
  }
  return false;
}

void fill_empty_page(EmptyPage& page, const EmptyKind& kind) {
  const KindLook look = look_of(kind.variant);
  // Unavailable ignores the table's glyph and lets folder_icon choose: a folder for failures of
  // local files, the network glyph for the others.
  const char* glyph = kind.variant == Variant::Unavailable ? (kind.folder_icon ? "Folder" : "Network") : look.glyph;
  set_icon_image(page.icon, glyph, 44);
  gtk_label_set_text(page.title, translate(look.title).c_str());
  std::string message;
  switch (kind.variant) {
    case Variant::Unavailable:
    case Variant::ArchiveUnreadable:
    case Variant::NoMatches: message = kind.message; break;
    default:
      if (look.fixed_message != nullptr) message = translate(look.fixed_message);
      break;
  }
  const bool selectable = kind.variant != Variant::ArchiveUnreadable && kind.variant != Variant::NoPhotos;
  gtk_label_set_selectable(page.message, selectable);
  gtk_label_set_text(page.message, message.c_str());
  gtk_widget_set_visible(GTK_WIDGET(page.message), !message.empty());
  // The mark must go before the clearing call, which leaves marked labels alone.
  gtk_widget_remove_css_class(GTK_WIDGET(page.message), "selected-by-pointer");
  clear_pointer_selection(page.message);

  gtk_expander_set_expanded(page.details, FALSE);
  GtkLabel* details_label = GTK_LABEL(gtk_expander_get_child(page.details));
  const bool has_details = kind.variant == Variant::Unavailable && kind.details.has_value();
  gtk_label_set_text(details_label, has_details ? kind.details->c_str() : "");
  gtk_widget_set_visible(GTK_WIDGET(page.details), has_details);
  gtk_widget_set_visible(GTK_WIDGET(page.retry), kind.variant == Variant::Unavailable);
}

// The order of the tests matters. An archive failure counts as unreadable unless the kind is
// NotFound or NotDirectory; those two fall to the last return. PermissionDenied on a network
// address also passes the network tests and ends there with the failure's own message.
EmptyKind unavailable_page_for(std::string_view address, const ActionError& failure) {
  using Kind = ActionError::Kind;
  const Kind kind = failure.kind;
  if (address.starts_with("tw-zip:") && kind != Kind::NotFound && kind != Kind::NotDirectory)
    return EmptyKind{Variant::ArchiveUnreadable, failure.sentence, std::nullopt, false};
  const SchemeKind scheme = scheme_kind_of(address);
  if ((kind == Kind::NotMounted || is_other_kind(kind)) && is_network_kind(scheme))
    return network_page(address, scheme, failure);
  // This comes before the file: test, so a local drive that is not ready gets the device message
  // and not "This folder can't be opened."
  if (kind == Kind::NotConnected) {
    if (is_network_kind(scheme)) return network_page(address, scheme, failure);
    std::optional<std::string> details;
    if (!blank(failure.sentence)) details = error_details_text(failure.sentence, false);
    return unavailable(translate_format("{location} is not accessible. The device is not ready.",
                                        {{"location", display_name_of(address)}}),
                       std::move(details), false);
  }
  // A disconnected drive skips this block, so its own message is used instead of a general one.
  // Inside, length is tested before the failure kind: a name of 300 bytes is reported as too long
  // even for NotFound.
  if (address.starts_with("file:") && failure.sentence != disconnected_sentence()) {
    GLibPtr<char> path{g_filename_from_uri(std::string(address).c_str(), nullptr, nullptr)};
    std::string message;
    // An address without a local path counts as one that is not too long.
    if (path && path_too_long(path.get())) {
      message = translate("The file name or path is too long.");
    } else if (kind == Kind::PermissionDenied) {
      message = translate("Access is denied.");
    } else if (kind == Kind::NotFound || kind == Kind::NotDirectory) {
      message = translate("This folder can't be found. It may have been moved or deleted.");
    } else {
      message = translate("This folder can't be opened.");
    }
    std::optional<std::string> details;
    if (!blank(failure.sentence)) details = failure.sentence;
    return unavailable(std::move(message), std::move(details), true);
  }
  return unavailable(failure.message(), std::nullopt, false);
}

EmptyKind empty_listing_kind(std::string_view address) {
  if (address == "tw:gallery") return EmptyKind::of(Variant::NoPhotos);
  auto parts = parse_location(address);
  if (parts && parts->scheme == "smb") {
    std::string_view path = parts->path;
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (!parts->authority.empty() && path.empty()) return EmptyKind::of(Variant::NoSharedFolders);
  }
  if (auto scheme = address_scheme(address); scheme && scheme->scheme == "mtp") {
    if (!parts || parts->authority.empty()) return EmptyKind::of(Variant::NoMtpDevices);
  }
  return EmptyKind::of(Variant::EmptyFolder);
}

// Goes back from a sentence to its code: the first table row whose English or translated message
// equals the text supplies both. With network set, network_error_text may replace them before
// formatting. Text found in no row is returned unchanged.
std::string error_details_text(std::string_view message, bool network) {
  for (const SystemStatus& row : system_status_table()) {
    if (message != row.message && message != translate(row.message)) continue;
    SystemError status{std::string(row.message), row.code};
    if (network) status = network_error_text(status);
    return network_error_details_text(NetworkErrorInfo{static_cast<std::int32_t>(status.code), status.message});
  }
  return std::string(message);
}

bool landing_focus(GtkWidget* landing) {
  const std::vector<GtkFlowBox*> areas = tile_areas(landing);
  for (GtkFlowBox* area : areas) {
    GList* selected = gtk_flow_box_get_selected_children(area);
    const bool any = selected != nullptr;
    g_list_free(selected);
    if (any) return gtk_widget_child_focus(landing, GTK_DIR_TAB_FORWARD) != FALSE;
  }
  const bool took = gtk_widget_child_focus(landing, GTK_DIR_TAB_FORWARD) != FALSE;
  // The selection is emptied after the focus move, so that entering the page leaves no tile
  // selected. The guard is alive while GTK sends the selection signals, so handlers can tell this
  // from a user's choice.
  if (gtk_widget_has_css_class(landing, "this-pc")) {
    ProgrammaticTiles programmatic;
    for (GtkFlowBox* area : areas) gtk_flow_box_unselect_all(area);
  }
  return took;
}

// Returns false and changes nothing on a landing page other than This PC.
bool landing_select(GtkWidget* landing, LandingChoice choice) {
  if (!gtk_widget_has_css_class(landing, "this-pc")) return false;
  ProgrammaticTiles programmatic;
  for (GtkFlowBox* area : tile_areas(landing)) {
    switch (choice) {
      case LandingChoice::All: gtk_flow_box_select_all(area); break;
      case LandingChoice::None: gtk_flow_box_unselect_all(area); break;
      case LandingChoice::Invert:
        // Each tile is flipped once, by index, until a null marks the end. Where several may be
        // selected, three tiles with the second selected end with the first and third selected.
        for (int i = 0;; ++i) {
          GtkFlowBoxChild* tile = gtk_flow_box_get_child_at_index(area, i);
          if (tile == nullptr) break;
          if (gtk_flow_box_child_is_selected(tile))
            gtk_flow_box_unselect_child(area, tile);
          else
            gtk_flow_box_select_child(area, tile);
        }
        break;
    }
  }
  return true;
}

}  // namespace tw
