/*
 * Lists folders in two ways: in the background for views, and in one blocking call for
 * GioEntrySource. In the background a worker thread fills a bounded ListingChannel with batches,
 * then one end or error message; ListingTask empties it from the main loop, BatchSink spaces out
 * the deliveries, and the finish callback comes last. Dropping the handle closes the channel and
 * cancels the GIO work, which is how the worker is stopped. The worker is never joined, so it
 * shares ownership of the channel and holds its own reference to the cancellable.
 */
#include "tw-core/entry/listing.hpp"

#include <sys/stat.h>

#include <utility>

#include "tw-core/base/main_context.hpp"
#include "tw-core/entry/colour_tags.hpp"
#include "tw-core/entry/local_listing.hpp"
#include "tw-core/entry/mount_roots.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/recycle_bin_watch/recycle_bin_watch.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

// A failure seen after the listing was cancelled is the cancellation, whatever GIO called it.
ActionError listing_error(GError* error, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable)) {
    if (error != nullptr) g_error_free(error);
    return ActionError::cancelled();
  }
  return gio_error_text(error);
}

std::string attributes_for(std::string_view address) {
  std::string attributes = entry_attributes(address);
  auto scheme = address_scheme(address);
  if (scheme && scheme->scheme == "recent") attributes += RECENT_ATTRIBUTES_SUFFIX;
  return attributes;
}

}  // namespace

// Blocks the worker while the queue is full, which keeps a slow reader from piling up entries.
// Returns false once the channel is closed, and the worker should then stop.
bool ListingChannel::send(ListingMessage message) {
  std::function<void()> waker;
  {
    std::unique_lock lock(mutex_);
    space_.wait(lock, [&] { return closed_ || queue_.size() < capacity_; });
    if (closed_) return false;
    queue_.push_back(std::move(message));
    // A waker serves once. It is taken out under the lock but called after it, since a waker that
    // reads this channel would need the same lock.
    waker = std::exchange(waker_, nullptr);
  }
  if (waker) waker();
  return true;
}

// Never blocks. Finding the queue empty and storing the waker happen under one lock, so a message
// sent in between cannot go unnoticed. When a message is there, the waker passed in is not kept.
std::optional<ListingMessage> ListingChannel::take(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) {
    waker_ = std::move(waker);
    return std::nullopt;
  }
  ListingMessage message = std::move(queue_.front());
  queue_.pop_front();
  space_.notify_one();
  return message;
}

// Queued messages are discarded and the waker is dropped without being called. Both are destroyed
// after the lock is released, as their destructors may run a good deal of code.
void ListingChannel::close() {
  std::deque<ListingMessage> dropped;
  std::function<void()> waker;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
    waker = std::exchange(waker_, nullptr);
  }
  // A sender waiting for space wakes here, finds the channel closed and returns false.
  space_.notify_all();
}

bool ListingChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// Takes over the caller's reference to the cancellable; drop() releases it.
ListingHandle::ListingHandle(std::shared_ptr<ListingChannel> channel, GCancellable* cancellable)
    : channel_(std::move(channel)), cancellable_(cancellable) {}

ListingHandle& ListingHandle::operator=(ListingHandle&& other) noexcept {
  if (this != &other) {
    drop();
    channel_ = std::move(other.channel_);
    cancellable_ = std::exchange(other.cancellable_, nullptr);
  }
  return *this;
}

ListingHandle::~ListingHandle() { drop(); }

// Both steps are needed: closing frees a worker blocked in send, cancelling ends one that waits in
// GIO. Afterwards both members are empty, so a second call does nothing.
void ListingHandle::drop() noexcept {
  if (channel_) channel_->close();
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(std::exchange(cancellable_, nullptr));
  }
  channel_.reset();
}

// Blocks until the folder is read or the channel closed, so it belongs on a worker. An empty
// folder sends ListingEnd alone.
void run_folder_listing(std::string_view address, ListingChannel& channel,
                        GCancellable* cancellable) {
  hold_mount_root(address);
  std::string uri(address);
  GFile* folder = g_file_new_for_uri(uri.c_str());
  // A bin on show is watched, so its back end keeps up with the trash folders.
  if (g_file_has_uri_scheme(folder, "trash")) ensure_recycle_bin_watch();
  // Local folders are read directly: GIO's per-file work (content sniffing among it) is most
  // of the cost of a large folder.
  if (g_file_has_uri_scheme(folder, "file")) {
    if (char* path = g_file_get_path(folder)) {
      char* canonical = g_filename_to_uri(path, nullptr, nullptr);
      // A false result falls through to the GIO enumeration below; after a true one nothing more
      // is sent from here.
      const bool done = canonical != nullptr && run_local_listing(path, canonical, channel, cancellable);
      g_free(canonical);
      g_free(path);
      if (done) {
        g_object_unref(folder);
        return;
      }
    }
  }
  const std::string attributes = attributes_for(address);
  GError* error = nullptr;
  GFileEnumerator* enumerator = g_file_enumerate_children(
      folder, attributes.c_str(), G_FILE_QUERY_INFO_NONE, cancellable, &error);
  if (enumerator == nullptr) {
    channel.send(listing_error(error, cancellable));
    g_object_unref(folder);
    return;
  }
  std::vector<Entry> chunk;
  std::size_t limit = kFirstChunk;
  chunk.reserve(limit);
  // Set when the reader has closed the channel, in which case neither an end nor an error is sent.
  bool stopped = false;
  while (true) {
    GFileInfo* info = g_file_enumerator_next_file(enumerator, cancellable, &error);
    // Null means the end or a failure; `error` tells which, after the loop.
    if (info == nullptr) break;
    GFile* child = g_file_enumerator_get_child(enumerator, info);
    Entry entry = Entry::from_file_info(child, info);
    read_colour_tags_into_entry(entry, child);
    // The enumeration follows links, so a link's size and time are replaced by its own, not its
    // target's.
    if (entry.is_shortcut_link()) {
      if (char* path = g_file_get_path(child)) {
        struct stat st{};
        if (lstat(path, &st) == 0) {
          entry.size = static_cast<std::uint64_t>(st.st_size);
          entry.modified = static_cast<std::int64_t>(st.st_mtime);
        }
        g_free(path);
      }
    }
    g_object_unref(child);
    g_object_unref(info);
    chunk.push_back(std::move(entry));
    if (chunk.size() >= limit) {
      if (!channel.send(ListingBatch{std::move(chunk)})) {
        stopped = true;
        break;
      }
      // The moved-from vector is replaced so that the next chunk starts from a known empty state.
      chunk = {};
      limit = kLaterChunk;
      chunk.reserve(limit);
    }
  }
  if (!stopped) {
    if (error != nullptr) {
      // On a failure the unsent rest is dropped and the error is the last message; batches sent
      // earlier stay with the reader.
      chunk.clear();
      channel.send(listing_error(error, cancellable));
    } else if (chunk.empty() || channel.send(ListingBatch{std::move(chunk)})) {
      channel.send(ListingEnd{});
    }
  }
  g_file_enumerator_close(enumerator, nullptr, nullptr);
  g_object_unref(enumerator);
  g_object_unref(folder);
}

namespace {

struct ThreadStart {
  std::string address;
  std::shared_ptr<ListingChannel> channel;
  GCancellable* cancellable;
};

gpointer listing_thread(gpointer data) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(data));
  run_folder_listing(start->address, *start->channel, start->cancellable);
  g_object_unref(start->cancellable);
  return nullptr;
}

}  // namespace

std::expected<ListingHandle, ActionError> spawn_folder_listing(std::string_view address) {
  hold_mount_root(address);
  auto channel = std::make_shared<ListingChannel>();
  GCancellable* cancellable = g_cancellable_new();
  // Two references to the cancellable from here on: the thread's, released in listing_thread, and
  // the one the returned handle takes over.
  auto* start = new ThreadStart{std::string(address), channel, G_CANCELLABLE(g_object_ref(cancellable))};
  GError* error = nullptr;
  GThread* thread = g_thread_try_new("tw-list-folder", listing_thread, start, &error);
  if (thread == nullptr) {
    g_object_unref(start->cancellable);
    delete start;
    g_object_unref(cancellable);
    std::string text = error != nullptr ? error->message : "";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(ActionError{ActionError::Kind::Other, std::move(text)});
  }
  g_thread_unref(thread);
  return ListingHandle(std::move(channel), cancellable);
}

// Holds chunks back until enough time has passed since the last hand-over, and returns true when
// it delivered, so the caller can yield to drawing. The first chunk goes out at once. No timer
// runs here: what is held waits for a later push or for finish().
bool BatchSink::push(std::vector<Entry> chunk, std::int64_t now) {
  pending_count_ += chunk.size();
  pending_.push_back(std::move(chunk));
  if (last_hand_over_) {
    // A `now` earlier than the last hand-over counts as no time passed.
    std::int64_t elapsed = now > *last_hand_over_ ? now - *last_hand_over_ : 0;
    if (elapsed < interval_us_) return false;
  }
  const std::int64_t t0 = g_get_monotonic_time();
  hand_over();
  const std::int64_t t1 = g_get_monotonic_time();
  // The wait grows with the cost of delivering: a hand-over of 40 ms sets 120 ms, unless the
  // minimum is larger. It counts from `now`, taken before the delivery, so about a third of the
  // time goes to deliveries.
  interval_us_ = std::max<std::int64_t>(3 * (t1 - t0), kMinimumIntervalUs);
  last_hand_over_ = now;
  return true;
}

void BatchSink::hand_over() {
  std::vector<Entry> batch;
  // A lone chunk is moved whole; several are joined, with their entries moved, into one batch.
  if (pending_.size() == 1) {
    batch = std::move(pending_.front());
  } else {
    batch.reserve(pending_count_);
    for (std::vector<Entry>& chunk : pending_)
      batch.insert(batch.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
  }
  pending_.clear();
  pending_count_ = 0;
  // The address is the same for the whole listing, so its scheme is looked at once.
  if (!smb_checked_) {
    auto scheme = address_scheme(address_);
    smb_ = scheme && location_scheme_kind(scheme->scheme) == SchemeKind::Smb;
    smb_checked_ = true;
  }
  if (smb_)
    for (Entry& entry : batch) adopt_listing_case(entry, address_);
  if (delivery_) delivery_(std::move(batch));
}

// Delivers what is still held, then lets go of the callback and whatever it captured.
void BatchSink::finish() {
  if (pending_count_ != 0) hand_over();
  delivery_ = nullptr;
}

// Lives on the main loop. Posted calls, wakers and the timer hold it weakly, so none of them keeps
// a dropped listing alive.
struct ListingTask::State : std::enable_shared_from_this<ListingTask::State> {
  std::optional<ListingHandle> handle;
  std::optional<BatchSink> sink;
  Finish finish;
  guint timeout_source = 0;

  void schedule() {
    std::weak_ptr<State> weak = weak_from_this();
    post_to_context(nullptr, [weak] {
      if (auto self = weak.lock()) self->pump();
    });
  }

  // The callback is moved out before it is called, so it runs at most once even if it leads back
  // here.
  void complete(ListingResult result) {
    handle.reset();
    sink.reset();
    if (finish) std::exchange(finish, nullptr)(std::move(result));
  }

  // Reads messages until the channel is empty, a batch was delivered or the listing ended. With
  // the channel empty, the waker left behind, which the sending thread runs, posts the next pump
  // to the main loop.
  void pump() {
    if (!handle) return;
    std::weak_ptr<State> weak = weak_from_this();
    while (handle) {
      auto message = handle->channel().take([weak] {
        post_to_context(nullptr, [weak] {
          if (auto self = weak.lock()) self->pump();
        });
      });
      if (!message) return;
      if (auto* batch = std::get_if<ListingBatch>(&*message)) {
        if (sink->push(std::move(batch->entries), g_get_monotonic_time())) {
          // Let the views draw before the next batch.
          schedule();
          return;
        }
        continue;
      }
      if (auto* error = std::get_if<ActionError>(&*message)) {
        complete(std::unexpected(std::move(*error)));
        return;
      }
      // Held entries are delivered first, so the finish callback always comes after the last
      // batch.
      sink->finish();
      handle.reset();
      sink.reset();
      // Drawing and other pending work go before the result is applied.
      GSource* source = g_timeout_source_new(0);
      g_source_set_priority(source, G_PRIORITY_LOW);
      auto* holder = new std::weak_ptr<State>(weak);
      g_source_set_callback(
          source,
          +[](gpointer data) -> gboolean {
            auto* w = static_cast<std::weak_ptr<State>*>(data);
            if (auto self = w->lock()) {
              // Cleared before complete(): the callback may destroy the task, whose destructor
              // removes any source still recorded here.
              self->timeout_source = 0;
              self->complete({});
            }
            return G_SOURCE_REMOVE;
          },
          holder, +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
      timeout_source = g_source_attach(source, nullptr);
      g_source_unref(source);
      return;
    }
  }
};

std::unique_ptr<ListingTask> ListingTask::start(std::string address, BatchSink::Delivery deliver,
                                                Finish finish) {
  auto state = std::make_shared<State>();
  state->finish = std::move(finish);
  auto handle = spawn_folder_listing(address);
  std::unique_ptr<ListingTask> task(new ListingTask(state));
  if (!handle) {
    ActionError error = handle.error();
    std::weak_ptr<State> weak = state;
    // Posted and not called here, so the caller already holds the task when the error arrives.
    post_to_context(nullptr, [weak, error]() mutable {
      if (auto self = weak.lock()) self->complete(std::unexpected(std::move(error)));
    });
    return task;
  }
  state->handle.emplace(std::move(*handle));
  state->sink.emplace(std::move(address), std::move(deliver));
  // The first messages are taken from the loop, never inside this call: a caller that starts
  // its next listing from the result must not have it dropped by the assignment of this one.
  state->schedule();
  return task;
}

// The finish callback is cleared and the timer removed, so no result arrives after this. Pumps
// already posted find the state gone or without a handle and return.
ListingTask::~ListingTask() {
  if (state_->timeout_source != 0) g_source_remove(state_->timeout_source);
  state_->finish = nullptr;
  state_->handle.reset();
  state_->sink.reset();
}

void adopt_listing_case(Entry& entry, std::string_view listed_address) {
  auto scheme = address_scheme(listed_address);
  if (!scheme || location_scheme_kind(scheme->scheme) != SchemeKind::Smb) return;
  std::string_view a = listed_address;
  while (!a.empty() && a.back() == '/') a.remove_suffix(1);
  auto adopt = [&](std::string& uri) {
    if (uri.size() <= a.size() || uri[a.size()] != '/') return;
    if (uri.compare(0, a.size(), a) == 0) return;
    if (g_ascii_strncasecmp(uri.data(), a.data(), a.size()) != 0) return;
    uri.replace(0, a.size(), a);
  };
  adopt(entry.uri);
  if (entry.target_uri) adopt(*entry.target_uri);
}

// Blocking. A failure or cancellation part of the way returns the error alone, without the entries
// read so far.
std::expected<EntryList, ActionError> GioEntrySource::list(std::string_view address,
                                                           std::size_t limit,
                                                           GCancellable* cancellable) {
  auto normalised = normalise_location(address);
  if (!normalised) return std::unexpected(ActionError{ActionError::Kind::Message, normalised.error()});
  hold_mount_root(*normalised);
  GFile* folder = g_file_new_for_uri(normalised->c_str());
  GError* error = nullptr;
  GFileEnumerator* enumerator =
      g_file_enumerate_children(folder, entry_attributes(folder).c_str(),
                                G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  g_object_unref(folder);
  if (enumerator == nullptr) return std::unexpected(listing_error(error, cancellable));
  EntryList out;
  std::optional<ActionError> failure;
  // Reads one entry beyond the limit to learn whether there are more. With a limit of 100, a
  // folder of 101 is cut back to 100 and marked, while one of exactly 100 ends by itself and is
  // not.
  while (out.entries.size() <= limit) {
    if (g_cancellable_is_cancelled(cancellable)) {
      failure = ActionError::cancelled();
      break;
    }
    GFileInfo* info = g_file_enumerator_next_file(enumerator, cancellable, &error);
    if (info == nullptr) {
      if (error != nullptr) failure = listing_error(error, cancellable);
      break;
    }
    GFile* child = g_file_enumerator_get_child(enumerator, info);
    out.entries.push_back(Entry::from_file_info(child, info));
    g_object_unref(child);
    g_object_unref(info);
  }
  g_file_enumerator_close(enumerator, nullptr, nullptr);
  g_object_unref(enumerator);
  if (failure) return std::unexpected(std::move(*failure));
  if (out.entries.size() > limit) {
    out.entries.resize(limit);
    out.more = true;
  }
  return out;
}

// Facts of a single item, blocking. A symbolic link is described as the link itself.
std::expected<Entry, ActionError> GioEntrySource::query(std::string_view address,
                                                        GCancellable* cancellable) {
  auto normalised = normalise_location(address);
  if (!normalised) return std::unexpected(ActionError{ActionError::Kind::Message, normalised.error()});
  hold_mount_root(*normalised);
  GFile* file = g_file_new_for_uri(normalised->c_str());
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(file, entry_attributes(file).c_str(),
                                      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, cancellable, &error);
  if (info == nullptr) {
    g_object_unref(file);
    return std::unexpected(listing_error(error, cancellable));
  }
  Entry entry = Entry::from_file_info(file, info);
  g_object_unref(info);
  g_object_unref(file);
  return entry;
}

}  // namespace tw
