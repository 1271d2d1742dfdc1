/*
 * Builds the list-model objects of a folder view and answers questions about them. create_item
 * derives the sort keys, art and emblems from an entry up front, then moves the entry into the
 * item; further address and folder facts are computed on first use and kept there. Values that
 * arrive later, such as a folder size or Git state, go in a separate state block, and their
 * setters drop the cached group. A process-wide count of items holding a Git state is kept in step
 * by set_git_status and the finalizer.
 */
#include "tw-app/folder_view/item.hpp"

#include <atomic>
#include <new>

#include "tw-app/icons/file_icons.hpp"
#include "tw-core/archive/zip_location.hpp"
#include "tw-core/format/explorer_text.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/location/titles.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

namespace {

struct GroupSlot {
  Grouping grouping;
  GroupClocks clocks;
  std::shared_ptr<const ItemGroup> group;
};

// What other parts fill in after the item exists; allocated on the first such write.
struct ItemState {
  std::optional<FolderSizeResult> folder_size;
  std::optional<std::uint32_t> item_count;
  std::optional<GitState> git_status;
  std::optional<GroupSlot> group_cache;
};

// Items alive that hold a Git kind, in any store: when none does, a report without kinds has
// nothing to clear. Items may be released on a worker, hence atomic.
std::atomic<std::size_t> items_with_git_kind{0};

struct FileItemData {
  PreparedEntry prepared;
  std::unique_ptr<ItemState> state;
  ItemState& mutable_state() {
    if (!state) state = std::make_unique<ItemState>();
    return *state;
  }
};

}  // namespace
}  // namespace tw

struct _TwFileItem {
  GObject parent_instance;
  tw::FileItemData* data;
};

G_DEFINE_FINAL_TYPE(TwFileItem, tw_file_item, G_TYPE_OBJECT)

GType tw_file_item_register_type(void) { return tw_file_item_get_type(); }

static void tw_file_item_finalize(GObject* object) {
  auto* self = TW_FILE_ITEM(object);
  // An item released while still holding a Git state gives back its share of the count, or
  // any_git_status would stay true after the last such item is gone. The data is null if the
  // object was never filled by create_item.
  if (self->data != nullptr && self->data->state && self->data->state->git_status)
    tw::items_with_git_kind.fetch_sub(1, std::memory_order_relaxed);
  delete self->data;
  self->data = nullptr;
  G_OBJECT_CLASS(tw_file_item_parent_class)->finalize(object);
}

static void tw_file_item_class_init(TwFileItemClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = tw_file_item_finalize;
}

static void tw_file_item_init(TwFileItem* self) { self->data = nullptr; }

namespace tw {

namespace {

FileItemData& data_of(TwFileItem* item) {
  // g_error aborts the process, so the dereference below is reached only with an entry in place.
  if (item == nullptr || item->data == nullptr)
    g_error("FileItem::new is the only constructor and sets the entry");
  return *item->data;
}

std::string scheme_of(std::string_view address) {
  auto split = address_scheme(address);
  return split ? split->scheme : std::string();
}

std::string percent_decoded(std::string_view text) {
  auto decoded = percent_decode_address(text);
  return location_detail::make_valid_utf8(decoded ? std::string_view(*decoded) : text);
}

FolderPath make_folder_path(std::string text) {
  FolderPath p;
  p.key = fold_for_sort(text);
  p.text = std::move(text);
  return p;
}

// The folder a trashed entry came from: "/home/a/b.txt" gives "/home/a" and "/b.txt" gives "/".
// Trailing slashes go first, so "/home/a/" gives "/home" rather than "/home/a". An entry that is
// not trashed, a path without a slash and "/" itself all give an empty path.
FolderPath original_location_of(const Entry& e) {
  if (!e.trash_orig_path) return make_folder_path({});
  std::string path = *e.trash_orig_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return make_folder_path({});
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  if (path == "/") return make_folder_path({});
  return make_folder_path(location_detail::make_valid_utf8(parent));
}

}  // namespace

Emblems emblems_for_entry(const Entry& e) {
  Emblems out;
  if (e.is_virtual || e.trash_orig_path) return out;
  if (e.is_symlink) {
    out.link = true;
  } else if (!e.is_dir) {
    // A known content type decides alone; the name is consulted only when there is none, so a file
    // called "a.desktop" with type text/plain gets no link emblem.
    if (e.content_type)
      out.link = *e.content_type == "application/x-desktop";
    else
      out.link = location_detail::ascii_lowered(e.name).ends_with(".desktop");
  }
  // Write access that is not known gives no emblem; only a definite no does.
  out.read_only = e.can_write.has_value() && !*e.can_write;
  return out;
}

namespace {

// The text the known-folder table holds for an entry: the local path of a file address.
std::string entry_location(const Entry& e) {
  if (!e.uri.starts_with("file:")) return e.uri;
  gchar* path = g_filename_from_uri(e.uri.c_str(), nullptr, nullptr);
  std::string out = path != nullptr ? path : e.uri;
  g_free(path);
  return out;
}

}  // namespace

bool is_zip_archive_item(std::string_view name, const std::optional<std::string>& content_type) {
  // Only the last four bytes can make the ending: no character outside ASCII lower-cases to
  // ".zip", so the name is not lower-cased whole for every item listed.
  if (name.size() >= 4 && g_ascii_strncasecmp(name.data() + name.size() - 4, ".zip", 4) == 0) return true;
  return content_type && is_zip_content_class(classify_content_type(*content_type));
}

ItemArt art_for_entry(const Entry& e) {
  ItemArt art;
  // This test comes first so that a network computer gets its own art whatever its is_dir and
  // is_virtual flags say.
  if (e.is_network_computer()) {
    art.kind = ItemArt::Kind::Network;
    art.place = ItemArt::NetworkPlace::Computer;
    return art;
  }
  // Folders return before the zip test, so a real folder named "old.zip" keeps folder art.
  if (e.is_dir) {
    if (e.is_virtual) {
      art.kind = ItemArt::Kind::Network;
      art.place = e.kind == EntryKind::Shortcut ? ItemArt::NetworkPlace::Server
                                                : ItemArt::NetworkPlace::Share;
    } else {
      art.kind = ItemArt::Kind::Folder;
      if (const std::optional<StandardFolderKind> known = known_folder_of(entry_location(e))) {
        art.kind = ItemArt::Kind::StandardFolder;
        art.standard_folder = std::uint8_t(*known);
      }
    }
    return art;
  }
  if (is_zip_archive_item(e.name, e.content_type)) {
    art.kind = ItemArt::Kind::ZipFolder;
    return art;
  }
  art.kind = ItemArt::Kind::File;
  art.file = file_art_kind(e.name, e.content_type);
  return art;
}

namespace {

// `type_key` is the shared key of the entry's type label. The entry is moved once, into the item.
TwFileItem* create_item(Entry&& entry, std::shared_ptr<const SortKey> type_key) {
  auto* item = TW_FILE_ITEM(g_object_new(TW_TYPE_FILE_ITEM, nullptr));
  if (item->data != nullptr) g_error("a new FileItem has no entry yet");
  auto* data = new FileItemData;
  PreparedEntry& p = data->prepared;
  p.name_order = name_order_of_name(entry.name);
  p.type_sort_key = std::move(type_key);
  p.lowercase_name = lowercase_text(entry.name);
  p.art = art_for_entry(entry);
  p.emblems = emblems_for_entry(entry);
  // The move comes last: the name order, lowercase name, art and emblems above all read the entry,
  // which is left without its contents afterwards.
  p.entry = std::move(entry);
  item->data = data;
  return item;
}

}  // namespace

namespace file_item {

TwFileItem* create(Entry entry) {
  std::shared_ptr<const SortKey> type_key = shared_fold_for_sort(entry.type_label);
  return create_item(std::move(entry), std::move(type_key));
}

const PreparedEntry& entry(TwFileItem* item) { return data_of(item).prepared; }

// The returned reference points into the item and lasts as long as it does. A trashed entry
// answers with the folder it was deleted from, not its place in the trash; an address without a
// parent answers with its own display path.
const FolderPath& folder_path(TwFileItem* item) {
  const PreparedEntry& p = data_of(item).prepared;
  auto& f = p.facts();
  if (!f.folder_path) {
    if (p.entry.trash_orig_path) {
      f.folder_path = original_location_of(p.entry);
    } else {
      auto parent = parent_location(p.entry.uri);
      f.folder_path = make_folder_path(location_display_path(parent ? *parent : p.entry.uri));
    }
  }
  return *f.folder_path;
}

const FolderPath& original_location(TwFileItem* item) {
  const PreparedEntry& p = data_of(item).prepared;
  auto& f = p.facts();
  if (!f.original_location) f.original_location = original_location_of(p.entry);
  return *f.original_location;
}

const AddressFacts& address_facts(TwFileItem* item) {
  const PreparedEntry& p = data_of(item).prepared;
  auto& lazy = p.facts();
  if (!lazy.address_facts) {
    AddressFacts f;
    const std::string& uri = p.entry.uri;
    f.smb_share_root = is_smb_server_or_share(uri);
    const std::string scheme = scheme_of(uri);
    // Read-only as judged from the address alone: a snapshot, a "tw-zip:" address or a cloud
    // scheme. An address with no scheme skips the cloud test.
    f.read_only_by_path = is_snapshot_address({}, uri) || uri.starts_with("tw-zip:") ||
                          (!scheme.empty() && location_scheme_kind(scheme) == SchemeKind::Cloud);
    f.recent_row = scheme == "recent";
    lazy.address_facts = f;
  }
  return *lazy.address_facts;
}

namespace {

// An item's own address may hold bytes no typed address may (a name that is not UTF-8): the
// lenient reading keeps those, spelled canonically.
std::optional<std::string> canonical_form(const std::string& uri) {
  // Empty when normalising fails, yields nothing or changes nothing; in each case the caller uses
  // the address as it stands.
  auto canonical = normalise_item_location(uri);
  if (canonical && !canonical->empty() && *canonical != uri) return std::move(*canonical);
  return std::nullopt;
}

}  // namespace

const std::optional<std::string>& canonical_uri(TwFileItem* item) {
  const PreparedEntry& p = data_of(item).prepared;
  auto& f = p.facts();
  // Two levels of optional: the outer one says the work was done, the inner one whether a
  // different canonical form exists. An address that is already canonical is therefore stored as
  // an engaged outer with an empty inner, and is not normalised again.
  if (!f.canonical_uri) f.canonical_uri = canonical_form(p.entry.uri);
  return *f.canonical_uri;
}

std::string comparable_uri_of(const std::string& uri) {
  std::optional<std::string> canonical = canonical_form(uri);
  return canonical ? std::move(*canonical) : uri;
}

const std::string& comparable_uri(TwFileItem* item) {
  const auto& canonical = canonical_uri(item);
  return canonical ? *canonical : data_of(item).prepared.entry.uri;
}

std::string shown_name(TwFileItem* item, bool show_extensions) {
  const Entry& e = data_of(item).prepared.entry;
  const bool whole = e.is_dir || e.is_shortcut_link();
  // The tw:: prefix is needed: without it the lookup would stop at this function. The result is
  // the ending to hide, if any; when it is ".pdf", "report.pdf" loses four bytes and shows as
  // "report".
  auto tail = tw::shown_name(e.name, whole, show_extensions);
  std::string_view name(e.name);
  if (tail) name.remove_suffix(tail->size());
  return shown_with_visible_controls(name);
}

ItemArt stored_art(TwFileItem* item) { return data_of(item).prepared.art; }

std::optional<std::string> local_path(TwFileItem* item) {
  GFile* file = g_file_new_for_uri(data_of(item).prepared.entry.uri.c_str());
  char* path = g_file_get_path(file);
  g_object_unref(file);
  if (path == nullptr) return std::nullopt;
  std::string out(path);
  g_free(path);
  return out;
}

std::optional<FolderSizeResult> folder_size(TwFileItem* item) {
  const auto& d = data_of(item);
  return d.state ? d.state->folder_size : std::nullopt;
}

void set_folder_size(TwFileItem* item, std::optional<FolderSizeResult> result) {
  auto& s = data_of(item).mutable_state();
  s.folder_size = std::move(result);
  // item_group is given the item itself, while the cache is keyed only by grouping and clocks, so
  // a changed item must drop its cached group or risk serving a stale one. The other setters do
  // the same.
  s.group_cache.reset();
}

std::optional<std::uint32_t> item_count(TwFileItem* item) {
  const auto& d = data_of(item);
  return d.state ? d.state->item_count : std::nullopt;
}

void set_item_count(TwFileItem* item, std::uint32_t count) {
  auto& s = data_of(item).mutable_state();
  s.item_count = count;
  s.group_cache.reset();
}

std::optional<GitState> git_status(TwFileItem* item) {
  const auto& d = data_of(item);
  return d.state ? d.state->git_status : std::nullopt;
}

bool set_git_status(TwFileItem* item, std::optional<GitState> status) {
  auto& d = data_of(item);
  // Setting the same state again returns false before mutable_state is called, so nothing is
  // allocated and the cached group survives.
  if ((d.state ? d.state->git_status : std::nullopt) == status) return false;
  auto& s = d.mutable_state();
  // The count follows presence, not value: going from one state to another leaves it alone, while
  // empty to set adds one and set to empty takes one away.
  if (s.git_status.has_value() != status.has_value()) {
    if (status)
      items_with_git_kind.fetch_add(1, std::memory_order_relaxed);
    else
      items_with_git_kind.fetch_sub(1, std::memory_order_relaxed);
  }
  s.git_status = status;
  s.group_cache.reset();
  return true;
}

bool any_git_status() { return items_with_git_kind.load(std::memory_order_relaxed) != 0; }

std::shared_ptr<const ItemGroup> group(TwFileItem* item, const Grouping& grouping,
                                       const GroupClocks& clocks) {
  auto& s = data_of(item).mutable_state();
  // There is one slot, so asking with a second grouping replaces the first. Callers share
  // ownership, and a group they hold outlives a later reset of the cache.
  if (s.group_cache && s.group_cache->grouping == grouping && s.group_cache->clocks == clocks)
    return s.group_cache->group;
  auto computed = std::make_shared<const ItemGroup>(item_group(grouping, item, clocks));
  data_of(item).mutable_state().group_cache = GroupSlot{grouping, clocks, computed};
  return computed;
}

}  // namespace file_item

std::vector<TwFileItem*> file_items_from_entries(std::vector<Entry> entries) {
  std::vector<TwFileItem*> items;
  items.reserve(entries.size());
  // A folder's files mostly come in runs of one type: the run shares its label's key without
  // asking the shared table (a lock and a hash) for every item.
  std::string last_label;
  std::shared_ptr<const SortKey> last_key;
  for (Entry& e : entries) {
    // The null test matters for the first entry: an empty label would equal the fresh last_label
    // and pass on a null key. Labels A, A, B, A ask the table three times.
    if (!last_key || e.type_label != last_label) {
      last_key = shared_fold_for_sort(e.type_label);
      last_label = e.type_label;
    }
    items.push_back(create_item(std::move(e), last_key));
  }
  return items;
}

void append_entries(GListStore* store, std::vector<Entry> entries) {
  if (entries.empty()) return;
  std::vector<TwFileItem*> items = file_items_from_entries(std::move(entries));
  // The store takes its own reference to each item, so the creation references are dropped below.
  // One splice means one change signal for the whole batch.
  g_list_store_splice(store, g_list_model_get_n_items(G_LIST_MODEL(store)), 0,
                      reinterpret_cast<gpointer*>(items.data()), static_cast<guint>(items.size()));
  for (TwFileItem* item : items) g_object_unref(item);
}

std::string location_display_path(std::string_view address) {
  auto parts = parse_address(address);
  if (!parts) return percent_decoded(address);
  std::string path = percent_decoded(parts->path);
  if (location_scheme_kind(parts->scheme) == SchemeKind::Smb) {
    std::string host = parts->authority;
    if (std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    std::string out = "\\\\" + host;
    for (char c : path) out.push_back(c == '/' ? '\\' : c);
    return out;
  }
  return path;
}

std::string folder_size_text(const FolderSizeResult& result) {
  if (std::holds_alternative<SizeScanFailure>(result)) return translate("Unavailable");
  const auto& m = std::get<SizeMeasurement>(result);
  if (m.outcome == ScanOutcome::Scanning) return translate("Scanning…");
  if (m.outcome == ScanOutcome::Complete) return format_size(m.logical_bytes);
  // A scan that stopped early has counted only part of the folder, so its total is shown as a
  // lower bound.
  return "\u2265 " + format_size(m.logical_bytes);
}

std::string folder_size_tooltip(const FolderSizeResult& result) {
  constexpr std::string_view ctx = "folder size scan";
  if (const auto* f = std::get_if<SizeScanFailure>(&result))
    return translate_in_context(ctx, "error") + " · " + f->message + " · ";
  const auto& m = std::get<SizeMeasurement>(result);
  std::string word, note;
  // The words and notes are English catalogue keys, translated at the end; the word is looked up
  // within the folder size context.
  switch (m.outcome) {
    case ScanOutcome::Scanning: word = "scanning"; note = "Logical file bytes"; break;
    case ScanOutcome::Complete: word = "complete"; note = "Logical file bytes"; break;
    case ScanOutcome::Cancelled: word = "cancelled"; note = "Cancelled by user"; break;
    case ScanOutcome::TimeLimit: word = "partial"; note = "Time limit reached"; break;
    case ScanOutcome::ScanLimit: word = "partial"; note = "Scan limit reached"; break;
    default:
      word = "partial";
      note = "Some links, mounts, snapshot collections or unreadable entries were excluded";
      break;
  }
  std::string when;
  if (m.taken_at && m.taken_at->seconds >= 0) when = long_time_text(true, m.taken_at->seconds);
  return translate_in_context(ctx, word) + " · " + translate(note) + " · " + when;
}

}  // namespace tw
