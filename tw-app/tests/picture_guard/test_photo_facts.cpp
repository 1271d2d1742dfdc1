/*
 * Makes small picture files with command-line tools, then compares the date taken and the upright
 * pixel size read from them with known values. The same facts are asked for in three ways:
 * straight from a file, through a lookup that remembers earlier reads, and for a batch whose
 * results land in cells shared with the caller. The helpers build the inputs, so the tests need a
 * shell with exiftool and python3. Expected dates are worked out in the machine's own time zone.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fixtures.hpp"
#include "tw-app/picture_guard/photo_facts.hpp"

namespace {

using namespace tw;

// GLib accepts just absolute paths here and returns null for others, which std::string must not be
// given, so callers pass an absolute path. The text belongs to the caller, hence the copy and then
// g_free.
std::string uri_of(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out(uri);
  g_free(uri);
  return out;
}

// The dates written by these tests carry no zone, so the expected moment is worked out in local
// time and the tests hold in whatever zone they run. GLib takes seconds below 60 only, which is
// why the leap second case asks for 23:59:59 and adds 1.
std::int64_t local_moment(int y, int mo, int d, int h, int mi, int s) {
  GTimeZone* zone = g_time_zone_new_local();
  GDateTime* when = g_date_time_new(zone, y, mo, d, h, mi, s);
  std::int64_t out = g_date_time_to_unix(when);
  g_date_time_unref(when);
  g_time_zone_unref(zone);
  return out;
}

// A non-empty source is copied over the fresh 400 by 300 picture, so the result has the source's
// size: d5.png ends up 40 by 30. The tags go into a shell command as they are, so a value with a
// space needs its own quotes from the caller.
std::string tagged(const std::string& name, const std::string& source, const std::string& tags) {
  std::string path = twtest::make_plain_picture(name, 400, 300);
  if (!source.empty()) twtest::sh("cp " + source + " " + path);
  if (!tags.empty()) {
    EXPECT_TRUE(twtest::sh("exiftool -q -overwrite_original " + tags + " " + path)) << tags;
  }
  return path;
}

// A copy of a JPEG with a comment of `size` bytes just after its frame header, so that the
// start of its scan comes far later.
std::string with_comment_after_frame(const std::string& name, const std::string& source, int size) {
  // This picture only supplies a path; the script below overwrites its contents.
  const std::string path = twtest::make_plain_picture(name, 8, 8);
  // The walk starts at byte 2, after the start marker, and steps over each segment by 2 marker
  // bytes plus its big-endian length, which counts its own 2 bytes. It stops at marker 0xC0, so
  // the source must be a baseline JPEG. The comment's length is written as size + 2 in 16 bits, so
  // size may be at most 65533; 30000 is stored as 30002.
  EXPECT_TRUE(twtest::sh("python3 -c \"import sys,struct\n"
                         "b=open(sys.argv[1],'rb').read();i=2\n"
                         "while b[i+1]!=0xC0: i+=2+struct.unpack('>H',b[i+2:i+4])[0]\n"
                         "i+=2+struct.unpack('>H',b[i+2:i+4])[0]\n"
                         "n=int(sys.argv[3])\n"
                         "open(sys.argv[2],'wb').write(b[:i]+b'\\xff\\xfe'+struct.pack('>H',n+2)+b'c'*n+b[i:])\" " +
                         source + " " + path + " " + std::to_string(size)));
  return path;
}

TEST(PhotoFacts, DatesAndUprightSizes) {
  std::string photo = twtest::make_plain_picture("taken.jpg", 400, 300);
  struct Case {
    const char* what;
    std::string path;
    const char* type;
    std::optional<std::int64_t> taken;
    // Width and height as seen after turning: a stored 400 by 300 picture with orientation 6 is
    // expected as 300 by 400, while orientation 3 leaves the numbers alone.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  } cases[] = {
      {"date taken", tagged("d1.jpg", photo, "'-DateTimeOriginal=2021:07:04 18:30:00'"), "image/jpeg",
       local_moment(2021, 7, 4, 18, 30, 0), std::pair{400u, 300u}},
      // A leap second is the first moment of the next minute.
      {"second 60", tagged("d7.jpg", photo, "-n '-DateTimeOriginal=2016:12:31 23:59:60'"), "image/jpeg",
       local_moment(2016, 12, 31, 23, 59, 59) + 1, std::pair{400u, 300u}},
      {"turned a quarter", tagged("d2.jpg", photo, "-Orientation=6 -n"), "image/jpeg", std::nullopt, std::pair{300u, 400u}},
      {"turned upside down", tagged("d3.jpg", photo, "-Orientation=3 -n"), "image/jpeg", std::nullopt, std::pair{400u, 300u}},
      {"all zeros", tagged("d4.jpg", photo, "-n '-DateTimeOriginal=0000:00:00 00:00:00'"), "image/jpeg", std::nullopt,
       std::pair{400u, 300u}},
      {"PNG with EXIF", tagged("d5.png", twtest::make_plain_picture("p.png", 40, 30), "'-DateTimeOriginal=2020:01:02 03:04:05'"),
       "image/png", local_moment(2020, 1, 2, 3, 4, 5), std::pair{40u, 30u}},
      {"GIF is not searched", twtest::make_picture("g.gif", "-size 12x7 xc:red"), "image/gif", std::nullopt,
       std::pair{12u, 7u}},
      {"no type", photo, nullptr, std::nullopt, std::pair{400u, 300u}},
      // Exif larger than a first small read, as a camera's embedded thumbnail makes it.
      {"long Exif", tagged("d6.jpg", photo, "'-UserComment=" + std::string(40000, 'x') + "' '-DateTimeOriginal=2022:03:04 05:06:07'"),
       "image/jpeg", local_moment(2022, 3, 4, 5, 6, 7), std::pair{400u, 300u}},
      // The frame header early, the start of the scan beyond 16 KiB: the head holds both.
      {"scan far after the frame header",
       with_comment_after_frame("d8.jpg", tagged("d8src.jpg", photo, "'-DateTimeOriginal=2023:04:05 06:07:08'"), 30000),
       "image/jpeg", local_moment(2023, 4, 5, 6, 7, 8), std::pair{400u, 300u}},
  };
  // The files were all made while the array was initialised, each under its own name, so no case
  // changes the input of another.
  for (const auto& c : cases) {
    // A null type has to become an empty optional, since a string cannot be built from a null
    // pointer.
    auto facts = read_photo_facts(uri_of(c.path), c.type ? std::optional<std::string>(c.type) : std::nullopt);
    EXPECT_EQ(facts.taken, c.taken) << c.what;
    EXPECT_EQ(facts.pixel_size, c.size) << c.what;
  }
  // A URI that is not a local file gives empty facts, even with a type that would be searched.
  EXPECT_EQ(read_photo_facts("sftp://host/photo.jpg", "image/jpeg"), PhotoFacts{});
}

// White space around the text is accepted, but the separators, digits and ranges are strict: month
// 13, second 61, dashes in the date and a '+' in place of a digit each give no date.
TEST(PhotoFacts, ExifDateTexts) {
  struct Case {
    const char* text;
    std::optional<std::array<int, 6>> parsed;
  } cases[] = {
      {"2021:07:04 18:30:00", std::array{2021, 7, 4, 18, 30, 0}},
      {"  2021:07:04 18:30:00 \n", std::array{2021, 7, 4, 18, 30, 0}},
      {"0000:00:00 00:00:00", std::nullopt},
      {"2021:13:04 18:30:00", std::nullopt},
      {"2021:07:04 18:30:61", std::nullopt},
      {"2021-07-04 18:30:00", std::nullopt},
      {"2021:07:04 18:3+:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_exif_datetime(c.text), c.parsed) << c.text;
}

TEST(PhotoFacts, UnchangedPhotosAreNotReadAgain) {
  std::string path = twtest::make_plain_picture("cached.png", 20, 10);
  std::string uri = uri_of(path);
  // Only the difference from this starting count is checked, because other reads in the same
  // process may already have raised it.
  auto before = photo_facts_reads();
  EXPECT_EQ(photo_facts(uri, "image/png", {1, 2}).pixel_size, (std::pair{20u, 10u}));
  EXPECT_EQ(photo_facts(uri, "image/png", {1, 2}).pixel_size, (std::pair{20u, 10u}));
  EXPECT_EQ(photo_facts_reads(), before + 1);
  (void)photo_facts(uri, "image/png", {1, std::nullopt});
  // The URI is the same, but {1, nullopt} does not match the remembered {1, 2}, so the file is
  // read a second time.
  EXPECT_EQ(photo_facts_reads(), before + 2);
}

// A batch: skipped records are dropped, the others get their facts in their shared cells and
// the batch is handed back; a cancelled batch is dropped unsent.
TEST(PhotoFacts, ABatchIsFilledAndSentBackUnlessCancelled) {
  // The two sizes differ in both directions, so facts put in the wrong record or with swapped
  // sides would show.
  const std::string wide = uri_of(twtest::make_plain_picture("batch-wide.png", 40, 10));
  const std::string tall = uri_of(twtest::make_plain_picture("batch-tall.png", 10, 30));
  std::vector<PhotoRecord> batch(3);
  batch[0].uri = wide;
  batch[0].content_type = "image/png";
  batch[1].uri = tall;
  batch[1].skip = true;
  batch[2].uri = tall;
  batch[2].content_type = "image/png";
  // These pointers are taken before the call. Checking through them later proves that the existing
  // cells were filled and not replaced by new ones.
  const std::shared_ptr<PhotoFacts> first = batch[0].facts, skipped = batch[1].facts;
  std::optional<std::vector<PhotoRecord>> back;
  // The callback writes to a local by reference and the result is checked on the next line, so
  // this relies on the callback running before the call returns.
  read_picture_exif(batch, nullptr, [&](std::vector<PhotoRecord> done) { back = std::move(done); });
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].uri, wide);
  EXPECT_EQ((*back)[1].uri, tall);
  EXPECT_EQ(first->pixel_size, (std::pair{40u, 10u})) << "the cell the gallery holds is filled";
  EXPECT_EQ((*back)[1].facts->pixel_size, (std::pair{10u, 30u}));
  // The skipped record names the same file as the third one, yet its cell stays empty: facts
  // belong to a record's cell, not to its URI.
  EXPECT_EQ(skipped->pixel_size, std::nullopt);

  GCancellable* cancellable = g_cancellable_new();
  // Cancelling before the call keeps the outcome independent of timing.
  g_cancellable_cancel(cancellable);
  bool sent = false;
  read_picture_exif(batch, cancellable, [&](std::vector<PhotoRecord>) { sent = true; });
  EXPECT_FALSE(sent);
  g_object_unref(cancellable);
}

}  // namespace
