#include "tw-core/network/prompts.hpp"

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/plural.hpp"

namespace tw {
namespace {

constexpr std::size_t kMaxUserCharacters = 512;
constexpr std::size_t kMaxPasswordCharacters = 16384;

// Characters of valid UTF-8; bytes otherwise, so that a damaged text is never counted short.
std::size_t character_count(std::string_view text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text.size();
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

bool ascii_equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (g_ascii_tolower(a[i]) != g_ascii_tolower(b[i])) return false;
  return true;
}

}  // namespace

std::string answer_error_text(AnswerError error) {
  switch (error) {
    case AnswerError::StaleChallenge:
      return translate("This sign-in request expired or was cancelled. Try connecting again.");
    case AnswerError::InvalidUsername: return translate("Enter a valid username.");
    case AnswerError::InvalidDomainForm: return translate("Enter a username, or use DOMAIN\\username.");
    case AnswerError::UsernameRequired: return translate("Enter your username.");
    case AnswerError::InvalidPassword: return translate("The password is not valid.");
    case AnswerError::NotOffered: return translate("Choose one of the offered actions.");
  }
  return {};
}

std::expected<ParsedUser, AnswerError> parse_user_text(std::string_view text, std::string_view default_domain) {
  if (text.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos ||
      character_count(text) > kMaxUserCharacters)
    return std::unexpected(AnswerError::InvalidUsername);
  const std::string_view trimmed = trim_white_space(text);
  const std::size_t slash = trimmed.find('\\');
  if (slash == std::string_view::npos) return ParsedUser{std::string(trimmed), std::string(default_domain)};
  if (slash == 0 || slash + 1 == trimmed.size() || trimmed.find('\\', slash + 1) != std::string_view::npos)
    return std::unexpected(AnswerError::InvalidDomainForm);
  return ParsedUser{std::string(trimmed.substr(slash + 1)), std::string(trimmed.substr(0, slash))};
}

std::expected<void, AnswerError> check_password(std::string_view password) {
  if (password.find('\0') != std::string_view::npos || character_count(password) > kMaxPasswordCharacters)
    return std::unexpected(AnswerError::InvalidPassword);
  return {};
}

std::string retry_user_text(std::string_view username, std::string_view domain, std::string_view default_domain) {
  if (domain.empty() || ascii_equal_folded(domain, default_domain)) return std::string(username);
  std::string text(domain);
  text += '\\';
  text += username;
  return text;
}

}  // namespace tw
