/*
 * Builds the properties window for several selected entries and fills it in stages. The General
 * page is laid out at once from the entries, and its size labels follow from a chain of
 * asynchronous size queries that ends in the folder count. The Security page starts with a
 * placeholder and is rebuilt when the facts of the locations have been read; the same step hands
 * those facts to the shared attributes object behind the Read-only and Hidden checks. Change
 * probes tie the window's apply step to the permissions editor and to the two checks.
 */
#include "tw-app/properties/selection_view.hpp"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <utility>

#include "tw-app/folder_view/cells/cell_icon.hpp"
#include "tw-app/folder_view/item.hpp"
#include "tw-app/icons/art_image.hpp"
#include "tw-app/icons/file_icons.hpp"
#include "tw-app/properties/access_keys.hpp"
#include "tw-app/properties/folder_count.hpp"
#include "tw-app/properties/permissions_editor.hpp"
#include "tw-app/properties/property_rows.hpp"
#include "tw-app/properties/selection_attributes.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr int kHeaderIconSize = 32;

// A link to a folder counts as a file. The header counts and the split between Measure::folders
// and Measure::items both use this test, so the two stay in agreement.
bool counts_as_folder(const Entry& entry) { return entry.is_dir && !entry.is_symlink; }

std::optional<std::string> parent_of(const std::string& location) {
  Ref<GFile> file = adopt(g_file_new_for_uri(location.c_str()));
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  if (!parent) return std::nullopt;
  GLibPtr<char> uri{g_file_get_uri(parent.get())};
  return std::string(uri.get());
}

PropertiesRows append_rows(GtkBox* page) {
  gtk_box_append(page, new_properties_divider());
  PropertiesRows rows = new_properties_rows();
  gtk_box_append(page, GTK_WIDGET(rows.grid));
  return rows;
}

// The sizes of the entries that are not counted into: asked one after another, then the
// folders' count adds their contents.
struct Measure {
  struct Item {
    std::string location;
    // Filled from is_dir: an item here is not counted as a folder, so a directory among the items
    // can only be a link to one.
    bool link_to_folder = false;
    // The size from the listing, 0 when it had none. Except for links to folders, this is the size
    // added, so a failed query does not lose it.
    std::uint64_t listed_size = 0;
  };
  std::vector<Item> items;
  // Index of the item being queried. The callback uses it to find its item again, so it may move
  // on only after the totals are updated.
  std::size_t next = 0;
  std::vector<std::string> folders;
  CountTotals totals;
  CountLabels labels;
  // Stands for the whole page: once this label is gone, the folder count is not started.
  WeakObject<GtkLabel> alive;
  Cancellation token;
};

// One step of the chain: it queries the item at `next` and the callback calls it again, so a
// single query runs at a time. The Measure has one owner throughout; it crosses the asynchronous
// call as a raw pointer and is freed wherever the chain ends. With no items, as for a selection of
// folders only, it goes straight to the folder count.
void measure_next(std::unique_ptr<Measure> m) {
  if (g_cancellable_is_cancelled(m->token.cancellable.get())) return;
  if (m->next >= m->items.size()) {
    if (!m->alive.lock()) return;
    // The selected folders are part of the folder total themselves. Three files and two folders
    // enter the count with 3 files and 2 folders.
    m->totals.folders = m->folders.size();
    return start_folder_count(std::move(m->folders), m->totals, m->labels, m->token);
  }
  const Measure::Item& item = m->items[m->next];
  Ref<GFile> file = adopt(g_file_new_for_uri(item.location.c_str()));
  // Read before the call, because arguments have no fixed order of evaluation and m.release()
  // among them may already have emptied `m`. The `item` reference stays valid, as release() does
  // not destroy the object.
  GCancellable* cancellable = m->token.cancellable.get();
  // A link to a folder is asked about itself; other items, links to files included, are followed
  // to their target.
  g_file_query_info_async(
      file.get(), G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE,
      item.link_to_folder ? G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS : G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT,
      cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back first, so the early return below frees the Measure too.
        std::unique_ptr<Measure> m(static_cast<Measure*>(data));
        // No error is collected: a null info only means that the fallback values below are used.
        GFileInfo* info = g_file_query_info_finish(G_FILE(source), result, nullptr);
        if (g_cancellable_is_cancelled(m->token.cancellable.get())) {
          if (info != nullptr) g_object_unref(info);
          return;
        }
        const Measure::Item& item = m->items[m->next];
        std::uint64_t size = item.link_to_folder ? 0 : item.listed_size;
        std::optional<std::uint64_t> allocated;
        if (info != nullptr) {
          // goffset is signed, and a negative value cast to unsigned would become an enormous
          // size.
          if (item.link_to_folder && g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE))
            size = std::uint64_t(std::max<goffset>(0, g_file_info_get_size(info)));
          if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE))
            allocated = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE);
          g_object_unref(info);
        }
        m->totals.size = saturating_add(m->totals.size, size);
        m->totals.files = saturating_add(m->totals.files, 1);
        // One item without an allocated size makes the disk total unknown for good. With 4096,
        // unknown and 8192 the sum stops at 4096 and disk_known stays false, even though the third
        // item has a value.
        if (m->totals.disk_known && allocated)
          m->totals.size_on_disk = saturating_add(m->totals.size_on_disk, *allocated);
        else
          m->totals.disk_known = false;
        ++m->next;
        measure_next(std::move(m));
      },
      m.release());
}

// The file the entry stands for: a recent item's target, a link's target, else the entry.
std::string facts_location(const Entry& entry) {
  // An empty target counts as none. Only the reading of facts uses this location; sizes, the
  // ".hidden" lookup and the common folder work with the entry's own URI.
  if (entry.meta.recent_target && !entry.meta.recent_target->empty()) return *entry.meta.recent_target;
  if (entry.target_uri && !entry.target_uri->empty()) return *entry.target_uri;
  return entry.uri;
}

// The one name every item has, "Multiple" when they differ, empty when none has one.
std::string shared_text(const std::vector<ItemFacts>& facts, std::optional<std::string> ItemFacts::*field) {
  // The optionals are compared, so a missing name differs from a present one: "ann" and none give
  // "Multiple", not "ann".
  for (const ItemFacts& f : facts)
    if (f.*field != facts.front().*field) return translate("Multiple");
  return facts.empty() ? std::string() : (facts.front().*field).value_or("");
}

// The account every item gives, none when they differ.
std::optional<AccountEntry> shared_account(const std::vector<ItemFacts>& facts, bool group) {
  std::optional<AccountEntry> common;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const ItemFacts& f = facts[i];
    const std::optional<std::uint32_t>& id = group ? f.gid : f.uid;
    std::optional<AccountEntry> one = principal_text(id.has_value(), id.value_or(0), group ? f.group : f.owner);
    // `common` is still empty at the first item, hence the index test. An item without a usable
    // account also ends the search, even if the others agree.
    if (!one || (i > 0 && one != common)) return std::nullopt;
    common = std::move(one);
  }
  return common;
}

std::string together_note() {
  return translate("Permissions can be changed together only for items you own, outside previous versions and shares.");
}

// Rebuilds the page in one of three forms: the note alone, the owner and group with the note, or
// the owner and group with the editor. `known_folders` matches `facts` by index.
void fill_selection_security(GtkBox* page, const std::shared_ptr<SelectionAttributes>& attributes,
                             const std::vector<ItemFacts>& facts, const std::vector<bool>& known_folders,
                             const PropertiesContext& context) {
  while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(page))) gtk_box_remove(page, child);
  // Also the case when a single item could not be read. set_items is not reached then, so the
  // checks get no facts.
  if (facts.empty()) {
    gtk_box_append(page, GTK_WIDGET(new_note_label(together_note())));
    return;
  }
  // One item that fails a test turns it off for all. The two are independent: Hidden can stay
  // available where permissions cannot be changed.
  bool editable = true, hideable = true;
  const std::optional<std::string> login = current_login_name();
  for (std::size_t i = 0; i < facts.size(); ++i) {
    editable = editable && item_can_change_permissions(facts[i], context.snapshot_roots, login);
    if (i < known_folders.size()) hideable = hideable && item_can_rename(facts[i], context.snapshot_roots, known_folders[i]);
  }
  // Comes before the return for items that are not editable, because the checks need the facts
  // even when no editor is shown.
  attributes->set_items(facts, editable, hideable);
  PropertyGrid grid = new_property_grid();
  add_property_grid_row(grid, translate("Owner"), shared_text(facts, &ItemFacts::owner));
  add_property_grid_row(grid, translate("Group"), shared_text(facts, &ItemFacts::group));
  gtk_box_append(page, GTK_WIDGET(grid.grid));
  if (!editable) {
    gtk_box_append(page, GTK_WIDGET(new_note_label(together_note())));
    return;
  }
  std::vector<EditorItem> items;
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
  // becomes 0644. An unknown mode is passed as 0.
  for (const ItemFacts& f : facts) items.push_back({f.entry.uri, f.mode.value_or(0) & 07777, f.entry.is_dir});
  PermissionsEditorView view = build_permissions_editor(std::move(items), shared_account(facts, false),
                                                        shared_account(facts, true), context.snapshot_roots,
                                                        context.begin_write);
  gtk_box_append(page, view.root);
  // Applying permissions can change the Read-only state, so it is read again. `done` is called
  // even when the attributes are gone, otherwise the caller would wait forever.
  view.editor->connect_applied([weak = std::weak_ptr<SelectionAttributes>(attributes)](std::function<void()> done) {
    auto alive = weak.lock();
    if (!alive) return done();
    alive->reload_read_only(std::move(done));
  });
  // Hiding can rename an item with a leading dot. The editor has to learn the new location, or its
  // next change would go to the old one.
  attributes->connect_renamed([weak = std::weak_ptr<PermissionsEditor>(view.editor)](const std::string& from,
                                                                                        const std::string& to) {
    if (auto editor = weak.lock()) editor->rename_item(from, to);
  });
  // Unlike the listeners above, these closures hold the editor strongly and so keep it alive as
  // long as the probe exists.
  if (Ref<GtkWindow> window = attributes->window.lock())
    PropertiesWindow::add_change_probe(
        window.get(), ChangeProbe{[editor = view.editor] { return editor->has_changes(); },
                                  [editor = view.editor](std::function<void(ApplyOutcome)> done) {
                                    apply_permissions_for_window(editor, std::move(done));
                                  }});
}

}  // namespace

std::string selection_type_text(const std::vector<Entry>& entries) {
  if (entries.empty()) return translate("Multiple Types");
  for (const Entry& e : entries)
    if (e.type_label != entries.front().type_label) return translate("Multiple Types");
  return translate_format("All of type {first}", {{"first", entries.front().type_label}});
}

std::string selection_location_text(const std::vector<Entry>& entries, const Environment& titles) {
  std::optional<std::string> common;
  for (const Entry& e : entries) {
    const std::optional<std::string> parent = parent_of(e.uri);
    // `common` is empty only at the first entry, which therefore sets the folder the others are
    // compared with.
    if (!parent || (common && *common != *parent)) return translate("Multiple locations");
    common = parent;
  }
  // Reached only for an empty selection, since an entry without a parent has already returned.
  if (!common) return translate("Multiple locations");
  return translate_format("All in {display_location}", {{"display_location", location_title(titles, *common)}});
}

// Returns while sizes and facts are still on their way, so whatever the later callbacks need is
// copied, shared or held weakly.
TwPropertiesWindow* build_selection_properties(GtkWindow* browser, std::vector<Entry> entries, PropertiesContext context,
                                               PropertiesTab tab) {
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  std::optional<std::uint32_t> art;
  // The first entry's icon stands for the selection. `art` is set exactly when there are entries,
  // which the header relies on when it dereferences it.
  if (!entries.empty())
    art = apply_file_icon_override(entries.front().name, item_art_code(art_for_entry(entries.front())));
  TwPropertiesWindow* self = PropertiesWindow::create(selection_window_title(names), art, browser);
  auto* window = GTK_WINDOW(self);
  PropertiesWindow::settle_size(window);
  GtkBox* general = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  GtkBox* security = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6));
  PropertiesWindow::append_tab(window, "general", translate("General"), GTK_WIDGET(general));
  PropertiesWindow::append_tab(window, "security", translate("Security"), GTK_WIDGET(security));
  PropertiesWindow::select_tab(window, tab);
  // The window and the size chain share this one cancellable.
  Cancellation token{adopt(g_cancellable_new())};
  PropertiesWindow::track_cancellable(window, token);

  bool contains_folder = false;
  std::uint64_t files = 0, folders = 0;
  for (const Entry& e : entries) {
    if (counts_as_folder(e)) {
      contains_folder = true;
      ++folders;
    } else {
      ++files;
    }
  }

  GtkBox* header = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8));
  gtk_widget_add_css_class(GTK_WIDGET(header), "properties-header");
  if (!entries.empty()) {
    TwArtImage* icon = ArtImage::create();
    ArtImage::set_art(icon, *art, kHeaderIconSize);
    gtk_box_append(header, GTK_WIDGET(icon));
  }
  GtkLabel* counts = GTK_LABEL(gtk_label_new(format_file_folder_counts(files, folders).c_str()));
  gtk_label_set_xalign(counts, 0);
  gtk_widget_set_hexpand(GTK_WIDGET(counts), TRUE);
  gtk_label_set_selectable(counts, TRUE);
  gtk_box_append(header, GTK_WIDGET(counts));
  gtk_box_append(general, GTK_WIDGET(header));

  PropertiesRows kinds = append_rows(general);
  new_selectable_value_label(kinds, translate("Type"), selection_type_text(entries));
  new_value_label(kinds, translate("Location"), selection_location_text(entries, context.titles));

  PropertiesRows sizes = append_rows(general);
  CountLabels labels{new_selectable_value_label(sizes, translate("Size"), ""),
                     new_selectable_value_label(sizes, translate("Size on disk"), ""),
                     new_selectable_value_label(sizes, translate("Contains"), "")};

  PropertiesRows attribute_rows = append_rows(general);
  GtkBox* checks = GTK_BOX(gtk_box_new(contains_folder ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, 6));
  gtk_widget_add_css_class(GTK_WIDGET(checks), "properties-attributes");
  // Shared by the probe, the check handlers and the facts callback. It refers to the window
  // weakly, so the probe held by the window does not close a reference cycle.
  auto attributes = std::make_shared<SelectionAttributes>();
  attributes->window = WeakObject<GtkWindow>(window);
  attributes->snapshot_roots = context.snapshot_roots;
  attributes->begin_write = context.begin_write;
  attributes->rename = context.rename;
  attributes->refresh_folder_later = context.refresh_folder_later;
  attributes->contains_folder = contains_folder;
  // Mixed until the facts arrive, as no mode has been read yet. has_change() is false in that
  // state, so there is nothing to apply.
  attributes->read_only =
      new_attribute_check(translate(contains_folder ? "Read-only (Only applies to files in folder)" : "Read-only"), 2);
  set_access_key_underlines(GTK_WIDGET(attributes->read_only.button), 'r');
  // Used only to work out the first Hidden state: ".a" and a listed "b" give 1, ".a" and an
  // unlisted "b" give 2.
  std::vector<AttributeItem> shown_items;
  for (const Entry& e : entries) {
    AttributeItem item{e.uri, e.name, e.is_dir, false, false};
    if (auto list = dot_hidden_file_of(e.uri)) item.listed = is_listed_in_dot_hidden(list->c_str(), e.name);
    shown_items.push_back(std::move(item));
  }
  attributes->hidden = new_attribute_check(translate("Hidden"), common_hidden_state(shown_items));
  set_access_key_underlines(GTK_WIDGET(attributes->hidden.button), 'h');
  // Connected only after both checks are stored, since the handlers refer to the fields of
  // `attributes` and not to a local copy.
  connect_attribute_check(attributes, attributes->read_only);
  connect_attribute_check(attributes, attributes->hidden);
  gtk_box_append(checks, GTK_WIDGET(attributes->read_only.button));
  gtk_box_append(checks, GTK_WIDGET(attributes->hidden.button));
  new_field_caption(attribute_rows, translate("Attributes"), GTK_WIDGET(checks));
  align_row_captions(general);
  // Registered as trailing because the editor's probe is added later, when the facts are in.
  PropertiesWindow::add_trailing_change_probe(
      window, ChangeProbe{[attributes] { return attributes->has_changes(); },
                          [attributes](std::function<void(ApplyOutcome)> done) {
                            apply_selection_attributes(attributes, std::move(done));
                          }});

  // Splits the selection: a folder, a file and a link to a folder give one entry in `folders` and
  // two in `items`, the link with link_to_folder set.
  auto measure = std::make_unique<Measure>();
  for (const Entry& e : entries) {
    if (counts_as_folder(e))
      measure->folders.push_back(e.uri);
    else
      measure->items.push_back({e.uri, e.is_dir, e.size.value_or(0)});
  }
  measure->labels = labels;
  measure->alive = WeakObject<GtkLabel>(labels.contains);
  measure->token = token;
  measure_next(std::move(measure));

  gtk_box_append(security, GTK_WIDGET(new_quiet_label(translate("Reading file properties…"))));
  std::vector<std::string> locations;
  std::vector<bool> known_folders;
  for (const Entry& e : entries) {
    locations.push_back(facts_location(e));
    // The callback is optional, so it is tested before the call. It is asked about the entry's own
    // URI, not about the target in `locations`.
    known_folders.push_back(context.is_known_folder && context.is_known_folder(e.uri));
  }
  read_facts_in_order(std::move(locations), [attributes, weak = WeakObject<GtkBox>(security), known_folders,
                                             context](FactsList read) {
    Ref<GtkBox> page = weak.lock();
    Ref<GtkWindow> window = attributes->window.lock();
    // A closing window can still be alive when the answer arrives, so weak references alone are
    // not enough.
    if (!page || !window || PropertiesWindow::closing(window.get())) return;
    std::vector<ItemFacts> facts;
    for (auto& one : read) {
      if (!one) {  // one unreadable item: nothing can be applied to all
        // A partial list would pass for the whole selection and no longer match `known_folders` by
        // index.
        facts.clear();
        break;
      }
      facts.push_back(std::move(*one));
    }
    fill_selection_security(page.get(), attributes, facts, known_folders, context);
  });
  return self;
}

}  // namespace tw
