/*
 * Keeps an on-disk record of a running copy or move: which items are settled, which is active,
 * where its staging is and up to which byte its file has been synced. create takes a lock file and
 * writes the first record; an item then passes through begin_item, set_staging, record_file,
 * record_checkpoint and settle_item in that order, and close deletes the files. mutex_ guards the
 * state and write_mutex_ the disk; code that needs both takes mutex_ first. Ordinary saves are
 * limited in rate and normally go to a background thread, while forced ones are written before the
 * call returns.
 */
#include "tw-core/transfer/journal.hpp"

#include <dirent.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <limits>
#include <system_error>
#include <thread>

#include "tw-core/blake3/blake3.hpp"
#include "tw-core/location/item.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

// Stops at the largest value instead of wrapping: with a five below the maximum and b at 10, b
// exceeds the remaining 5 and the maximum is returned.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Keeps the cast to a signed 64-bit number in file_matches in range; a time that fails here is
// treated there as not recorded.
bool recorded_time_valid(const journal::TimeRecord& t) {
  return t.nanos < 1'000'000'000 &&
         t.seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// Whether a recorded file is still the source about to be copied.
bool file_matches(const journal::FileRecord& recorded, const ItemState& source) {
  // Identity and time count only when both sides have them; the size must match in every case.
  if (recorded.identity && source.identity &&
      (recorded.identity->device != source.identity->device ||
       recorded.identity->inode != source.identity->inode))
    return false;
  if (recorded.size != source.size) return false;
  if (recorded.modified && recorded_time_valid(*recorded.modified) && source.modified &&
      (static_cast<std::int64_t>(recorded.modified->seconds) != source.modified->seconds ||
       recorded.modified->nanos != source.modified->nanoseconds))
    return false;
  return true;
}

std::string hex_lower(const CopyDigest& digest) {
  return blake3_hex(digest);
}

TransferJournal::CheckpointSync& checkpoint_sync() {
  static TransferJournal::CheckpointSync sync;
  return sync;
}

}  // namespace

// Spellings that normalise alike share one key, and a text that cannot be normalised is its own
// key, so every address has one.
std::string journal_item_key(std::string_view uri) {
  auto normalised = operable_location_error(uri);
  return normalised ? *normalised : std::string(uri);
}

TransferJournal::TransferJournal(Private, journal::Record record, std::filesystem::path folder,
                                 std::string id, UniqueFd lock, double save_interval_seconds,
                                 std::uint64_t carried)
    : record_(std::move(record)),
      folder_(std::move(folder)),
      id_(std::move(id)),
      save_interval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(save_interval_seconds))),
      carried_(carried),
      lock_(std::move(lock)),
      destination_(tw::adopt(g_file_new_for_uri(record_.destination.c_str()))) {
  // Only a local destination gets a prefix; for others it stays empty and set_staging takes the
  // slower check.
  if (g_file_has_uri_scheme(destination_.get(), "file")) {
    gchar* uri = g_file_get_uri(destination_.get());
    staging_prefix_ = uri;
    g_free(uri);
    // Without the slash a sibling would match as well: docs is also the start of docs-old/x.
    if (!staging_prefix_.ends_with('/')) staging_prefix_ += '/';
  }
  settled_flags_.assign(record_.items.size(), false);
  for (const std::uint32_t index : record_.settled)
    if (index < settled_flags_.size()) settled_flags_[index] = true;
  std::vector<std::string> keys;
  keys.reserve(record_.items.size());
  for (std::uint32_t i = 0; i < record_.items.size(); ++i) {
    keys.push_back(journal_item_key(record_.items[i]));
    // Items with the same key share the last index: if items 0 and 2 normalise alike, both texts
    // lead to 2, in stored_index_ as well.
    item_index_[keys.back()] = i;
  }
  // The engine names items as the request did: those texts skip the normalisation.
  for (std::uint32_t i = 0; i < record_.items.size(); ++i)
    stored_index_[record_.items[i]] = item_index_[keys[i]];
}

std::shared_ptr<TransferJournal> TransferJournal::adopt(journal::Record record,
                                                        std::filesystem::path folder,
                                                        std::string id, UniqueFd lock,
                                                        double save_interval_seconds,
                                                        std::uint64_t carried) {
  return std::make_shared<TransferJournal>(Private{}, std::move(record), std::move(folder),
                                           std::move(id), std::move(lock), save_interval_seconds,
                                           carried);
}

std::expected<std::shared_ptr<TransferJournal>, std::string> TransferJournal::create(
    const JournalConfig& config, TransferMode mode, std::string_view destination,
    std::span<const std::string> items) {
  if (mode != TransferMode::Copy && mode != TransferMode::Move)
    return std::unexpected("only copies and moves are journalled");
  if (items.empty() || items.size() > kJournalMaxItems || destination.empty())
    return std::unexpected("no journal for this request");
  if (auto folder = ensure_private_folder(config.folder); !folder)
    return std::unexpected(folder.error().message());
  auto id = staging_token();
  if (!id) return std::unexpected(id.error().message());
  auto lock = open_private_file(config.folder / (*id + ".lock"), {.create = true, .write = true});
  // LOCK_NB makes a lock held elsewhere an error at once instead of a wait. The lock lasts as long
  // as the open descriptor, which the journal takes over.
  if (!lock || ::flock(lock->get(), LOCK_EX | LOCK_NB) != 0)
    return std::unexpected("the journal cannot be locked");

  journal::Record record;
  record.mode = mode == TransferMode::Move ? journal::Mode::Move : journal::Mode::Copy;
  record.destination = std::string(destination);
  record.items.assign(items.begin(), items.end());
  auto journal = adopt(std::move(record), config.folder, *id, std::move(*lock),
                       config.save_interval_seconds, 0);
  // The first record is written before the journal is handed out, and on failure the files made so
  // far are removed. No other thread knows the journal yet, so write_record takes no state lock.
  if (auto written = journal->write_record(); !written) {
    release_files(config.folder, *id);
    return std::unexpected(written.error().message());
  }
  return journal;
}

std::shared_ptr<TransferJournal> create_transfer_journal(TransferMode mode,
                                                         std::string_view destination,
                                                         std::span<const std::string> items) {
  auto journal = TransferJournal::create(transfer_journal_dir(), mode, destination, items);
  if (!journal) {
    g_debug("transfer runs without a journal: %s", journal.error().c_str());
    return nullptr;
  }
  return *journal;
}

std::optional<std::uint32_t> TransferJournal::index_of(std::string_view uri) const {
  if (const auto stored = stored_index_.find(uri); stored != stored_index_.end())
    return stored->second;
  const auto it = item_index_.find(journal_item_key(uri));
  if (it == item_index_.end()) return std::nullopt;
  return it->second;
}

TransferJournal::Clock::duration TransferJournal::interval() const {
  // Large requests give large records, so they are saved less often: 25,000 items add 2 seconds,
  // and fewer than 10,000 add none.
  return save_interval_ + std::chrono::seconds(record_.items.size() / 10'000);
}

std::uint64_t TransferJournal::done_now() const {
  // Example: 100 bytes carried over, 40 from earlier plans and 5 in the current one give 145.
  return saturating_add(saturating_add(carried_, completed_), in_flight_);
}

PrivateResult<void> TransferJournal::write_record() {
  return write_prepared({++serial_made_, journal::serialise(record_)});
}

PrivateResult<void> TransferJournal::write_prepared(const PreparedRecord& prepared) {
  // A record the reader would refuse is never written: the previous one stays.
  if (prepared.bytes.size() > kJournalReadLimit)
    return std::unexpected(PrivateStorageError{PrivateStorageError::Refused{
        PrivateStorageRefusal::TooLarge, record_path(), kJournalReadLimit}});
  std::lock_guard lock(write_mutex_);
  // A record made before the one on disk, or after the release, is not written.
  if (released_ || prepared.serial <= serial_written_) return {};
  serial_written_ = prepared.serial;
  // The record's bytes are synced before its rename; the folder's flush, which makes the rename
  // itself survive a power cut, runs on the flusher so the copy does not wait for a second sync.
  // Until then the folder holds the previous record, which is whole too.
  return write_data_file_atomically(record_path(), "." + id_ + ".", prepared.bytes,
                                    FolderFlush::Background);
}

// Called with mutex_ held. It takes a snapshot as bytes, so the write can happen after the lock is
// gone. Force skips the interval but not the closed check, and a forced save restarts the interval
// too.
std::optional<TransferJournal::PreparedRecord> TransferJournal::prepare_save(bool force) {
  if (closed_) return std::nullopt;
  const auto now = Clock::now();
  if (last_save_ && !force && now - *last_save_ < interval()) return std::nullopt;
  record_.copied_bytes = done_now();
  record_.total_bytes =
      total_known_ ? std::optional(saturating_add(carried_, planned_total_)) : std::nullopt;
  last_save_ = now;
  return PreparedRecord{++serial_made_, journal::serialise(record_)};
}

void TransferJournal::save_progress(bool force) {
  auto prepared = prepare_save(force);
  if (!prepared) return;
  // A forced save is on disk before the copy it describes goes on; it also holds everything an
  // older waiting record would, and the serials keep that one from landing over it.
  if (force) {
    pending_save_.reset();
    write_saved(*prepared);
    return;
  }
  // Each record is whole on disk before it replaces the previous one, so a record written a
  // moment later leaves the disk no less sound: only further behind, as the save interval does.
  pending_save_ = std::move(*prepared);
  if (writer_running_) return;
  writer_running_ = true;
  try {
    // The thread is detached but owns a reference, so the journal and its lock live until the last
    // write is over.
    std::thread([self = shared_from_this()] { self->write_pending_saves(); }).detach();
  } catch (const std::system_error&) {
    // No thread: the copy writes it itself (the write lock is taken after the state's).
    writer_running_ = false;
    const PreparedRecord held = std::move(*std::exchange(pending_save_, std::nullopt));
    write_saved(held);
  }
}

void TransferJournal::write_pending_saves() {
  pthread_setname_np(pthread_self(), "tw-journal");
  std::unique_lock lock(mutex_);
  while (pending_save_) {
    const PreparedRecord prepared = std::move(*std::exchange(pending_save_, std::nullopt));
    lock.unlock();
    write_saved(prepared);
    lock.lock();
  }
  // Cleared under the same lock that saw no record waiting; otherwise a save could find a running
  // writer and leave behind a record nobody writes.
  writer_running_ = false;
  writer_done_.notify_all();
}

void TransferJournal::write_saved(const PreparedRecord& prepared) {
  if (auto written = write_prepared(prepared); !written)
    g_debug("transfer journal not saved: %s", written.error().message().c_str());
}

void TransferJournal::add_planned(bool total_known, std::uint64_t total_bytes) {
  std::lock_guard lock(mutex_);
  // in_flight_ counts the bytes of the current plan alone, so a new plan first moves it to
  // completed_; otherwise the next progress value would overwrite it.
  completed_ = saturating_add(completed_, in_flight_);
  in_flight_ = 0;
  if (total_known) {
    total_known_ = true;
    planned_total_ = saturating_add(planned_total_, total_bytes);
  }
}

void TransferJournal::begin_item(std::string_view item_uri) {
  std::lock_guard lock(mutex_);
  current_ = index_of(item_uri);
  if (!current_) return;
  // While an entry with staging stays for another item, set_staging, record_file and
  // record_checkpoint record nothing for the current one, since each compares the item first.
  auto& active = record_.active;
  // The interrupted item of a resumed transfer keeps its staging until it is taken up.
  if (!active || (active->item != *current_ && !active->staging)) {
    active = journal::ActiveRecord{};
    active->item = *current_;
  }
}

void TransferJournal::settle_item(std::string_view item_uri, std::uint64_t bytes_done) {
  std::lock_guard lock(mutex_);
  // Taken over even for an address the request does not list, so the byte count moves on although
  // nothing is marked as settled.
  in_flight_ = bytes_done;
  const auto index = index_of(item_uri);
  if (!index) return;
  if (*index < settled_flags_.size() && !settled_flags_[*index]) {
    settled_flags_[*index] = true;
    record_.settled.push_back(*index);
  }
  if (record_.active && record_.active->item == *index) {
    record_.active.reset();
  }
  current_.reset();
  record_.settled_bytes = done_now();
  save_progress(false);
}

void TransferJournal::set_staging(const GioNode& staging_folder,
                                  std::optional<ItemIdentity> identity) {
  std::lock_guard lock(mutex_);
  auto& active = record_.active;
  if (!current_ || !active || active->item != *current_) return;
  const std::string uri = staging_folder.uri();
  // A local staging folder named right below the destination is recognised by its address alone:
  // the engine makes one per item, and the locations cost more than the rest of the call.
  const bool below_by_address = !staging_prefix_.empty() && uri.starts_with(staging_prefix_) &&
                                is_transfer_staging_name(std::string_view(uri).substr(staging_prefix_.size()));
  if (!below_by_address && !is_staging_in(staging_folder.file(), destination_.get())) return;
  if (!active->staging || *active->staging != uri) {
    // The file entry described a file in the former staging folder, and its checkpoint says
    // nothing about the new one.
    active->file.reset();
  }
  active->staging = uri;
  active->staging_identity =
      identity ? std::optional(journal::IdentityRecord{identity->device, identity->inode})
               : std::nullopt;
  save_progress(false);
}

void TransferJournal::record_file(const ItemState& source, bool keep_checkpoint) {
  if (source.kind != ItemKind::File || source.size < kJournalFileRecordMin) return;
  std::lock_guard lock(mutex_);
  auto& active = record_.active;
  if (!current_ || !active || active->item != *current_ || !active->staging) return;
  std::optional<journal::FileRecord> old = std::move(active->file);
  active->file.reset();
  std::optional<journal::CheckpointRecord> checkpoint;
  // An old checkpoint survives only if the caller wants it and the source still matches; otherwise
  // the bytes already written could belong to other content.
  if (keep_checkpoint && old && file_matches(*old, source)) checkpoint = old->checkpoint;
  journal::FileRecord file;
  file.size = source.size;
  file.checkpoint = std::move(checkpoint);
  // The record holds unsigned seconds, so a time before 1970 is left out, and file_matches then
  // goes by size and identity.
  if (source.modified && source.modified->seconds >= 0)
    file.modified = journal::TimeRecord{static_cast<std::uint64_t>(source.modified->seconds),
                                        source.modified->nanoseconds};
  if (source.identity)
    file.identity = journal::IdentityRecord{source.identity->device, source.identity->inode};
  active->file = std::move(file);
  last_checkpoint_.reset();
  save_progress(true);
}

NodeResult<void> TransferJournal::record_checkpoint(const GioNode& written,
                                                    std::uint64_t bytes_written,
                                                    std::uint64_t plan_bytes_done,
                                                    GCancellable* cancellable) {
  std::lock_guard lock(mutex_);
  // Set before the checks below, so later saves count these bytes even when no checkpoint is due.
  in_flight_ = plan_bytes_done;
  const auto now = Clock::now();
  const bool too_soon = last_checkpoint_ && now - *last_checkpoint_ < interval();
  auto& active = record_.active;
  if (closed_ || !current_ || !active || active->item != *current_ || !active->file) return {};
  journal::FileRecord& file = *active->file;
  const std::uint64_t base = file.checkpoint ? file.checkpoint->offset : 0;
  // The next checkpoint needs a full stride beyond the last: after one at an offset of 3 strides,
  // the next comes at 4 or later. The tail must fit in what is written, and a count above the
  // recorded size means the record no longer describes this file.
  if (bytes_written < kCheckpointTailLen || too_soon ||
      bytes_written < saturating_add(base, kCheckpointStride) || bytes_written > file.size)
    return {};
  // Under the state's lock, so that the file record cannot change between the sync and the
  // checkpoint that names its bytes. A checkpoint saved only after its sync leaves the journal
  // behind the data after a power cut, never ahead of it.
  const CheckpointSync& sync = checkpoint_sync();
  if (auto synced = sync ? sync(written, cancellable) : written.sync_and_drop_cache(cancellable); !synced)
    return synced;
  auto digest = checkpoint_tail_digest(written, bytes_written, cancellable);
  if (!digest) return std::unexpected(digest.error());
  if (!*digest) return {};
  file.checkpoint = journal::CheckpointRecord{bytes_written, hex_lower(**digest)};
  // Read anew rather than taken from now, so that the time the sync took does not count towards
  // the interval.
  last_checkpoint_ = Clock::now();
  save_progress(true);
  return {};
}

void TransferJournal::wait_for_saves() {
  std::unique_lock lock(mutex_);
  writer_done_.wait(lock, [&] { return !writer_running_; });
}

// One hook serves all journals of the process and is set without a lock, so set it while none is
// copying. An empty function brings back the node's own sync.
void TransferJournal::set_checkpoint_sync_for_tests(CheckpointSync sync) {
  checkpoint_sync() = std::move(sync);
}

void TransferJournal::close() {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  // Waits for a write in progress. With released_ set, a record the writer still holds is not
  // written; otherwise it would put the file back after its removal.
  std::lock_guard writing(write_mutex_);
  released_ = true;
  release_files(folder_, id_);
}

bool TransferJournal::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

journal::Record TransferJournal::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

// Removes the record first, then the temporary files left by writes, and the lock file last, so
// the lock file is there while the others are being removed.
void TransferJournal::release_files(const std::filesystem::path& folder, const std::string& id) {
  ::unlink((folder / (id + ".json")).c_str());
  const std::string prefix = "." + id + ".";
  if (DIR* dir = ::opendir(folder.c_str())) {
    // Names are gathered first and removed once the directory is closed, because it is unspecified
    // whether readdir still returns entries that change during the reading.
    std::vector<std::string> doomed;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.starts_with(prefix) && g_utf8_validate(name.data(), name.size(), nullptr))
        doomed.emplace_back(name);
    }
    ::closedir(dir);
    for (const auto& name : doomed) ::unlink((folder / name).c_str());
  }
  ::unlink((folder / (id + ".lock")).c_str());
}

void TransferJournalGuard::drop() {
  // When more exceptions are in flight than uncaught_ holds, the files stay, so the record of a
  // transfer that broke off is not lost.
  if (!journal_ || std::uncaught_exceptions() > uncaught_) return;
  journal_->close();
}

}  // namespace tw
