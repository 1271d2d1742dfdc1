/*
 * Counts what a list of folders holds, one location at a time, and keeps three labels up to date
 * meanwhile. start_folder_count builds one shared CountRun, shows the starting totals and queues
 * an idle call to count_next. That starts the count of one location; its result is folded into the
 * run's totals and calls count_next again, until the list ends or the token is cancelled. Progress
 * snapshots change the labels but not the run's totals.
 */
#include "tw-app/properties/folder_count.hpp"

#include <memory>
#include <utility>

#include "tw-app/settings_store/weak_object.hpp"
#include "tw-core/format/number_text.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

// Held by shared_ptr copies in the idle source and the count's callbacks, so it lasts as long as
// the chain does, even if the page goes first.
struct CountRun {
  std::vector<std::string> locations;
  std::size_t next = 0;
  // Set once at the start. When true, a failed count reads "Unavailable"; when false, it turns the
  // totals into a lower bound.
  bool lone = false;
  CountTotals totals;
  WeakObject<GtkLabel> size, size_on_disk, contains;
  Cancellation token;

  CountLabels labels() const {
    // A label that is gone takes no text; the others still do.
    return {size.lock().get(), size_on_disk.lock().get(), contains.lock().get()};
  }
};

void set_text(GtkLabel* label, const std::string& text) {
  if (label != nullptr) gtk_label_set_text(label, text.c_str());
}

void count_next(std::shared_ptr<CountRun> run) {
  // With an empty list the chain ends at once and the labels keep the starting totals.
  if (run->next >= run->locations.size() || g_cancellable_is_cancelled(run->token.cancellable.get())) return;
  const std::string location = run->locations[run->next++];
  // Each snapshot is added to this fixed copy, so it replaces the one before it. With a base of
  // 100 bytes, snapshots of 10 and then 30 show 110 and then 130, not 140.
  const CountTotals base = run->totals;
  // Snapshots come at idle priority and may still be queued when the result arrives: once the
  // result is in, this location's channel is closed, so an older, smaller snapshot never
  // overwrites the folded totals (or the next location's).
  auto open = std::make_shared<bool>(true);
  run_size_count_async(
      location, run->token.cancellable.get(),
      [run, base, open](SizeCount progress) {
        if (!*open || g_cancellable_is_cancelled(run->token.cancellable.get())) return;
        show_count_totals(run->labels(), count_progress_totals(base, progress));
      },
      [run, open](SizeCountResult result) {
        *open = false;
        if (g_cancellable_is_cancelled(run->token.cancellable.get())) return;
        const std::optional<CountTotals> folded = fold_count_result(run->totals, result, run->lone);
        // None comes back for a lone run only, so there is no further location to go on to.
        if (!folded) return show_count_unavailable(run->labels());
        run->totals = *folded;
        show_count_totals(run->labels(), run->totals);
        count_next(run);
      });
}

}  // namespace

bool count_outcome_partial(ScanOutcome outcome) {
  // Running is left out, so a snapshot of a count still under way does not by itself earn the "≥".
  return outcome != ScanOutcome::Running && outcome != ScanOutcome::Complete;
}

std::array<std::string, 3> count_totals_texts(const CountTotals& totals) {
  std::array<std::string, 3> texts{format_size_with_bytes(totals.size),
                                   totals.disk_known ? format_size_with_bytes(totals.size_on_disk) : std::string(),
                                   format_file_folder_counts(totals.files, totals.folders)};
  // An empty text means the size on disk is not known; it stays blank instead of reading "≥" with
  // no number.
  if (totals.partial)
    for (std::string& text : texts)
      if (!text.empty()) text = translate_format("≥ {value}", {{"value", text}});
  return texts;
}

std::optional<CountTotals> fold_count_result(CountTotals totals, const SizeCountResult& result, bool lone) {
  // Among several locations a failed one adds nothing, but the sums of the others stand and are
  // marked partial.
  if (!result) {
    if (lone) return std::nullopt;
    totals.partial = true;
    return totals;
  }
  const SizeCount& count = *result;
  // True when the location could not be read at all: nothing was scanned and at least one item was
  // refused.
  const bool only_unreadable = count.files == 0 && count.folders == 0 && count.items_scanned == 0 && count.unreadable > 0;
  if (only_unreadable && lone) return std::nullopt;
  totals.size = saturating_add(totals.size, count.size);
  if (totals.disk_known && count.size_on_disk)
    totals.size_on_disk = saturating_add(totals.size_on_disk, *count.size_on_disk);
  // Once one location lacks a size on disk, the sum stays unknown for the rest of the run. After
  // 4096 and then no value, a later 8192 is not added and the text stays blank.
  totals.disk_known = totals.disk_known && count.size_on_disk.has_value();
  if (only_unreadable) {
    totals.partial = true;
    return totals;
  }
  totals.files = saturating_add(totals.files, count.files);
  totals.folders = saturating_add(totals.folders, count.folders);
  totals.partial = totals.partial || count_outcome_partial(count.outcome);
  return totals;
}

CountTotals count_progress_totals(const CountTotals& base, const SizeCount& progress) {
  CountTotals shown = base;
  shown.size = saturating_add(base.size, progress.size);
  shown.files = saturating_add(base.files, progress.files);
  shown.folders = saturating_add(base.folders, progress.folders);
  shown.disk_known = base.disk_known && progress.size_on_disk.has_value();
  if (shown.disk_known) shown.size_on_disk = saturating_add(base.size_on_disk, *progress.size_on_disk);
  shown.partial = base.partial || count_outcome_partial(progress.outcome);
  return shown;
}

void show_count_totals(const CountLabels& labels, const CountTotals& totals) {
  const auto texts = count_totals_texts(totals);
  set_text(labels.size, texts[0]);
  set_text(labels.size_on_disk, texts[1]);
  set_text(labels.contains, texts[2]);
}

void show_count_unavailable(const CountLabels& labels) {
  const std::string text = translate("Unavailable");
  set_text(labels.size, text);
  set_text(labels.size_on_disk, text);
  set_text(labels.contains, text);
}

void start_folder_count(std::vector<std::string> locations, CountTotals totals, CountLabels labels,
                        Cancellation token) {
  auto run = std::make_shared<CountRun>();
  // Read before the locations are moved out below. Starting totals that already hold something,
  // say files = 1, make this false, so a folder that fails does not wipe out what was counted.
  run->lone = locations.size() == 1 && totals.disk_known && totals.size_on_disk == 0 && totals.size == 0 &&
              totals.files == 0 && totals.folders == 0 && !totals.partial;
  run->locations = std::move(locations);
  run->totals = totals;
  run->size = WeakObject<GtkLabel>(labels.size);
  run->size_on_disk = WeakObject<GtkLabel>(labels.size_on_disk);
  run->contains = WeakObject<GtkLabel>(labels.contains);
  run->token = std::move(token);
  show_count_totals(labels, totals);
  // Spawned on the main context: the caller finishes building the page first.
  g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
                    // The idle source owns the heap-held shared_ptr and deletes it when removed.
                    // count_next takes its own copy, which the callbacks carry on.
                    count_next(*static_cast<std::shared_ptr<CountRun>*>(data));
                    return G_SOURCE_REMOVE;
                  },
                  new std::shared_ptr<CountRun>(run),
                  +[](gpointer data) { delete static_cast<std::shared_ptr<CountRun>*>(data); });
}

}  // namespace tw
