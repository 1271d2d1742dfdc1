// What a person types into the sign-in dialog: user names with domains, passwords, and what a
// repeated request shows pre-filled.
#include <gtest/gtest.h>

#include <string>

#include "tw-core/network/prompts.hpp"

namespace tw {
namespace {

// Runs the sign-in text functions over tables of inputs and compares whole results, error kinds
// included. parse_user_text splits typed text into a user and a domain, taking the domain passed
// in when there is no backslash; check_password accepts or refuses; retry_user_text joins a user
// and a domain back into one text. The tests share no state.
TEST(SignInTexts, UserNamesAndDomains) {
  using E = AnswerError;
  const struct {
    // A std::string, not a char pointer, so the row with a null byte inside keeps all 4 of its
    // bytes.
    std::string text;
    std::expected<ParsedUser, AnswerError> parsed;
  } cases[] = {
      {"ann", ParsedUser{"ann", "WORKGROUP"}},
      {"  ann\t", ParsedUser{"ann", "WORKGROUP"}},
      {"\u3000ann\u00a0", ParsedUser{"ann", "WORKGROUP"}},
      {"ann\v", ParsedUser{"ann", "WORKGROUP"}},
      {"\u0085ann\u2028", ParsedUser{"ann", "WORKGROUP"}},
      {"CORP\\ann", ParsedUser{"ann", "CORP"}},
      {" CORP\\ann ", ParsedUser{"ann", "CORP"}},
      {"", ParsedUser{"", "WORKGROUP"}},
      {"\\ann", std::unexpected(E::InvalidDomainForm)},
      {"CORP\\", std::unexpected(E::InvalidDomainForm)},
      {"CORP\\\\ann", std::unexpected(E::InvalidDomainForm)},
      {"A\\b\\c", std::unexpected(E::InvalidDomainForm)},
      {" \\ann", std::unexpected(E::InvalidDomainForm)},
      {"ann\nx", std::unexpected(E::InvalidUsername)},
      {"ann\r", std::unexpected(E::InvalidUsername)},
      {std::string("an\0n", 4), std::unexpected(E::InvalidUsername)},
      {std::string(512, 'a'), ParsedUser{std::string(512, 'a'), "WORKGROUP"}},
      {std::string(513, 'a'), std::unexpected(E::InvalidUsername)},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_user_text(c.text, "WORKGROUP"), c.parsed) << c.text;

  // Characters, not bytes.
  std::string wide;
  // é is two bytes in UTF-8, so this text is 1024 bytes long and a limit of 512 counted in bytes
  // would refuse it.
  for (int i = 0; i < 512; ++i) wide += "é";
  EXPECT_TRUE(parse_user_text(wide, ""));
  EXPECT_EQ(parse_user_text(wide + "é", "").error(), E::InvalidUsername);
}

TEST(SignInTexts, Passwords) {
  EXPECT_TRUE(check_password(""));
  EXPECT_TRUE(check_password(std::string(16384, 'p')));
  EXPECT_EQ(check_password(std::string(16385, 'p')).error(), AnswerError::InvalidPassword);
  EXPECT_EQ(check_password(std::string("p\0w", 3)).error(), AnswerError::InvalidPassword);
  std::string wide;
  for (int i = 0; i < 16384; ++i) wide += "ß";
  EXPECT_TRUE(check_password(wide));
}

TEST(SignInTexts, WhatARetryShowsPrefilled) {
  // The domain is left out when it is empty or matches the default without regard to case, so
  // workgroup against WORKGROUP shows just ann.
  const struct {
    const char* username;
    const char* domain;
    const char* prefilled;
  } cases[] = {
      {"ann", "CORP", "CORP\\ann"},
      {"ann", "WORKGROUP", "ann"},
      {"ann", "workgroup", "ann"},
      {"ann", "", "ann"},
  };
  for (const auto& c : cases) EXPECT_EQ(retry_user_text(c.username, c.domain, "WORKGROUP"), c.prefilled) << c.domain;
}

}  // namespace
}  // namespace tw
