// The clipboard record of copied and cut items: building it, every offered text, and what is
// accepted from other programs' clipboard content.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
using namespace std::string_literals;
#include <vector>

#include "tw-core/clipboard/clipboard_payload.hpp"

namespace tw {
namespace {

using Strings = std::vector<std::string>;

// Checks the clipboard record in both directions: a list of addresses becomes a payload, the
// payload becomes one text for each offered format, and such texts, along with hostile or sloppy
// ones, are parsed back into payloads. The tests that need a valid payload get it here. A refused
// build is reported with its message, and an empty payload is returned so that the calling test
// runs on. The formats of one payload differ in separators, escaping and the word for a cut, so
// they are compared byte for byte. Tokens are random for built payloads, so a test either fixes
// the token or checks only its shape.
ClipboardPayload made(ClipboardMode mode, const Strings& uris) {
  auto payload = ClipboardPayload::build(mode, uris, Environment{});
  EXPECT_TRUE(payload.has_value()) << (payload ? "" : payload.error().message());
  return payload.value_or(ClipboardPayload{});
}

// The result points into the given vector, so it is valid only until that vector is reassigned or
// destroyed. A temporary offer may be passed only where the pointer is used within the same
// expression, as in a comparison with null.
const ClipboardFlavourData* find(const std::vector<ClipboardFlavourData>& offer, std::string_view mime) {
  for (const auto& flavour : offer)
    if (flavour.mime == mime) return &flavour;
  return nullptr;
}

// Keeps the order of the offer, so comparisons with this list check the order of the formats as
// well as their presence.
Strings mimes(const std::vector<ClipboardFlavourData>& offer) {
  Strings out;
  for (const auto& flavour : offer) out.push_back(flavour.mime);
  return out;
}

// The length is checked as well as the characters, because an empty string holds no wrong
// character and would otherwise pass.
bool is_random_token(const std::string& token) {
  return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(ClipboardPayload, CountsBeforeDuplicatesAndKeepsFirstPlaces) {
  // The second b is dropped and the first keeps its place, so the result is b, a: neither sorted
  // nor ordered by last appearance.
  const ClipboardPayload payload = made(ClipboardMode::Copy, {"file:///tmp/b", "file:///tmp/a", "file:///tmp/b"});
  EXPECT_EQ(payload.uris, (Strings{"file:///tmp/b", "file:///tmp/a"}));
  EXPECT_TRUE(is_random_token(payload.token)) << payload.token;
  EXPECT_NE(payload.token, made(ClipboardMode::Copy, {"file:///tmp/a"}).token);

  const Strings none;
  // One address repeated past the limit. If duplicates were removed before counting, this list
  // would shrink to a single item and be accepted; it has to be refused for its length as given.
  const Strings too_many(kClipboardItemLimit + 1, "file:///tmp/a");
  const Strings most(kClipboardItemLimit, "file:///tmp/a");
  for (const Strings* refused : {&none, &too_many}) {
    auto result = ClipboardPayload::build(ClipboardMode::Copy, *refused, Environment{});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ClipboardError::Kind::CountOutOfRange);
    EXPECT_EQ(result.error().message(), "Select between 1 and 100,000 items.");
  }
  // Exactly the limit is still allowed, and only then do the repeats collapse into one address.
  EXPECT_EQ(made(ClipboardMode::Copy, most).uris.size(), 1u);

  // Many distinct addresses, each given again later and mixed with other forms of itself: the
  // first of each stays, in order, whatever the table of seen addresses does with them.
  Strings given, kept;
  // The extra entries always repeat a number already kept, since i / 2 and i / 3 never exceed i.
  // At i = 9, n4 is given again; at i = 21, "/tmp//n7" is given, which must count as "/tmp/n7"
  // although its text differs. The expected list therefore holds just the 5000 plain addresses in
  // rising order.
  for (int i = 0; i < 5000; ++i) {
    kept.push_back("file:///tmp/n" + std::to_string(i));
    given.push_back(kept.back());
    if (i % 3 == 0) given.push_back("file:///tmp/n" + std::to_string(i / 2));
    if (i % 7 == 0) given.push_back("file:///tmp//n" + std::to_string(i / 3));
  }
  EXPECT_EQ(made(ClipboardMode::Copy, given).uris, kept);
}

TEST(ClipboardPayload, RefusesAnAddressWithItsOwnText) {
  // The first address is good and the second names a server without a share. One bad address
  // refuses the whole list, with another error kind than a wrong count.
  auto result = ClipboardPayload::build(ClipboardMode::Copy, Strings{"file:///tmp/a", "smb://server/"}, Environment{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ClipboardError::Kind::Refused);
  EXPECT_FALSE(result.error().message().empty());
}

TEST(ClipboardPayload, OffersSixFormatsForLocalFiles) {
  ClipboardPayload payload = made(ClipboardMode::Copy, {"file:///tmp/a", "file:///tmp/b%20c"});
  // Replaces the random token so that the JSON text below can be compared in full.
  payload.token = "t0";
  LocalUriCache cache;
  auto offer = clipboard_flavours(payload, Environment{}, cache);
  EXPECT_EQ(mimes(offer), (Strings{kOwnClipboardMime, kGnomeCopiedFilesMime, kUriListMime, kPlainTextMime,
                                   kKdeCutSelectionMime}));
  // The key order and the lack of spaces are part of the expected text, and the addresses stay
  // percent-encoded.
  EXPECT_EQ(find(offer, kOwnClipboardMime)->bytes,
            R"({"mode":"copy","uris":["file:///tmp/a","file:///tmp/b%20c"],"token":"t0"})");
  // The mode is the first line and no newline follows the last address, whereas the URI list ends
  // every address with CR LF, the last one too.
  EXPECT_EQ(find(offer, kGnomeCopiedFilesMime)->bytes, "copy\nfile:///tmp/a\nfile:///tmp/b%20c");
  EXPECT_EQ(find(offer, kUriListMime)->bytes, "file:///tmp/a\r\nfile:///tmp/b%20c\r\n");
  // Plain text holds decoded paths instead of addresses: "b%20c" becomes "b c".
  EXPECT_EQ(find(offer, kPlainTextMime)->bytes, "/tmp/a\n/tmp/b c");
  EXPECT_EQ(find(offer, kKdeCutSelectionMime)->bytes, "0");

  // Only the mode changes, yet three formats must follow it, each in its own way: "move" in the
  // own text, "cut" in the GNOME text and "1" for KDE. The first 17 characters of the own text
  // reach just past the mode.
  payload.mode = ClipboardMode::Move;
  offer = clipboard_flavours(payload, Environment{}, cache);
  EXPECT_EQ(find(offer, kOwnClipboardMime)->bytes.substr(0, 17), R"({"mode":"move","u)");
  EXPECT_EQ(find(offer, kGnomeCopiedFilesMime)->bytes.substr(0, 4), "cut\n");
  EXPECT_EQ(find(offer, kKdeCutSelectionMime)->bytes, "1");
}

TEST(ClipboardPayload, OffersPlainTextOnlyWhenAskedAndSafe) {
  const ClipboardPayload plain = made(ClipboardMode::Copy, {"file:///tmp/a"});
  // The first flag asks for plain text and the second limits the offer to the own format. They
  // work independently: with both set, plain text is still offered beside the own text, while the
  // GNOME, URI list and KDE formats are left out.
  EXPECT_EQ(mimes(clipboard_offer(plain, Environment{}, false, false)),
            (Strings{kOwnClipboardMime, kGnomeCopiedFilesMime, kUriListMime, kKdeCutSelectionMime}));
  EXPECT_EQ(mimes(clipboard_offer(plain, Environment{}, true, true)), (Strings{kOwnClipboardMime, kPlainTextMime}));
  EXPECT_EQ(mimes(clipboard_offer(plain, Environment{}, false, true)), (Strings{kOwnClipboardMime}));

  // A name that would break the listing into other lines gives no plain text at all.
  for (const char* name : {"file:///tmp/a%0Ab", "file:///tmp/a%E2%80%A8b", "file:///tmp/a%C2%85b", "file:///tmp/a%7F"}) {
    // The escapes decode to a line feed, U+2028, U+0085 and the delete character. The harmless
    // first address shows that one such name withholds the entire listing, not just its own line.
    const ClipboardPayload odd = made(ClipboardMode::Copy, {"file:///tmp/ok", name});
    EXPECT_EQ(plain_text_listing(odd.uris, Environment{}), std::nullopt) << name;
    EXPECT_EQ(find(clipboard_offer(odd, Environment{}, true, false), kPlainTextMime), nullptr) << name;
  }
}

// A reader asking for a format the claim did not offer gets nothing, however it asks.
TEST(ClipboardPayload, AnOfferAnswersOnlyTheFormatsItNamed) {
  // Built with the own format alone, so every other format must answer null, including the bare
  // "text/plain" that some readers ask for.
  ClipboardOffer own_only(made(ClipboardMode::Move, {"file:///tmp/a"}), Environment{}, false, true);
  EXPECT_EQ(own_only.mimes(), Strings{kOwnClipboardMime});
  for (const char* mime : {kUriListMime, kGnomeCopiedFilesMime, kPlainTextMime, kKdeCutSelectionMime, "text/plain"})
    EXPECT_EQ(own_only.bytes(mime), nullptr) << mime;
  ASSERT_NE(own_only.bytes(kOwnClipboardMime), nullptr);
  // Compares pointers, not texts: the second request must return the stored bytes of the first.
  EXPECT_EQ(own_only.bytes(kOwnClipboardMime), own_only.bytes(kOwnClipboardMime)) << "made once";
}

TEST(ClipboardPayload, NoFormatCarriesAPassword) {
  // Addresses with credentials are refused outright, in a copy and in content read back.
  for (const char* address : {"smb://bob:pw@nas/share/y", "smb://bob@nas/share/y", "smb://bob:pw@nas/share/y%FF"}) {
    // A user name alone is enough for refusal. The third address also ends in %FF, which is not
    // valid UTF-8 once decoded, and must still get the message about credentials.
    auto result = ClipboardPayload::build(ClipboardMode::Copy, Strings{address}, Environment{});
    ASSERT_FALSE(result.has_value()) << address;
    EXPECT_EQ(result.error().message(),
              "Do not put a username or password in the address. Use the Tidewell sign-in dialog.");
    const std::string line = address;
    EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, "copy\n" + line)) << address;
    EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::UriList, line + "\r\n")) << address;
    EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::Own, R"({"mode":"copy","uris":[")" + line + "\"]}"))
        << address;
  }
}

TEST(ClipboardPayload, ShareItemsGoToOtherProgramsAsTheirMountedPaths) {
  const ClipboardPayload payload = made(ClipboardMode::Copy, {"smb://nas/share/dir/a%20b", "file:///tmp/c"});
  LocalUriCache cache{{"smb://nas/share/dir", "/run/user/1/gvfs/smb-share:server=nas,share=share/dir"}};
  const auto offer = clipboard_flavours(payload, Environment{}, cache);
  // The mounted path is encoded anew as an address, so ":", "=" and "," in the gvfs folder name
  // become %3A, %3D and %2C.
  EXPECT_EQ(find(offer, kUriListMime)->bytes,
            "file:///run/user/1/gvfs/smb-share%3Aserver%3Dnas%2Cshare%3Dshare/dir/a%20b\r\nfile:///tmp/c\r\n");
  // The KDE list appears beside the URI list here because the two differ: it keeps the share
  // address that the mounted path replaced.
  EXPECT_EQ(find(offer, kKdeUriListMime)->bytes, "smb://nas/share/dir/a%20b\r\nfile:///tmp/c\r\n");
  // The own text must carry the original share addresses, never the mount path, so that reading it
  // back gives the same items.
  EXPECT_EQ(find(offer, kOwnClipboardMime)->bytes.find("gvfs"), std::string::npos);

  // A share folder without a local path leaves the addresses as they are, with no KDE list.
  LocalUriCache unmounted{{"smb://nas/share/dir", std::nullopt}};
  // A cached entry without a value means that the folder is known to have no local path. The URI
  // list then already holds the original addresses, and a separate KDE list would add nothing.
  const auto plain = clipboard_flavours(payload, Environment{}, unmounted);
  EXPECT_EQ(find(plain, kUriListMime)->bytes, "smb://nas/share/dir/a%20b\r\nfile:///tmp/c\r\n");
  EXPECT_EQ(find(plain, kKdeUriListMime), nullptr);
}

TEST(ClipboardPayload, ForgetsOnlyWhatThisCutMoved) {
  ClipboardPayload cut = made(ClipboardMode::Move, {"file:///tmp/a", "file:///tmp/b", "file:///tmp/c"});
  ClipboardPayload copy = cut;
  copy.mode = ClipboardMode::Copy;
  const Strings moved{"file:///tmp/a", "file:///tmp/c"};
  // Both the mode and the token have to match before anything is removed. A copy with the right
  // token and a cut with another token each return false and keep their lists.
  EXPECT_FALSE(copy.remove_moved(copy.token, moved));
  EXPECT_FALSE(cut.remove_moved("another", moved));
  EXPECT_EQ(cut.uris.size(), 3u);
  EXPECT_TRUE(cut.remove_moved(cut.token, moved));
  EXPECT_EQ(cut.uris, (Strings{"file:///tmp/b"}));
  // Repeating the call finds neither address any more, so it returns false: the result tells
  // whether the list changed.
  EXPECT_FALSE(cut.remove_moved(cut.token, moved));
}

struct ReadCase {
  ClipboardFlavour flavour;
  std::string data;
  // The KDE cut marker that may accompany a URI list; unset means that no marker was given at all.
  std::optional<std::string> marker;
  std::optional<ClipboardMode> mode;  // none: refused
  Strings uris;
};

TEST(ClipboardReading, AcceptsWellFormedListsAndRefusesTheRest) {
  using enum ClipboardFlavour;
  const auto M = ClipboardMode::Move;
  const auto C = ClipboardMode::Copy;
  const std::optional<ClipboardMode> refused;
  // GNOME texts need exactly "copy" or "cut" on the first line and no blank line before an
  // address, while URI lists skip blank lines and comments. One bad entry refuses the whole text.
  // A marker means a move only if it is "1", with a few zero bytes allowed after it: two pass,
  // sixteen do not. The own format may be an object or an array; unknown keys are ignored, but a
  // repeated mode is refused. The s suffix on some literals keeps their zero bytes, which a plain
  // C string would cut off.
  const ReadCase cases[] = {
      {GnomeCopiedFiles, "cut\nfile:///tmp/a\n", {}, M, {"file:///tmp/a"}},
      {GnomeCopiedFiles, "copy\r\nfile:///tmp/a\r\nfile:///tmp/b", {}, C, {"file:///tmp/a", "file:///tmp/b"}},
      {GnomeCopiedFiles, "CUT\nfile:///tmp/a", {}, refused, {}},
      {GnomeCopiedFiles, "copy \nfile:///tmp/a", {}, refused, {}},
      {GnomeCopiedFiles, "copy\n\nfile:///tmp/a", {}, refused, {}},
      {GnomeCopiedFiles, "copy", {}, refused, {}},
      {GnomeCopiedFiles, "copy\nhello", {}, refused, {}},
      {GnomeCopiedFiles, "copy\nfile:///tmp/a\n/etc/passwd", {}, refused, {}},
      {GnomeCopiedFiles, "copy\nfile:///tmp/a\0\0"s, {}, C, {"file:///tmp/a"}},
      {GnomeCopiedFiles, "copy\nfile:///tmp/\xff", {}, refused, {}},
      {UriList, "# list\r\nfile:///tmp/a\r\n\r\nfile:///tmp/b\r\n", {}, C, {"file:///tmp/a", "file:///tmp/b"}},
      {UriList, "file:///tmp/a\r\n", "1\0\0"s, M, {"file:///tmp/a"}},
      {UriList, "file:///tmp/a\r\n", "1", M, {"file:///tmp/a"}},
      {UriList, "file:///tmp/a\r\n", "1 ", C, {"file:///tmp/a"}},
      {UriList, "file:///tmp/a\r\n", "10", C, {"file:///tmp/a"}},
      {UriList, "file:///tmp/a\r\n", "0", C, {"file:///tmp/a"}},
      {UriList, "file:///tmp/a\r\n", "1" + std::string(16, '\0'), C, {"file:///tmp/a"}},
      {UriList, "# nothing\r\n", {}, refused, {}},
      {UriList, "file:///tmp/a\r\nnot a uri\r\n", {}, refused, {}},
      {UriList, "", {}, refused, {}},
      {Own, R"({"mode":"move","uris":["file:///tmp/a"],"token":"t1"})", {}, M, {"file:///tmp/a"}},
      {Own, R"( ["copy",["file:///tmp/a"]] )", {}, C, {"file:///tmp/a"}},
      {Own, R"({"uris":["file:///tmp/a"],"extra":{"x":1},"mode":"copy"})" "\r\n\t", {}, C, {"file:///tmp/a"}},
      {Own, R"({"mode":"copy","mode":"move","uris":["file:///tmp/a"]})", {}, refused, {}},
      {Own, R"({"mode":"copy","uris":["file:///tmp/a"]} x)", {}, refused, {}},
      {Own, R"({"mode":"copy","uris":"file:///tmp/a"})", {}, refused, {}},
      {Own, R"({"mode":"Copy","uris":["file:///tmp/a"]})", {}, refused, {}},
      {Own, R"({"uris":["file:///tmp/a"]})", {}, refused, {}},
      {Own, R"({"mode":"copy","uris":["file:///tmp/a",3]})", {}, refused, {}},
      {Own, R"({"mode":"copy","uris":[]})", {}, refused, {}},
      {Own, R"({"mode":"copy","uris":["~/a"]})", {}, refused, {}},
      {Own, R"(["copy",["file:///tmp/a"],"t",4])", {}, refused, {}},
  };
  for (const ReadCase& c : cases) {
    std::optional<std::string_view> marker;
    if (c.marker) marker = *c.marker;
    const auto payload = parse_clipboard_flavour(c.flavour, c.data, marker);
    // Stops the test on a mismatch, since the checks below read both optionals. A case refused as
    // expected has nothing more to compare.
    ASSERT_EQ(payload.has_value(), c.mode.has_value()) << c.data;
    if (!payload) continue;
    EXPECT_EQ(payload->mode, *c.mode) << c.data;
    EXPECT_EQ(payload->uris, c.uris) << c.data;
  }
}

TEST(ClipboardReading, TokensOfOwnAndForeignContent) {
  const std::string t80(80, 'x');
  const std::string t81(81, 'x');
  // Each é takes two bytes in UTF-8, so this token is 160 bytes long but only 80 characters. A
  // limit counted in bytes would reject it.
  const std::string u80 = [] { std::string s; for (int i = 0; i < 80; ++i) s += "é"; return s; }();
  // Takes the token as raw JSON, so callers add the quotes themselves and can also pass a number
  // or null.
  auto own = [](const std::string& token_json) {
    return parse_clipboard_flavour(ClipboardFlavour::Own,
                                   R"({"mode":"copy","uris":["file:///tmp/a"],"token":)" + token_json + "}");
  };
  EXPECT_EQ(own("\"" + t80 + "\"")->token, t80);
  EXPECT_EQ(own("\"" + u80 + "\"")->token, u80);  // counted in characters
  // An unusable token does not refuse the content. One of 81 characters, a number and null are
  // each replaced by a fresh random token.
  for (const std::string& odd : {"\"" + t81 + "\"", std::string("17"), std::string("null")})
    EXPECT_TRUE(is_random_token(own(odd)->token)) << odd;

  const ClipboardPayload built = made(ClipboardMode::Move, {"file:///tmp/a", "smb://nas/share/x"});
  // Writing and reading back must preserve the addresses, the mode and the token, for a local file
  // and a share item alike.
  EXPECT_EQ(parse_clipboard_flavour(ClipboardFlavour::Own, built.to_json()), built);

  // Digests of the MIME name, the data and the mode, as Python's hashlib gives them.
  const std::string gnome = "copy\nfile:///tmp/a";
  const auto first = parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, gnome);
  EXPECT_EQ(first->token, "external-e96a3a4cd2ed8239477496eb917c744870d65a984376bb103efdce39e15861ef");
  // The same foreign content gives the same token on each read, unlike the random ones, so a
  // repeated read can be recognised.
  EXPECT_EQ(parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, gnome)->token, first->token);
  EXPECT_EQ(parse_clipboard_flavour(ClipboardFlavour::UriList, "file:///tmp/a\r\n", "1")->token,
            "external-10e6a08940d91f7b815cfb238093f7dee60eee1414b5136ebb1fc9695908795e");
  EXPECT_NE(parse_clipboard_flavour(ClipboardFlavour::UriList, "file:///tmp/a\r\n")->token, first->token);
}

// The own text is written without the JSON library; every string must come out as the library
// itself writes it, escapes and broken UTF-8 included.
TEST(ClipboardPayload, OwnTextEscapesAsTheJsonLibraryDoes) {
  // Some literals are split because a hex escape takes in every hex digit after it: "\x01b" would
  // be one escape instead of a control character followed by "b".
  const Strings texts = {"file:///tmp/a",   "smb://nas/share/a\"b", "smb://nas/share/a\\b", "a\x01" "b\x1f",
                         "tab\there\nline", "del\x7f",               "caf\xc3\xa9",          "bad\xff\xfe" "end",
                         ""};
  for (const std::string& text : texts) {
    // Filled in directly, without build, which would refuse or rewrite texts that are not proper
    // addresses. The same text serves as address and token, so both places are checked for
    // escaping.
    const ClipboardPayload payload{{text, "file:///tmp/z"}, text, ClipboardMode::Move};
    // The ordered type keeps the keys as inserted; the library's default type would sort them, and
    // the texts could not match.
    const nlohmann::ordered_json doc = {{"mode", "move"}, {"uris", payload.uris}, {"token", payload.token}};
    // The replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw on the
    // "bad" text. The other arguments ask for compact output with non-ASCII characters left
    // unescaped.
    EXPECT_EQ(payload.to_json(), doc.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) << text;
  }
}

// Texts in the written form are read straight; those a little off it go to the full reader.
// Either way the same JSON gives the same payload.
TEST(ClipboardReading, OwnTextsNearTheWrittenFormReadAsJson) {
  // Covers what a direct reader could get wrong: an escaped letter, escaped quotes in the token, a
  // space after the end, raw non-ASCII bytes that must come out percent-encoded, and a raw tab,
  // which JSON forbids inside a string. Repeated addresses collapse here as they do in a build.
  const struct {
    const char* data;
    std::optional<Strings> uris;  // none: refused
    const char* token;            // nullptr: a fresh random one
  } cases[] = {
      {R"({"mode":"copy","uris":["file:///tmp/a","file:///tmp/b","file:///tmp/a"],"token":"t"})",
       Strings{"file:///tmp/a", "file:///tmp/b"}, "t"},
      {R"({"mode":"copy","uris":["file:///tmp/\u0061"],"token":"t"})", Strings{"file:///tmp/a"}, "t"},
      {R"({"mode":"copy","uris":["file:///tmp/a"],"token":"t\"q\\"})", Strings{"file:///tmp/a"}, "t\"q\\"},
      {R"({"mode":"copy","uris":["file:///tmp/a"],"token":"t"} )", Strings{"file:///tmp/a"}, "t"},
      {R"({"mode":"copy","uris":["file:///tmp/caf%C3%A9"],"token":7})", Strings{"file:///tmp/caf%C3%A9"}, nullptr},
      {"{\"mode\":\"copy\",\"uris\":[\"file:///tmp/caf\xc3\xa9\"],\"token\":\"t\"}", Strings{"file:///tmp/caf%C3%A9"},
       "t"},
      {"{\"mode\":\"copy\",\"uris\":[\"file:///tmp/a\tb\"],\"token\":\"t\"}", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":["file:///tmp/a"],"token":"t"}})", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":["file:///tmp/a],"token":"t"})", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":["file:///tmp/a",],"token":"t"})", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":[],"token":"t"})", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":["tmp/a"],"token":"t"})", std::nullopt, nullptr},
      {R"({"mode":"copy","uris":["smb://nas/"],"token":"t"})", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const auto payload = parse_clipboard_flavour(ClipboardFlavour::Own, c.data);
    ASSERT_EQ(payload.has_value(), c.uris.has_value()) << c.data;
    if (!payload) continue;
    EXPECT_EQ(payload->mode, ClipboardMode::Copy) << c.data;
    EXPECT_EQ(payload->uris, *c.uris) << c.data;
    if (c.token != nullptr) EXPECT_EQ(payload->token, c.token) << c.data;
    else EXPECT_TRUE(is_random_token(payload->token)) << c.data;
  }
}

TEST(ClipboardReading, ReadsUpToTheSizeBound) {
  const std::string head = "copy\nfile:///tmp/a";
  // Padding with zero bytes reaches the bound exactly without changing the meaning, as trailing
  // zeros are dropped.
  std::string data = head + std::string(kClipboardSizeLimit - head.size(), '\0');
  const auto at_bound = parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, data);
  ASSERT_TRUE(at_bound.has_value());
  EXPECT_EQ(at_bound->uris, (Strings{"file:///tmp/a"}));
  // One more zero byte would be dropped as well, yet the text is now refused: the bound applies to
  // the size as received, not to what is left after trimming.
  data.push_back('\0');
  EXPECT_FALSE(parse_clipboard_flavour(ClipboardFlavour::GnomeCopiedFiles, data).has_value());
}

}  // namespace
}  // namespace tw
