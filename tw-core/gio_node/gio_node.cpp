#include "tw-core/gio_node/gio_node.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "tw-core/gio_node/dir_walk.hpp"
#include "tw-core/gio_node/host_trash.hpp"
#include "tw-core/gio_node/into_admin.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

// What is not a folder, regular file or link becomes Other, G_FILE_TYPE_UNKNOWN included. The
// result is never ItemKind::Unknown, so delete_gio_tree does not look a second time at a child
// whose listing gave no usable type; it goes straight to the delete.
ItemKind kind_of_type(GFileType type) {
  switch (type) {
    case G_FILE_TYPE_DIRECTORY: return ItemKind::Folder;
    case G_FILE_TYPE_REGULAR: return ItemKind::File;
    case G_FILE_TYPE_SYMBOLIC_LINK: return ItemKind::Link;
    default: return ItemKind::Other;
  }
}

namespace {

// The microseconds are an attribute of their own and have to be asked for beside the seconds.
// Device and inode belong together, because query_state builds an identity only when both came
// back. An attribute dropped from this list would read as absent there.
constexpr const char* kStateAttributes =
    "standard::type,standard::size,unix::mode,time::modified,time::modified-usec,unix::device,"
    "unix::inode";

// Takes over a string that GLib allocated: copies it, then releases it with g_free. Null gives an
// empty string, so callers that must tell null from empty test the pointer first, as file_name and
// local_path do.
std::string take_string(char* text) {
  if (text == nullptr) return {};
  std::string result(text);
  g_free(text);
  return result;
}

// An interrupted query may come back with some other error, so the cancellable has the last word
// and the given error is dropped. A null cancellable counts as not cancelled.
NodeError cancelled_or(GCancellable* cancellable, NodeError error) {
  if (g_cancellable_is_cancelled(cancellable)) return NodeError::cancelled();
  return error;
}

bool both_local(const GioNode& a, const GioNode& b) { return a.is_local_path() && b.is_local_path(); }

NodeError not_native_move_error() {
  return {NodeError::Kind::NotSupported,
          translate("A native move is not supported here. Cross-filesystem/cross-share moves are "
                    "deliberately disabled. Copy, verify, then trash the source separately.")};
}

// Kept apart from NotSupported so that a caller can tell a missing one-step replace from a missing
// move and choose another way to replace the target.
NodeError no_direct_overwrite_error() {
  return {NodeError::Kind::ReplaceUnsupported, translate("The backend does not support direct overwrite.")};
}

// NO_FALLBACK_FOR_MOVE keeps GIO from copying and then deleting where no native move exists, and
// NOFOLLOW_SYMLINKS moves a link as itself. The overwrite bit is passed on to native_move_error as
// well, since the same GIO failure means something different when a replace was asked for.
NodeResult<void> gio_move(GFile* from, GFile* to, GFileCopyFlags flags, GCancellable* cancellable) {
  GError* error = nullptr;
  if (g_file_move(from, to,
                  static_cast<GFileCopyFlags>(flags | G_FILE_COPY_NO_FALLBACK_FOR_MOVE |
                                              G_FILE_COPY_NOFOLLOW_SYMLINKS |
                                              G_FILE_COPY_ALL_METADATA),
                  cancellable, nullptr, nullptr, &error))
    return {};
  return std::unexpected(native_move_error(error, (flags & G_FILE_COPY_OVERWRITE) != 0));
}

// The deletion walk for locations without a local path: a link is deleted as itself, and only a
// real folder (looked at without following links) is listed. Only a Folder or Unknown kind is
// looked at; children take their kind from the listing.
NodeResult<void> delete_gio_tree(GFile* file, GCancellable* cancellable,
                                 const DeleteObserver& observer, ItemKind kind, int depth) {
  // The cancel check is made before the observer and again after it, because the observer is
  // foreign code that can take time or cause the cancel itself. Nothing of the item has been
  // touched at either point.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (observer) {
    // The observer can veto: its error is returned as it is and ends the whole walk, not just this
    // item.
    if (auto allowed = observer(take_string(g_file_get_uri(file))); !allowed) return allowed;
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  }
  // The item the caller named has depth 0, so one at depth kMaxFolderDepth is still handled and
  // the next level down is refused. Siblings deleted before the walk reached that level stay
  // deleted.
  if (depth > kMaxFolderDepth) return std::unexpected(folder_depth_limit_error());
  GError* error = nullptr;
  if (kind == ItemKind::Folder || kind == ItemKind::Unknown) {
    Ref<GFileInfo> info = adopt(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                  G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable,
                                                  &error));
    if (!info) return std::unexpected(io_error_from_glib(error));
    kind = kind_of_type(g_file_info_get_file_type(info.get()));
  }
  if (kind == ItemKind::Folder) {
    auto children = list_children(
        file, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE, cancellable);
    if (!children) return std::unexpected(children.error());
    // Children go before their folder, since a folder that still has entries cannot be deleted.
    // The first failure ends the walk: with children a and b where b fails, a is gone while b and
    // the folder remain.
    for (const ListedChild& child : *children)
      if (auto removed =
              delete_gio_tree(child.file.get(), cancellable, observer,
                              kind_of_type(g_file_info_get_file_type(child.info.get())), depth + 1);
          !removed)
        return removed;
  }
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (!g_file_delete(file, cancellable, &error)) return std::unexpected(io_error_from_glib(error));
  return {};
}

// A back end's root has no parent.
NodeResult<void> refuse_root(const GioNode& node) {
  if (!node.parent())
    return std::unexpected(NodeError::failed(translate("Filesystem roots cannot be changed as items.")));
  return {};
}

// This holder and the next are function-local statics, built on first use, so registering a
// deleter does not depend on the order in which global objects are initialised.
std::mutex& admin_deleter_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The reference carries no lock of its own: hold admin_deleter_mutex while reading or assigning
// through it.
AdminFolderDeleter& admin_deleter() {
  static AdminFolderDeleter deleter;
  return deleter;
}

NodeError no_admin_deleter() {
  return {NodeError::Kind::NotSupported,
          translate("This build has no administrator deletion helper, so a whole folder cannot be "
                    "deleted under admin://. Delete the items inside it one at a time, or install "
                    "the distribution package of Tidewell.")};
}

// An admin: folder goes whole to the administrator deletion; everything else that is not local
// is walked through GIO.
NodeResult<void> delete_node_permanently(const GioNode& node, ItemKind kind,
                                         std::optional<ItemIdentity> expected,
                                         GCancellable* cancellable, const DeleteObserver& observer) {
  // Roots are refused before a road is chosen, so the local, administrator and walked deletions
  // are all covered by this one test.
  if (auto allowed = refuse_filesystem_root(node); !allowed) return allowed;
  if (node.is_local_path()) return delete_local_item(*node.local_path(), kind, cancellable, observer);
  // A kind already known as file, link or other skips this look and is deleted as one item by the
  // walk. A Folder is queried again just like an Unknown, because the identity handed to the
  // deleter has to come from a fresh look.
  if (g_file_has_uri_scheme(node.file(), "admin") &&
      (kind == ItemKind::Folder || kind == ItemKind::Unknown)) {
    GError* error = nullptr;
    Ref<GFileInfo> info = adopt(g_file_query_info(
        node.file(),
        G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_UNIX_DEVICE "," G_FILE_ATTRIBUTE_UNIX_INODE,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
    if (!info) return std::unexpected(io_error_from_glib(error));
    kind = kind_of_type(g_file_info_get_file_type(info.get()));
    if (kind == ItemKind::Folder) {
      // The deleter is given the folder's device and inode beside its address. Without both there
      // would be nothing to tell this folder from another at the same address, so the deletion
      // stops here.
      if (!g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_UNIX_DEVICE) ||
          !g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_UNIX_INODE))
        return std::unexpected(NodeError::failed(translate_format(
            "{uri} could not be identified, so it was not deleted as administrator.",
            {{"uri", node.uri()}})));
      const ItemIdentity identity{
          g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_DEVICE),
          g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_UNIX_INODE)};
      // The function is copied under the lock and called after the lock is released. A long
      // deletion therefore does not block set_admin_folder_deleter, and a replacement made
      // meanwhile does not destroy the function that is running.
      AdminFolderDeleter deleter;
      {
        std::lock_guard lock(admin_deleter_mutex());
        deleter = admin_deleter();
      }
      if (!deleter) return std::unexpected(no_admin_deleter());
      return deleter(node.uri(), identity, expected, cancellable, observer);
    }
  }
  // The kind may have been settled by the look above: an administrator link that came in as
  // Unknown arrives here as Link, and the walk does not query it again.
  return delete_gio_tree(node.file(), cancellable, observer, kind, 0);
}

}  // namespace

// The lazy cell is made only when no stored name was handed in, so a name the caller already knows
// is not queried later.
GioNode::GioNode(Ref<GFile> file, std::optional<std::string> stored_name)
    : file_(std::move(file)), stored_name_(std::move(stored_name)) {
  // Only Google Drive names its items by ids: no other node pays for the cell.
  if (!stored_name_ && file_ && g_file_has_uri_scheme(file_.get(), "google-drive"))
    lazy_name_ = std::make_shared<LazyName>();
}

// The copy name wins whenever it is present, even if it then proves unusable. Slashes are replaced
// in the display name alone: no copy name with display name "a/b" gives "a-b", while the copy name
// "a/b" gives nothing.
std::optional<std::string> stored_name_from(const char* copy_name, const char* display_name) {
  std::string candidate;
  if (copy_name != nullptr) {
    candidate = copy_name;
  } else if (display_name != nullptr) {
    candidate = display_name;
    std::ranges::replace(candidate, '/', '-');
  }
  // None of these can name one entry in a folder: an empty name or "." means the folder itself,
  // ".." its parent, and a slash reaches to another level.
  if (candidate.empty() || candidate == "." || candidate == ".." ||
      candidate.find('/') != std::string::npos)
    return std::nullopt;
  return candidate;
}

const std::optional<std::string>& GioNode::stored_name() const {
  if (stored_name_ || !lazy_name_) return stored_name_;
  // Concurrent callers wait here until the first one has finished, and later calls read the result
  // without a query. A query that fails also uses up the one run, so the name then stays empty for
  // this cell and is not asked for again.
  std::call_once(lazy_name_->once, [this] {
    const std::string address = uri();
    // The scheme with its "://" is 15 characters, which serves both as the least length and as the
    // part compared, without regard to ASCII case.
    if (address.size() < 15 || g_ascii_strncasecmp(address.c_str(), "google-drive://", 15) != 0)
      return;
    // There is no cancellable and no error to collect: a failure here only means that file_name
    // falls back to the base name.
    Ref<GFileInfo> info = adopt(g_file_query_info(
        file_.get(), G_FILE_ATTRIBUTE_STANDARD_COPY_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
    if (!info) return;
    const char* copy = g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_COPY_NAME)
                           ? g_file_info_get_attribute_string(info.get(),
                                                              G_FILE_ATTRIBUTE_STANDARD_COPY_NAME)
                           : nullptr;
    const char* shown =
        g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)
            ? g_file_info_get_attribute_string(info.get(), G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME)
            : nullptr;
    lazy_name_->name = stored_name_from(copy, shown);
  });
  return lazy_name_->name;
}

// The result is a copy. A node that is already a GioNode brings its stored name along, while any
// other implementation is rebuilt from its address and has to find its name afresh.
GioNode as_gio_node(const ItemNode& node) {
  if (const auto* gio = dynamic_cast<const GioNode*>(&node)) return *gio;
  return GioNode::from_uri(node.gfile_uri_string());
}

GioNode GioNode::from_uri(std::string_view uri) {
  // The string copy supplies the terminating zero that a string_view does not promise and GLib
  // needs.
  return GioNode(adopt(g_file_new_for_uri(std::string(uri).c_str())));
}

GioNode GioNode::from_path(const std::string& path) {
  return GioNode(adopt(g_file_new_for_path(path.c_str())));
}

std::string GioNode::uri() const { return take_string(g_file_get_uri(file_.get())); }

// The choices are tried in order: stored name, base name, full address. On Google Drive the base
// name is an id, which is why the stored name comes first, and the first call there can wait for a
// query. The bytes are returned raw and need not be valid UTF-8.
std::string GioNode::file_name() const {
  if (const auto& stored = stored_name()) return *stored;
  if (char* base = g_file_get_basename(file_.get())) return take_string(base);
  return uri();
}

namespace {

// Invalid bytes become replacement characters, so two different raw names can end up equal. The
// result suits display; where the real bytes matter, use file_name.
std::string valid_text(const std::string& raw) {
  return take_string(g_utf8_make_valid(raw.data(), static_cast<gssize>(raw.size())));
}

}  // namespace

std::string address_display_basename(std::string_view address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(address).c_str()));
  if (char* base = g_file_get_basename(file.get())) return valid_text(take_string(base));
  return take_string(g_file_get_parse_name(file.get()));
}

std::string address_parse_name(std::string_view address) {
  Ref<GFile> file = adopt(g_file_new_for_uri(std::string(address).c_str()));
  return take_string(g_file_get_parse_name(file.get()));
}

std::string GioNode::item_name() const { return valid_text(file_name()); }

std::optional<std::string> GioNode::local_path() const {
  char* path = g_file_get_path(file_.get());
  if (path == nullptr) return std::nullopt;
  return take_string(path);
}

// This test decides whether system calls may be used. A path alone is not enough, because GVfs can
// give a path to a remote item through its FUSE mount; the address must also have the file scheme.
bool GioNode::is_local_path() const {
  return g_file_has_uri_scheme(file_.get(), "file") && local_path().has_value();
}

namespace {

// An address prefix whose items follow device rules although their scheme is not mtp. The root is
// stored without trailing slashes, the form that device_rules and remove_mtp_stand_in compare
// against.
struct StandIn {
  std::string root;
  DeviceRules rules;
};

std::mutex& stand_in_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<StandIn>& stand_ins() {
  static std::vector<StandIn> list;
  return list;
}

// Nothing is returned both for an address that cannot be parsed and for one without a host.
// device_rules turns that into an empty device name, which same_mtp_device refuses to match.
std::optional<std::string> uri_host(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  std::optional<std::string> result;
  if (const char* h = g_uri_get_host(parsed)) result = h;
  g_uri_unref(parsed);
  return result;
}

}  // namespace

void add_mtp_stand_in(std::string root_uri, std::string device, bool moves_between_folders) {
  while (root_uri.size() > 1 && root_uri.back() == '/') root_uri.pop_back();
  std::lock_guard lock(stand_in_mutex());
  stand_ins().push_back({std::move(root_uri), {true, std::move(device), moves_between_folders}});
}

void remove_mtp_stand_in(std::string_view root_uri) {
  while (root_uri.size() > 1 && root_uri.back() == '/') root_uri.remove_suffix(1);
  std::lock_guard lock(stand_in_mutex());
  // Takes out every entry with this root, so one removal undoes repeated additions. A root that
  // was not added changes nothing.
  std::erase_if(stand_ins(), [&](const StandIn& s) { return s.root == root_uri; });
}

DeviceRules GioNode::device_rules() const {
  if (file_ == nullptr) return {};
  const std::string mine = uri();
  // A real MTP address is answered before the lock is taken; its host is the device name, and
  // moves between folders are allowed.
  if (g_file_has_uri_scheme(file_.get(), "mtp"))
    return {true, uri_host(mine).value_or(std::string()), true};
  std::lock_guard lock(stand_in_mutex());
  for (const StandIn& s : stand_ins()) {
    if (mine == s.root || (mine.starts_with(s.root) && mine[s.root.size()] == '/')) return s.rules;
  }
  return {};
}

bool GioNode::is_mtp() const { return device_rules().mtp; }

// A best-effort call: the outcome is dropped on purpose, so a caller that needs to know about a
// failure uses prepare_listing directly.
void GioNode::refresh_listing() const { (void)prepare_listing(nullptr); }

bool GioNode::same_mtp_device(const ItemNode& other) const {
  const DeviceRules mine = device_rules();
  const DeviceRules theirs = as_gio_node(other).device_rules();
  // An empty device name means the device is unknown. Two unknown devices would compare equal, so
  // the name must be present before it counts as the same one.
  return mine.mtp && theirs.mtp && !mine.device.empty() && mine.device == theirs.device;
}

GioNode GioNode::child(std::string_view name) const {
  // Only the address is built; nothing checks that such a child exists. GIO reads the name as a
  // relative path, so "a/b" would lead two levels down.
  return GioNode(adopt(g_file_get_child(file_.get(), std::string(name).c_str())));
}

std::optional<GioNode> GioNode::parent() const {
  GFile* parent = g_file_get_parent(file_.get());
  if (parent == nullptr) return std::nullopt;
  return GioNode(adopt(parent));
}

bool GioNode::equals(const GioNode& other) const { return g_file_equal(file_.get(), other.file()); }

// Failures of all sorts read as absence, a cancel or a refused look included, so a false answer is
// not proof that the item is gone; confirm_absent is the stricter question. A link counts as
// present even when its target is missing.
bool GioNode::exists(GCancellable* cancellable) const { return query_state(cancellable).has_value(); }

namespace {

// Builds from a stat the same fields that query_state otherwise takes from GIO, so a change to one
// has to be made to the other. Nanoseconds are cut to whole microseconds: 123456789 becomes
// 123456000.
ItemState state_of_status(const struct stat& status) {
  ItemState state;
  state.identity = ItemIdentity{static_cast<std::uint64_t>(status.st_dev),
                                static_cast<std::uint64_t>(status.st_ino)};
  state.has_mode = true;
  // Keeps the permission bits with set-uid, set-gid and sticky, and drops the file type: 0100644
  // becomes 0644.
  state.mode = status.st_mode & 07777;
  // Microseconds, as GIO reports them, so that both roads agree on a time.
  state.modified = ItemTime{static_cast<std::int64_t>(status.st_mtim.tv_sec),
                            static_cast<std::uint32_t>(status.st_mtim.tv_nsec / 1000 * 1000)};
  state.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  state.kind = S_ISDIR(status.st_mode)   ? ItemKind::Folder
               : S_ISREG(status.st_mode) ? ItemKind::File
               : S_ISLNK(status.st_mode) ? ItemKind::Link
                                         : ItemKind::Other;
  return state;
}

}  // namespace

NodeResult<ItemState> GioNode::query_state(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  // The scheme is tested directly because the path is fetched right after and used if there is
  // one, which saves the second lookup that is_local_path would add.
  if (g_file_has_uri_scheme(file_.get(), "file")) {
    // The same facts as GIO's, from one lstat: runs of small files query every entry twice.
    if (auto path = local_path()) {
      struct stat status{};
      if (::lstat(path->c_str(), &status) == 0) return state_of_status(status);
      // A failure is told as GIO tells it, naming the file: the query below gives its words.
    }
  }
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(
      file_.get(), kStateAttributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!info) return std::unexpected(io_error_from_glib(error));
  GFileInfo* i = info.get();
  // An answer without a type says too little to choose a kind. It is reported as an unreadable
  // item instead of passing for ItemKind::Other.
  if (!g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
    std::string text = translate("{name} could not be read. Check that its folder can be opened.");
    text.replace(text.find("{name}"), 6, item_name());
    return std::unexpected(NodeError::failed(std::move(text)));
  }
  ItemState state;
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_UNIX_MODE)) {
    state.has_mode = true;
    state.mode = g_file_info_get_attribute_uint32(i, G_FILE_ATTRIBUTE_UNIX_MODE) & 07777;
  }
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_TIME_MODIFIED)) {
    const guint64 seconds = g_file_info_get_attribute_uint64(i, G_FILE_ATTRIBUTE_TIME_MODIFIED);
    const guint32 usec = g_file_info_get_attribute_uint32(i, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC);
    // Microseconds of a million or more carry into the seconds: 10 s with 1500000 µs becomes 11 s
    // and 500000000 ns. A time that does not fit the signed seconds leaves the field at its
    // default.
    const guint64 whole = seconds + usec / 1000000;
    if (whole <= static_cast<guint64>(std::numeric_limits<std::int64_t>::max()))
      state.modified = ItemTime{static_cast<std::int64_t>(whole), (usec % 1000000) * 1000};
  }
  // The two numbers identify an item only as a pair, so if either is missing no identity is set.
  if (g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_UNIX_DEVICE) &&
      g_file_info_has_attribute(i, G_FILE_ATTRIBUTE_UNIX_INODE))
    state.identity = ItemIdentity{g_file_info_get_attribute_uint32(i, G_FILE_ATTRIBUTE_UNIX_DEVICE),
                                  g_file_info_get_attribute_uint64(i, G_FILE_ATTRIBUTE_UNIX_INODE)};
  const goffset size = g_file_info_get_size(i);
  state.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  switch (g_file_info_get_file_type(i)) {
    case G_FILE_TYPE_DIRECTORY: state.kind = ItemKind::Folder; break;
    case G_FILE_TYPE_REGULAR: state.kind = ItemKind::File; break;
    case G_FILE_TYPE_SYMBOLIC_LINK: state.kind = ItemKind::Link; break;
    default: state.kind = ItemKind::Other; break;
  }
  return state;
}

// Follows links, unlike query_state, so a link to a folder counts as a folder here. A failed look
// reads as false; query_is_folder and folder_check report the failure instead.
bool GioNode::is_folder(GCancellable* cancellable) const {
  return g_file_query_file_type(file_.get(), G_FILE_QUERY_INFO_NONE, cancellable) ==
         G_FILE_TYPE_DIRECTORY;
}

NodeResult<bool> GioNode::query_is_folder(GCancellable* cancellable) const {
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(
      g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE, cancellable, &error));
  if (!info) return std::unexpected(io_error_from_glib(error));
  return g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
}

// Gives a second opinion before a NotFound is believed. Below an MTP folder the parent's listing
// is read and searched for the name; elsewhere the item is queried again. Whatever leaves doubt,
// such as another error kind or an unreadable parent, answers false.
bool confirm_absent(const GioNode& node, const NodeError& failure) {
  if (failure.kind != NodeError::Kind::NotFound) return false;
  if (const auto parent = node.parent(); parent && parent->is_mtp()) {
    // No cancellable is passed here or in the query below, so a cancel by the user cannot cut the
    // check short.
    const auto children = parent->enumerate(nullptr);
    if (!children) return false;
    const std::string name = node.item_name();
    // Names are compared in their displayable form. If two raw names look the same after cleaning,
    // the item counts as still present, which is the cautious answer.
    return std::ranges::none_of(*children, [&](const GioNode& child) { return child.item_name() == name; });
  }
  const auto again = node.query_state(nullptr);
  return !again && again.error().kind == NodeError::Kind::NotFound;
}

NodeResult<std::vector<GioNode>> GioNode::enumerate(GCancellable* cancellable) const {
  // The namespace has to be spelled out, because the member function of the same name would
  // otherwise hide the free one.
  return tw::enumerate_transfer_folder(*this, cancellable);
}

NodeResult<std::vector<std::unique_ptr<ItemNode>>> GioNode::enumerate_transfer_folder(
    GCancellable* cancellable) const {
  auto children = tw::enumerate_transfer_folder(*this, cancellable);
  if (!children) return std::unexpected(children.error());
  std::vector<std::unique_ptr<ItemNode>> nodes;
  nodes.reserve(children->size());
  for (GioNode& child : *children) nodes.push_back(std::make_unique<GioNode>(std::move(child)));
  return nodes;
}

std::unique_ptr<ItemNode> GioNode::child_node(std::string_view name) const {
  return std::make_unique<GioNode>(child(name));
}

std::unique_ptr<ItemNode> GioNode::parent_node() const {
  auto up = parent();
  if (!up) return nullptr;
  return std::make_unique<GioNode>(std::move(*up));
}

NodeResult<bool> GioNode::folder_check(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                                G_FILE_QUERY_INFO_NONE, cancellable, &error));
  if (!info) return std::unexpected(io_error_from_glib(error));
  if (!g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
    // GIO leaves the type out of a local item it may not look at; the look itself says why.
    struct stat status{};
    if (const auto path = local_path(); path && ::stat(path->c_str(), &status) != 0)
      return std::unexpected(node_error_from_errno(errno));
    // Here the item is not local, or the look at it worked and there is still no type to go by; it
    // is then treated as something other than a folder.
    return false;
  }
  return g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY;
}

NodeResult<FilesystemFacts> GioNode::filesystem_facts(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  GError* error = nullptr;
  // Either half may be missing (a back end without file-system information still has ids).
  Ref<GFileInfo> fs = adopt(g_file_query_filesystem_info(file_.get(), "filesystem::free,filesystem::type",
                                                         cancellable, &error));
  FilesystemFacts facts;
  if (fs) {
    if (g_file_info_has_attribute(fs.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE))
      facts.free_bytes = g_file_info_get_attribute_uint64(fs.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
    if (const char* type = g_file_info_get_attribute_string(fs.get(), G_FILE_ATTRIBUTE_FILESYSTEM_TYPE))
      facts.fs_type = type;
  }
  // This query's own error is not collected. If both halves fail, the error of the first query is
  // the one reported below.
  Ref<GFileInfo> id = adopt(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_ID_FILESYSTEM,
                                              G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, nullptr));
  if (id) {
    if (const char* text = g_file_info_get_attribute_string(id.get(), G_FILE_ATTRIBUTE_ID_FILESYSTEM))
      facts.fs_id = text;
  }
  // A cancel makes either query come back empty, which would pass for facts the location does not
  // have. It is therefore asked about before the results are judged, and the pending error is
  // released first.
  if (g_cancellable_is_cancelled(cancellable)) {
    g_clear_error(&error);
    return std::unexpected(NodeError::cancelled());
  }
  if (!fs && !id) return std::unexpected(io_error_from_glib(error));
  // Reached with an error still set when only the identifier could be read; half an answer is a
  // success, so that error is dropped.
  g_clear_error(&error);
  return facts;
}

NodeResult<void> GioNode::make_directory(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path()) {
    auto place = place_entry(*local_path());
    if (!place) return std::unexpected(place.error());
    // The mode is narrowed by the process's umask, so 022 gives 0755. A name that is already taken
    // fails with EEXIST; an existing folder is not accepted as the new one.
    if (::mkdirat(place->dir(), place->name.c_str(), 0777) != 0)
      return std::unexpected(node_error_from_errno(errno));
    return {};
  }
  GError* error = nullptr;
  if (!g_file_make_directory(file_.get(), cancellable, &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

// Restricts a folder that already exists to its owner; it creates nothing. On a local path the
// result holds the folder's identity, while elsewhere success comes with an empty optional, which
// callers must not take for a failure.
NodeResult<std::optional<ItemIdentity>> GioNode::make_private_folder() const {
  if (is_local_path()) {
    auto folder = open_placed_folder(*local_path());
    if (!folder) return std::unexpected(folder.error());
    const int fd = folder->get();
    struct stat status{};
    // Status, mode change and identity all go through one descriptor, so they concern the same
    // folder even if its path is given to another meanwhile. The identity may come from the status
    // read before the change, since a mode change alters neither device nor inode.
    if (::fstat(fd, &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if ((status.st_mode & 07777) != 0700)
      if (auto kept = set_mode_where_kept(fd, 0700); !kept) return std::unexpected(kept.error());
    return std::optional<ItemIdentity>(identity_of(status));
  }
  GError* error = nullptr;
  if (!g_file_set_attribute_uint32(file_.get(), G_FILE_ATTRIBUTE_UNIX_MODE, 0700,
                                   G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error)) {
    // Locations without modes have nothing to restrict.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
      return std::unexpected(io_error_from_glib(error));
    g_error_free(error);
  }
  return std::optional<ItemIdentity>();
}

NodeResult<NodeReader> GioNode::open_read(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path()) {
    // Non-blocking so that a pipe put in the file's place cannot hang the copy.
    const int fd = ::open(local_path()->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(node_error_from_errno(errno));
    UniqueFd owned(fd);
    struct stat status{};
    if (::fstat(fd, &status) != 0) return std::unexpected(node_error_from_errno(errno));
    // The open descriptor is judged, not the path, so this is the very item that will be read.
    // Folders, pipes and devices are answered as EINVAL.
    if (!S_ISREG(status.st_mode)) return std::unexpected(node_error_from_errno(EINVAL));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return NodeReader(std::move(owned));
  }
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file_.get(), cancellable, &error);
  if (stream == nullptr) return std::unexpected(io_error_from_glib(error));
  return NodeReader(adopt(G_INPUT_STREAM(stream)), share(cancellable));
}

NodeResult<NodeReader> GioNode::open_read_at(std::uint64_t offset, GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path()) {
    auto reader = open_read(cancellable);
    if (!reader) return reader;
    // Moving the descriptor itself is enough, because the reader goes on from the descriptor's own
    // position.
    if (::lseek(reader->fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
      return std::unexpected(node_error_from_errno(errno));
    return reader;
  }
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file_.get(), cancellable, &error);
  if (stream == nullptr) return std::unexpected(io_error_from_glib(error));
  // The stream gets its owner before the checks that follow, so each early return below releases
  // it.
  Ref<GInputStream> owned = adopt(G_INPUT_STREAM(stream));
  if (offset == 0) return NodeReader(std::move(owned), share(cancellable));
  // GIO's offsets are signed, so a value above the largest goffset would turn negative in the cast
  // below.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<goffset>::max()))
    return std::unexpected(NodeError{NodeError::Kind::NotSupported,
                                     translate("This location cannot be read or written in blocks.")});
  if (!G_IS_SEEKABLE(stream) || !g_seekable_can_seek(G_SEEKABLE(stream))) {
    // A stream that only reads forward is read up to the place.
    std::vector<std::byte> piece(8192);
    std::uint64_t skipped = 0;
    while (skipped < offset) {
      // The last piece is cut to what is left, so the stream stops exactly at the offset: for
      // 20000 the reads ask for at most 8192, 8192 and 3616 bytes when each is filled.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), offset - skipped));
      const gssize n = g_input_stream_read(owned.get(), piece.data(), want, cancellable, &error);
      if (n < 0) return std::unexpected(io_error_from_glib(error));
      // Zero bytes means the stream has ended. Whether it ended too early is decided after the
      // loop by comparing the bytes skipped with the offset.
      if (n == 0) break;
      skipped += static_cast<std::uint64_t>(n);
    }
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    if (skipped < offset)
      return std::unexpected(NodeError::failed(translate("The file ended before the place to continue from.")));
    return NodeReader(std::move(owned), share(cancellable));
  }
  if (!g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(offset), G_SEEK_SET, cancellable,
                       &error))
    return std::unexpected(io_error_from_glib(error));
  return NodeReader(std::move(owned), share(cancellable));
}

NodeResult<NodeWriter> GioNode::create_new(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path()) {
    auto place = place_entry(*local_path());
    if (!place) return std::unexpected(place.error());
    // O_EXCL joins the existence check and the creation into one step, so a taken name fails even
    // if a link holds it. Mode 0600 keeps the unfinished content to its owner.
    const int fd = ::openat(place->dir(), place->name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(node_error_from_errno(errno));
    return NodeWriter(UniqueFd(fd));
  }
  // Device and cloud back ends (MTP, Google Drive) and the administrator one take whole files
  // only: a stream there would leave a broken item behind.
  static constexpr const char* kBlockSchemes[] = {"file", "smb",  "sftp", "ftp", "ftps",
                                                  "dav",  "davs", "nfs",  "afp"};
  // This is a list of what is allowed: a scheme missing from it is refused, so another back end
  // stays refused until its name is added.
  if (std::ranges::none_of(kBlockSchemes,
                           [&](const char* scheme) { return g_file_has_uri_scheme(file_.get(), scheme); }))
    return std::unexpected(NodeError{NodeError::Kind::NotSupported,
                                     translate("This location cannot be read or written in blocks.")});
  GError* error = nullptr;
  // G_FILE_CREATE_PRIVATE asks for the same owner-only access as the 0600 above. An existing
  // target makes the call fail instead of being replaced.
  GFileOutputStream* stream =
      g_file_create(file_.get(), G_FILE_CREATE_PRIVATE, cancellable, &error);
  if (stream == nullptr) return std::unexpected(io_error_from_glib(error));
  return NodeWriter(adopt(G_OUTPUT_STREAM(stream)), share(cancellable));
}

NodeResult<NodeWriter> GioNode::open_write_at(std::uint64_t offset,
                                              GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (!is_local_path())
    return std::unexpected(NodeError{NodeError::Kind::NotSupported,
                                          translate("This location cannot be read or written in blocks.")});
  auto place = place_entry(*local_path());
  if (!place) return std::unexpected(place.error());
  // Without O_CREAT only a file that is already there can be continued. O_NONBLOCK lets the open
  // return at once if a pipe holds the name, and the status check below then refuses it.
  const int fd =
      ::openat(place->dir(), place->name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd owned(fd);
  struct stat status{};
  if (::fstat(fd, &status) != 0) return std::unexpected(node_error_from_errno(errno));
  // A file shorter than the offset must not pass, since truncating it would fill the gap with
  // zeros. With offset 4096 a file of 4000 bytes is refused.
  if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) < offset)
    return std::unexpected(NodeError::failed(
        translate("The partial copy is not the file it was, so it cannot be continued.")));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Bytes behind the offset are cut off before writing resumes there: a partial file of 5000 bytes
  // continued at 4096 loses its last 904. The position has to be set as well, because truncating
  // does not move it.
  if (::ftruncate(fd, static_cast<off_t>(offset)) != 0 ||
      ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return std::unexpected(node_error_from_errno(errno));
  return NodeWriter(std::move(owned));
}

namespace {

// The user's extended attributes (colour tags and the like); false when any could not be kept.
bool copy_user_xattrs(int from, int to) {
  // A call with no buffer only reports the space needed. A file system without extended attributes
  // has nothing to lose, so ENOTSUP counts as kept.
  const ssize_t length = ::flistxattr(from, nullptr, 0);
  if (length <= 0) return length == 0 || errno == ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(length));
  const ssize_t got = ::flistxattr(from, names.data(), names.size());
  if (got < 0) return false;
  bool kept = true;
  std::vector<char> value;
  // The names lie back to back, each ended by a zero: in "user.a", "user.bc" the second starts at
  // byte 7. The end is taken from the second call, as the list may have shrunk since its length
  // was asked.
  for (const char* name = names.data(); name < names.data() + got; name += std::strlen(name) + 1) {
    // Other namespaces, such as security or system, are left out without being counted as lost.
    if (std::strncmp(name, "user.", 5) != 0) continue;
    // Size and value are read in two calls, so an attribute that grows in between fails the second
    // one and is counted as lost. The loop goes on regardless, so one bad attribute does not cost
    // the others.
    const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
    if (size < 0) {
      kept = false;
      continue;
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = ::fgetxattr(from, name, value.data(), value.size());
    if (read < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0)
      kept = false;
  }
  return kept;
}

// Owner (as root), mode, times and the user's attributes; false when any could not be kept.
bool copy_local_attributes(int from, const struct stat& status, int to) {
  // A step that fails only clears the flag, and the remaining steps still run. The attributes come
  // before the mode, because a read-only mode could stop an ordinary user from setting them.
  bool kept = copy_user_xattrs(from, to);
  if (::geteuid() == 0 && ::fchown(to, status.st_uid, status.st_gid) != 0) kept = false;
  // Has to follow the change of owner, which can clear the set-uid and set-gid bits that this call
  // puts in place.
  if (::fchmod(to, status.st_mode & 07777) != 0) kept = false;
  const struct timespec times[2] = {status.st_atim, status.st_mtim};
  if (::futimens(to, times) != 0) kept = false;
  return kept;
}

// Every byte of `in` to `out`: the kernel copies them (reflinks where the file system has them),
// else a buffer does.
NodeResult<void> copy_all_bytes(int in, int out, GCancellable* cancellable,
                                const CopyProgressCallback& progress, std::uint64_t total) {
  std::uint64_t done = 0;
  bool kernel_copy = true;
  std::vector<std::byte> buffer;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
    ssize_t n = -1;
    if (kernel_copy) {
      // With null offsets both descriptors advance by themselves, so each round goes on where the
      // last one ended. A round asks for at most 8 MiB, which gives the cancel check and the
      // progress report a turn in between.
      n = ::copy_file_range(in, nullptr, out, nullptr, 8 << 20, 0);
      // These codes say that the kernel cannot copy between this pair of files, and the buffer
      // takes over. That holds only before the first byte; later the same code is a real failure
      // and is returned.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) &&
          done == 0) {
        kernel_copy = false;
        continue;
      }
    } else {
      // The 1 MiB buffer is allocated on the first round that needs it, so a copy done by the
      // kernel does without it.
      if (buffer.empty()) buffer.resize(1 << 20);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0) {
        if (auto written = write_fully(out, std::span(buffer.data(), static_cast<std::size_t>(n)));
            !written)
          return written;
      }
    }
    if (n < 0) {
      // A call interrupted by a signal has moved nothing, so the round is repeated, with a fresh
      // look at the cancellable.
      if (errno == EINTR) continue;
      return std::unexpected(node_error_from_errno(errno));
    }
    if (n == 0) return {};
    done += static_cast<std::uint64_t>(n);
    // The total is the size read when the file was opened, while the loop runs to the actual end.
    // A file that grows meanwhile can therefore report more bytes done than the total.
    if (progress) progress(done, total);
  }
}

// A regular file between two local paths, holes kept; then mode, times and the user's
// attributes follow. Never replaces.
NodeResult<void> copy_open_file(int in, const struct stat& status, const std::string& to,
                                GCancellable* cancellable, const CopyProgressCallback& progress,
                                bool* attributes_lost);

NodeResult<void> local_file_copy(const std::string& from, const std::string& to,
                                 GCancellable* cancellable, const CopyProgressCallback& progress,
                                 bool* attributes_lost) {
  // A link in place of the file makes the open fail, and a pipe cannot hang it. copy_open_file
  // expects the non-blocking flag and clears it before the first read.
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd source(in);
  struct stat status{};
  if (::fstat(in, &status) != 0) return std::unexpected(node_error_from_errno(errno));
  if (!S_ISREG(status.st_mode)) return std::unexpected(node_error_from_errno(EINVAL));
  return copy_open_file(in, status, to, cancellable, progress, attributes_lost);
}

// The regular file open as `in` (with O_NONBLOCK, which is cleared here), copied to `to`.
NodeResult<void> copy_open_file(int in, const struct stat& status, const std::string& to,
                                GCancellable* cancellable, const CopyProgressCallback& progress,
                                bool* attributes_lost) {
  ::fcntl(in, F_SETFL, 0);  // of the flags it can change, only O_NONBLOCK was set: clear it
  auto place = place_new_file(to);
  if (!place) return std::unexpected(place.error());
  constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  // The file starts with mode 0600 and gets the source's mode only after its content is in, so
  // others cannot read it halfway.
  int out = ::openat(place->dir(), place->name.c_str(), kCreate, 0600);
  if (out < 0 && errno == ENOENT && place->kept) {
    // The folder kept open since the last file was removed: find the path's folder again.
    place = place_entry(to);
    if (!place) return std::unexpected(place.error());
    out = ::openat(place->dir(), place->name.c_str(), kCreate, 0600);
  }
  if (out < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd target(out);
  const std::uint64_t total = static_cast<std::uint64_t>(status.st_size);
  // Holes as has_holes sees them, from the status already read.
  const bool holes = status.st_size > 0 && static_cast<std::uint64_t>(status.st_blocks) * 512 < total;
  // Blocks are counted in units of 512 bytes: a file of 1048576 bytes with 2048 blocks is full,
  // while the same size with 8 blocks holds 4096 bytes of data and the rest are holes.
  if (holes) {
    std::uint64_t done = 0;
    auto copied = copy_keeping_holes(in, out, false, cancellable,
                                     [&](const CopyPiece& piece) -> NodeResult<void> {
                                       // The pieces report their own lengths, so they are added up
                                       // here to give the callback the same running count that
                                       // copy_all_bytes gives.
                                       done += piece.length;
                                       if (progress) progress(done, total);
                                       return {};
                                     });
    if (!copied) return std::unexpected(copied.error());
  } else if (auto copied = copy_all_bytes(in, out, cancellable, progress, total); !copied) {
    return copied;
  }
  // Must come after the last byte, since writing moves the modification time and can clear set-id
  // bits.
  const bool kept = copy_local_attributes(in, status, out);
  // Closing is checked as a step of its own, because some file systems report a failed write only
  // then.
  if (auto closed = close_written_file(target); !closed) return closed;
  // Lost attributes do not fail the copy. The flag is written on success only, so after an error
  // it still holds what the caller put there.
  if (attributes_lost != nullptr) *attributes_lost = !kept;
  return {};
}

// A link copied as a link, made where place_entry finds its name.
NodeResult<void> local_link_copy(const std::string& from, const std::string& to) {
  // readlink neither adds a terminating zero nor says that it cut the text. A completely filled
  // buffer is therefore treated as too long, which also guarantees room for the zero written
  // below.
  std::vector<char> target(PATH_MAX + 1);
  const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
  if (length < 0) return std::unexpected(node_error_from_errno(errno));
  if (static_cast<std::size_t>(length) >= target.size())
    return std::unexpected(node_error_from_errno(ENAMETOOLONG));
  target[static_cast<std::size_t>(length)] = '\0';
  auto place = place_entry(to);
  if (!place) return std::unexpected(place.error());
  // The link's text is copied unchanged, so a relative target is looked up from the new place.
  if (::symlinkat(target.data(), place->dir(), place->name.c_str()) != 0)
    return std::unexpected(node_error_from_errno(errno));
  return {};
}

}  // namespace

NodeResult<void> GioNode::native_copy(const GioNode& target, GCancellable* cancellable,
                                      const CopyProgressCallback& progress,
                                      bool* attributes_lost) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  // GVfs cannot copy into its administrator back end, and a copy there must not carry set-id
  // bits or write rights for others.
  if (is_copy_into_admin(*this, target.file()))
    return copy_into_admin(*this, target.file(), cancellable, progress);
  if (is_local_path() && target.is_local_path()) {
    struct stat status{};
    // Regular files take the local road. If the look fails, the status stays zeroed and matches
    // neither this test nor the link test below, so GIO makes the attempt and words the error.
    if (::lstat(local_path()->c_str(), &status) == 0 && S_ISREG(status.st_mode))
      return local_file_copy(*local_path(), *target.local_path(), cancellable, progress,
                             attributes_lost);
    // A link made below a held folder goes through its descriptor too.
    if (S_ISLNK(status.st_mode) && HeldWrites::current())
      return local_link_copy(*local_path(), *target.local_path());
  }
  GError* error = nullptr;
  // GIO takes a plain function and a data pointer, so the lambda captures nothing and the callback
  // travels as the data. Negative counts are raised to 0 before the cast, which would otherwise
  // make them huge.
  auto trampoline = [](goffset current, goffset total, gpointer data) {
    const auto* callback = static_cast<const CopyProgressCallback*>(data);
    if (*callback)
      (*callback)(static_cast<std::uint64_t>(std::max<goffset>(current, 0)),
                  static_cast<std::uint64_t>(std::max<goffset>(total, 0)));
  };
  // G_FILE_COPY_OVERWRITE is left out, so a target that already exists makes the copy fail.
  if (!g_file_copy(file_.get(), target.file(),
                   static_cast<GFileCopyFlags>(G_FILE_COPY_NOFOLLOW_SYMLINKS |
                                               G_FILE_COPY_ALL_METADATA),
                   cancellable, trampoline, const_cast<CopyProgressCallback*>(&progress), &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<std::optional<ItemState>> GioNode::copy_seen_file(const GioNode& target,
                                                             GCancellable* cancellable,
                                                             bool* attributes_lost) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path() && target.is_local_path() && !is_copy_into_admin(*this, target.file())) {
    // The open refuses a link and the status of the open file tells the rest: the path is
    // not looked at once for the state and once more for the copy.
    const int in = ::open(local_path()->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // The three outcomes have to be told apart: an empty optional means that the source is not a
    // regular file and nothing was copied, a state means that it was copied, and an error means
    // that the copy failed. ELOOP is how O_NOFOLLOW reports a link.
    if (in < 0 && errno == ELOOP) return std::optional<ItemState>();
    if (in < 0) return std::unexpected(node_error_from_errno(errno));
    UniqueFd source(in);
    struct stat status{};
    if (::fstat(in, &status) != 0) return std::unexpected(node_error_from_errno(errno));
    if (!S_ISREG(status.st_mode)) return std::optional<ItemState>();
    if (auto copied = copy_open_file(in, status, *target.local_path(), cancellable, {}, attributes_lost);
        !copied)
      return std::unexpected(copied.error());
    // The state comes from the status taken before the first byte was read, so it describes the
    // source as it was when opened.
    return std::optional<ItemState>(state_of_status(status));
  }
  auto fresh = query_state(cancellable);
  if (!fresh) return std::unexpected(fresh.error());
  if (fresh->kind != ItemKind::File) return std::optional<ItemState>();
  if (auto copied = native_copy(target, cancellable, {}, attributes_lost); !copied)
    return std::unexpected(copied.error());
  return std::optional<ItemState>(*fresh);
}

NodeResult<void> GioNode::copy_to(const ItemNode& destination, GCancellable* cancellable,
                                  const CopyProgressCallback& progress) const {
  return native_copy(as_gio_node(destination), cancellable, progress);
}

NodeResult<bool> GioNode::copy_attributes_to(const ItemNode& destination,
                                             GCancellable* cancellable) const {
  return copy_attributes(as_gio_node(destination), cancellable);
}

// False says that some attribute could not be kept, which callers can accept; an error is returned
// for a cancel alone. The local road answers false even when one of the two files cannot be
// opened.
NodeResult<bool> GioNode::copy_attributes(const GioNode& destination,
                                          GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (is_local_path() && destination.is_local_path()) {
    const int from = ::open(local_path()->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return false;
    UniqueFd source(from);
    auto place = place_entry(*destination.local_path());
    if (!place) return false;
    // Reading rights on the descriptor are enough, since mode, times and attributes are changed
    // through it without writing content.
    const int to = ::openat(place->dir(), place->name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (to < 0) return false;
    UniqueFd target(to);
    struct stat status{};
    if (::fstat(from, &status) != 0) return false;
    return copy_local_attributes(from, status, to);
  }
  GError* error = nullptr;
  if (g_file_copy_attributes(file_.get(), destination.file(), G_FILE_COPY_NOFOLLOW_SYMLINKS,
                             cancellable, &error))
    return true;
  // Cancellation is singled out so that it ends the caller's work instead of passing for
  // attributes that were not kept.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return std::unexpected(NodeError::cancelled());
  }
  g_clear_error(&error);
  return false;
}

NodeResult<void> GioNode::move_to(const ItemNode& destination, GCancellable* cancellable) const {
  const GioNode target = as_gio_node(destination);
  // This test stands in both public moves because move_or_rename does not make it; a new caller of
  // that function has to make it too.
  if (auto allowed = refuse_move_into_admin(*this, target); !allowed) return allowed;
  return move_or_rename(*this, target, cancellable, false);
}

NodeResult<void> GioNode::move_replacing(const ItemNode& destination,
                                         GCancellable* cancellable) const {
  const GioNode target = as_gio_node(destination);
  if (auto allowed = refuse_move_into_admin(*this, target); !allowed) return allowed;
  return move_or_rename(*this, target, cancellable, true);
}

NodeResult<void> move_or_rename(const GioNode& source, const GioNode& target,
                                GCancellable* cancellable, bool replace) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (auto allowed = refuse_filesystem_root(source); !allowed) return allowed;
  if (const DeviceRules rules = source.device_rules(); rules.mtp) {
    if (replace)
      return std::unexpected(NodeError{NodeError::Kind::ReplaceUnsupported,
                                       translate("This device cannot replace an item in one step.")});
    // One step on these devices either moves to another folder or renames, never both.
    auto from_parent = source.parent();
    auto to_parent = target.parent();
    // A side without a parent counts as another folder. From A/x, the target B/x is a move, A/y is
    // a rename, and B/y is both and gets refused.
    const bool other_folder = !from_parent || !to_parent || !from_parent->equals(*to_parent);
    const bool renamed = source.file_name() != target.file_name();
    // Failed, not NotSupported: a move that asks for both is refused, never made by copying.
    if (other_folder && renamed)
      return std::unexpected(NodeError::failed(
          translate("This device can move an item to another folder or rename it, but not both "
                    "in one step. Nothing was changed.")));
    if (other_folder && !rules.moves_between_folders)
      return std::unexpected(NodeError{
          NodeError::Kind::NotSupported,
          translate("This device cannot move an item to another folder in one step.")});
    if (!other_folder) {
      // A rename in place; devices replace whatever holds the name, so it is asked first.
      if (target.exists(cancellable)) return std::unexpected(existing_item_error(target));
      const std::string name = target.file_name();
      if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return std::unexpected(NodeError::failed(
            translate("This device only accepts names that are valid UTF-8. Nothing was changed.")));
      if (!source.is_local_path()) {
        if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
        GError* error = nullptr;
        // The display name changes the item where it lies, which is why only renames within one
        // folder come this way.
        Ref<GFile> renamed_file =
            adopt(g_file_set_display_name(source.file(), name.c_str(), cancellable, &error));
        if (renamed_file) return {};
        // After a reported failure both ends are looked at. Source gone and target there means
        // that the rename took place; both there means that the name is taken; otherwise the
        // device's own error stands.
        const bool source_left = source.exists(cancellable);
        const bool target_there = target.exists(cancellable);
        // Devices report failures of renames that happened.
        if (!source_left && target_there) {
          g_error_free(error);
          return {};
        }
        if (source_left && target_there) {
          g_error_free(error);
          return std::unexpected(existing_item_error(target));
        }
        return std::unexpected(io_error_from_glib(error));
      }
    }
  }
  if (both_local(source, target)) {
    auto from = place_source(*source.local_path());
    if (!from) return std::unexpected(from.error());
    auto to = place_entry(*target.local_path());
    if (!to) return std::unexpected(to.error());
    if (replace) {
      // A plain rename replaces the target in one step, so the name holds either the old item or
      // the new one throughout.
      if (::renameat(from->dir(), from->name.c_str(), to->dir(), to->name.c_str()) == 0) return {};
      // The code is saved at once, because later calls may overwrite errno.
      const int number = errno;
      // Another drive: as GIO's one-step move answers there, which sends the caller to the
      // keep-aside road.
      if (number == EXDEV) return std::unexpected(no_direct_overwrite_error());
      return std::unexpected(node_error_from_errno(number));
    }
    // RENAME_NOREPLACE lets the kernel check the name and rename in a single step, so an item that
    // appears at the last moment is not overwritten.
    if (::renameat2(from->dir(), from->name.c_str(), to->dir(), to->name.c_str(),
                    RENAME_NOREPLACE) == 0)
      return {};
    const int number = errno;
    // Below a held folder the fallback checks the target and renames through the descriptors
    // too, never by path.
    if ((number == EINVAL || number == ENOSYS) && (from->folder || to->folder)) {
      struct stat taken{};
      if (::fstatat(to->dir(), to->name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
        return std::unexpected(node_error_from_errno(EEXIST));
      if (::renameat(from->dir(), from->name.c_str(), to->dir(), to->name.c_str()) == 0) return {};
      return std::unexpected(node_error_from_errno(errno));
    }
    // Another file system gets the refusal that explains what to do, not a bare system error, and
    // no copy is started.
    if (number == EXDEV) return std::unexpected(not_native_move_error());
    // Some drivers (FUSE) know no no-replace rename: GIO's move checks the target first.
    if (number != EINVAL && number != ENOSYS) return std::unexpected(node_error_from_errno(number));
  }
  // Reached by pairs that are not both local, and by local ones whose file system rejected the
  // no-replace flag while no folder was held. Without the overwrite flag GIO refuses a target that
  // exists.
  return gio_move(source.file(), target.file(), replace ? G_FILE_COPY_OVERWRITE : G_FILE_COPY_NONE,
                  cancellable);
}

// Only crossing into the administrator scheme is refused; moves within it or out of it pass.
NodeResult<void> refuse_move_into_admin(const GioNode& source, const GioNode& destination) {
  if (g_file_has_uri_scheme(destination.file(), "admin") &&
      !g_file_has_uri_scheme(source.file(), "admin"))
    return std::unexpected(NodeError{
        NodeError::Kind::NotSupported,
        translate("Items are moved into an administrator location by copying them and then "
                  "removing the originals.")});
  return {};
}

NodeError existing_item_error(const GioNode& destination) {
  return {NodeError::Kind::Exists,
          translate_format("An item named “{name}” already exists. Nothing was overwritten.",
                           {{"name", destination.item_name()}})};
}

NodeError native_move_error(GError* error, bool replace) {
  // WOULD_RECURSE is GIO's answer for a folder that it could move only by copying its content, so
  // it counts as no native move, just like NOT_SUPPORTED.
  const bool not_native = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                          g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_RECURSE);
  // A back end that cannot overwrite in one step leaves the caller the keep-aside road.
  if (replace && (not_native || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS))) {
    // This function takes over the error: the two branches with a sentence of their own free it
    // here, and the last return hands it to io_error_from_glib.
    g_error_free(error);
    return no_direct_overwrite_error();
  }
  if (not_native) {
    g_error_free(error);
    return not_native_move_error();
  }
  return io_error_from_glib(error);
}

// One system rename that never replaces and never leaves its file system; where the kernel or
// the file system knows no such rename, GIO's one-step move.
NodeResult<void> GioNode::native_move(const ItemNode& destination,
                                      GCancellable* cancellable) const {
  const GioNode target = as_gio_node(destination);
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  // Device folders (MTP) keep their own rules for what one step may do.
  if (!both_local(*this, target) || is_mtp() || target.is_mtp()) return move_to(target, cancellable);
  if (auto allowed = refuse_filesystem_root(*this); !allowed) return allowed;
  if (::renameat2(AT_FDCWD, local_path()->c_str(), AT_FDCWD, target.local_path()->c_str(),
                  RENAME_NOREPLACE) == 0)
    return {};
  const int number = errno;
  switch (number) {
    case ENOSYS:
    case EINVAL:
    case EOPNOTSUPP:
      // The rename flag is not known here, so move_to takes over with its own fallbacks, ending in
      // GIO's move.
      return move_to(target, cancellable);
    case EXDEV:
      return std::unexpected(not_native_move_error());
    case EEXIST:
      return std::unexpected(existing_item_error(target));
    default:
      return std::unexpected(node_error_from_errno(number));
  }
}

NodeResult<void> GioNode::delete_item() const {
  if (is_local_path()) {
    auto place = place_source(*local_path());
    if (!place) return std::unexpected(place.error());
    // The first try removes anything but a folder. A folder answers EISDIR on Linux, or EPERM as
    // POSIX has it, and the second try removes it only if it is empty.
    if (::unlinkat(place->dir(), place->name.c_str(), 0) == 0) return {};
    if (errno == EISDIR || errno == EPERM) {
      if (::unlinkat(place->dir(), place->name.c_str(), AT_REMOVEDIR) == 0) return {};
    }
    return std::unexpected(node_error_from_errno(errno));
  }
  GError* error = nullptr;
  if (!g_file_delete(file_.get(), nullptr, &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

namespace {

// Two levels more than the tree walks allow.
constexpr int kListingDeletionDepth = kMaxFolderDepth + 2;

// An administrator folder is made ours to empty first; other locations need nothing.
NodeResult<void> open_folder_for_removal(const GioNode& folder) {
  if (!g_file_has_uri_scheme(folder.file(), "admin")) return {};
  GError* error = nullptr;
  if (!g_file_set_attribute_uint32(folder.file(), G_FILE_ATTRIBUTE_UNIX_MODE, 0700,
                                   G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, &error))
    return std::unexpected(io_error_from_glib(error));
  return {};
}

}  // namespace

// Works depth first: a folder is emptied before it goes, and the first failure stops the walk with
// what was already deleted gone. Each item is queried anew without following links, so a link is
// deleted itself and its target is not entered.
NodeResult<void> delete_tree_by_listing(const GioNode& item, int depth) {
  if (depth > kListingDeletionDepth) return std::unexpected(folder_depth_limit_error());
  auto state = item.query_state(nullptr);
  if (!state) return std::unexpected(state.error());
  if (state->kind == ItemKind::Folder) {
    if (auto opened = open_folder_for_removal(item); !opened) return opened;
    auto children = enumerate_transfer_folder(item, nullptr);
    if (!children) return std::unexpected(children.error());
    for (const GioNode& child : *children)
      if (auto removed = delete_tree_by_listing(child, depth + 1); !removed) return removed;
  }
  GError* error = nullptr;
  if (!g_file_delete(item.file(), nullptr, &error)) return std::unexpected(io_error_from_glib(error));
  return {};
}

NodeResult<void> GioNode::delete_tree(std::optional<ItemIdentity> expected) const {
  if (is_local_path()) {
    TreeDeletion deletion;
    deletion.expected = expected;
    return delete_tree_at_path(deletion, *local_path());
  }
  return delete_tree_by_listing(*this, 0);
}

NodeResult<void> refuse_filesystem_root(const GioNode& item) {
  if (auto allowed = refuse_root(item); !allowed) return allowed;
  // The second test judges the address and covers locations that do have a parent. Its error is
  // plain text, so it is wrapped as a Failed error here.
  if (auto allowed = operable_location_error(item.uri()); !allowed)
    return std::unexpected(NodeError::failed(allowed.error()));
  return {};
}

namespace {

#ifndef STATX_ATTR_MOUNT_ROOT
#define STATX_ATTR_MOUNT_ROOT 0x00002000
#endif

// A drive or share mounted at the path cannot be moved: the system answers "busy", which
// would read as a file open in another program.
bool is_mount_root(const std::string& path) {
  struct statx item{};
  // A failed look answers false, so the item is not held to be a mount and the trash call goes on
  // to report its own error.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &item) != 0) return false;
  // The attribute bit means something only if the kernel says in the mask that it knows it.
  // Otherwise the mount ids of the item and its parent are compared below.
  if ((item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) return (item.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  // For "/mnt/disk" the parent is "/mnt"; for "/data" the slash is at position 0 and the parent is
  // "/". The parent is looked at with links followed, since it is the real folder behind them that
  // holds the item.
  const std::size_t slash = path.rfind('/');
  struct statx parent{};
  if (slash == std::string::npos || (item.stx_mask & STATX_MNT_ID) == 0 ||
      ::statx(AT_FDCWD, slash == 0 ? "/" : path.substr(0, slash).c_str(), 0, STATX_MNT_ID, &parent) != 0 ||
      (parent.stx_mask & STATX_MNT_ID) == 0)
    return false;
  return parent.stx_mnt_id != item.stx_mnt_id;
}

}  // namespace

// Never deletes: every failure leaves the item where it was.
NodeResult<void> GioNode::trash(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (auto allowed = refuse_filesystem_root(*this); !allowed) return allowed;
  if (const auto path = local_path(); path && is_local_path() && is_mount_root(*path)) {
    // A path may hold bytes that are not UTF-8, so a cleaned copy goes into the sentence. It is
    // freed once the sentence is built.
    char* shown = g_utf8_make_valid(path->data(), static_cast<gssize>(path->size()));
    NodeError refused = NodeError::refused(translate_format(
        "{path} is where a drive or share is mounted, so it was not moved to the Recycle Bin. Unmount it first.",
        {{"path", shown}}));
    g_free(shown);
    return std::unexpected(std::move(refused));
  }
  GError* error = nullptr;
  if (g_file_trash(file_.get(), cancellable, &error)) return {};
  // Asked before the sandbox road, so that a trashing the user cancelled is not started again by
  // the program's own writer.
  if (g_cancellable_is_cancelled(cancellable)) {
    g_error_free(error);
    return std::unexpected(NodeError::cancelled());
  }
  // A sandbox's GIO cannot always reach the host's trash: the program writes it itself.
  if (const auto path = local_path(); path && is_local_path() && running_in_flatpak()) {
    g_error_free(error);
    return host_trash_item({host_data_home(), static_cast<std::uint32_t>(::getuid())}, *path,
                           cancellable);
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
    g_error_free(error);
    return std::unexpected(NodeError{
        NodeError::Kind::NotSupported,
        translate("Trash is not supported at this location. The original item was not "
                  "permanently deleted. Delete it permanently instead, or use the server’s "
                  "recycle-bin policy.")});
  }
  return std::unexpected(io_error_from_glib(error));
}

NodeResult<bool> GioNode::query_can_trash(GCancellable* cancellable) const {
  GError* error = nullptr;
  Ref<GFileInfo> info = adopt(g_file_query_info(file_.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH,
                                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable,
                                                &error));
  if (!info) return std::unexpected(cancelled_or(cancellable, io_error_from_glib(error)));
  // A location that does not report this attribute reads as FALSE, so unknown is treated as unable
  // to trash.
  return g_file_info_get_attribute_boolean(info.get(), G_FILE_ATTRIBUTE_ACCESS_CAN_TRASH) != FALSE;
}

// A link goes as itself, never what it points to; a local tree is walked by descriptors and
// never left for another mount. `before` hears of each item before it is looked at.
NodeResult<void> GioNode::delete_permanently(GCancellable* cancellable,
                                             const DeleteObserver& before) const {
  // Unknown makes the non-local roads look at the item before they choose between listing and
  // deleting.
  return delete_node_permanently(*this, ItemKind::Unknown, std::nullopt, cancellable, before);
}

NodeResult<void> GioNode::delete_permanently_as(ItemKind kind, GCancellable* cancellable,
                                                const DeleteObserver& observer) const {
  // A kind such as File or Link is taken at its word on the non-local road and saves a query
  // there, so it should come from a look that did not follow links.
  return delete_node_permanently(*this, kind, std::nullopt, cancellable, observer);
}

NodeResult<void> GioNode::delete_permanently_checked(const RemovalRequest& request,
                                                     GCancellable* cancellable,
                                                     const DeleteObserver& observer) const {
  return delete_node_permanently(*this, request.kind, request.expected, cancellable, observer);
}

void set_admin_folder_deleter(AdminFolderDeleter deleter) {
  std::lock_guard lock(admin_deleter_mutex());
  // An empty function takes the deleter away again, and administrator folders are then refused
  // with the message of no_admin_deleter.
  admin_deleter() = std::move(deleter);
}

// Counts what lies below the folder, not the folder itself: one file plus a subfolder holding two
// files gives 4. A branch that cannot be listed fails the whole count, with no partial number
// returned.
NodeResult<std::uint64_t> count_tree_by_listing(const GioNode& item, GCancellable* cancellable,
                                                int depth) {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (depth > kMaxFolderDepth) return std::unexpected(folder_depth_limit_error());
  auto children = list_children(
      item.file(), G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE, cancellable);
  if (!children) return std::unexpected(children.error());
  std::uint64_t count = 0;
  const auto add = [&count](std::uint64_t n) {
    // The addition stops at the largest value instead of wrapping: at one below the maximum,
    // adding 3 gives the maximum.
    count = n > std::numeric_limits<std::uint64_t>::max() - count
                ? std::numeric_limits<std::uint64_t>::max()
                : count + n;
  };
  for (ListedChild& child : *children) {
    add(1);
    // The listing does not follow links, so a link to a folder is counted once and not entered.
    if (g_file_info_get_file_type(child.info.get()) != G_FILE_TYPE_DIRECTORY) continue;
    auto below = count_tree_by_listing(GioNode(std::move(child.file)), cancellable, depth + 1);
    if (!below) return below;
    add(*below);
  }
  return count;
}

// Answers by walking the whole tree, so it costs as much as a count. A cancel also gives false,
// and administrator locations are answered without a try.
bool GioNode::tree_is_listable(GCancellable* cancellable) const {
  if (g_file_has_uri_scheme(file_.get(), "admin")) return false;
  return count_tree_by_listing(*this, cancellable, 0).has_value();
}

NodeResult<void> GioNode::prepare_listing(GCancellable* cancellable) const {
  // Only device folders are listed, and the listing itself is thrown away; what the caller learns
  // is whether it could be read.
  if (!is_mtp()) return {};
  auto children = tw::enumerate_transfer_folder(*this, cancellable);
  if (!children) return std::unexpected(children.error());
  return {};
}

std::pair<bool, std::uint64_t> GioNode::count_tree_items() const {
  // A local tree is counted from its listings' kinds: a GIO look at every item cost a deletion
  // a sixth of its time before the first item went.
  if (const auto path = local_path(); path && is_local_path()) {
    const auto counted = count_local_tree(*path, kMaxFolderDepth + 2);
    return {counted.has_value(), counted.value_or(0)};
  }
  std::uint64_t count = 0;
  // A std::function is used because the lambda has to call itself by name. It returns false to
  // stop the whole walk at the first item that cannot be read.
  std::function<bool(const GioNode&, int)> visit = [&](const GioNode& node, int depth) {
    if (depth > kMaxFolderDepth + 2) return false;
    auto state = node.query_state(nullptr);
    if (!state) return false;
    // Counted after the item's state was read and before its children, so the starting item is
    // part of the number, unlike in count_tree_by_listing.
    ++count;
    if (state->kind != ItemKind::Folder) return true;
    auto children = node.enumerate(nullptr);
    if (!children) return false;
    for (const GioNode& child : *children)
      if (!visit(child, depth + 1)) return false;
    return true;
  };
  const bool known = visit(*this, 0);
  // When the first value is false, the count covers only what was seen up to the failure and must
  // not be shown as a total.
  return {known, count};
}

namespace {
// No lock guards this function object, so it has to be set while no sync is running.
std::function<void()>& sync_checkpoint() {
  static std::function<void()> checkpoint;
  return checkpoint;
}
}  // namespace

void set_sync_checkpoint_for_tests(std::function<void()> checkpoint) { sync_checkpoint() = std::move(checkpoint); }

NodeResult<void> GioNode::sync_and_verify_identity(std::span<const ItemIdentity> published) const {
  if (!is_local_path()) return {};
  auto parent = open_parent_of(*local_path());
  if (!parent) return std::unexpected(parent.error());
  struct stat folder{};
  if (::fstat(parent->first.get(), &folder) != 0) return std::unexpected(node_error_from_errno(errno));
  // The staged item under its final name, or the folder it was merged into; never a mount point.
  // An item that is none of those (an empty list names none) is no longer the copy.
  const auto still_published = [&]() -> NodeResult<void> {
    // The entry is looked up through the parent's open descriptor, so both checks ask about the
    // same folder even if the path leads elsewhere in between.
    auto same = entry_has_identity(parent->first.get(), parent->second, published,
                                   static_cast<std::uint64_t>(folder.st_dev));
    if (!same) return std::unexpected(same.error());
    if (!*same) return std::unexpected(node_error_from_errno(ENODEV));
    return {};
  };
  // The first check avoids flushing a whole file system for a copy that is already gone. It is
  // repeated at the end because a flush can take long and the name may have been given to another
  // item meanwhile.
  if (auto before = still_published(); !before) return before;
  // One flush of the whole file system that holds the copy.
  if (::syncfs(parent->first.get()) != 0) return std::unexpected(node_error_from_errno(errno));
  // Runs between the flush and the second check, the moment at which a swapped item has to be
  // noticed.
  if (sync_checkpoint()) sync_checkpoint()();
  return still_published();
}

NodeResult<void> GioNode::sync_and_drop_cache(GCancellable* cancellable) const {
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(NodeError::cancelled());
  if (!is_local_path()) return {};
  const int fd = ::open(local_path()->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(node_error_from_errno(errno));
  UniqueFd owned(fd);
  // The data must reach the disk before the cache is dropped, because the kernel does not discard
  // pages that are still unwritten. An interrupted call is simply made again.
  while (::fdatasync(fd) != 0) {
    if (errno != EINTR) return std::unexpected(cancelled_or(cancellable, node_error_from_errno(errno)));
  }
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return {};
}

NodeResult<std::vector<GioNode>> enumerate_transfer_folder(const GioNode& node,
                                                           GCancellable* cancellable) {
  auto state = node.query_state(cancellable);
  if (!state) return std::unexpected(state.error());
  // The state was read without following links, so a link to a folder is refused here. Listing it
  // would bring items from outside the tree into the transfer.
  if (state->kind != ItemKind::Folder)
    return std::unexpected(
        NodeError::failed(translate("Only real folders can be enumerated during a transfer.")));
  auto children = list_children(node.file(), G_FILE_ATTRIBUTE_STANDARD_NAME, cancellable);
  if (!children) return std::unexpected(children.error());
  std::vector<GioNode> nodes;
  nodes.reserve(children->size());
  for (ListedChild& child : *children) nodes.emplace_back(std::move(child.file));
  return nodes;
}

// The whole listing is gathered before returning, so callers can delete or descend while they go
// through it without disturbing an open enumeration. A failure partway returns the error alone,
// not the children read so far.
NodeResult<std::vector<ListedChild>> list_children(GFile* folder, const char* attributes,
                                                   GCancellable* cancellable, bool with_files) {
  GError* error = nullptr;
  Ref<GFileEnumerator> enumerator = adopt(g_file_enumerate_children(
      folder, attributes, G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error));
  if (!enumerator) return std::unexpected(io_error_from_glib(error));
  std::vector<ListedChild> children;
  std::optional<NodeError> failure;
  for (;;) {
    if (g_cancellable_is_cancelled(cancellable)) {
      failure = NodeError::cancelled();
      break;
    }
    GFileInfo* info = g_file_enumerator_next_file(enumerator.get(), cancellable, &error);
    if (info == nullptr) {
      // A null entry means either the end or a failure, and only the error pointer tells which.
      if (error != nullptr) failure = io_error_from_glib(error);
      break;
    }
    Ref<GFileInfo> owned = adopt(info);
    // GIO builds the child from its listed name, so the attributes must include standard::name
    // when files are wanted. With with_files false the file stays null and must not be used.
    Ref<GFile> child = with_files ? adopt(g_file_enumerator_get_child(enumerator.get(), info)) : Ref<GFile>();
    children.push_back({std::move(child), std::move(owned)});
  }
  GError* close_error = nullptr;
  // Closed without the cancellable, so that a cancelled listing is still closed properly.
  const bool closed = g_file_enumerator_close(enumerator.get(), nullptr, &close_error);
  // The failure that ended the loop is the one reported; an error from closing afterwards is
  // released and dropped.
  if (failure) {
    g_clear_error(&close_error);
    return std::unexpected(std::move(*failure));
  }
  if (!closed) {
    if (close_error != nullptr) return std::unexpected(io_error_from_glib(close_error));
    return std::unexpected(NodeError::failed(translate("The folder listing could not be closed.")));
  }
  return children;
}

}  // namespace tw
