/*
 * Changes the mode, owner and group of an item and, when asked, of the tree below it.
 * apply_permission_change sends file locations with a local path to the descriptor-based walk and
 * handles the rest through GIO with Walk, whose item and children call each other down the tree.
 * Items passed over are gathered by name during the walk, and walk_outcome turns them into a
 * failure at the end. The mode arithmetic in new_permission_mode and settled_request serves both
 * walks. permissions_task runs the whole change on a worker thread and passes the outcome to a
 * callback.
 */
#include "tw-core/permissions/permissions.hpp"

#include <format>
#include <memory>
#include <string_view>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/location/previous_version.hpp"
#include "tw-core/permissions/local_walk.hpp"
#include "tw-core/system_error/system_error.hpp"
#include "tw-core/versions/snapshot_location.hpp"

namespace tw {

namespace {

// The chosen item and the listed children are queried with this same set, so item can decide from
// the info it is given without asking again.
constexpr const char* kAttributes =
    "standard::type,standard::name,unix::mode,unix::uid,unix::gid,unix::device,unix::inode,"
    "unix::is-mountpoint";
// What tells whether a listed folder is still the one the listing gave.
constexpr const char* kIdentityAttributes = "standard::type,unix::device,unix::inode";
// Links are reported as links, so the type test in item sees them and their targets are left
// alone.
constexpr auto kNoFollow = G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;

// File names may hold bytes that are not UTF-8; they are replaced here so that the name can go
// into a message.
std::string display_text(const char* text) {
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out(valid);
  g_free(valid);
  return out;
}

class Walk {
 public:
  Walk(const PermissionChange& request, GCancellable* cancellable, const std::set<std::string>* sources,
       GFile* top)
      : request_(request), cancellable_(cancellable), sources_(sources), top_(top) {
    read_only_ = std::holds_alternative<ReadOnlyMode>(request.mode);
    // Only a read-only change uses the umask, when it gives write permission back, so the other
    // changes skip reading it.
    if (read_only_) umask_ = process_umask();
  }

  void set_top_device(std::optional<std::uint32_t> device) { top_device_ = device; }
  [[nodiscard]] const std::vector<std::string>& collected() const { return collected_; }
  [[nodiscard]] const std::vector<std::string>& left_mounts() const { return left_mounts_; }

  // Writes group, owner and mode in that order and returns at the first failure, leaving the
  // earlier writes in place. `info` must describe `file` as last listed, since the comparisons
  // below rest on it and unchanged values are not written.
  PermissionOutcome item(GFile* file, GFileInfo* info, bool top, int depth = 0) {
    if (g_cancellable_is_cancelled(cancellable_)) return std::unexpected(GioFailure::cancelled());
    const GFileType type = g_file_info_get_file_type(info);
    if (type != G_FILE_TYPE_REGULAR && type != G_FILE_TYPE_DIRECTORY) {
      // A chosen link or special file is never changed: saying so, not that it was done.
      if (top) return std::unexpected(GioFailure{GioFailure::Kind::Other, unchanged_items_sentence({name_of(file)})});
      return {};
    }
    if (!g_file_info_has_attribute(info, "unix::mode")) {
      // Leaving such an item alone would report a change that never happened.
      if (read_only_) {
        collect(file);
        return {};
      }
      return std::unexpected(GioFailure{GioFailure::Kind::Other,
                                        unchanged_items_sentence({name_of(file)})});
    }

    // An attribute that was not reported counts as different, so the write is tried and its error,
    // if there is one, is returned. As in the local walk, the group comes first so that it still
    // lands when the owner is refused.
    if (request_.group && (!g_file_info_has_attribute(info, "unix::gid") ||
                           g_file_info_get_attribute_uint32(info, "unix::gid") != *request_.group)) {
      if (auto written = write(file, "unix::gid", *request_.group); !written) return written;
    }
    if (request_.owner && (!g_file_info_has_attribute(info, "unix::uid") ||
                           g_file_info_get_attribute_uint32(info, "unix::uid") != *request_.owner)) {
      if (auto written = write(file, "unix::uid", *request_.owner); !written) return written;
    }

    const bool is_folder = type == G_FILE_TYPE_DIRECTORY;
    const std::uint32_t current = g_file_info_get_attribute_uint32(info, "unix::mode");
    const std::uint32_t mode =
        new_permission_mode(request_.mode, current, is_folder, top, umask_);
    // unix::mode also carries the file type, which has to be masked off: 0100644 must compare
    // equal to 0644.
    const bool differs = mode != (current & 07777);

    if (is_folder && request_.recursive) {
      // Children are addressed by path: one swapped for a link since it was listed would
      // take the change out of the tree.
      if (!top) {
        if (auto same = still_as_listed(file, info); !same) return same;
      }
      // The owner must be able to enter the folder before its contents can be changed.
      const bool write_first = (mode & 0500) == 0500;
      // 0500 is read and search for the owner. Going from 0000 to 0700, the mode is written first
      // so that the folder can be listed; going from 0755 to 0000, it waits until the contents are
      // done, or the walk would shut itself out.
      if (write_first && differs) {
        if (auto written = write(file, "unix::mode", mode); !written) return written;
      }
      if (auto inside = children(file, depth); !inside) return inside;
      if (!write_first && differs) {
        // Walking the contents can take long, so the folder is compared with its listing once more
        // before the late write.
        if (!top) {
          if (auto same = still_as_listed(file, info); !same) return same;
        }
        return write(file, "unix::mode", mode);
      }
      return {};
    }
    if (differs) return write(file, "unix::mode", mode);
    return {};
  }

 private:
  // Applies the change to each entry of one folder. If the listing cannot be opened, the error
  // goes back through item to the calling children, which gathers the folder's name in a read-only
  // change; for the chosen folder itself it becomes the result of the walk.
  PermissionOutcome children(GFile* folder, int depth) {
    GError* error = nullptr;
    auto enumerator = adopt(
        g_file_enumerate_children(folder, kAttributes, kNoFollow, cancellable_, &error));
    if (!enumerator) return std::unexpected(gio_error_text(error));
    PermissionOutcome outcome;
    for (;;) {
      GError* next_error = nullptr;
      auto info = adopt(g_file_enumerator_next_file(enumerator.get(), cancellable_, &next_error));
      // The error is tested before `info`, because a null info stands for both a failure and the
      // end of the listing.
      if (next_error != nullptr) {
        // A read-only change names the folder and ends its listing here as a success, so the walk
        // goes on with the folder's siblings; entries already handled keep their new modes.
        if (read_only_ && !g_error_matches(next_error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          g_error_free(next_error);
          collect(folder);
          break;
        }
        outcome = std::unexpected(gio_error_text(next_error));
        break;
      }
      if (!info) break;
      auto child = adopt(g_file_get_child(folder, g_file_info_get_name(info.get())));
      if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) {
        // Previous versions stay as they are whatever is asked.
        const char* name = g_file_info_get_name(info.get());
        if ((name != nullptr && is_snapshot_collection_name(name)) ||
            (sources_ != nullptr && is_previous_version_child(*sources_, child.get())))
          continue;
        if (!on_top_mount(info.get())) {
          // Kept off mounts whatever is asked; a read-only change passes over them unsaid.
          if (!read_only_) left_mounts_.push_back(name_of(child.get()));
          continue;
        }
        // Each level is one more call: below the bound, nothing changes.
        if (depth + 1 > kPermissionWalkDepth) {
          collect(child.get());
          continue;
        }
      }
      auto result = item(child.get(), info.get(), false, depth + 1);
      if (result) continue;
      // Cancellation is tested ahead of the read-only case; otherwise a cancelled read-only walk
      // would gather the remaining entries as unchangeable instead of stopping.
      if (result.error().kind == GioFailure::Kind::Cancelled) {
        outcome = std::move(result);
        break;
      }
      // A read-only change notes the failed entry and goes on. Other changes stop at the first
      // failure, and what was changed before it stays changed.
      if (read_only_) {
        collect(child.get());
        continue;
      }
      outcome = std::move(result);
      break;
    }
    // No cancellable is passed, so the enumerator is closed even after a cancelled walk; an error
    // in closing does not alter the outcome.
    g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
    return outcome;
  }

  // A folder as it is now, not following a link, against what its listing said: still a
  // folder, and the same device and inode where the listing gave them.
  PermissionOutcome still_as_listed(GFile* folder, GFileInfo* listed) {
    GError* error = nullptr;
    auto now = adopt(g_file_query_info(folder, kIdentityAttributes, kNoFollow, cancellable_, &error));
    if (!now) return std::unexpected(gio_error_text(error));
    bool same = g_file_info_get_file_type(now.get()) == G_FILE_TYPE_DIRECTORY;
    // An identity the listing did not give is not compared, which leaves only the folder type to
    // check. One that was listed but is now absent counts as a change.
    if (g_file_info_has_attribute(listed, "unix::device"))
      same = same && g_file_info_has_attribute(now.get(), "unix::device") &&
             g_file_info_get_attribute_uint32(now.get(), "unix::device") ==
                 g_file_info_get_attribute_uint32(listed, "unix::device");
    if (g_file_info_has_attribute(listed, "unix::inode"))
      same = same && g_file_info_has_attribute(now.get(), "unix::inode") &&
             g_file_info_get_attribute_uint64(now.get(), "unix::inode") ==
                 g_file_info_get_attribute_uint64(listed, "unix::inode");
    if (!same) return std::unexpected(changed_folder_failure());
    return {};
  }

  // Every change of a tree stays off mounts and other devices.
  bool on_top_mount(GFileInfo* info) const {
    // A missing mountpoint attribute reads as false, so the device number then decides. Without a
    // device for the chosen item only this flag counts; with one, an entry that reports no device
    // is treated as lying elsewhere.
    if (g_file_info_get_attribute_boolean(info, "unix::is-mountpoint")) return false;
    return !top_device_ || (g_file_info_has_attribute(info, "unix::device") &&
                            g_file_info_get_attribute_uint32(info, "unix::device") == *top_device_);
  }

  PermissionOutcome write(GFile* file, const char* attribute, std::uint32_t value) {
    GError* error = nullptr;
    if (!g_file_set_attribute_uint32(file, attribute, value, kNoFollow, cancellable_, &error)) {
      return std::unexpected(gio_error_text(error));
    }
    return {};
  }

  std::string name_of(GFile* file) const {
    // There is no relative path for a file that is not below `top_`, the chosen item itself
    // included, so such a file is shown by its full parse name.
    if (gchar* relative = g_file_get_relative_path(top_, file)) {
      std::string text = display_text(relative);
      g_free(relative);
      return text;
    }
    gchar* parse_name = g_file_get_parse_name(file);
    std::string text = parse_name != nullptr ? parse_name : "";
    g_free(parse_name);
    return text;
  }

  void collect(GFile* file) { collected_.push_back(name_of(file)); }

  // The request, the sources and the top file are borrowed, not copied, and must outlive the walk.
  const PermissionChange& request_;
  GCancellable* cancellable_;
  const std::set<std::string>* sources_;
  GFile* top_;
  bool read_only_ = false;
  std::uint32_t umask_ = 0022;
  std::optional<std::uint32_t> top_device_;
  std::vector<std::string> collected_;
  std::vector<std::string> left_mounts_;
};

}  // namespace

// Works out the mode one item should get, without touching it. `top` marks the chosen item, which
// can take set-id and sticky bits from the request; items below it keep their own.
std::uint32_t new_permission_mode(const ModeChange& change, std::uint32_t current, bool is_folder,
                                  bool top, std::uint32_t umask) {
  current &= 07777;
  if (const auto* bits = std::get_if<PermissionChoices>(&change)) {
    PermissionChoices choices = *bits;
    // This scope makes the merge keep the execute bits of everything below the chosen item.
    if (!top) choices.scope = kScopeBelow;
    return merge_permission_bits(choices, current, is_folder);
  }
  if (const auto* exact = std::get_if<ExactMode>(&change)) {
    if (top) return exact->mode & 07777;
    // A file without any execute bit does not gain one from the tree's mode: with 0755 asked for,
    // a file at 0600 becomes 0644 while one at 0700 becomes 0755.
    if (!is_folder && (current & 0111) == 0) return (current & 07000) | (exact->mode & 0666);
    return (current & 07000) | (exact->mode & 0777);
  }
  if (const auto* read_only = std::get_if<ReadOnlyMode>(&change)) {
    // Folders keep their mode, so a read-only change reaches them only as a way to the files
    // inside.
    if (is_folder) return current;
    if (read_only->read_only) return current & 07555;
    // Each class that can read gets write back unless the umask withholds it: 0444 shifted gives
    // 0222, a umask of 0022 leaves 0200, and the result is 0644.
    return current | ((current >> 1) & 0222 & ~umask);
  }
  // The walks settle added and removed bits into an exact mode first; one item alone takes
  // them on its own mode. Set-id and sticky bits are asked for the chosen item only.
  const auto& add_remove = std::get<AddRemoveMode>(change);
  const std::uint32_t reach = top ? 07777u : 0777u;
  // Removal comes after addition, so a bit named in both ends up cleared.
  return ((current | (add_remove.add & reach)) & ~(add_remove.remove & reach)) & 07777;
}

// Turns added and removed bits into one exact mode based on the chosen item. Other kinds of
// change, and an item whose mode is unknown, pass through as they are.
PermissionChange settled_request(const PermissionChange& request, std::optional<std::uint32_t> mode) {
  const auto* add_remove = std::get_if<AddRemoveMode>(&request.mode);
  if (add_remove == nullptr || !mode) return request;
  // Everything below gets the chosen item's resulting bits, worked out once.
  PermissionChange settled = request;
  // Adding 0050 to a chosen folder at 0700 settles on 0750, and a file at 0600 below it then gets
  // 0640; applied to that file directly, the same addition would give 0650.
  settled.mode = ExactMode{((*mode | add_remove->add) & ~add_remove->remove) & 07777};
  return settled;
}

namespace {

// The first five names, and how many more there are.
std::string named_items(const std::vector<std::string>& names) {
  std::string named;
  for (std::size_t i = 0; i < names.size() && i < 5; ++i) {
    if (i > 0) named += ", ";
    named += names[i];
  }
  // Seven names show the first five and a count of 2; exactly five are listed with no count.
  if (names.size() > 5) {
    const std::string more = std::format("{}", names.size() - 5);
    named = translate_format("{named} and {more} more", {{"named", named}, {"more", more}});
  }
  return named;
}

}  // namespace

std::string unchanged_items_sentence(const std::vector<std::string>& names) {
  return translate_format("These items could not be changed: {named}", {{"named", named_items(names)}});
}

std::string left_mounts_sentence(const std::vector<std::string>& names) {
  return translate_format("These mounted folders were left as they were: {named}", {{"named", named_items(names)}});
}

// Reports one thing only: the walk's own failure first, then the items that could not be changed,
// then the mounts left out. A failure from either list does not mean that nothing happened, since
// the rest of the tree has been changed by then.
PermissionOutcome walk_outcome(PermissionOutcome outcome, const std::vector<std::string>& collected,
                               const std::vector<std::string>& left_mounts) {
  if (!outcome) return outcome;
  if (!collected.empty())
    return std::unexpected(GioFailure{GioFailure::Kind::Other, unchanged_items_sentence(collected)});
  if (!left_mounts.empty())
    return std::unexpected(GioFailure{GioFailure::Kind::Other, left_mounts_sentence(left_mounts)});
  return outcome;
}

// Blocks until the whole change is done, which is why permissions_task calls it from a worker. A
// null `sources` leaves out the check against previous-version sources.
PermissionOutcome apply_permission_change(const std::string& address,
                                          const PermissionChange& request,
                                          GCancellable* cancellable,
                                          const std::set<std::string>* sources) {
  auto normalised = normalise_location(address);
  if (!normalised) {
    return std::unexpected(GioFailure{GioFailure::Kind::InvalidAddress, normalised.error()});
  }
  auto file = adopt(g_file_new_for_uri(normalised->c_str()));
  // The local walk reads the item's status and settles the request itself, so nothing is queried
  // before the hand-over. A file location that yields no path falls through to GIO.
  if (g_file_has_uri_scheme(file.get(), "file")) {
    if (gchar* path = g_file_get_path(file.get())) {
      const std::string local(path);
      g_free(path);
      return apply_local_permission_change(local, request, cancellable, sources);
    }
  }
  GError* error = nullptr;
  auto info = adopt(g_file_query_info(file.get(), kAttributes, kNoFollow, cancellable, &error));
  if (!info) return std::unexpected(gio_error_text(error));

  // Stays empty when the location has no Unix mode; the request is then left unsettled, and item
  // reports the chosen item as unchanged.
  std::optional<std::uint32_t> mode;
  if (g_file_info_has_attribute(info.get(), "unix::mode"))
    mode = g_file_info_get_attribute_uint32(info.get(), "unix::mode");
  const PermissionChange settled = settled_request(request, mode);
  Walk walk(settled, cancellable, sources, file.get());
  if (g_file_info_has_attribute(info.get(), "unix::device")) {
    walk.set_top_device(g_file_info_get_attribute_uint32(info.get(), "unix::device"));
  }
  // The two lists are passed as references to the walk's members, so walk_outcome sees them filled
  // whatever order the arguments are evaluated in.
  return walk_outcome(walk.item(file.get(), info.get(), true), walk.collected(), walk.left_mounts());
}

namespace {

// Belongs to the task, which deletes it. The worker reads the first three fields, and `done` is
// left for finished to call.
struct TaskData {
  std::string address;
  PermissionChange request;
  std::optional<std::set<std::string>> sources;
  std::function<void(PermissionOutcome)> done;
};

void run_in_thread(GTask* task, gpointer, gpointer task_data, GCancellable* cancellable) {
  auto* data = static_cast<TaskData*>(task_data);
  // The outcome travels as a heap object: finished takes it over, and the deleter given with it
  // covers a result that is not collected.
  auto* outcome = new PermissionOutcome(apply_permission_change(
      data->address, data->request, cancellable, data->sources ? &*data->sources : nullptr));
  tw::task_return_pointer(task, outcome,
                        [](gpointer p) { delete static_cast<PermissionOutcome*>(p); });
}

void finished(GObject*, GAsyncResult* result, gpointer) {
  GTask* task = G_TASK(result);
  auto* data = static_cast<TaskData*>(g_task_get_task_data(task));
  GError* error = nullptr;
  std::unique_ptr<PermissionOutcome> outcome(
      static_cast<PermissionOutcome*>(g_task_propagate_pointer(task, &error)));
  if (error != nullptr) g_error_free(error);  // never set: the worker always returns a value
  if (!data->done) return;
  // A missing outcome is still reported, as an unspecified system error, so a caller that gave a
  // callback hears back in either case.
  if (outcome) {
    data->done(std::move(*outcome));
  } else {
    data->done(std::unexpected(GioFailure{GioFailure::Kind::Other, unspecified_system_error().text()}));
  }
}

}  // namespace

void permissions_task(std::string address, PermissionChange request, GCancellable* cancellable,
                      std::optional<std::set<std::string>> sources,
                      std::function<void(PermissionOutcome)> done) {
  // The worker reports cancellation as its own outcome, so the task must not cut it short.
  GTask* task = tw::task_new(nullptr, cancellable, finished, nullptr);
  g_task_set_check_cancellable(task, FALSE);
  g_task_set_return_on_cancel(task, FALSE);
  // The data must be attached before the thread starts, because run_in_thread reads it straight
  // away.
  g_task_set_task_data(task,
                       new TaskData{std::move(address), std::move(request), std::move(sources),
                                    std::move(done)},
                       [](gpointer p) { delete static_cast<TaskData*>(p); });
  tw::task_run_in_thread(task, run_in_thread);
  g_object_unref(task);
}

}  // namespace tw
