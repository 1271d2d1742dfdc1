// The journal record: its exact written form and the rules that accept or refuse a record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tw-core/transfer/journal_format.hpp"

namespace tw {
namespace {

using journal::parse;

// `kStaging` is a direct child of this folder, and `with()` repeats the same text in its literal.
// All three must change together, or the staging cases are refused for the wrong reason.
const std::string kDest = "file:///tmp/dest";
const std::string kStaging =
    "file:///tmp/dest/.orvalend-transfer-0123456789abcdef0123456789abcdef.part";

// Puts raw JSON in front of the closing brace, so `rest` is empty or starts with a comma. The
// record has a single item, which makes 0 the one index inside the list.
std::string with(std::string_view rest) {
  return R"({"version":1,"mode":"copy","destination":"file:///tmp/dest","items":["file:///tmp/a"])" +
         std::string(rest) + "}";
}

// `checkpoint` is raw JSON, either `null` or an object. The two braces at the end close `file` and
// `active`, and `with()` closes the record. The staging name has to be there, as a file without
// one is refused.
std::string active_with_file(std::uint64_t size, std::string_view checkpoint) {
  return with(R"(,"active":{"item":0,"staging":")" + kStaging + R"(","file":{"size":)" +
              std::to_string(size) + R"(,"checkpoint":)" + std::string(checkpoint) + "}}");
}

TEST(JournalFormat, NewRecordIsWrittenCompactInFixedOrder) {
  journal::Record r;
  r.destination = kDest;
  r.items = {"file:///tmp/a b", "file:///tmp/\"q\""};
  // The whole text is compared, so key order counts too. Unset optionals appear as `null` and an
  // empty list as `[]`; the space inside the first item stays, while none stands between tokens.
  EXPECT_EQ(
      journal::serialise(r),
      R"({"version":1,"mode":"copy","destination":"file:///tmp/dest","items":["file:///tmp/a b","file:///tmp/\"q\""],"settled":[],"totalBytes":null,"copiedBytes":0,"settledBytes":0,"active":null})");
}

// Every text is written as the JSON library escapes it: quotation marks, backslashes and
// control characters escaped, other bytes as UTF-8, invalid UTF-8 replaced by U+FFFD.
TEST(JournalFormat, TextsAreEscapedAsTheJsonLibraryEscapesThem) {
  // The two invalid texts differ: 0xFF can start no UTF-8 sequence, while 0xC3 starts a two-byte
  // sequence that the end of the text cuts off. The bytes C3 A9 are a valid pair and stay as they
  // are.
  const std::vector<std::string> texts = {
      "file:///tmp/plain",   "file:///tmp/a%20b",      "file:///tmp/sp ace", "file:///tmp/\"q\"",
      "file:///tmp/back\\", "file:///tmp/nl\nx",      "file:///tmp/tab\tx", std::string("file:///tmp/\x01\x1f"),
      "file:///tmp/del\x7f", "file:///tmp/caf\xc3\xa9", "file:///tmp/\xff",   "file:///tmp/cut\xc3",
      "",                    "/~!*'();:@&=+$,?#[]{}<>|^`",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    journal::Record r;
    r.destination = text;
    r.items = {text, "file:///tmp/b", text};
    // An indent of -1 gives compact output, and `false` keeps non-ASCII text unescaped. The
    // library's default error handler throws on invalid UTF-8, so `replace` has to be asked for.
    const std::string quoted = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    EXPECT_EQ(journal::serialise(r),
              R"({"version":1,"mode":"copy","destination":)" + quoted + R"(,"items":[)" + quoted +
                  R"(,"file:///tmp/b",)" + quoted +
                  R"(],"settled":[],"totalBytes":null,"copiedBytes":0,"settledBytes":0,"active":null})");
  }
}

// Sets every optional part, with values that also meet the reading rules: both indices lie below
// the item count of 2, and the checkpoint offset of 16,777,216 lies between 65,536 and the file
// size of 1,073,741,824. A value outside these limits would make `parse` refuse the text.
TEST(JournalFormat, FullRecordRoundTrips) {
  journal::Record r;
  r.mode = journal::Mode::Move;
  r.destination = kDest;
  r.items = {"file:///tmp/a", "file:///tmp/b"};
  r.settled = {1};
  r.total_bytes = 1ULL << 40;
  r.copied_bytes = 99;
  r.settled_bytes = 42;
  r.active = journal::ActiveRecord{
      .item = 0,
      .staging = kStaging,
      .staging_identity = journal::IdentityRecord{5, 6},
      .file = journal::FileRecord{
          .size = 1ULL << 30,
          .modified = journal::TimeRecord{1700000000, 999},
          .identity = journal::IdentityRecord{7, 8},
          .checkpoint = journal::CheckpointRecord{1 << 24, std::string(64, 'a')}}};
  const std::string text = journal::serialise(r);
  // No text in this record holds a space or line feed, so one found here could come from
  // formatting alone.
  EXPECT_EQ(text.find(' '), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  auto back = parse(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r);
}

TEST(JournalFormat, MissingOptionalKeysTakeTheirDefaults) {
  auto r = parse(R"({"version":1,"mode":"move","destination":"d","items":["x"]})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->settled.empty());
  EXPECT_FALSE(r->total_bytes);
  EXPECT_EQ(r->copied_bytes, 0u);
  EXPECT_EQ(r->settled_bytes, 0u);
  EXPECT_FALSE(r->active);
}

struct Case {
  const char* name;
  std::string text;
  bool accepted;
};

TEST(JournalFormat, AcceptsAndRefusesByTheReadingRules) {
  std::string items_100000 = R"({"version":1,"mode":"copy","destination":"d","items":[)";
  for (int i = 0; i < 100000; ++i) items_100000 += (i ? ",\"x\"" : "\"x\"");
  // Built while the shared prefix is still open: the extra item goes in after the 100,000th, then
  // the list is closed. Closing `items_100000` first would leave this text malformed, and it would
  // be refused for that instead of for its count.
  const std::string items_100001 = items_100000 + ",\"x\"]}";
  items_100000 += "]}";
  // A complete JSON string, quotes included. Capitals are accepted in the tail, although a staging
  // token with capitals is refused.
  const std::string tail64 = "\"" + std::string(64, 'F') + "\"";
  // Limits are tested on both sides where possible, as with 16,777,215 and 16,777,216 bytes. The
  // checkpoint cases use a file of 33,554,432 bytes, so the offset or tail decides and not the
  // file size; 33,554,433 is one past its end. The settled index 4,294,967,296 is 2^32, which
  // would become the valid index 0 if it were cut to 32 bits.
  const std::vector<Case> cases = {
      {"unknown top-level key", with(R"(,"extra":1)"), false},
      {"unknown key inside active", with(R"(,"active":{"item":0,"bogus":null})"), false},
      {"mode in capitals", R"({"version":1,"mode":"Copy","destination":"d","items":["x"]})", false},
      {"duplicate key", with(R"(,"copiedBytes":1,"copiedBytes":2)"), false},
      {"version 2", R"({"version":2,"mode":"copy","destination":"d","items":["x"]})", false},
      {"negative count", with(R"(,"copiedBytes":-1)"), false},
      {"fractional count", with(R"(,"copiedBytes":1.5)"), false},
      {"settled index above 32 bits", with(R"(,"settled":[4294967296])"), false},
      // May be missing, never null; the total and the active item may be null.
      {"null settled list", with(R"(,"settled":null)"), false},
      {"null copied bytes", with(R"(,"copiedBytes":null)"), false},
      {"null settled bytes", with(R"(,"settledBytes":null)"), false},
      {"null total and active item", with(R"(,"totalBytes":null,"active":null)"), true},
      {"no items", R"({"version":1,"mode":"copy","destination":"d","items":[]})", false},
      {"empty item", R"({"version":1,"mode":"copy","destination":"d","items":[""]})", false},
      {"100,000 items", items_100000, true},
      {"100,001 items", items_100001, false},
      {"settled index equal to item count", with(R"(,"settled":[1])"), false},
      {"empty destination", R"({"version":1,"mode":"copy","destination":"","items":["x"]})", false},
      {"missing destination", R"({"version":1,"mode":"copy","items":["x"]})", false},
      {"active item out of range", with(R"(,"active":{"item":1})"), false},
      {"file without staging", with(R"(,"active":{"item":0,"file":{"size":16777216}})"), false},
      {"staging in a subfolder",
       with(
           R"(,"active":{"item":0,"staging":"file:///tmp/dest/sub/.orvalend-transfer-0123456789abcdef0123456789abcdef.part"})"),
       false},
      {"staging with an uppercase token",
       with(
           R"(,"active":{"item":0,"staging":"file:///tmp/dest/.orvalend-transfer-0123456789ABCDEF0123456789abcdef.part"})"),
       false},
      {"staging of the destination", with(R"(,"active":{"item":0,"staging":")" + kStaging + "\"}"),
       true},
      {"file of 16 MiB less one byte", active_with_file(16777215, "null"), false},
      {"file of 16 MiB", active_with_file(16777216, "null"), true},
      {"checkpoint at 65,535",
       active_with_file(1 << 25, R"({"offset":65535,"tail":)" + tail64 + "}"), false},
      {"checkpoint at 65,536 with an uppercase tail",
       active_with_file(1 << 25, R"({"offset":65536,"tail":)" + tail64 + "}"), true},
      {"checkpoint beyond the size",
       active_with_file(1 << 25, R"({"offset":33554433,"tail":)" + tail64 + "}"), false},
      {"short tail", active_with_file(1 << 25, R"({"offset":65536,"tail":"abc"})"), false},
      {"followed by a newline", with("") + "\n", true},
      {"followed by a second object", with("") + "{}", false},
      {"nested too deeply", with(R"(,"extra":)" + std::string(200, '[') + std::string(200, ']')),
       false},
      {"not JSON", "{", false},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    // A mismatch doesn't stop the loop, so one run shows every wrong case. The error may be read
    // only when there is no value, hence the check before it is added.
    EXPECT_EQ(r.has_value(), c.accepted) << c.name << (r ? "" : ": " + r.error());
  }
}

// A name is 32 lowercase hexadecimal digits plus an ending; `is_record` tells the `.json` record
// from the `.lock` file of the same id.
TEST(JournalFormat, JournalFileNames) {
  const std::string id(32, 'a');
  auto record = journal::parse_journal_file_name(id + ".json");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->is_record);
  EXPECT_EQ(record->id, id);
  EXPECT_FALSE(journal::parse_journal_file_name(id + ".lock")->is_record);
  // Each name breaks one part of the form: the length, the letter case, the ending, or the place
  // of the id.
  for (const std::string& bad : {std::string(31, 'a') + ".json", std::string(32, 'A') + ".json",
                                 id + ".tmp", "." + id + "." + id})
    EXPECT_FALSE(journal::parse_journal_file_name(bad)) << bad;
}

}  // namespace
}  // namespace tw
