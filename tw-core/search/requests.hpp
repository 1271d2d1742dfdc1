// Requests that copies of the program which do not own the index queue for the owner in the
// shared database; the owner takes them all at the start of each pass.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

struct IndexRequest {
  struct Refresh {
    std::string root;
    friend bool operator==(const Refresh&, const Refresh&) = default;
  };
  struct Cancel {
    std::string root;
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  struct Changed {
    std::string root;
    std::string location;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  struct PauseServer {
    std::string server;
    friend bool operator==(const PauseServer&, const PauseServer&) = default;
  };
  struct ResumeServer {
    std::string server;
    friend bool operator==(const ResumeServer&, const ResumeServer&) = default;
  };
  std::variant<Refresh, Cancel, Changed, PauseServer, ResumeServer> value;
  friend bool operator==(const IndexRequest&, const IndexRequest&) = default;

  [[nodiscard]] std::string_view kind_text() const;
  // The stored text: the carried text, or for Changed a compact JSON array [root, location].
  [[nodiscard]] std::string uri_text() const;
  [[nodiscard]] static std::optional<IndexRequest> parse(std::string_view kind, std::string_view uri);
};

}  // namespace tw
