/*
 * Turns the journals that earlier runs left behind into transfers that can be resumed, forgotten
 * or discarded. The scan takes a journal's lock before it reads or removes its files, and that
 * lock then travels inside the UnfinishedTransfer, so two processes do not handle one transfer. To
 * resume, resume_point() must be read before adopt(), which moves the record out. The resumed copy
 * looks for its old staging folder with find_interrupted_staging, and discard_interrupted_staging
 * clears one that was never claimed. Both ways of discarding end in remove_staging_folder, which
 * checks name and kind before anything is deleted.
 */
#include "tw-core/transfer/unfinished.hpp"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/transfer/context.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

NodeError other(std::string text) {
  return {NodeError::Kind::Failed, std::move(text)};
}

std::optional<ItemIdentity> identity_of(const std::optional<journal::IdentityRecord>& r) {
  if (!r) return std::nullopt;
  return ItemIdentity{r->device, r->inode};
}

// The digest check must come first: g_ascii_xdigit_value gives -1 for a character that is not a
// hex digit, which would corrupt the byte. Each pair is high digit first, so "a3" becomes 10 << 4
// | 3 = 163.
std::optional<CopyDigest> decode_tail(std::string_view hex) {
  if (!journal::is_hex_digest(hex)) return std::nullopt;
  CopyDigest out{};
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>(g_ascii_xdigit_value(hex[2 * i]) << 4 |
                                       g_ascii_xdigit_value(hex[2 * i + 1]));
  return out;
}

// Why a record must be kept although it cannot be used, or none. One past the reader's bound
// is broken like any other: no writer of ours makes one.
std::optional<std::string> reason_to_keep(const PrivateResult<std::string>& text) {
  if (!text) return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value that is not an object, so
  // it falls through to "broken".
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_object()) {
    const auto version = doc.find("version");
    // Only a non-negative whole number counts as a version here. A missing version, a string, -1
    // or 2.0 does not prove another version wrote the record, so such a record is treated as
    // broken.
    if (version != doc.end() && version->is_number_unsigned() &&
        version->get<std::uint64_t>() != kJournalVersion)
      return "written by another version";
  }
  return std::nullopt;
}

}  // namespace

// Works in two passes: the first lists the ids in the folder, the second locks and reads them one
// by one. An empty result can also mean that the folder does not exist or could not be used.
std::vector<UnfinishedTransfer> load_unfinished_transfers(const JournalConfig& config,
                                                          std::vector<KeptJournal>* kept) {
  std::vector<UnfinishedTransfer> found;
  std::map<std::string, bool> ids;  // id -> has a record; sorted by id
  // Journals are trusted only in the user's own private folder, reached without a link.
  struct stat st {};
  if (::lstat(config.folder.c_str(), &st) != 0 || !ensure_private_folder(config.folder))
    return found;
  DIR* dir = ::opendir(config.folder.c_str());
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!g_utf8_validate(name.data(), name.size(), nullptr)) continue;
    // The files of one id arrive in any order from readdir, so the flag is or-ed: once a record is
    // seen, a lock file read later does not clear it.
    if (auto parsed = journal::parse_journal_file_name(name))
      ids[parsed->id] = ids[parsed->id] || parsed->is_record;
  }
  ::closedir(dir);

  for (const auto& [id, has_record] : ids) {
    // Creates the lock file if it is gone, so that a record without one can still be locked and
    // handled. The descriptor closes at the end of each pass unless it is moved into a found
    // transfer.
    auto lock = open_private_file(config.folder / (id + ".lock"), {.create = true, .write = true});
    if (!lock) continue;
    if (::flock(lock->get(), LOCK_EX | LOCK_NB) != 0) continue;  // a running transfer's
    // Reached only with the lock held, so files that belong to a running transfer are not removed
    // here.
    if (!has_record) {
      TransferJournal::release_files(config.folder, id);
      continue;
    }
    const fs::path record_path = config.folder / (id + ".json");
    auto file = open_private_file(record_path, {});
    if (!file) {
      TransferJournal::release_files(config.folder, id);
      continue;
    }
    const auto text = read_private_file(std::move(*file), record_path, kJournalReadLimit);
    // A failed read and a failed parse end up in the same error string, so both take the path
    // below.
    std::expected<journal::Record, std::string> record =
        text ? journal::parse(*text) : std::unexpected(text.error().message());
    if (record) {
      // Moving the descriptor in keeps the flock for as long as the transfer object lives; closing
      // it would let another process take the journal.
      found.emplace_back(std::move(*record), config.folder, id, std::move(*lock),
                         config.save_interval_seconds);
      continue;
    }
    if (auto reason = reason_to_keep(text)) {
      g_message("unfinished transfer journal %s kept: %s", record_path.c_str(), reason->c_str());
      if (kept != nullptr) kept->push_back({record_path, *reason});
      continue;
    }
    g_debug("broken transfer journal %s removed: %s", record_path.c_str(), record.error().c_str());
    TransferJournal::release_files(config.folder, id);
  }
  return found;
}

// The copied amount is capped at the total, so the text cannot claim 12 of 10 bytes. With an
// unknown or zero total only the copied amount is named, and with nothing copied either the
// bracket is left out.
std::string UnfinishedTransfer::caption(std::string_view folder_text) const {
  const auto n = record_.items.size();
  const std::string count = group_digits(number_style(), n);
  const std::string sentence =
      is_move() ? translate_plural("Tidewell stopped while moving {count} item to {folder}",
                                   "Tidewell stopped while moving {count} items to {folder}", n)
                : translate_plural("Tidewell stopped while copying {count} item to {folder}",
                                   "Tidewell stopped while copying {count} items to {folder}", n);
  const std::string filled =
      fill_placeholders(sentence, {{"count", count}, {"folder", folder_text}});
  std::string progress;
  if (record_.total_bytes && *record_.total_bytes != 0) {
    const std::string copied = format_size(std::min(record_.copied_bytes, *record_.total_bytes));
    const std::string total = format_size(*record_.total_bytes);
    progress =
        translate_format("{copied} of {total} copied", {{"copied", copied}, {"total", total}});
  } else if (record_.copied_bytes != 0) {
    const std::string copied = format_size(record_.copied_bytes);
    progress = translate_format("{copied} copied", {{"copied", copied}});
  }
  return progress.empty() ? filled + "." : filled + " (" + progress + ").";
}

// Gives nothing unless a staging folder was recorded for an item that is really in the list. A
// checkpoint is optional: if its tail does not decode, the point still names the staging but
// carries no offset to continue from.
std::optional<ResumePoint> UnfinishedTransfer::resume_point() const {
  if (!record_.active || !record_.active->staging || record_.active->item >= record_.items.size())
    return std::nullopt;
  const journal::ActiveRecord& active = *record_.active;
  auto target = std::make_shared<ResumeTarget>();
  target->staging_uri = *active.staging;
  target->staging_identity = identity_of(active.staging_identity);
  if (active.file && active.file->checkpoint) {
    if (auto tail = decode_tail(active.file->checkpoint->tail)) {
      FileCheckpoint checkpoint;
      checkpoint.source.kind = ItemKind::File;
      checkpoint.source.size = active.file->size;
      checkpoint.source.identity = identity_of(active.file->identity);
      const auto& m = active.file->modified;
      // Nanoseconds must stay below one second and the unsigned seconds must fit the signed field,
      // or the cast would change the value. A time outside these ranges is left unset.
      if (m && m->nanos < 1'000'000'000 &&
          m->seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        checkpoint.source.modified = ItemTime{static_cast<std::int64_t>(m->seconds), m->nanos};
      checkpoint.offset = active.file->checkpoint->offset;
      checkpoint.tail = *tail;
      target->checkpoint = checkpoint;
    }
  }
  return ResumePoint{std::move(target), journal_item_key(record_.items[active.item]), is_move()};
}

// Takes over the journal for the items now asked for. If the interrupted item is no longer among
// them, its active entry is dropped, while the settled bytes are still carried over.
std::shared_ptr<TransferJournal> UnfinishedTransfer::adopt(
    std::span<const std::string> item_uris) && {
  if (record_.active) {
    const std::string key = journal_item_key(record_.items[record_.active->item]);
    const bool still_asked = std::ranges::any_of(
        item_uris, [&](const std::string& uri) { return journal_item_key(uri) == key; });
    if (!still_asked) record_.active.reset();
  }
  // Read before the call, because the order in which arguments are evaluated is not fixed and
  // record_ is moved in the same list.
  const std::uint64_t carried = record_.settled_bytes;
  return TransferJournal::adopt(std::move(record_), std::move(folder_), std::move(id_),
                                std::move(lock_), save_interval_seconds_, carried);
}

// The files go first and the lock last, so no other process can pick up the id while its files are
// being removed.
void UnfinishedTransfer::forget() && {
  TransferJournal::release_files(folder_, id_);
  lock_.reset();
}

// Refuses for every move. On a refusal or a failed removal only the lock is released: the journal
// files stay, so a later scan can find the transfer again. They are removed only after the staging
// is gone or when none was recorded.
std::expected<void, NodeError> UnfinishedTransfer::discard_staging() && {
  if (is_move()) {
    lock_.reset();
    return std::unexpected(other(
        translate("An interrupted move may have left the only copy of an item in its staging, so "
                  "it is not discarded. Inspect the folder instead.")));
  }
  if (record_.active && record_.active->staging) {
    auto removed = remove_staging_folder(*record_.active->staging,
                                         identity_of(record_.active->staging_identity));
    if (!removed) {
      lock_.reset();
      return std::unexpected(removed.error());
    }
  }
  TransferJournal::release_files(folder_, id_);
  lock_.reset();
  return {};
}

void forget_unfinished_transfer(
    const OperationContext& context, UnfinishedTransfer transfer,
    std::move_only_function<void(std::expected<bool, FileOpError>)> done) {
  // The transfer can be moved but not copied. Holding it through a shared pointer keeps the lambda
  // copyable and lets its const call operator still move from the object.
  auto owned = std::make_shared<UnfinishedTransfer>(std::move(transfer));
  run_worker<bool>(
      context,
      [owned](OperationContext&) -> std::expected<bool, FileOpError> {
        std::move(*owned).forget();
        return true;
      },
      std::move(done));
}

void discard_staging_task(const OperationContext& context, UnfinishedTransfer transfer,
                          std::move_only_function<void(std::expected<bool, FileOpError>)> done) {
  auto owned = std::make_shared<UnfinishedTransfer>(std::move(transfer));
  run_worker<bool>(
      context,
      [owned](OperationContext&) -> std::expected<bool, FileOpError> {
        auto discarded = std::move(*owned).discard_staging();
        if (!discarded) return std::unexpected(FileOpError::from_node_error(discarded.error()));
        return true;
      },
      std::move(done));
}

// Moves the match to the front and keeps the order of the rest: with C interrupted, A B C D
// becomes C A B D. Without a match the list stays as it is.
void resume_first(std::vector<std::string>& items, const ResumePoint& point) {
  const auto it = std::ranges::find_if(
      items, [&](const std::string& uri) { return journal_item_key(uri) == point.item; });
  if (it != items.end()) std::rotate(items.begin(), it, it + 1);
}

// Rebuilds the staging node as a child of the current destination folder and accepts it only if
// its address equals the recorded one, so a staging left in another folder is not reused. It does
// not check that the folder still exists.
std::optional<GioNode> find_interrupted_staging(const ResumePoint& point, const GioNode& source,
                                                const GioNode& destination_folder) {
  if (!point.target || journal_item_key(source.uri()) != point.item) return std::nullopt;
  const Ref<GFile> staging = adopt(g_file_new_for_uri(point.target->staging_uri.c_str()));
  gchar* base = g_file_get_basename(staging.get());
  if (base == nullptr) return std::nullopt;
  GioNode child = destination_folder.child(base);
  g_free(base);
  if (child.uri() != point.target->staging_uri) return std::nullopt;
  return child;
}

// Does nothing for a claimed staging, since the resumed copy has taken it over, and counts one
// that is already gone as success. Other query errors are not returned here; remove_staging_folder
// queries again and reports them.
std::expected<void, std::pair<std::string, NodeError>> discard_interrupted_staging(
    const ResumePoint& point) {
  if (!point.target || point.target->claimed.load()) return {};
  const std::string& uri = point.target->staging_uri;
  const GioNode staging = GioNode::from_uri(uri);
  auto state = staging.query_state(nullptr);
  if (!state && state.error().kind == NodeError::Kind::NotFound) return {};
  if (point.move) {
    // The moved item must still be at its source, or the staging may be its only copy.
    if (!GioNode(adopt(g_file_new_for_commandline_arg(point.item.c_str()))).query_state(nullptr))
      return std::unexpected(std::pair(
          uri, NodeError{NodeError::Kind::RecoveryRequired,
                              translate("The interrupted move left this staging folder. Inspect "
                                        "it before removing it.")}));
  }
  if (auto removed = remove_staging_folder(uri, point.target->staging_identity); !removed)
    return std::unexpected(std::pair(uri, removed.error()));
  return {};
}

// The name and the parent are checked before the disk is asked, so an address from a damaged
// record cannot lead to deleting an ordinary folder. A folder already gone is a success; a file or
// link with a fitting name is refused.
NodeResult<void> remove_staging_folder(std::string_view staging_uri,
                                       std::optional<ItemIdentity> identity) {
  const GioNode node = GioNode::from_uri(staging_uri);
  const auto refusal = [] {
    return std::unexpected(
        other(translate("This is not a staging folder of Tidewell's, so it was not removed.")));
  };
  gchar* base = g_file_get_basename(node.file());
  const bool named = base != nullptr && is_transfer_staging_name(base);
  g_free(base);
  const auto parent = node.parent();
  if (!named || !parent) return refusal();
  auto state = node.query_state(nullptr);
  if (!state) {
    if (state.error().kind == NodeError::Kind::NotFound) return {};
    return std::unexpected(state.error());
  }
  if (state->kind != ItemKind::Folder) return refusal();
  return delete_staging_with_retries(
      node, identity, parent->is_mtp(),
      [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
}

// Tries once, or three times on MTP with pauses of 0, 500 and 1500 ms, so at most two seconds of
// waiting. An empty wait function skips the pauses but not the attempts. The last error is the one
// returned.
NodeResult<void> delete_staging_with_retries(const GioNode& staging,
                                             std::optional<ItemIdentity> identity,
                                             bool mtp_schedule, const StagingWait& wait) {
  using std::chrono::milliseconds;
  static constexpr milliseconds kMtpWaits[] = {milliseconds(0), milliseconds(500),
                                               milliseconds(1500)};
  const std::span<const milliseconds> waits =
      mtp_schedule ? std::span(kMtpWaits) : std::span(kMtpWaits).first(1);
  NodeResult<void> result = std::unexpected(other(translate("The staging was not removed.")));
  for (const milliseconds pause : waits) {
    if (pause.count() > 0 && wait) wait(pause);
    // Asked anew on each pass, because an attempt that reported an error may still have removed
    // the folder; confirmed absence then ends the loop as a success.
    auto state = staging.query_state(nullptr);
    if (!state) {
      if (confirm_absent(staging, state.error())) return {};
      result = std::unexpected(state.error());
      continue;
    }
    result = staging.delete_tree(identity);
    if (result) return {};
  }
  return result;
}

std::string unfinished_staging_message(std::string_view staging_uri, bool was_move,
                                       const NodeError& failure) {
  const Ref<GFile> file = adopt(g_file_new_for_uri(std::string(staging_uri).c_str()));
  // Null when the address has no local path; the address itself is then shown.
  gchar* path = g_file_get_path(file.get());
  const std::string location = path ? path_display_text(path) : std::string(staging_uri);
  g_free(path);
  const std::string error = failure.message();
  // The error text is left out here, because the message given with RecoveryRequired already asks
  // the user to inspect the folder.
  if (was_move && failure.kind == NodeError::Kind::RecoveryRequired)
    return translate_format(
        "The interrupted move left an incomplete staging folder at "
        "{location}. Inspect it before removing it.",
        {{"location", location}});
  if (was_move)
    return translate_format(
        "The interrupted move left an incomplete staging folder at "
        "{location}, and it could not be removed. {error}",
        {{"location", location}, {"error", error}});
  return translate_format(
      "The interrupted copy left an incomplete staging folder at "
      "{location}, and it could not be removed. {error}",
      {{"location", location}, {"error", error}});
}

}  // namespace tw
