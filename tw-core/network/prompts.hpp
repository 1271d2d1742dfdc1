// Reading what a person typed into the sign-in dialog, and the refusals the dialog shows.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tw {

// Why an answer to a sign-in request was refused.
enum class AnswerError : std::uint8_t {
  StaleChallenge,
  InvalidUsername,
  InvalidDomainForm,
  UsernameRequired,
  InvalidPassword,
  NotOffered,
};

// The sentence the sign-in dialog shows for the refusal, translated now.
[[nodiscard]] std::string answer_error_text(AnswerError error);

struct ParsedUser {
  std::string username;
  std::string domain;
  friend bool operator==(const ParsedUser&, const ParsedUser&) = default;
};

// "DOMAIN\user" or a bare user name, which takes the request's default domain.
[[nodiscard]] std::expected<ParsedUser, AnswerError> parse_user_text(std::string_view text,
                                                                     std::string_view default_domain);

// An empty password is valid.
[[nodiscard]] std::expected<void, AnswerError> check_password(std::string_view password);

// What a repeated request shows pre-filled after `submitted` was refused: the domain stays
// in front only when it is not the request's default one (ASCII case folded).
[[nodiscard]] std::string retry_user_text(std::string_view username, std::string_view domain,
                                          std::string_view default_domain);

}  // namespace tw
