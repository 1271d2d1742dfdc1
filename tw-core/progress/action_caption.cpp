/*
 * Turns a running job into one line of Pango markup. The job's kind, its counted flag and whether
 * it has a destination select an English template, which is translated, escaped and then filled
 * with the count and the links. The templates are also the translation keys, so changing a letter
 * of one here loses its translations.
 */
#include "tw-core/progress/action_caption.hpp"

#include <glib.h>

#include <vector>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/progress/rate_meter.hpp"

namespace tw {
namespace {

std::string escaped(std::string_view text) {
  GLibPtr<char> out{g_markup_escape_text(text.data(), static_cast<gssize>(text.size()))};
  return out.get();
}

struct Wording {
  const char* singular;
  const char* plural;  // null: one text, translated without a count
};

// Both switches let Copy break out to the text after them, so a counted Copy with a destination
// ends at the last return.
Wording wording(const RunningJob& job) {
  const bool to = job.destination.has_value();
  if (!job.counted) {
    switch (job.kind) {
      case JobKind::Move:
      case JobKind::Restore: return {"Moving from {source}", nullptr};
      case JobKind::Recycle: return {"Recycling from {source}", nullptr};
      case JobKind::Delete: return {"Deleting from {source}", nullptr};
      case JobKind::Extract: return {to ? "Extracting {source} to {destination}" : "Extracting {source}", nullptr};
      case JobKind::Compress: return {"Compressing from {source}", nullptr};
      case JobKind::Copy: break;
    }
    return {"Copying from {source}", nullptr};
  }
  switch (job.kind) {
    case JobKind::Move:
      // Without a destination the text has no {count}, so the caption shows no number even though
      // the job is counted.
      if (!to) return {"Moving from {source}", nullptr};
      return {"Moving {count} item from {source} to {destination}", "Moving {count} items from {source} to {destination}"};
    case JobKind::Restore:
      // Neither text of this pair mentions {source}.
      if (!to)
        return {"Moving {count} item to its original folder", "Moving {count} items to their original folder"};
      return {"Moving {count} item to {destination}", "Moving {count} items to {destination}"};
    case JobKind::Recycle: return {"Recycling {count} item from {source}", "Recycling {count} items from {source}"};
    case JobKind::Delete: return {"Deleting {count} item from {source}", "Deleting {count} items from {source}"};
    case JobKind::Extract:
      if (!to) return {"Extracting {source}", nullptr};
      return {"Extracting {count} item from {source} to {destination}",
              "Extracting {count} items from {source} to {destination}"};
    case JobKind::Compress:
      return {"Compressing {count} item from {source}", "Compressing {count} items from {source}"};
    case JobKind::Copy: break;
  }
  if (!to) return {"Copying from {source}", nullptr};
  return {"Copying {count} item from {source} to {destination}", "Copying {count} items from {source} to {destination}"};
}

}  // namespace

std::string transfer_link(std::string_view address) {
  // Escaping covers quotes too, so an address that contains one cannot end the href attribute
  // early.
  return "<a href=\"" + escaped(address) + "\">" + escaped(report_location_label(address)) + "</a>";
}

std::string transfer_action_caption(const RunningJob& job) {
  const Wording w = wording(job);
  // The plural form is chosen from the raw number, while the caption shows the grouped one: 1718
  // picks the form and "1,718" is printed.
  const std::string text = w.plural != nullptr ? translate_plural(w.singular, w.plural, job.count) : translate(w.singular);
  // Recycling, deleting and compressing never name a destination.
  const bool to = job.destination && job.kind != JobKind::Recycle && job.kind != JobKind::Delete &&
                  job.kind != JobKind::Compress;
  const std::string source = transfer_link(job.source);
  const std::string count = group_digits(job.count);
  const std::string destination = to ? transfer_link(*job.destination) : std::string();
  std::vector<Placeholder> values{{"source", source}};
  if (job.counted) values.push_back({"count", count});
  if (to) values.push_back({"destination", destination});
  // The order matters: the translated text is escaped first, so an ampersand in it is shown
  // literally, and the links go in afterwards, because escaping them would show their tags as
  // text.
  return fill_placeholders(escaped(text), values);
}

}  // namespace tw
