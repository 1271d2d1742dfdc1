/*
 * Builds the command palette's widgets, fills and moves through its result rows, and turns typed
 * paths into completion candidates. The record hangs on the root widget, which frees it; the
 * list's rows and the stored results are replaced together so that a row index also indexes the
 * results. For typed paths, a folder's children are folded and ordered once, then each typed text
 * is matched as a prefix against that prepared form. Character positions link the two halves: they
 * mark which characters of a title are drawn in bold.
 */
#include "tw-app/window/command_palette/command_palette.hpp"

#include <algorithm>
#include <climits>

#include "tw-app/icons/glyph_image.hpp"
#include "tw-core/entry/sort_key.hpp"
#include "tw-core/i18n/catalogue.hpp"

namespace tw {

namespace {

constexpr const char* kPaletteKey = "tw-command-palette";

const char* glyph_name(PaletteGlyph glyph) {
  switch (glyph) {
    case PaletteGlyph::Clock: return "Clock";
    case PaletteGlyph::Pin: return "Pin";
    case PaletteGlyph::Folder: return "Folder";
    case PaletteGlyph::Document: return "Document";
    // Leaves the switch for the shared return below, which also catches a value outside the
    // enumeration. Without a default label, compilers can warn when a new glyph is not handled.
    case PaletteGlyph::ChevronRight16: break;
  }
  return "ChevronRight16";
}

void set_accessible_label(GtkWidget* widget, const std::string& label) {
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

GtkWidget* label_with(const char* css_class, float xalign, PangoEllipsizeMode ellipsize) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), xalign);
  gtk_label_set_ellipsize(GTK_LABEL(label), ellipsize);
  gtk_widget_add_css_class(label, css_class);
  return label;
}

GtkWidget* build_row(const PaletteMatch& result) {
  const PaletteEntry& e = result.entry;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
  gtk_box_append(GTK_BOX(box), new_glyph_image(glyph_name(e.glyph), 16));
  GtkWidget* title = label_with("palette-title", 0, PANGO_ELLIPSIZE_END);
  gtk_label_set_use_markup(GTK_LABEL(title), TRUE);
  // The markup must come from palette_title_markup, which escapes the title; a raw "&" in a name
  // would make Pango reject the text.
  gtk_label_set_markup(GTK_LABEL(title), palette_title_markup(e.title, result.positions).c_str());
  gtk_box_append(GTK_BOX(box), title);
  GtkWidget* detail = label_with("palette-detail", 0, PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_text(GTK_LABEL(detail), e.detail.c_str());
  // The detail takes the spare width, which pushes the shortcut to the right edge of the row.
  gtk_widget_set_hexpand(detail, TRUE);
  gtk_box_append(GTK_BOX(box), detail);
  if (e.accel_label) {
    GtkWidget* shortcut = gtk_label_new(e.accel_label->c_str());
    gtk_widget_set_valign(shortcut, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(shortcut, "palette-shortcut");
    gtk_box_append(GTK_BOX(box), shortcut);
  }
  GtkWidget* row = gtk_list_box_row_new();
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
  // Rows refuse focus, as the list does, so that clicking one leaves the keyboard in the entry.
  gtk_widget_set_focusable(row, FALSE);
  gtk_widget_add_css_class(row, "palette-row");
  set_accessible_label(row, palette_row_accessible_label(e));
  return row;
}

bool is_ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Most names are plain ASCII: lower-casing them needs neither GLib's Unicode tables nor an
// allocation of its own.
std::string fold_name(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  }
  char* lowered = g_utf8_strdown(text.data(), gssize(text.size()));
  std::string out = lowered != nullptr ? lowered : "";
  g_free(lowered);
  return out;
}

// Decomposes before lower-casing, so "É" becomes "e" followed by a combining accent and sorts from
// its base letter. This key is for ordering only; prefix matching uses fold_name without
// decomposition.
std::string sort_key_of(std::string_view name) {
  if (is_ascii(name)) return fold_name(name);  // decomposing ASCII changes nothing
  char* decomposed = g_utf8_normalize(name.data(), gssize(name.size()), G_NORMALIZE_NFD);
  // GLib returns null for invalid UTF-8; the name is then folded as it stands.
  std::string out = fold_name(decomposed != nullptr ? decomposed : std::string(name));
  g_free(decomposed);
  return out;
}

}  // namespace

std::string palette_row_accessible_label(const PaletteEntry& e) {
  std::string out;
  // A missing key label becomes a null pointer and is skipped like an empty part: title "Copy", no
  // detail and key "Ctrl+C" give "Copy, Ctrl+C".
  for (const std::string* part : {&e.title, &e.detail, e.accel_label ? &*e.accel_label : nullptr}) {
    if (part == nullptr || part->empty()) continue;
    if (!out.empty()) out += ", ";
    out += *part;
  }
  return out;
}

CommandPalette* build_command_palette() {
  auto* palette = new CommandPalette();
  palette->entry = gtk_entry_new();
  const std::string placeholder = translate("Type a command, folder path, or recent location…");
  gtk_entry_set_placeholder_text(GTK_ENTRY(palette->entry), placeholder.c_str());
  gtk_widget_set_hexpand(palette->entry, TRUE);
  gtk_widget_add_css_class(palette->entry, "palette-entry");
  set_accessible_label(palette->entry, translate("Command palette"));

  palette->list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(palette->list), GTK_SELECTION_BROWSE);
  gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(palette->list), TRUE);
  gtk_widget_set_can_focus(palette->list, FALSE);
  gtk_widget_add_css_class(palette->list, "palette-list");
  set_accessible_label(palette->list, translate("Results"));

  palette->scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(palette->scroller), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  // The scroller grows with its rows up to the maximum below and scrolls beyond it; without this a
  // short list would not set the palette's height.
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(palette->scroller), TRUE);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(palette->scroller), 360);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(palette->scroller), palette->list);

  palette->root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(palette->root, "command-palette");
  gtk_widget_set_visible(palette->root, FALSE);
  gtk_box_append(GTK_BOX(palette->root), palette->entry);
  gtk_box_append(GTK_BOX(palette->root), palette->scroller);
  // From here the root owns the record, which is deleted with it. Callers must not delete the
  // pointer or use it after the root is gone.
  g_object_set_data_full(G_OBJECT(palette->root), kPaletteKey, palette,
                         +[](gpointer data) { delete static_cast<CommandPalette*>(data); });
  return palette;
}

CommandPalette* command_palette_of(GtkWidget* root) {
  if (root == nullptr) return nullptr;
  return static_cast<CommandPalette*>(g_object_get_data(G_OBJECT(root), kPaletteKey));
}

GdkRectangle palette_placement(int overlay_width, int overlay_height, int minimum_width,
                               const std::function<int(int width)>& natural_height_for) {
  // Leaves 8 pixels on each side. An overlay of 1000 by 700 with a natural height of 600 gives a
  // width of 560 at x 220 and a height of 420.
  const int available_width = std::max(overlay_width - 16, 1);
  const int available_height = std::max(overlay_height - 16, 1);
  // The minimum is applied last and beats the available width, as GTK must not allocate a widget
  // less than its minimum. An overlay 300 wide with a minimum of 320 gives width 320, and x is
  // held at 0 instead of -10.
  const int width = std::max(std::min(available_width, 560), minimum_width);
  // The height is asked for at the final width, since it can depend on it.
  const int height = std::min({natural_height_for(width), available_height, 420});
  return GdkRectangle{std::max((overlay_width - width) / 2, 0), 8, width, height};
}

gboolean position_command_palette(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                  gpointer palette_root) {
  // FALSE leaves other overlay children to GTK's default placement.
  if (child != palette_root) return FALSE;
  int minimum = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
  *allocation = palette_placement(
      gtk_widget_get_width(GTK_WIDGET(overlay)), gtk_widget_get_height(GTK_WIDGET(overlay)), minimum,
      [child](int width) {
        int natural = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, width, nullptr, &natural, nullptr, nullptr);
        return natural;
      });
  return TRUE;
}

// Walks the title by characters, not bytes, and opens or closes bold only where the state changes.
// For "Copy" with positions 0 and 1, a single bold run covers "Co". Positions must be sorted in
// ascending order, because they are looked up by binary search.
std::string palette_title_markup(std::string_view title, std::span<const std::uint32_t> positions) {
  std::string out;
  bool open = false;
  std::uint32_t index = 0;
  const char* p = title.data();
  const char* stop = title.data() + title.size();
  while (p < stop) {
    const char* next = g_utf8_find_next_char(p, stop);
    // GLib returns null when no further character starts before the end, so the last character
    // runs up to it.
    if (next == nullptr) next = stop;
    const bool bold = std::ranges::binary_search(positions, index);
    if (bold && !open) out += "<b>";
    if (!bold && open) out += "</b>";
    open = bold;
    char* escaped = g_markup_escape_text(p, gssize(next - p));
    out += escaped;
    g_free(escaped);
    p = next;
    ++index;
  }
  if (open) out += "</b>";
  return out;
}

void palette_row(CommandPalette& palette, std::vector<PaletteMatch> results) {
  // Row by row: removing every child would take the empty text away with them.
  while (GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette.list), 0))
    gtk_list_box_remove(GTK_LIST_BOX(palette.list), GTK_WIDGET(row));
  for (const PaletteMatch& result : results)
    gtk_list_box_append(GTK_LIST_BOX(palette.list), build_row(result));
  // Stored only after the rows are built, because the loop above still reads the vector. The order
  // must match the rows, as the selection code relies on equal indices.
  palette.results = std::move(results);
  // With no results there is no row 0, and this call does nothing.
  select_palette_row(palette, 0);
}

void move_palette_selection(CommandPalette& palette, long delta) {
  if (palette.results.empty()) return;
  GtkListBoxRow* selected = gtk_list_box_get_selected_row(GTK_LIST_BOX(palette.list));
  // With nothing selected the move counts from row 0, so a delta of 1 lands on row 1.
  const long current = selected != nullptr ? gtk_list_box_row_get_index(selected) : 0;
  // Both directions clamp before adding, so a large delta cannot overflow. From row 2 a delta of
  // -5 gives 0; from row 3 a delta of 10 with six results gives 5 after the cap below.
  long target = delta < 0 ? (current < -delta ? 0 : current + delta)
                          : (current > LONG_MAX - delta ? LONG_MAX : current + delta);
  target = std::min<long>(target, long(palette.results.size()) - 1);
  select_palette_row(palette, std::size_t(target));
}

void select_palette_row(CommandPalette& palette, std::size_t index) {
  // GTK takes an int index, and a larger value could turn negative in the cast.
  if (index > std::size_t(INT_MAX)) return;
  GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette.list), int(index));
  if (row == nullptr) return;
  gtk_list_box_select_row(GTK_LIST_BOX(palette.list), row);
  GtkAdjustment* adjustment =
      gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(palette.scroller));
  graphene_rect_t bounds;
  if (gtk_widget_compute_bounds(GTK_WIDGET(row), palette.list, &bounds)) {
    // Scrolls only as far as needed to bring the row into view; a row already visible does not
    // move the list.
    gtk_adjustment_clamp_page(adjustment, bounds.origin.y, bounds.origin.y + bounds.size.height);
  } else if (index == 0) {
    // Without usable bounds, the first row can still be shown by going to the top; for other rows
    // the scroll position is left alone.
    gtk_adjustment_set_value(adjustment, 0);
  }
}

void set_palette_entry_text(CommandPalette& palette, std::string_view text) {
  // GTK needs a terminated string, which a view does not promise.
  const std::string owned(text);
  gtk_editable_set_text(GTK_EDITABLE(palette.entry), owned.c_str());
  gtk_editable_set_position(GTK_EDITABLE(palette.entry), -1);
}

bool palette_text_is_path(std::string_view text) {
  std::size_t start = 0;
  // Leading white space, Unicode's, is skipped.
  while (start < text.size()) {
    const gunichar c = g_utf8_get_char_validated(text.data() + start, gssize(text.size() - start));
    // Broken or incomplete UTF-8 ends the skipping and is left in the text for the tests below.
    if (c == gunichar(-1) || c == gunichar(-2) || !is_white_space(c)) break;
    start = std::size_t(g_utf8_next_char(text.data() + start) - text.data());
  }
  text.remove_prefix(start);
  if (text.starts_with('/') || text.starts_with('~')) return true;
  for (std::string_view scheme : {"smb://", "sftp://", "ftp://", "dav://", "davs://"}) {
    if (text.size() >= scheme.size() &&
        g_ascii_strncasecmp(text.data(), scheme.data(), scheme.size()) == 0)
      return true;
  }
  return false;
}

TypedChildren prepare_typed_children(std::vector<PaletteChild> children, NameOrder order) {
  TypedChildren out;
  const std::size_t count = children.size();
  out.folded.reserve(count);
  // An ASCII name's sort key is its folded form, seen in place; only other names own theirs.
  constexpr std::size_t kFolded = std::size_t(-1);
  std::vector<std::string> own_keys;
  std::vector<std::size_t> own_key_of;
  own_key_of.reserve(count);
  // For "Readme" and "Éa" this stores the marker and then 0, with a single entry in own_keys: the
  // second list says where each child's key lives.
  for (const PaletteChild& child : children) {
    out.folded.push_back(fold_name(child.name));
    if (is_ascii(child.name)) {
      own_key_of.push_back(kFolded);
    } else {
      own_key_of.push_back(own_keys.size());
      own_keys.push_back(sort_key_of(child.name));
    }
  }
  // These views point into out.folded and own_keys, so neither may grow or change from here until
  // the sort is done.
  std::vector<std::string_view> keys;
  keys.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    keys.push_back(own_key_of[i] == kFolded ? std::string_view(out.folded[i]) : std::string_view(own_keys[own_key_of[i]]));
  out.by_order.resize(count);
  for (std::size_t i = 0; i < count; ++i) out.by_order[i] = std::uint32_t(i);
  if (order != nullptr) {
    // Sorting indices leaves the children in place, and a stable sort keeps equal keys in listing
    // order.
    std::ranges::stable_sort(out.by_order, [&](std::uint32_t a, std::uint32_t b) {
      return order(keys[a], keys[b]) == std::strong_ordering::less;
    });
  } else {
    // The listing's order folds its operands: fold each key once, not once per comparison.
    // An ASCII key is folded already; only the others get a folded copy.
    std::vector<std::string> other_folds;
    other_folds.reserve(own_keys.size());
    // One fold per entry of own_keys, in the same order, so own_key_of indexes both lists.
    for (const std::string& key : own_keys) other_folds.push_back(fold_for_sort(key).text);
    std::vector<std::string_view> folded_keys;
    folded_keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      folded_keys.push_back(own_key_of[i] == kFolded ? keys[i] : std::string_view(other_folds[own_key_of[i]]));
    sort_by_names(out.by_order, std::span<const std::string_view>(folded_keys), keys);
  }
  out.children = std::move(children);
  return out;
}

// The folder is put before each name unchanged, so it must carry its own trailing separator.
// Folder "/home/" and typed "Do" turn the folder "Documents" into "/home/Documents/" and the file
// "downloads.txt" into "/home/downloads.txt". An empty typed text matches every name that is not
// hidden.
std::vector<std::string> typed_location_candidates(std::string_view folder, std::string_view typed,
                                                   const TypedChildren& prepared) {
  const char separator = folder.ends_with('\\') ? '\\' : '/';
  // Names starting with a dot are offered only once the typed part starts with one.
  const bool show_hidden = typed.starts_with('.');
  const std::string typed_folded = fold_name(typed);
  std::vector<std::string> out;
  for (const std::uint32_t i : prepared.by_order) {
    if (!prepared.folded[i].starts_with(typed_folded)) continue;
    const PaletteChild& child = prepared.children[i];
    if (!show_hidden && child.name.starts_with('.')) continue;
    // A name typed out exactly adds nothing as a completion. The test is case-sensitive, so typing
    // "docs" still offers "Docs".
    if (child.name == typed) continue;
    std::string text = std::string(folder) + child.name;
    if (child.is_folder) text += separator;
    out.push_back(std::move(text));
    // Counted after the filters, so skipped names do not use up the limit, and the walk stops
    // early in a large folder.
    if (out.size() == 12) break;
  }
  return out;
}

std::vector<std::string> typed_location_candidates(std::string_view folder, std::string_view typed,
                                                   std::span<const PaletteChild> children,
                                                   NameOrder order) {
  return typed_location_candidates(
      folder, typed, prepare_typed_children({children.begin(), children.end()}, order));
}

std::vector<std::uint32_t> typed_name_positions(std::string_view folder, std::uint32_t start,
                                                std::uint32_t end) {
  // Counts characters, not bytes, to agree with palette_title_markup. Folder "/home/" has 6, so
  // the range 0 to 2 gives positions 6 and 7; an empty range gives none.
  const auto n = std::uint32_t(g_utf8_strlen(folder.data(), gssize(folder.size())));
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = start; i < end; ++i) out.push_back(n + i);
  return out;
}

std::string palette_action_target(std::string_view name) {
  constexpr std::string_view kTab = "win.show-tab-number::";
  if (name.starts_with(kTab))
    return "win.show-tab-number(uint32 " + std::string(name.substr(kTab.size())) + ")";
  return std::string(name);
}

}  // namespace tw
