/*
 * Runs the search index on its tick thread, fed with options through a small queue guarded by a
 * mutex. The routine opens the index, tells whoever waits how that went, runs the one-time
 * migrations and then loops: upkeep when due, a pass, a status report, a wait on the channel. The
 * loop ends when the worker is stopped or the channel closes. The file-backed index here keeps its
 * roots and finished migrations in memory and rewrites its JSON file whole on each migration.
 */
#include "tw-core/search/index_tick.hpp"

#include <glib.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <set>

#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {

// State shared by both ends. The mutex guards the queue and the sender count, and the condition is
// signalled when either changes.
class TickChannel {
 public:
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<IndexOptions> queue;
  int senders = 0;
};

// Counts this sender in. The defaulted move constructor leaves the count alone, because the
// moved-from sender ends up with a null channel and its close() does nothing.
TickSender::TickSender(std::shared_ptr<TickChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex);
  ++channel_->senders;
}

TickSender& TickSender::operator=(TickSender&& other) noexcept {
  if (this != &other) {
    // Gives up this sender's own channel first, or its count would never drop and that receiver
    // would never see Closed. The count for the other channel passes over unchanged.
    close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}

TickSender::~TickSender() { close(); }

void TickSender::close() {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    --channel_->senders;
  }
  // Must come before the reset, which may drop the last reference to the channel. A second close()
  // finds the pointer null and returns.
  channel_->changed.notify_all();
  channel_.reset();
}

void TickSender::send(IndexOptions options) {
  if (!channel_) return;
  {
    std::lock_guard lock(channel_->mutex);
    channel_->queue.push_back(options);
  }
  channel_->changed.notify_all();
}

TickReceiver::Wait TickReceiver::wait(std::chrono::milliseconds limit, IndexOptions& options) {
  std::unique_lock lock(channel_->mutex);
  // The predicate is tested before sleeping, so a message queued earlier is not missed, and a
  // spurious wake-up goes back to waiting.
  channel_->changed.wait_for(lock, limit,
                             [&] { return !channel_->queue.empty() || channel_->senders == 0; });
  // Messages win over closing: with two queued and no sender left, three calls give Message,
  // Message, Closed. The caller's options are written only for Message.
  if (!channel_->queue.empty()) {
    options = channel_->queue.front();
    channel_->queue.pop_front();
    return Wait::Message;
  }
  return channel_->senders == 0 ? Wait::Closed : Wait::TimedOut;
}

std::pair<TickSender, TickReceiver> tick_channel() {
  auto channel = std::make_shared<TickChannel>();
  return {TickSender(channel), TickReceiver(channel)};
}

void TickWorker::shutdown() {
  std::lock_guard lock(mutex_);
  // Only sets the flag. A tick loop that is waiting on the channel reads it after the wait ends by
  // message, timeout or closing.
  stopped_ = true;
}

bool TickWorker::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

std::optional<std::string> IndexShared::wait_for_opening(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, limit, [&] { return opening_.has_value(); });
  // No value means the limit passed with the opening still undecided, an empty text means open,
  // and other text is the failure.
  return opening_;
}

void IndexShared::opened(std::string failure) {
  {
    std::lock_guard lock(mutex_);
    opening_ = std::move(failure);
  }
  ready_.notify_all();
}

namespace {

constexpr std::uint64_t kIndexFileLimit = 4 * 1024 * 1024;

// Paths are bytes (a user folder need not be UTF-8); the file keeps them as escaped file
// addresses, which are ASCII and give the bytes back unchanged.
std::optional<std::string> path_uri(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::string text(uri);
  g_free(uri);
  return text;
}

// A root as read back: a file address, or a plain path from an older file.
std::optional<std::string> root_uri(const std::string& text) {
  if (!text.starts_with("file://")) return path_uri(text);
  gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
  if (path == nullptr) return std::nullopt;
  std::string bytes(path);
  g_free(path);
  return path_uri(bytes);
}

// Has no lock of its own; the tick routine uses it from a single thread. Sets keep the roots free
// of duplicates and the saved file in a steady order.
class FileIndex final : public TickIndex {
 public:
  explicit FileIndex(std::filesystem::path file) : file_(std::move(file)) {}

  std::expected<void, std::string> load() {
    auto file = open_private_file(file_, PrivateOpenOptions{});
    if (!file) {
      const auto* system = std::get_if<PrivateStorageError::System>(&file.error().value);
      // Starting empty also means no migration counts as done, so the tick routine runs them again
      // and seeds the roots anew.
      if (system && system->error.kind == IoErrorKind::NotFound) return {};  // a new index
      return std::unexpected(file.error().message());
    }
    auto text = read_private_file(std::move(*file), file_, kIndexFileLimit);
    if (!text) {
      const auto* refused = std::get_if<PrivateStorageError::Refused>(&text.error().value);
      // Text that is not UTF-8 is damage like any other and starts the index afresh.
      if (refused && refused->reason == PrivateStorageRefusal::NotUtf8) return {};
      return std::unexpected(text.error().message());
    }
    // With exceptions off, a parse error yields a discarded value, which is not an object and
    // falls into the check below.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    // A damaged file starts the index afresh rather than stopping it.
    if (!json.is_object()) return {};
    // Entries are judged one by one: a non-string or an unusable address is dropped and the rest
    // are kept.
    if (auto it = json.find("roots"); it != json.end() && it->is_array())
      for (const auto& root : *it)
        if (root.is_string())
          if (auto uri = root_uri(root.get<std::string>())) roots_.insert(std::move(*uri));
    if (auto it = json.find("migrations"); it != json.end() && it->is_array())
      for (const auto& name : *it)
        if (name.is_string()) migrations_.insert(name.get<std::string>());
    return {};
  }

  bool migration_done(std::string_view name) override {
    return migrations_.contains(std::string(name));
  }

  std::expected<void, std::string> run_migration(std::string_view name,
                                                 std::span<const SeedPlace> places) override {
    for (const auto& place : places)
      if (auto uri = path_uri(place.path)) roots_.insert(std::move(*uri));
    // Recorded in memory before the save. If the save fails, this run still treats the migration
    // as done, while the file does not have it until a later save succeeds.
    migrations_.insert(std::string(name));
    return save();
  }

  std::expected<void, std::string> upkeep_frequent_folders() override { return {}; }

  std::expected<void, std::string> pass(const IndexOptions&) override { return {}; }

  std::size_t root_count() const override { return roots_.size(); }

 private:
  std::expected<void, std::string> save() {
    nlohmann::ordered_json json;
    // dump() throws on strings that are not UTF-8, which is why roots are held as ASCII addresses
    // and not as raw paths.
    json["roots"] = std::vector<std::string>(roots_.begin(), roots_.end());
    json["migrations"] = std::vector<std::string>(migrations_.begin(), migrations_.end());
    // The folder has to exist before the atomic write can put its file there.
    if (auto made = ensure_private_folder(file_.parent_path()); !made)
      return std::unexpected(made.error().message());
    auto written = write_data_file_atomically(file_, ".search-index-", json.dump(2));
    if (!written) return std::unexpected(written.error().message());
    return {};
  }

  std::filesystem::path file_;
  std::set<std::string> roots_;
  std::set<std::string> migrations_;
};

}  // namespace

std::expected<std::unique_ptr<TickIndex>, std::string> open_file_index(std::filesystem::path file) {
  auto index = std::make_unique<FileIndex>(std::move(file));
  if (auto loaded = index->load(); !loaded) return std::unexpected(loaded.error());
  return index;
}

namespace {

void run_index_tick(TickReceiver& receiver, const std::vector<SeedPlace>& seeds,
                    const std::shared_ptr<IndexShared>& shared, const IndexTickSinks& sinks,
                    const std::function<void(const std::string&)>& warn, bool& was_opened) {
  // An unset opener is reported as a failed opening, so a waiter gets an answer in that case too.
  auto opened = shared->opener ? shared->opener() : std::unexpected(std::string("no index"));
  if (!opened) {
    warn(translate_format("The search cache could not start: {error}", {{"error", opened.error()}}));
    // An empty text would tell waiters that the index is open, so a failure without words is
    // passed on as "?".
    shared->opened(opened.error().empty() ? std::string("?") : opened.error());
    return;
  }
  std::unique_ptr<TickIndex> index = std::move(*opened);
  // Set ahead of the announcement, so that an exception from later work is not reported as a
  // failed opening.
  was_opened = true;
  shared->opened({});

  // A failed migration is warned about and the loop goes on, as the index can still run its
  // passes.
  for (std::string_view migration : {"index-existing-pins", "index-standard-quick-access"}) {
    if (index->migration_done(migration)) continue;
    if (auto done = index->run_migration(migration, seeds); !done)
      warn(translate_format("Could not index the pinned folders: {error}", {{"error", done.error()}}));
  }
  auto upkeep = [&] {
    if (auto done = index->upkeep_frequent_folders(); !done)
      warn(translate_format("Could not update the frequently opened folders: {error}",
                            {{"error", done.error()}}));
  };
  upkeep();
  // The steady clock keeps the interval right when the system time is changed.
  auto last_upkeep = std::chrono::steady_clock::now();

  // The first pass uses the defaults. After a timeout the options of the last message still apply.
  IndexOptions options;
  std::optional<std::string> last_failure;
  for (;;) {
    if (shared->worker.stopped()) break;
    if (std::chrono::steady_clock::now() - last_upkeep >= sinks.upkeep_every) {
      upkeep();
      last_upkeep = std::chrono::steady_clock::now();
    }
    auto pass = index->pass(options);
    if (!pass) {
      // A failure that repeats is warned about once: three passes failing with the same text give
      // one warning. A good pass clears the memory, so the same failure later warns again.
      if (last_failure != pass.error())
        warn(translate_format("The search index could not update: {error}", {{"error", pass.error()}}));
      last_failure = pass.error();
    } else {
      last_failure.reset();
    }
    if (sinks.status) sinks.status(TickStatus{index->root_count(), last_failure});
    // Waiting comes after the pass, so the first pass needs no message.
    auto wait = receiver.wait(sinks.wait, options);
    if (wait == TickReceiver::Wait::Closed) break;
  }
}

}  // namespace

void seed_index_roots_from_pins(TickReceiver receiver, std::vector<SeedPlace> seeds,
                                std::shared_ptr<IndexShared> shared, IndexTickSinks sinks) {
  // The fixed "%s" format keeps percent signs in the text from being read as conversions.
  auto warn = [&](const std::string& text) {
    if (sinks.warn)
      sinks.warn(text);
    else
      g_warning("%s", text.c_str());
  };
  bool was_opened = false;
  // Nothing may leave the thread: an escaped exception would end the whole program.
  try {
    run_index_tick(receiver, seeds, shared, sinks, warn, was_opened);
  } catch (const std::exception& error) {
    warn(translate_format("The search index stopped: {error}", {{"error", error.what()}}));
    // Releases whoever waits for an opening that ended in an exception; after a successful opening
    // the earlier answer must stand.
    if (!was_opened) shared->opened(error.what()[0] == '\0' ? std::string("?") : error.what());
  }
}

}  // namespace tw
