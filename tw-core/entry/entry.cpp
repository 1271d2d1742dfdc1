/*
 * Turns what GIO reports about a file, or bare parts such as an address and a name, into Entry
 * records, and holds the name, type and address rules those records rest on. The main path settles
 * the name first, then the content type, then classifies the folder; the label, size and hidden
 * mark are worked out from those results, so the order of the steps matters. Icons pass through a
 * per-thread cache, so that entries with equal icons share one GVariant. Type guesses are
 * remembered too: one slot behind a mutex for names no glob matches, and a per-thread map for
 * extensions.
 */
#include "tw-core/entry/entry.hpp"

#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/entry/cloud_names.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/name_globs.hpp"
#include "tw-core/entry/type_names.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/integration/file_info.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/text_util.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

using location_detail::make_valid_utf8;

// An address without a scheme gives an empty string, so a comparison such as == "file" simply
// fails for a bare path.
std::string scheme_of(std::string_view address) {
  auto split = address_scheme(address);
  return split ? split->scheme : std::string();
}

bool is_remote_kind(SchemeKind kind) {
  return kind == SchemeKind::Smb || kind == SchemeKind::Device || kind == SchemeKind::Server ||
         kind == SchemeKind::Cloud;
}

// A program page, or a trash:, recent: or network: folder.
bool is_virtual_page(std::string_view address) {
  if (classify_location_text(address) != PageKind::Folder) return true;
  return is_gio_virtual_location(address);
}

// g_icon_serialize hands over a full reference, or null for an icon it cannot serialise. adopt
// takes that reference without adding one, so it must not be released here.
VariantRef serialize_icon(GIcon* icon) {
  if (icon == nullptr) return {};
  GVariant* v = g_icon_serialize(icon);
  return VariantRef::adopt(v);
}

// Files of one type share one serialised icon: a folder of many .txt files holds one copy.
VariantRef interned_icon(GIcon* icon) {
  if (icon == nullptr) return {};
  struct Interned {
    Ref<GIcon> icon;
    VariantRef variant;
  };
  // Per thread, so no lock is needed. The list is searched from front to back and holds at most 64
  // icons; when full, the one added first goes, however recently it was used. Entries keep their
  // own reference to a dropped variant.
  thread_local std::vector<Interned> recent;
  // g_icon_equal compares what the icons describe, so two separate GIcon objects with the same
  // names still share a slot.
  for (auto& slot : recent)
    if (g_icon_equal(slot.icon.get(), icon)) return slot.variant;
  VariantRef variant = serialize_icon(icon);
  if (!variant) return {};
  if (recent.size() >= 64) recent.erase(recent.begin());
  recent.push_back({Ref<GIcon>::share(icon), variant});
  return variant;
}

// The cache takes its own reference to a new icon, so the one from g_themed_icon_new is released
// here in either case.
VariantRef themed_icon(const char* name) {
  GIcon* icon = g_themed_icon_new(name);
  VariantRef out = interned_icon(icon);
  g_object_unref(icon);
  return out;
}

// Counts code points, not bytes: "é.txt" is 6 bytes in composed UTF-8 but gives 5. The length is
// passed along because a string_view need not end in a null byte.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

}  // namespace

std::string guess_type_from_name(std::string_view name, bool* certain) {
  // Every name no glob matches gets GIO's one answer for such a name: asked once.
  struct Unmatched {
    std::string type;
    bool certain = false;
  };
  static std::mutex unmatched_mutex;
  static std::optional<Unmatched> unmatched;
  const bool no_match = no_glob_matches(name);
  if (no_match) {
    // The lock covers only the look at the slot, not the GIO call below. Threads that find it
    // empty at the same time each ask GIO and each store the answer.
    std::lock_guard lock(unmatched_mutex);
    if (unmatched) {
      if (certain != nullptr) *certain = unmatched->certain;
      return unmatched->type;
    }
  }
  // GIO wants a null-terminated string, which a string_view does not promise.
  std::string copy(name);
  gboolean uncertain = TRUE;
  char* type = g_content_type_guess(copy.c_str(), nullptr, 0, &uncertain);
  std::string out = type != nullptr ? type : "";
  g_free(type);
  // GIO reports uncertainty while callers ask for certainty, hence the inversion here and in the
  // stored slot.
  if (certain != nullptr) *certain = uncertain == FALSE;
  if (no_match) {
    std::lock_guard lock(unmatched_mutex);
    unmatched = Unmatched{out, uncertain == FALSE};
  }
  return out;
}

EntryKind entry_kind_from_gio(GFileType type) noexcept {
  switch (type) {
    case G_FILE_TYPE_DIRECTORY: return EntryKind::Directory;
    case G_FILE_TYPE_REGULAR: return EntryKind::File;
    case G_FILE_TYPE_SYMBOLIC_LINK: return EntryKind::Symlink;
    case G_FILE_TYPE_SPECIAL: return EntryKind::Special;
    case G_FILE_TYPE_MOUNTABLE: return EntryKind::Mountable;
    case G_FILE_TYPE_SHORTCUT: return EntryKind::Shortcut;
    default: return EntryKind::Unknown;
  }
}

// Only the last dot counts, and it must have text on both sides: "a.tar.gz" gives ".gz", while
// ".bashrc", "notes." and "README" give nothing. The extension must also map to a known type. The
// result points into the caller's text and is valid only as long as that is.
std::optional<std::string_view> hideable_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string_view ext = name.substr(dot);
  // The cache key is lowercased so that ".TXT" and ".txt" share one answer; the returned slice
  // keeps the spelling of the name.
  char* lower = g_utf8_strdown(ext.data(), static_cast<gssize>(ext.size()));
  std::string key(lower);
  g_free(lower);
  // One guess per extension and thread: a folder of many .txt files asks GIO once.
  thread_local std::unordered_map<std::string, bool> known_extension_cache;
  auto found = known_extension_cache.find(key);
  if (found == known_extension_cache.end()) {
    // The made-up stem turns the extension into a whole file name, such as "name.txt", so the
    // answer depends on the extension alone and can be reused for other names.
    std::string type = guess_type_from_name("name" + key);
    bool known = !type.empty() && !g_content_type_is_unknown(type.c_str());
    found = known_extension_cache.emplace(std::move(key), known).first;
  }
  if (!found->second) return std::nullopt;
  return ext;
}

// A link whose name ends in a known extension, such as "report.pdf", is treated as that type of
// file; a link named "Projects" counts as a shortcut.
bool is_shortcut_link(std::string_view address, std::string_view name, bool is_link,
                      bool is_virtual) {
  if (!is_link || is_virtual) return false;
  if (scheme_of(address) == "recent") return false;
  return !hideable_extension(name).has_value();
}

bool Entry::is_shortcut_link() const {
  return tw::is_shortcut_link(uri, name, is_symlink, is_virtual);
}

// Tells a computer by its icon: the stored variant is turned back into an icon and only the first
// themed name is compared. The names belong to the icon, so the comparison comes before the unref.
bool Entry::is_network_computer() const {
  if (kind != EntryKind::Shortcut || !is_virtual || !serialized_icon) return false;
  GIcon* icon = g_icon_deserialize(serialized_icon.get());
  if (icon == nullptr) return false;
  bool computer = false;
  if (G_TYPE_CHECK_INSTANCE_TYPE(icon, g_themed_icon_get_type())) {
    const char* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    computer = names != nullptr && names[0] != nullptr && std::string_view(names[0]) == "computer";
  }
  g_object_unref(icon);
  return computer;
}

// Unlike hideable_extension, this asks nothing about the type: "data.xyz" gives 4 even if no type
// is known for it, and "photo.tar.gz" gives 9. Folders, shortcuts, and names with no dot or only a
// leading one count whole.
std::size_t Entry::extension_text() const {
  if (is_dir || is_shortcut_link()) return char_count(name);
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return char_count(name);
  return char_count(std::string_view(name).substr(0, dot));
}

std::string folder_class_label(FolderClass folder_class) {
  switch (folder_class) {
    case FolderClass::NetworkShare: return translate("Network share");
    case FolderClass::NetworkLocation: return translate("Network location");
    case FolderClass::Computer: return translate("Computer");
    default: return translate("File folder");
  }
}

// Starts from nine dashes and fills in one triple each for owner, group and others. A special bit
// takes the execute place, in lower case when execute is also set and in capitals when not: 04755
// gives "rwsr-xr-x", 01666 gives "rw-rw-rwT".
std::string EntryMeta::permissions_text() const {
  if (!permissions) return {};
  const std::uint32_t m = *permissions;
  std::string out(9, '-');
  auto triple = [&](int at, std::uint32_t r, std::uint32_t w, std::uint32_t x, std::uint32_t special,
                    char set_exec, char set_plain) {
    if (m & r) out[at] = 'r';
    if (m & w) out[at + 1] = 'w';
    if (m & special)
      out[at + 2] = (m & x) ? set_exec : set_plain;
    else if (m & x)
      out[at + 2] = 'x';
  };
  triple(0, 0400, 0200, 0100, 04000, 's', 'S');
  triple(3, 040, 020, 010, 02000, 's', 'S');
  triple(6, 04, 02, 01, 01000, 't', 'T');
  return out;
}

bool is_local_file_uri(std::string_view address) {
  if (address.size() < 8 || !address.starts_with("file://") || address[7] != '/') return false;
  // Without an escape or a fragment the address always converts: skip the GFile (a menu asks
  // this of every selected item).
  if (address.find_first_of("%#") == std::string_view::npos) return true;
  std::string copy(address);
  GFile* file = g_file_new_for_uri(copy.c_str());
  // GIO gives no path for an address that cannot be converted, for instance one with an escaped
  // slash (%2F), and such an address is not local.
  char* path = g_file_get_path(file);
  g_object_unref(file);
  bool local = path != nullptr;
  g_free(path);
  return local;
}

bool is_remote_location(const Entry& entry) {
  return is_remote_location(entry.uri) || (entry.target_uri && is_remote_location(*entry.target_uri)) ||
         (entry.meta.recent_target && is_remote_location(*entry.meta.recent_target));
}

std::string entry_attributes(GFile* file) {
  return std::string(g_file_has_uri_scheme(file, "file") ? LOCAL_ENTRY_ATTRIBUTES : ENTRY_ATTRIBUTES);
}

std::string entry_attributes(std::string_view address) {
  // An address without a scheme is a local path.
  const auto scheme = address_scheme(address);
  return std::string(!scheme || scheme->scheme == "file" ? LOCAL_ENTRY_ATTRIBUTES : ENTRY_ATTRIBUTES);
}

// The info may carry any subset of attributes; those read directly are first checked for presence.
// Without standard::is-hidden the hidden mark comes from item_is_hidden, which may block, so such
// calls belong off the main thread.
Entry Entry::from_file_info(GFile* file, GFileInfo* info) {
  Entry e;
  char* uri = g_file_get_uri(file);
  e.uri = uri;
  g_free(uri);
  const std::string scheme = scheme_of(e.uri);
  const SchemeKind scheme_kind = location_scheme_kind(scheme);

  bool regular = false;
  bool shortcut_type = false;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
    GFileType type = g_file_info_get_file_type(info);
    e.kind = entry_kind_from_gio(type);
    regular = type == G_FILE_TYPE_REGULAR;
    shortcut_type = type == G_FILE_TYPE_SHORTCUT;
  }

  if (auto display = file_info_string(info, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)) {
    e.name = std::move(*display);
  } else {
    // Without a display name, the raw name is tried, then the file's base name, then the whole
    // address. The first two are bytes in the file system's encoding, so they are made valid UTF-8
    // before use.
    const char* raw = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_NAME)
                          ? g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_STANDARD_NAME)
                          : nullptr;
    if (raw != nullptr && *raw != '\0') {
      e.name = make_valid_utf8(raw);
    } else {
      char* base = g_file_get_basename(file);
      if (base != nullptr && *base != '\0') e.name = make_valid_utf8(base);
      g_free(base);
      if (e.name.empty()) e.name = e.uri;
    }
  }

  std::optional<std::string> content_type =
      file_info_string(info, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE);
  if (content_type) {
    // This type says only that the file is empty. A certain guess from the name replaces it, so an
    // empty "notes.txt" can still show as text; with an uncertain guess it stays.
    if (*content_type == "application/x-zerosize") {
      bool certain = false;
      std::string guess = guess_type_from_name(e.name, &certain);
      if (certain && !guess.empty()) content_type = std::move(guess);
    }
  } else if (is_remote_kind(scheme_kind) && regular) {
    // Only a regular file on a remote kind of location gets a substitute type: GIO's fast type
    // first, then a guess from the name. A generic or empty answer is dropped, leaving the type
    // unset.
    content_type = file_info_string(info, G_FILE_ATTRIBUTE_STANDARD_FAST_CONTENT_TYPE);
    if (!content_type) content_type = guess_type_from_name(e.name);
    if (*content_type == "application/octet-stream" || content_type->empty())
      content_type.reset();
  }
  e.content_type = content_type;

  const auto target_attr = file_info_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
  const bool virtual_flag =
      file_info_flag(info, G_FILE_ATTRIBUTE_STANDARD_IS_VIRTUAL).value_or(false);
  // Needs the content type and kind settled above. Its answer, not the kind, decides is_dir, so an
  // item of kind Shortcut can still be a folder.
  FolderClassification cls = classify_folder(content_type, target_attr, e.uri, e.kind, virtual_flag);
  e.target_uri = std::move(cls.target);
  e.is_virtual = cls.is_virtual;
  e.can_operate = cls.can_operate;
  e.is_dir = cls.folder_class != FolderClass::NotFolder;

  e.is_symlink = file_info_flag(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK).value_or(false);

  // The rule of is_shortcut_link, narrowed to plain folders and files: a link classed as a network
  // share, network location or computer keeps the label of its class.
  if ((cls.folder_class == FolderClass::FileFolder || cls.folder_class == FolderClass::NotFolder) &&
      e.is_symlink && !e.is_virtual && scheme != "recent" && !hideable_extension(e.name)) {
    e.type_label = translate("Shortcut");
  } else {
    std::optional<std::string> type_for_label = content_type;
    // "inode/symlink" tells nothing about what the link stands for, so the label is taken from the
    // name instead. The stored content_type is left as it was.
    if (e.is_symlink && content_type && *content_type == "inode/symlink")
      type_for_label = guess_type_from_name(e.name);
    e.type_label = friendly_type_name_for_mime(cls.folder_class, type_for_label, e.name);
  }

  if (cls.folder_class == FolderClass::NotFolder &&
      g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE))
    e.size = g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_STANDARD_SIZE);

  // GIO's mark where it was asked for. A local file is asked without it (LOCAL_ENTRY_ATTRIBUTES)
  // and read by the program itself, as are the items of shorter lists of attributes.
  bool marked = false;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN)) {
    marked = g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_STANDARD_IS_HIDDEN);
  } else {
    // The raw name is passed rather than e.name, which may be a display form; null lets
    // item_is_hidden take the base name.
    const char* raw_name = g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_NAME)
                               ? g_file_info_get_attribute_byte_string(info, G_FILE_ATTRIBUTE_STANDARD_NAME)
                               : nullptr;
    marked = item_is_hidden(file, raw_name);
  }
  // A trailing "$" marks a hidden share by Windows convention, as in "C$"; on anything but a
  // network share it has no effect.
  e.is_hidden = marked || (cls.folder_class == FolderClass::NetworkShare && e.name.ends_with('$'));

  e.modified = file_info_time(info, G_FILE_ATTRIBUTE_TIME_MODIFIED);
  e.trash_orig_path = file_info_attribute_text(info, G_FILE_ATTRIBUTE_TRASH_ORIG_PATH);
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_TRASH_DELETION_DATE)) {
    // The date is null when its text cannot be parsed, and the field then stays unset. The
    // returned GDateTime is owned here.
    if (GDateTime* date = g_file_info_get_deletion_date(info)) {
      e.trash_deletion_date = g_date_time_to_unix(date);
      g_date_time_unref(date);
    }
  }
  e.can_rename = file_info_flag(info, G_FILE_ATTRIBUTE_ACCESS_CAN_RENAME);
  e.can_trash = file_info_flag(info, G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH);
  e.can_delete = file_info_flag(info, G_FILE_ATTRIBUTE_ACCESS_CAN_DELETE);
  e.can_write = file_info_flag(info, G_FILE_ATTRIBUTE_ACCESS_CAN_WRITE);
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_ICON))
    e.serialized_icon = interned_icon(g_file_info_get_icon(info));

  // Replaces the whole of e.meta, so the targets below have to be set after it or they would be
  // lost.
  e.meta = read_entry_meta(info);
  if (scheme == "recent" && target_attr) {
    // A file: target is kept only if it converts to a local path. Other targets are normalised
    // first and dropped if they lead to a program page or a virtual folder such as trash:.
    if (scheme_of(*target_attr) == "file") {
      if (is_local_file_uri(*target_attr)) e.meta.recent_target = *target_attr;
    } else if (auto normalised = normalise_location(*target_attr);
               normalised && !normalised->empty() && !is_virtual_page(*normalised)) {
      e.meta.recent_target = *normalised;
    }
  }
  if (scheme == "trash" && target_attr && scheme_of(*target_attr) == "file" &&
      is_local_file_uri(*target_attr))
    e.meta.trash_file = *target_attr;
  // Only an https address without control characters is kept as a web target; with http, for
  // example, the field stays unset.
  if (shortcut_type && scheme_kind == SchemeKind::Cloud && target_attr &&
      scheme_of(*target_attr) == "https" && !contains_control_character(*target_attr))
    e.meta.web_target = *target_attr;

  remember_cloud_display_name(e.uri, e.name);
  return e;
}

// Builds an entry without a GFileInfo: the type is guessed from the name, and a leading dot alone
// decides is_hidden, with no look at a ".hidden" list. A size given for a folder is ignored.
// can_write stays unset, while renaming, trashing and deleting are refused outright.
Entry Entry::from_parts(std::string_view address, std::string_view name, bool is_folder,
                        std::optional<std::uint64_t> size, bool has_time, std::int64_t time) {
  Entry e;
  e.uri = address;
  e.name = name;
  e.kind = is_folder ? EntryKind::Directory : EntryKind::File;
  e.is_dir = is_folder;
  e.can_operate = true;
  if (is_folder) {
    e.type_label = friendly_type_name_for_mime(FolderClass::FileFolder, std::nullopt, name);
    e.serialized_icon = themed_icon("folder");
  } else {
    e.content_type = guess_type_from_name(name);
    e.type_label = friendly_type_name_for_mime(FolderClass::NotFolder, e.content_type, name);
    e.size = size;
    GIcon* icon = g_content_type_get_icon(e.content_type->c_str());
    // Shared by every entry of the type: a million search hits would each hold a copy.
    e.serialized_icon = interned_icon(icon);
    if (icon != nullptr) g_object_unref(icon);
  }
  // A time of zero or below counts as no time, even when has_time is set.
  if (has_time && time > 0) e.modified = time;
  e.is_hidden = name.starts_with('.');
  e.can_rename = false;
  e.can_trash = false;
  e.can_delete = false;
  return e;
}

// The entry is its own target, and can_operate keeps its default of false. Kind Shortcut together
// with is_virtual is what is_network_computer looks for, so passing "computer" as icon_name makes
// that test true.
Entry Entry::virtual_place(std::string_view address, std::string_view name,
                           FolderClass folder_class, const char* icon_name) {
  Entry e;
  e.uri = address;
  e.name = name;
  e.kind = EntryKind::Shortcut;
  e.is_dir = true;
  e.is_virtual = true;
  e.target_uri = std::string(address);
  e.type_label = friendly_type_name_for_mime(folder_class, std::nullopt, name);
  e.can_rename = false;
  e.can_trash = false;
  e.can_delete = false;
  e.can_write = false;
  e.serialized_icon = themed_icon(icon_name);
  return e;
}

}  // namespace tw
