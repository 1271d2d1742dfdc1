/*
 * Keeps one verdict for each store position and the sum of the accepted ones. Changes to the
 * store's items patch both in place; a changed filter or another store only marks them stale, and
 * the next `count` finds them all again.
 */
#include "tw-app/folder_view/match_count.hpp"

#include <algorithm>
#include <limits>

namespace tw {

namespace {

bool accepts_at(const FilterState& state, GListModel* list, guint position) {
  gpointer object = g_list_model_get_item(list, position);
  // Null means a position past the end, which counts as not accepted.
  if (object == nullptr) return false;
  const bool accepted = state.accepts(TW_FILE_ITEM(object));
  g_object_unref(object);
  return accepted;
}

}  // namespace

MatchCount::MatchCount() { g_weak_ref_init(&store_, nullptr); }

MatchCount::~MatchCount() {
  // The handler captures `this`, so it goes first.
  items_changed_.disconnect();
  g_weak_ref_clear(&store_);
}

bool MatchCount::current() const {
  return valid_ && state_ != nullptr && state_->revision == revision_ && state_->show_hidden == show_hidden_;
}

void MatchCount::follow(GListStore* store) {
  items_changed_.disconnect();
  g_weak_ref_set(&store_, store);
  valid_ = false;
  accepted_.clear();
  total_ = 0;
  if (store != nullptr)
    items_changed_ = connect(store, "items-changed",
                             [this](GListModel* list, guint position, guint removed, guint added) {
                               on_items_changed(list, position, removed, added);
                             });
}

void MatchCount::recount(GListModel* list) {
  const guint n = g_list_model_get_n_items(list);
  accepted_.assign(n, false);
  total_ = 0;
  for (guint i = 0; i < n; ++i)
    if (accepts_at(*state_, list, i)) {
      accepted_[i] = true;
      ++total_;
    }
  revision_ = state_->revision;
  show_hidden_ = state_->show_hidden;
  valid_ = true;
}

void MatchCount::on_items_changed(GListModel* list, guint position, guint removed, guint added) {
  // Verdicts under a filter that has changed since are of no use: all are found again when asked.
  if (!current() || std::size_t(position) + removed > accepted_.size()) {
    valid_ = false;
    return;
  }
  const auto first = accepted_.begin() + position;
  // Counted before the erase. With verdicts 1,1,1,0 and a change at 2 that removes 1 and adds 3,
  // the total drops from 3 to 2, six verdicts remain, and only positions 2 to 4 are asked again.
  total_ -= std::uint64_t(std::count(first, first + removed, true));
  accepted_.erase(first, first + removed);
  accepted_.insert(accepted_.begin() + position, added, false);
  for (guint i = position; i < position + added; ++i)
    if (accepts_at(*state_, list, i)) {
      accepted_[i] = true;
      ++total_;
    }
}

std::uint32_t MatchCount::count(const FilterState& state, GListStore* store) {
  if (store == nullptr) return 0;
  gpointer followed = g_weak_ref_get(&store_);
  // The pointer is only compared with `store`, so no reference is needed.
  if (followed != nullptr) g_object_unref(followed);
  if (followed != store) follow(store);
  if (state_ != &state) valid_ = false;
  state_ = &state;
  if (!current() || accepted_.size() != g_list_model_get_n_items(G_LIST_MODEL(store)))
    recount(G_LIST_MODEL(store));
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(total_, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace tw
