/*
 * Pins the messages that IndexError shows for its kinds, and the kind chosen when an error from
 * another layer is wrapped. Kinds without a payload are compared with literal texts, while wrapped
 * system errors are compared with what IoError and system_error_text give for the same errno. That
 * way the tests don't repeat the system's own wording.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tw-core/search/index_error.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

using Kind = IndexError::Kind;

TEST(IndexError, FixedTextsOfEveryKindWithoutPayload) {
  const struct {
    Kind kind;
    const char* text;
  } cases[] = {
      {Kind::ServerShareList,
       "Open a share first. Cache a shared folder, not the server\u2019s share list."},
      {Kind::ConnectedDevice,
       "Connected-device search caching is not supported. Copy files to local storage before "
       "indexing them."},
      {Kind::NotEnabled, "This folder is not enabled for caching."},
      {Kind::QueryTooLong, "Search must be at most 512 characters."},
      {Kind::EmptySavedSearch, "Type what to search for before saving the search."},
      {Kind::Cancelled, "Operation cancelled."},
      {Kind::EntryLimit,
       "One-million-entry limit reached. Select smaller roots; additional entries were not indexed."},
      {Kind::TooLargeForAutomatic,
       "This folder is too large to index automatically. Add it yourself to index it."},
      {Kind::FolderTooLarge, "Directory exceeds the one-million-entry safety limit."},
      {Kind::TooManyNewDirectories, "Many new directories appeared; use Refresh for a complete scan."},
  };
  // The whole text is compared, so any change of wording or punctuation, such as the curly
  // apostrophe in the share-list text, has to be made in the table too.
  for (const auto& c : cases) EXPECT_EQ(IndexError::of(c.kind).message(), c.text);
}

TEST(IndexError, PayloadsMakeTheirOwnTexts) {
  EXPECT_EQ(IndexError::invalid("The address is not valid.").message(), "The address is not valid.");
  // A listing error passes its own text through unchanged; a cancelled one reads exactly like
  // Kind::Cancelled.
  EXPECT_EQ(IndexError::listing({ActionError::Kind::NotFound, "The folder is gone."}).message(),
            "The folder is gone.");
  EXPECT_EQ(IndexError::listing(ActionError::cancelled()).message(), "Operation cancelled.");
  // The number is not part of the message; only the text given with it is shown.
  EXPECT_EQ(IndexError::database(5, "database is locked").message(),
            "The search cache database failed: database is locked");
  EXPECT_EQ(IndexError::start_failed(IoError::from_errno(EAGAIN)).message(),
            "The search index could not start: " + IoError::from_errno(EAGAIN).description());
  // The expected text above comes from the same description() call, so this separately checks that
  // the system's part contains the words "os error".
  EXPECT_NE(IndexError::start_failed(IoError::from_errno(EAGAIN)).message().find("os error"),
            std::string::npos);

  // An Io error puts the path in front, so the reader sees which file failed.
  const IndexError io = IndexError::io("/home/u/.cache/orvalend/search.sqlite3",
                                       IoError::from_errno(ENOSPC));
  EXPECT_EQ(io.kind, Kind::Io);
  EXPECT_EQ(io.message(), "/home/u/.cache/orvalend/search.sqlite3: " +
                              system_error_text(IoError::from_errno(ENOSPC)));
}

// Private storage fails in two ways that must stay apart: a refusal becomes StateFileRefused with
// the path in brackets at the end, a failed system call becomes Io with the path in front.
TEST(IndexError, PrivateStorageFailuresKeepTheirKind) {
  const IndexError refused = IndexError::from_private_storage(
      {PrivateStorageError::Refused{PrivateStorageRefusal::FileNotPrivate,
                                    "/home/u/.config/orvalend/saved-searches.json", 0}});
  EXPECT_EQ(refused.kind, Kind::StateFileRefused);
  EXPECT_EQ(refused.message(),
            "Application state must be an owned regular file, not a link or device. "
            "(/home/u/.config/orvalend/saved-searches.json)");

  const IndexError system = IndexError::from_private_storage(
      {PrivateStorageError::System{IoError::from_errno(EACCES), "/x/index-owner.lock"}});
  EXPECT_EQ(system.kind, Kind::Io);
  EXPECT_TRUE(system.message().starts_with("/x/index-owner.lock: "));
}

// A kind inserted in the middle shifts the numbers after it: one added between Cancelled and
// Listing would make Listing 12 and StartFailed 16. New kinds therefore have to go after the
// existing ones.
TEST(IndexError, KindNumbersStayFixed) {
  EXPECT_EQ(static_cast<int>(Kind::Invalid), 0);
  EXPECT_EQ(static_cast<int>(Kind::Cancelled), 6);
  EXPECT_EQ(static_cast<int>(Kind::Listing), 11);
  EXPECT_EQ(static_cast<int>(Kind::StartFailed), 15);
}

}  // namespace
}  // namespace tw
