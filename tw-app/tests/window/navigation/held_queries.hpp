// Queries that wait, as on a disk that answers slowly: while a folder is held, every
// asynchronous query of an item directly in it waits until the test lets it through.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tw::testing {

void hold_queries_in(const std::filesystem::path& folder);
// Ends the hold and lets every waiting query go on, in the order they were asked.
void answer_held_queries();
// How many queries wait now.
std::size_t held_query_count();

// A hold for a scope: a test that stops early does not leave later ones waiting.
class QueryHold {
 public:
  explicit QueryHold(const std::filesystem::path& folder) { hold_queries_in(folder); }
  ~QueryHold() { answer_held_queries(); }
  QueryHold(const QueryHold&) = delete;
  QueryHold& operator=(const QueryHold&) = delete;
  void answer() { answer_held_queries(); }
};

}  // namespace tw::testing
