// What a window's mount prompts put to the person and what comes back: challenges, answers,
// the refusals the sign-in dialog shows, and the reading of what was typed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

// Numbers a window's challenges from 1; never used twice in one window.
using ChallengeId = std::uint64_t;

struct PasswordChallenge {
  std::string address;
  std::string username;  // shown pre-filled
  bool need_username = false;
  bool need_password = false;
  bool saving_supported = false;
  bool anonymous_supported = false;
  bool retry = false;  // the server refused the earlier answer of this mount
  friend bool operator==(const PasswordChallenge&, const PasswordChallenge&) = default;
};

struct QuestionChallenge {
  std::string message;
  std::vector<std::string> choices;
  friend bool operator==(const QuestionChallenge&, const QuestionChallenge&) = default;
};

using ChallengeKind = std::variant<PasswordChallenge, QuestionChallenge>;

struct Challenge {
  std::string server;  // lower-case host of the address; empty when it has none
  ChallengeKind kind;
  ChallengeId id = 0;
  friend bool operator==(const Challenge&, const Challenge&) = default;
};

// What the sign-in dialog sends back.
namespace sign_in {
struct Cancel {};
struct Credentials {
  std::string username;  // may name a domain before a backslash
  std::string password;
  bool remember = false;
};
struct Anonymous {};
struct Choice {
  std::uint64_t index = 0;
};
}  // namespace sign_in
using SignInAnswer = std::variant<sign_in::Cancel, sign_in::Credentials, sign_in::Anonymous, sign_in::Choice>;

// The window's sign-in queue, as the prompts see it.
class PromptHost {
 public:
  virtual ~PromptHost() = default;
  virtual void present(const Challenge& challenge) = 0;
  virtual void withdraw(ChallengeId id) = 0;
  virtual void notify(const std::string& text) = 0;
};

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
