// The media record's answer line, read back strictly, and the texts shown for it.
#include <gtest/gtest.h>

#include <cmath>

#include "tw-core/media/media_details.hpp"
#include "tw-core/media/media_texts.hpp"

namespace tw {
namespace {

// Checks the media record's one-line JSON form in both directions, and the texts made from its
// values. This record is filled with awkward values, then written, searched for exact fragments
// and read back for equality. A table of answers then shows how strict the reader is about types,
// ranges and repeated keys. The later tests cover the cleaning of tag texts, the size argument,
// the rows shown for audio, and the sorting of MIME types into classes.
MediaDetails full_record() {
  MediaDetails d;
  // A quote and a line break need escaping in JSON, and é takes more than one byte in UTF-8.
  d.title = "Sea \"walk\"\n\u00E9";
  d.rating = 4;
  d.rating_readable = true;
  // A leap day with second 60, which the record must carry through unchanged.
  d.date_taken = NaiveDateTime{2024, 2, 29, 23, 59, 60};
  d.width = 4000;
  d.resolution = FloatPair{72.0, 300.5};
  // The largest value accepted; the table of refused answers has 65536.
  d.color_space = 65535;
  d.f_number = 2.8;
  d.exposure_time = U32Pair{1, 250};
  // A third has no finite decimal form, so equality after reading back requires enough digits to
  // be written.
  d.exposure_bias = -0.3333333333333333;
  // The largest 64-bit value. Read through a double it would be rounded, and the comparison would
  // fail.
  d.length = 18'446'744'073'709'551'615ull;
  d.frame_rate = U32Pair{30000, 1001};
  d.conductors = "Z";
  return d;
}

TEST(MediaAnswer, EveryKeyIsWrittenInOrderAndReadsBack) {
  const std::string line = write_media_details(MediaDetails{});
  ASSERT_TRUE(line.ends_with("}\n"));
  EXPECT_TRUE(line.starts_with(R"({"title":null,"subject":null,"rating":null,"rating_readable":false,"tags":null,)"))
      << line;
  EXPECT_TRUE(line.ends_with(R"("genre":null,"composers":null,"conductors":null})"
                             "\n"));
  // In an empty record the values are null or false and hold no colon, so the colons count the
  // keys. Adding or removing a field changes this number.
  EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 49);

  const MediaDetails full = full_record();
  const std::string written = write_media_details(full);
  // Floating-point values keep a decimal point even when whole, while the integer pair in the next
  // check has none.
  EXPECT_NE(written.find(R"("resolution":[72.0,300.5])"), std::string::npos) << written;
  EXPECT_NE(written.find(R"("exposure_time":[1,250])"), std::string::npos);
  EXPECT_NE(written.find(R"("date_taken":{"year":2024,"month":2,"day":29,"hour":23,"minute":59,"second":60})"),
            std::string::npos);
  EXPECT_NE(written.find(R"("title":"Sea \"walk\"\n)"), std::string::npos);
  // The title's own line break must be escaped, so the single one found is the end of the line. A
  // second would split the answer in two.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
  EXPECT_EQ(read_media_details(written), full);

  MediaDetails odd;
  // JSON has no form for NaN or infinity, so they are written as null; in a pair just the affected
  // half is replaced.
  odd.f_number = std::nan("");
  odd.resolution = FloatPair{INFINITY, 2.0};
  const std::string nulls = write_media_details(odd);
  EXPECT_NE(nulls.find(R"("resolution":[null,2.0])"), std::string::npos) << nulls;
  EXPECT_NE(nulls.find(R"("f_number":null)"), std::string::npos);
}

TEST(MediaAnswer, OnlyWellFormedRecordsReadBack) {
  // rating_readable is the one key that must be present. Unknown keys are passed over, but a key
  // repeated inside them still spoils the answer. Numbers must fit their field: 4294967296 is one
  // more than 32 bits hold, and 256 one more than 8 bits. A negative year is accepted, a date
  // without its seconds is not.
  struct Case {
    const char* answer;
    bool reads;
  } cases[] = {
      {R"({"rating_readable":true})", true},
      {R"(  {"width":5, "unknown":{"a":[1,2]}, "rating_readable":false, "title":null}  )"
       "\n\n",
       true},
      {R"({"title":"x"})", false},                                 // no rating_readable
      {R"({"rating_readable":null})", false},
      {R"({"rating_readable":true,"rating_readable":true})", false},  // a key twice
      {R"({"rating_readable":true,"width":"5"})", false},          // wrong type
      {R"({"rating_readable":true,"width":4294967296})", false},   // out of range
      {R"({"rating_readable":true,"rating":256})", false},
      {R"({"rating_readable":true,"width":-1})", false},
      {R"({"rating_readable":true,"width":5.0})", false},
      {R"({"rating_readable":true,"color_space":65536})", false},
      {R"({"rating_readable":true,"frame_rate":[1]})", false},
      {R"({"rating_readable":true,"date_taken":{"year":1,"month":1,"day":1,"hour":1,"minute":1}})", false},
      {R"({"rating_readable":true,"date_taken":{"year":-3,"month":1,"day":1,"hour":1,"minute":1,"second":0}})", true},
      {R"({"rating_readable":true,"unknown":{"k":1,"k":2}})", false},
      {R"({"rating_readable":true}x)", false},
      {R"([{"rating_readable":true}])", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(read_media_details(c.answer).has_value(), c.reads) << c.answer;
  // A whole number is accepted for a floating-point field, though 5.0 was refused for an integer
  // one. Keys may come in any order, and an absent one leaves its field empty.
  auto read = read_media_details(R"({"width":5,"rating_readable":true,"f_number":2})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 5u);
  EXPECT_EQ(read->f_number, 2.0);
  EXPECT_FALSE(read->height);
}

TEST(MediaTexts, ValuesAreTrimmedJoinedAndCut) {
  // Each text is trimmed, empty ones are dropped, and the rest are joined with "; ".
  EXPECT_EQ(clean_media_texts({"  Ann ", "Bo\t", ""}), "Ann; Bo");
  // When nothing remains the result is no value, not an empty text.
  EXPECT_EQ(clean_media_texts({" ", ""}), std::nullopt);
  EXPECT_EQ(clean_media_texts({}), std::nullopt);
  std::string long_title;
  // 3000 characters of two bytes each, so a limit counted in bytes would give a different length
  // from one counted in characters.
  for (int i = 0; i < 3000; ++i) long_title += "\u00E9";
  const auto cut = clean_media_texts({long_title});
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), 2048u);  // 1024 characters of two bytes
  // The byte 0xFF is invalid in UTF-8 and is replaced by U+FFFD, so the rest of the text survives.
  EXPECT_EQ(clean_media_texts({std::string("a\xFF")}), "a\uFFFD");
}

TEST(MediaTexts, SizeArgument) {
  // One leading plus sign is allowed. 18446744073709551615 is the largest 64-bit value and is
  // read; the next number gives no size and does not wrap round to 0.
  struct Case {
    const char* text;
    std::optional<std::uint64_t> size;
  } cases[] = {{"+1234", 1234},        {"1234", 1234}, {"-1", std::nullopt}, {"12a", std::nullopt},
               {"+", std::nullopt},    {"", std::nullopt}, {"18446744073709551616", std::nullopt},
               {"++1", std::nullopt},  {"18446744073709551615", 18446744073709551615ull}};
  for (const Case& c : cases) EXPECT_EQ(parse_media_size(c.text), c.size) << c.text;
}

TEST(MediaTexts, ARowNeedsAValueThatIsNotWhiteSpaceAlone) {
  // White space here includes the no-break space, the ideographic space and the line separator.
  // U+200B does not count as white space despite its name, zero width space, so it makes a row.
  const struct {
    const char* value;
    bool shown;
  } cases[] = {{"", false},         {" \t\n", false},          {"\u00a0", false}, {"\u3000\u00a0 ", false},
               {"\u2028\u205f", false}, {" Nikon\u00a0", true}, {"\u200b", true}};
  for (const auto& c : cases) {
    // A new group for every case, so the row count is 0 or 1.
    MetadataGroup group{"Camera", {}};
    push_metadata_row(group, "Camera maker", c.value);
    ASSERT_EQ(group.rows.size(), c.shown ? 1u : 0u) << c.value;
    if (c.shown) {
      EXPECT_EQ(group.rows[0].value, c.value) << "the value is kept as it stands";
    }
  }
}

TEST(MediaTexts, AudioRows) {
  // Rounded to the nearest thousand, halves upwards: 127500 gives 128 and 127499 gives 127. Rates
  // below 500 show as 0kbps.
  struct Rate {
    std::uint32_t bits;
    const char* text;
  } rates[] = {{128000, "128kbps"}, {127500, "128kbps"}, {127499, "127kbps"}, {499, "0kbps"}};
  for (const Rate& r : rates) EXPECT_EQ(format_bitrate(r.bits), r.text);

  MediaDetails d;
  // The heading is there even without rows, so a caller has to look at the rows to tell whether
  // there is anything to show.
  EXPECT_EQ(d.audio_rows().heading, "Audio");
  EXPECT_TRUE(d.audio_rows().rows.empty());
  d.audio_bitrate = 320000;
  d.channels = 2;
  d.sample_rate = 44100;
  // The order of the rows is part of the check. 44100 Hz is shown in kHz with three decimals, as
  // 44.100.
  EXPECT_EQ(d.audio_rows().rows, (std::vector<MetadataRow>{
                                     {"Bit rate", "320kbps"}, {"Channels", "2 (stereo)"}, {"Audio sample rate", "44.100 kHz"}}));
  // An empty field drops its row and leaves no blank one; the lists below start with Channels.
  d.audio_bitrate.reset();
  d.sample_rate = 48000;
  // One channel gets a word beside its number, six channels get the bare number.
  for (auto [count, text] : {std::pair{1u, "1 (mono)"}, {6u, "6"}}) {
    d.channels = count;
    EXPECT_EQ(d.audio_rows().rows,
              (std::vector<MetadataRow>{{"Channels", text}, {"Audio sample rate", "48.000 kHz"}}));
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(MimeClasses, MajorTypesAndTheMediaKindsOfThem) {
  struct Case {
    const char* type;
    std::optional<MimeClass> mime_class;
    std::optional<MediaKind> kind;
  };
  // The major type is compared without case and as a whole word, so "imagery/png" is not an image.
  // Both halves must be there: "image/" and "/png" have no class.
  for (const Case& c : {Case{"image/png", MimeClass::Image, MediaKind::Picture},
                        Case{"IMAGE/svg+xml", MimeClass::Image, MediaKind::Picture},
                        Case{"video/webm", MimeClass::Video, MediaKind::Video},
                        Case{"audio/flac", MimeClass::Audio, MediaKind::Audio},
                        Case{"text/x-c++src", MimeClass::Text, std::nullopt},
                        Case{"application/pdf", MimeClass::Application, std::nullopt},
                        Case{"font/ttf", MimeClass::Font, std::nullopt},
                        Case{"model/gltf+json", MimeClass::Model, std::nullopt},
                        Case{"message/rfc822", MimeClass::Message, std::nullopt},
                        Case{"multipart/mixed", MimeClass::Multipart, std::nullopt},
                        // GIO's own types and things that are not major/minor.
                        Case{"inode/directory", std::nullopt, std::nullopt}, Case{"image", std::nullopt, std::nullopt},
                        Case{"image/", std::nullopt, std::nullopt}, Case{"/png", std::nullopt, std::nullopt},
                        Case{"imagery/png", std::nullopt, std::nullopt}, Case{"", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(mime_class_of(c.type), c.mime_class);
    // The class goes straight into the second function, which must therefore accept an empty class
    // and give no kind for it.
    EXPECT_EQ(media_kind_of_class(mime_class_of(c.type)), c.kind);
  }
}

}  // namespace
}  // namespace tw
