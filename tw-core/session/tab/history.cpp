/*
 * Keeps the list of places a tab has shown and a position in it; the list holds at least one
 * entry, and current() and go_to abort through g_error on an index outside it. A new place cuts
 * off the entries after the current one and becomes the last, while a back or forward move leaves
 * the entries alone. Visits, moves and withdrawals raise the generation, but push and
 * replace_current do not.
 */
#include "tw-core/session/tab/history.hpp"

#include <glib.h>

#include <string_view>

namespace tw {

namespace {

// One trailing "/" dropped; "/" alone counts as empty.
std::string_view without_trailing_slash(std::string_view address) {
  if (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return address;
}

}  // namespace

History::History(std::string address) { entries_.push_back(HistoryEntry{std::move(address), std::nullopt}); }

const HistoryEntry& History::current() const {
  if (index_ >= entries_.size()) g_error("history index %zu outside %zu entries", index_, entries_.size());
  return entries_[index_];
}

bool History::visit(const std::string& address) {
  const HistoryEntry& here = current();
  // A search step at the same address is still a different place, so a plain entry is added after
  // it.
  if (!here.search_step && here.address == address) return false;
  entries_.resize(index_ + 1);
  entries_.push_back(HistoryEntry{address, std::nullopt});
  index_ = entries_.size() - 1;
  ++generation_;
  return true;
}

std::size_t History::push(HistoryEntry entry) {
  entries_.resize(index_ + 1);
  entries_.push_back(std::move(entry));
  index_ = entries_.size() - 1;
  return entries_.size();
}

bool History::replace_current(HistoryEntry entry) {
  (void)current();
  // Read before the assignment below overwrites the old entry.
  const bool changed_kind = entries_[index_].search_step.has_value() != entry.search_step.has_value();
  entries_[index_] = std::move(entry);
  return changed_kind;
}

bool History::previous_is_same_folder() const {
  if (index_ == 0) return false;
  const HistoryEntry& previous = entries_[index_ - 1];
  if (previous.search_step) return false;
  return without_trailing_slash(previous.address) == without_trailing_slash(current().address);
}

void History::go_to(std::size_t index) {
  if (index >= entries_.size()) g_error("history index %zu outside %zu entries", index, entries_.size());
  index_ = index;
  ++generation_;
}

bool History::withdraw_visit(std::uint64_t generation, std::size_t length, std::size_t index) {
  // The generation alone is not enough: push changes the length and the index without raising it.
  if (generation_ != generation || entries_.size() != length || index_ != index) return false;
  if (entries_.size() < 2 || index_ + 1 != entries_.size()) return false;
  // Forward entries that the visit had cut off do not come back.
  entries_.pop_back();
  --index_;
  ++generation_;
  return true;
}

History History::from_addresses(std::vector<std::string> addresses, std::size_t index) {
  if (addresses.empty()) addresses.emplace_back("tw:home");
  History history(std::move(addresses.front()));
  for (std::size_t i = 1; i < addresses.size(); ++i)
    history.entries_.push_back(HistoryEntry{std::move(addresses[i]), std::nullopt});
  // An index of 7 over three addresses becomes 2, the last entry.
  history.index_ = index < history.entries_.size() ? index : history.entries_.size() - 1;
  return history;
}

}  // namespace tw
