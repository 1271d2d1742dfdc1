#include "tw-core/sizes/size_count.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>
#include <vector>

#include "tw-core/base/handoff.hpp"
#include "tw-core/base/gobject.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

struct Inode {
  dev_t device;
  ino_t inode;
  friend bool operator==(const Inode&, const Inode&) = default;
};
struct InodeHash {
  std::size_t operator()(const Inode& i) const noexcept { return std::hash<ino_t>()(i.inode) ^ (i.device << 1); }
};

bool stopped(const std::atomic<bool>& stop, GCancellable* cancellable) {
  return stop.load() || g_cancellable_is_cancelled(cancellable);
}

bool names_whole_smb_server(const std::string& address) {
  auto parts = parse_location(address);
  if (!parts || parts->scheme != "smb") return false;
  std::string_view path = parts->path;
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path.empty();
}

SizeCountError error_of_errno(int number) {
  if (auto status = system_error_for_errno(number)) return {SizeCountError::Kind::Other, status->text()};
  return {SizeCountError::Kind::Other, unspecified_system_error().text()};
}

class Counter {
 public:
  Counter(const std::atomic<bool>& stop, GCancellable* cancellable, const std::function<void(const SizeCount&)>& progress)
      : stop_(stop), cancellable_(cancellable), progress_(progress), next_report_(g_get_monotonic_time()) {
    count_.outcome = ScanOutcome::Scanning;
  }

  // Files count under every name (as a listing shows them); bytes once per inode, and a
  // folder's own size not at all (as `du --apparent-size` adds them up).
  void add(const struct stat& st) {
    if (S_ISREG(st.st_mode)) ++count_.files;
    const bool counted = S_ISDIR(st.st_mode) || (st.st_nlink > 1 && !seen_.insert(Inode{st.st_dev, st.st_ino}).second);
    if (!counted) count_.logical_bytes += static_cast<std::uint64_t>(st.st_size);
    if (g_get_monotonic_time() >= next_report_) {
      next_report_ = g_get_monotonic_time() + kSizeProgressUs;
      if (progress_) progress_(count_);
    }
  }

  SizeCountResult walk_local(const std::string& path) {
    const int root = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (root < 0) {
      if (errno == ENOTDIR || errno == ELOOP)
        return std::unexpected(SizeCountError{SizeCountError::Kind::Other,
                                              translate("Select a directory, not a file or symbolic link.")});
      return std::unexpected(error_of_errno(errno));
    }
    struct stat root_st {};
    if (fstat(root, &root_st) != 0) {
      const int number = errno;
      close(root);
      return std::unexpected(error_of_errno(number));
    }
    add(root_st);
    std::vector<int> pending{root};
    bool excluded = false;
    while (!pending.empty()) {
      const int fd = pending.back();
      pending.pop_back();
      DIR* dir = fdopendir(fd);
      if (dir == nullptr) {
        close(fd);
        excluded = true;
        continue;
      }
      while (dirent* d = readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (stopped(stop_, cancellable_)) break;
        struct stat st {};
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          excluded = true;
          continue;
        }
        // Another mount below the folder is not part of it.
        if (st.st_dev != root_st.st_dev) {
          excluded = true;
          continue;
        }
        add(st);
        if (!S_ISDIR(st.st_mode)) continue;
        const int child = openat(dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (child < 0)
          excluded = true;
        else
          pending.push_back(child);
      }
      closedir(dir);
      if (stopped(stop_, cancellable_)) break;
    }
    for (int fd : pending) close(fd);
    if (stopped(stop_, cancellable_)) return std::unexpected(SizeCountError{SizeCountError::Kind::Cancelled, {}});
    count_.outcome = excluded ? ScanOutcome::ExcludedEntries : ScanOutcome::Complete;
    return count_;
  }

  // Places without a local path (a share that GIO reaches without a FUSE path).
  SizeCountResult walk_gio(GFile* folder) {
    std::vector<Ref<GFile>> pending{share(folder)};
    bool excluded = false;
    bool first = true;
    while (!pending.empty()) {
      Ref<GFile> dir = std::move(pending.back());
      pending.pop_back();
      GError* error = nullptr;
      GFileEnumerator* children = g_file_enumerate_children(
          dir.get(), G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_NAME,
          G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable_, &error);
      if (children == nullptr) {
        if (first) {
          const bool not_mounted = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_MOUNTED);
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          std::string sentence = system_error_from_glib(error).text();
          g_error_free(error);
          if (cancelled) return std::unexpected(SizeCountError{SizeCountError::Kind::Cancelled, {}});
          return std::unexpected(
              SizeCountError{not_mounted ? SizeCountError::Kind::NotMounted : SizeCountError::Kind::Other, sentence});
        }
        g_clear_error(&error);
        excluded = true;
        continue;
      }
      first = false;
      while (GFileInfo* info = g_file_enumerator_next_file(children, cancellable_, nullptr)) {
        struct stat st {};
        const GFileType type = g_file_info_get_file_type(info);
        st.st_size = g_file_info_get_size(info);
        st.st_mode = type == G_FILE_TYPE_DIRECTORY ? S_IFDIR : type == G_FILE_TYPE_REGULAR ? S_IFREG : S_IFLNK;
        st.st_nlink = 1;
        add(st);
        if (type == G_FILE_TYPE_DIRECTORY) pending.push_back(adopt(g_file_enumerator_get_child(children, info)));
        g_object_unref(info);
        if (stopped(stop_, cancellable_)) break;
      }
      g_object_unref(children);
      if (stopped(stop_, cancellable_)) return std::unexpected(SizeCountError{SizeCountError::Kind::Cancelled, {}});
    }
    count_.outcome = excluded ? ScanOutcome::ExcludedEntries : ScanOutcome::Complete;
    return count_;
  }

 private:
  const std::atomic<bool>& stop_;
  GCancellable* cancellable_;
  const std::function<void(const SizeCount&)>& progress_;
  std::int64_t next_report_;
  SizeCount count_;
  std::unordered_set<Inode, InodeHash> seen_;
};

}  // namespace

std::optional<std::string> check_size_scan_request(const std::string& address) {
  if (names_whole_smb_server(address)) return translate("Open or select a share first, not the whole SMB server.");
  return std::nullopt;
}

SizeCountResult count_folder_size(const std::string& address, const std::atomic<bool>& stop, GCancellable* cancellable,
                                  const std::function<void(const SizeCount&)>& progress) {
  if (auto refusal = check_size_scan_request(address))
    return std::unexpected(SizeCountError{SizeCountError::Kind::Other, *refusal});
  Counter counter(stop, cancellable, progress);
  Ref<GFile> file = adopt(g_file_new_for_uri(address.c_str()));
  if (GLibPtr<char> path{g_file_get_path(file.get())}) return counter.walk_local(path.get());
  return counter.walk_gio(file.get());
}

void run_size_count_async(std::string address, GCancellable* cancellable, std::shared_ptr<std::atomic<bool>> stop,
                          std::function<void(SizeCount)> progress, std::function<void(SizeCountResult)> done) {
  struct Work {
    std::string address;
    Ref<GCancellable> cancellable;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::function<void(SizeCount)>> progress;
    std::function<void(SizeCountResult)> done;
    GMainContext* context;
    std::optional<SizeCountResult> result;
  };
  auto* work = new Work{std::move(address), share(cancellable), std::move(stop),
                        std::make_shared<std::function<void(SizeCount)>>(std::move(progress)), std::move(done),
                        g_main_context_ref_thread_default(), std::nullopt};
  GTask* task = tw::task_new(nullptr, nullptr, +[](GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<Work*>(g_task_get_task_data(G_TASK(result)));
    w->done(w->result ? std::move(*w->result) : std::unexpected(SizeCountError{SizeCountError::Kind::Cancelled, {}}));
  }, nullptr);
  g_task_set_task_data(task, work, +[](gpointer data) {
    auto* w = static_cast<Work*>(data);
    g_main_context_unref(w->context);
    delete w;
  });
  tw::task_run_in_thread(task, +[](GTask*, gpointer, gpointer data, GCancellable*) {
    auto* w = static_cast<Work*>(data);
    // Progress goes back to the caller's context; each report holds the callback itself.
    auto report = w->progress;
    GMainContext* context = w->context;
    w->result = count_folder_size(w->address, *w->stop, w->cancellable.get(), [report, context](const SizeCount& count) {
      if (*report) post_to_context(context, [report, count] { (*report)(count); });
    });
  });
  g_object_unref(task);
}

}  // namespace tw
