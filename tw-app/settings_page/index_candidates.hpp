// The folders the Search settings offer for the search index, each with where it lies and why it
// is offered, gathered from facts the window hands over (so nothing here reads a window).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tw-core/location/titles.hpp"
#include "tw-core/search/index_root.hpp"

namespace tw {

// Why a folder is offered; the order is the order of the sources, first source winning.
enum class CandidateReason {
  FolderYouCameFrom, IndexedBefore, ContainsTheOthers, StandardFolder, Pinned, SavedShare, WholeDisk, MountedDrive
};
// The translated text the suggestions list shows for a reason.
[[nodiscard]] std::string candidate_reason_text(CandidateReason reason);

struct IndexCandidate {
  std::string uri;
  std::string label;
  std::string path;      // the address's title
  std::string location;  // "SMB · {authority}", "Network drive" or "Local disk"
  bool is_network = false;
  CandidateReason reason = CandidateReason::FolderYouCameFrom;
  friend bool operator==(const IndexCandidate&, const IndexCandidate&) = default;
};

struct CandidateSource {
  std::string address;
  std::optional<std::string> label;
  CandidateReason reason = CandidateReason::FolderYouCameFrom;
};

struct KnownPlaceFact {
  std::string address;
  std::string label;
  bool pinned = false;
};

struct DriveFact {
  std::string name;
  std::optional<std::string> mount_location;
};

struct SharedFact {
  std::string address;
  std::string label;
};

struct IndexCandidateFacts {
  std::vector<IndexRoot> roots;
  std::vector<KnownPlaceFact> places;
  std::vector<SharedFact> shares;
  std::vector<DriveFact> drives;
  Environment location;  // the home override and the network mount folders
  std::optional<std::string> return_address;
};

[[nodiscard]] IndexCandidate make_index_candidate(const CandidateSource& source, const Environment& location);
// Every source in order, the first of each address kept (one trailing "/" ignored); pages,
// devices and bare SMB servers are never offered.
[[nodiscard]] std::vector<IndexCandidate> collect_index_candidates(const IndexCandidateFacts& facts);

struct DescribedRoot {
  IndexRoot root;
  IndexCandidate facts;
};
// Each root with the facts of the candidate at its address, or its own as "Indexed before".
[[nodiscard]] std::vector<DescribedRoot> describe_index_roots(const std::vector<IndexRoot>& roots,
                                                              const std::vector<IndexCandidate>& candidates);

}  // namespace tw
