/*
 * Carries requests between processes as rows of a kind and a text. Queueing writes one row under a
 * key made from both; taking reads all rows and deletes them in one transaction, then parses them
 * back. The kind words and the text form must therefore agree in both directions.
 */
#include "tw-core/search/requests.hpp"

#include <nlohmann/json.hpp>

#include "tw-core/search/index.hpp"

namespace tw {

// The numbers follow the order of the variant's alternatives, so reordering those would store
// requests under the wrong kind. `parse` must know the same words.
std::string_view IndexRequest::kind_text() const {
  switch (value.index()) {
    case 0: return "refresh";
    case 1: return "cancel";
    case 2: return "changed";
    case 3: return "pause-server";
    default: return "resume-server";
  }
}

std::string IndexRequest::uri_text() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Changed>) {
          return nlohmann::json::array({v.root, v.location}).dump();
        } else if constexpr (std::is_same_v<T, PauseServer> || std::is_same_v<T, ResumeServer>) {
          return v.server;
        } else {
          return v.root;
        }
      },
      value);
}

std::optional<IndexRequest> IndexRequest::parse(std::string_view kind, std::string_view uri) {
  const std::string text(uri);
  if (kind == "refresh") return IndexRequest{Refresh{text}};
  if (kind == "cancel") return IndexRequest{Cancel{text}};
  if (kind == "pause-server") return IndexRequest{PauseServer{text}};
  if (kind == "resume-server") return IndexRequest{ResumeServer{text}};
  if (kind != "changed") return std::nullopt;
  // With exceptions turned off, malformed text gives a discarded value, which is not an array and
  // so ends as no request.
  const nlohmann::json pair = nlohmann::json::parse(text, nullptr, false);
  if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
  return IndexRequest{Changed{pair[0].get<std::string>(), pair[1].get<std::string>()}};
}

IndexResult<void> SearchIndex::queue_index_request(const IndexRequest& request) const {
  const std::string uri = request.uri_text();
  const std::string key = std::string(request.kind_text()) + ":" + uri;
  auto connection = this->connection();
  if (!connection) return std::unexpected(std::move(connection.error()));
  return without_count(run_statement(connection->get(),
                                     "INSERT OR REPLACE INTO index_requests(key, kind, uri, created) VALUES(?1, ?2, ?3, ?4)",
                                     {std::string_view(key), request.kind_text(), std::string_view(uri),
                                      unix_now_seconds()}));
}

IndexResult<std::vector<IndexRequest>> SearchIndex::take_index_requests() const {
  // Immediate takes the write lock before the read. Otherwise a request queued between the SELECT
  // and the DELETE would be deleted without having been read.
  auto write = transaction(Transaction::Kind::Immediate);
  if (!write) return std::unexpected(std::move(write.error()));
  std::vector<std::pair<std::string, std::string>> rows;
  auto read = run_statement(write->db(), "SELECT kind, uri FROM index_requests ORDER BY created, rowid", {},
                            [&](const SqlRow& row) -> std::optional<IndexError> {
                              auto kind = row.text("kind");
                              if (!kind) return std::move(kind.error());
                              auto uri = row.text("uri");
                              if (!uri) return std::move(uri.error());
                              rows.emplace_back(std::move(*kind), std::move(*uri));
                              return std::nullopt;
                            });
  if (!read) return std::unexpected(std::move(read.error()));
  if (auto cleared = without_count(run_statement(write->db(), "DELETE FROM index_requests", {})); !cleared)
    return std::unexpected(std::move(cleared.error()));
  if (auto committed = write->transaction.commit(); !committed) return std::unexpected(std::move(committed.error()));
  // After the commit the requests exist in this result alone. Rows that do not parse are dropped
  // without an error, so one of them cannot block the queue.
  std::vector<IndexRequest> requests;
  for (const auto& [kind, uri] : rows)
    if (auto request = IndexRequest::parse(kind, uri)) requests.push_back(std::move(*request));
  return requests;
}

}  // namespace tw
