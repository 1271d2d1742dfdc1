/*
 * Builds the description of a running job from its item addresses and answers questions about
 * locations: their label, their overlap and the folders an operation touched. Addresses may be
 * URIs or plain paths; file_of turns either into a GFile for the functions that compare or take
 * apart locations through GIO.
 */
#include "tw-core/progress/running_job.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/location/titles.hpp"

namespace tw {
namespace {

Ref<GFile> file_of(std::string_view address) {
  // GLib needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string text(address);
  if (g_uri_peek_scheme(text.c_str()) != nullptr) return adopt(g_file_new_for_uri(text.c_str()));
  return adopt(g_file_new_for_path(text.c_str()));
}

}  // namespace

std::optional<RunningJob> RunningJob::create(JobKind kind, std::span<const std::string> items,
                                             const std::optional<std::string>& destination) {
  if (items.empty()) return std::nullopt;
  RunningJob job;
  job.kind = kind;
  job.count = items.size();
  job.destination = destination;
  if (kind == JobKind::Extract) {
    job.source = items.front();
    job.counted = false;
    return job;
  }
  // The first item alone decides the source folder; the others are counted but not looked at.
  Ref<GFile> parent = adopt(g_file_get_parent(file_of(items.front()).get()));
  if (!parent) return std::nullopt;
  GLibPtr<char> uri{g_file_get_uri(parent.get())};
  job.source = uri.get();
  return job;
}

std::string report_location_label(std::string_view address) {
  Ref<GFile> file = file_of(address);
  Ref<GFile> parent = adopt(g_file_get_parent(file.get()));
  if (!parent && g_file_has_uri_scheme(file.get(), "trash")) return translate("Recycle Bin");
  if (parent) {
    GLibPtr<char> base{g_file_get_basename(file.get())};
    if (base && *base.get() != '\0') {
      // File names can hold any bytes, while captions need valid UTF-8.
      GLibPtr<char> valid{g_utf8_make_valid(base.get(), -1)};
      return valid.get();
    }
  }
  return location_plain_title(Environment{}, address);
}

bool locations_overlap(std::string_view a, std::string_view b) {
  Ref<GFile> fa = file_of(a);
  Ref<GFile> fb = file_of(b);
  // g_file_has_prefix is false for equal files, so equality is tested separately.
  return g_file_equal(fa.get(), fb.get()) || g_file_has_prefix(fa.get(), fb.get()) ||
         g_file_has_prefix(fb.get(), fa.get());
}

std::vector<std::string> changed_locations(const std::optional<std::string>& address,
                                           std::span<const std::string> items) {
  std::vector<std::string> out;
  std::vector<std::string> bare_seen;
  const auto add = [&](std::string location) {
    std::string_view bare = location;
    while (bare.size() > 1 && bare.back() == '/') bare.remove_suffix(1);
    if (std::ranges::find(bare_seen, bare) != bare_seen.end()) return;
    // bare points into location, so it has to be copied here, before location is moved away. The
    // returned text keeps its trailing slashes.
    bare_seen.emplace_back(bare);
    out.push_back(std::move(location));
  };
  if (address) add(*address);
  for (const std::string& item : items)
    if (auto parent = parent_location(item)) add(std::move(*parent));
  return out;
}

}  // namespace tw
