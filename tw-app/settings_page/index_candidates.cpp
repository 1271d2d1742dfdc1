/*
 * Gathers the folders to suggest for the search index from plain facts and describes each one for
 * display. collect_index_candidates lines the sources up by priority, drops addresses that may not
 * be offered, keeps the first of each address and has make_index_candidate fill in the texts.
 * describe_index_roots then uses such a list to describe the roots already in the index. Both
 * compare addresses in the same way, and no state is kept between calls.
 */
#include "tw-app/settings_page/index_candidates.hpp"

#include <algorithm>
#include <array>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/page_kind.hpp"

namespace tw {

namespace {

bool same_address(std::string_view a, std::string_view b) {
  if (a.ends_with('/')) a.remove_suffix(1);
  if (b.ends_with('/')) b.remove_suffix(1);
  return a == b;
}

bool may_be_indexed(const std::string& address) {
  if (address.empty()) return false;
  if (classify_location_text(address) != PageKind::Folder) return false;
  // Any other folder is offered, as the window's own cache-folder offers it; the index refuses
  // what it cannot keep when it is asked.
  return !is_device_location(address) && !is_smb_server_address(address);
}

}  // namespace

// The reason's number is the index into the table, so Pinned, the fifth enumerator, reads entry 4.
// A new reason needs its text at the same position and a larger array size.
std::string candidate_reason_text(CandidateReason reason) {
  static constexpr std::array<const char*, 8> kTexts{
      "Folder you came from", "Indexed before", "Contains the others", "Standard folder",
      "Pinned",               "Saved share",    "Whole disk",          "Mounted drive"};
  return translate(kTexts[static_cast<std::size_t>(reason)]);
}

IndexCandidate make_index_candidate(const CandidateSource& source, const Environment& location) {
  IndexCandidate candidate;
  candidate.uri = source.address;
  // A missing label and an empty one are treated alike: the address's title stands in.
  candidate.label = source.label && !source.label->empty() ? *source.label : location_home_title(location, source.address);
  candidate.path = location_title(location, source.address);
  candidate.is_network = is_network_location(location, source.address);
  auto parts = parse_address(source.address);
  if (parts && location_scheme_kind(parts->scheme) == SchemeKind::Smb)
    candidate.location = translate_format("SMB · {authority}", {{"authority", parts->authority}});
  else
    candidate.location = translate(candidate.is_network ? "Network drive" : "Local disk");
  candidate.reason = source.reason;
  return candidate;
}

std::vector<IndexCandidate> collect_index_candidates(const IndexCandidateFacts& facts) {
  using R = CandidateReason;
  std::vector<CandidateSource> sources;
  // The order of these pushes is the priority. If the return address is also the home folder, the
  // later Home entry is dropped as a duplicate and the reason shown is "Folder you came from".
  if (facts.return_address) sources.push_back({*facts.return_address, std::nullopt, R::FolderYouCameFrom});
  for (const IndexRoot& root : facts.roots) sources.push_back({root.uri, root.label, R::IndexedBefore});
  sources.push_back({home_address(facts.location), translate("Home"), R::ContainsTheOthers});
  for (const KnownPlaceFact& place : facts.places)
    sources.push_back({place.address, place.label, place.pinned ? R::Pinned : R::StandardFolder});
  for (const SharedFact& share : facts.shares) sources.push_back({share.address, share.label, R::SavedShare});
  sources.push_back({"file:///", translate("Local Disk"), R::WholeDisk});
  for (const DriveFact& drive : facts.drives)
    if (drive.mount_location) sources.push_back({*drive.mount_location, drive.name, R::MountedDrive});

  std::vector<IndexCandidate> kept;
  for (const CandidateSource& source : sources) {
    if (!may_be_indexed(source.address)) continue;
    // Compared with the kept entries only, so a refused address cannot shadow a later one.
    if (std::ranges::any_of(kept, [&](const IndexCandidate& c) { return same_address(c.uri, source.address); })) continue;
    kept.push_back(make_index_candidate(source, facts.location));
  }
  return kept;
}

// The result has one entry for each root, in the same order.
std::vector<DescribedRoot> describe_index_roots(const std::vector<IndexRoot>& roots,
                                                const std::vector<IndexCandidate>& candidates) {
  std::vector<DescribedRoot> out;
  out.reserve(roots.size());
  for (const IndexRoot& root : roots) {
    const auto found = std::ranges::find_if(candidates, [&](const IndexCandidate& c) { return same_address(c.uri, root.uri); });
    if (found != candidates.end()) {
      IndexCandidate facts = *found;
      // The index's own label wins over the candidate's, which is why a copy is altered.
      if (!root.label.empty()) facts.label = root.label;
      out.push_back({root, std::move(facts)});
    } else {
      // Without a match the root is described from its own address and label, with a default
      // Environment.
      out.push_back({root, make_index_candidate({root.uri, root.label, CandidateReason::IndexedBefore}, Environment{})});
    }
  }
  return out;
}

}  // namespace tw
