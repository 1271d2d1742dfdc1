/*
 * Checks the text chunks of thumbnail PNGs, the cache on disk, the carrying of thumbnails to
 * renamed files, and the filter that keeps flagged entries. Small helpers build raw chunk data,
 * which is spliced into a minimal PNG and read back or restamped. The disk tests write such
 * pictures into a temporary folder, under names derived from the item's address, and then look
 * them up or move them. Cache and Moves own those folders and delete them in their destructors, so
 * a test that stops early at a failed ASSERT still cleans up. Moved files must get their
 * thumbnails before the rename, since the stored time and size come from the file at its old path.
 */
#include <gtest/gtest.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tw-core/thumbnail_cache/cache_files.hpp"
#include "tw-core/thumbnail_cache/moved.hpp"
#include "tw-core/thumbnail_cache/png_text.hpp"

namespace {

using namespace tw;

// Wraps data in a complete PNG chunk. The data comes as a string_view, so zero bytes inside a
// std::string argument survive the copy.
Bytes chunk(std::string_view type, std::string_view data) {
  Bytes d(data.begin(), data.end());
  return *png_chunk_bytes(type, d);
}

// The failure PNG with extra chunks placed after its IHDR.
Bytes png_with(const std::vector<Bytes>& chunks) {
  // 33 is the 8-byte PNG signature plus the whole IHDR chunk: 4 bytes length, 4 type, 13 data and
  // 4 check sum. Cutting anywhere else would split a chunk.
  auto base = minimal_failure_png();
  Bytes out(base.begin(), base.begin() + 33);
  for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  out.insert(out.end(), base.begin() + 33, base.end());
  return out;
}

std::string compressed(std::string_view text) {
  // compressBound gives the worst case, so the buffer is large enough. compress then overwrites
  // size with the length really used, and the resize cuts off the unused zeros.
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
  out.resize(size);
  return out;
}

// Data of a zTXt chunk: keyword, a zero that ends it, a zero for the deflate method, then the zlib
// stream. The zeros are built with a count because a "\0" literal would convert to an empty
// string.
std::string z(std::string_view key, std::string_view text) {
  return std::string(key) + std::string(1, '\0') + std::string(1, '\0') + compressed(text);
}

// Data of a tEXt chunk: the keyword, one zero, then the value, which has no terminator of its own
// and runs to the end of the chunk.
std::string t(std::string_view key, std::string_view value) { return std::string(key) + std::string(1, '\0') + std::string(value); }

// Data of an iTXt chunk: keyword, zero, compression flag, method zero, language "en", zero, an
// empty translated keyword, zero, then the text. The text is compressed for flag 1 alone, so the
// undefined flag 2 comes with plain text.
std::string it(std::string_view key, char flag, std::string_view text) {
  std::string data = std::string(key) + std::string(1, '\0') + flag + std::string(1, '\0') + "en" +
                     std::string(1, '\0') + std::string(1, '\0');
  return data + (flag == 1 ? compressed(text) : std::string(text));
}

TEST(ThumbnailPngText, EntriesInTheirOrder) {
  // Flattens the entries to "keyword=value;" so that one comparison checks names, values and order
  // together.
  auto names = [](const std::vector<PngTextEntry>& entries) {
    std::string s;
    for (const auto& e : entries) s += std::string(e.keyword) + "=" + e.value + ";";
    return s;
  };
  // An unknown size or type gives no entry at all instead of an empty one, while a modification
  // time of 0 is a real value and is written. Software stays last in both cases.
  EXPECT_EQ(names(write_thumbnail_png_text({"file:///a", 1700000000, 4096}, std::nullopt)),
            "Thumb::URI=file:///a;Thumb::MTime=1700000000;Thumb::Size=4096;Software=Tidewell;");
  EXPECT_EQ(names(write_thumbnail_png_text({"file:///a", 0, std::nullopt}, "image/png")),
            "Thumb::URI=file:///a;Thumb::MTime=0;Thumb::Mimetype=image/png;Software=Tidewell;");
}

TEST(ThumbnailPngText, ReadsEveryTextChunkKindAndKeepsTheFirst) {
  // The limit counts the text after decompression. A run of one letter shrinks to a tiny chunk, so
  // checking the stored length would let both strings through; 65,536 bytes pass and 65,537 do
  // not.
  const std::string big(65'536, 'u'), too_big(65'537, 'u');
  struct Case {
    const char* what;
    std::vector<Bytes> chunks;
    std::optional<std::string> uri;
  } cases[] = {
      {"plain text", {chunk("tEXt", t("Thumb::URI", "file:///x"))}, "file:///x"},
      {"the first of two wins", {chunk("tEXt", t("Thumb::URI", "one")), chunk("tEXt", t("Thumb::URI", "two"))}, "one"},
      {"Latin-1 becomes UTF-8", {chunk("tEXt", t("Thumb::URI", "caf\xe9"))}, "caf\xc3\xa9"},
      {"compressed", {chunk("zTXt", z("Thumb::URI", "file:///z"))}, "file:///z"},
      {"compressed to the limit", {chunk("zTXt", z("Thumb::URI", big))}, big},
      {"compressed past the limit", {chunk("zTXt", z("Thumb::URI", too_big))}, std::nullopt},
      {"international", {chunk("iTXt", it("Thumb::URI", 0, "file:///\xc3\xa9"))}, "file:///\xc3\xa9"},
      {"international compressed", {chunk("iTXt", it("Thumb::URI", 1, "file:///c"))}, "file:///c"},
      {"international flag 2", {chunk("iTXt", it("Thumb::URI", 2, "file:///c"))}, std::nullopt},
      {"international not UTF-8", {chunk("iTXt", it("Thumb::URI", 0, "file:///\xff"))}, std::nullopt},
      {"no keyword end", {chunk("tEXt", "Thumb::URI")}, std::nullopt},
      {"keywords are exact", {chunk("tEXt", t("thumb::uri", "x"))}, std::nullopt},
      {"a broken chunk does not hide the next", {chunk("zTXt", "Thumb::URI\0\0junk"), chunk("tEXt", t("Thumb::URI", "ok"))}, "ok"},
  };
  for (const Case& c : cases) {
    auto text = read_thumbnail_png_text(png_with(c.chunks));
    // A chunk that cannot be used does not make the read fail. The result is still there and just
    // lacks the address, which is why the rejected cases expect nullopt in uri and not a missing
    // text.
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(text->uri, c.uri) << c.what;
  }
  // Without the PNG signature there is no result at all. The nine bytes are one more than a
  // signature needs, so it is the content that is refused and not the length.
  EXPECT_FALSE(read_thumbnail_png_text(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}));
  auto fractional = read_thumbnail_png_text(png_with({chunk("tEXt", t("Thumb::MTime", "1700000000.25"))}));
  EXPECT_EQ(fractional->mtime, "1700000000.25") << "kept as written";
}

TEST(ThumbnailPngText, InsertingAndRestamping) {
  ThumbnailSubject subject{"file:///moved/pic.png", 42, 7};
  // Goes through both directions: the subject becomes entries, the entries become chunks, and the
  // read below must give the same values back as strings.
  auto written = insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text(subject, "image/png"));
  ASSERT_TRUE(written);
  auto back = read_thumbnail_png_text(*written);
  EXPECT_EQ(back->uri, subject.uri);
  EXPECT_EQ(back->mtime, "42");
  EXPECT_EQ(back->size, "7");
  EXPECT_EQ(back->mimetype, "image/png");
  auto chunks = png_chunks(*written);
  ASSERT_TRUE(chunks);
  EXPECT_EQ((*chunks)[0].type, "IHDR");
  EXPECT_EQ((*chunks)[1].type, "tEXt") << "text goes right after the header";
  EXPECT_EQ(chunks->back().type, "IEND");

  // The euro sign is U+20AC, which has no Latin-1 byte, and the text of a tEXt chunk is Latin-1.
  // The whole insertion fails, so no picture with a damaged address comes out.
  EXPECT_FALSE(insert_png_text_chunks(minimal_failure_png(), {{"Thumb::URI", "file:///\xe2\x82\xac"}}))
      << "a character above U+00FF cannot be written";
  Bytes no_header = png_with({});
  // Removes bytes 8 to 32, the complete IHDR, so the signature is followed directly by the next
  // chunk. Inserting needs the header as its anchor; reading just walks the chunks.
  no_header.erase(no_header.begin() + 8, no_header.begin() + 33);
  EXPECT_FALSE(insert_png_text_chunks(no_header, {{"Thumb::URI", "x"}}));
  EXPECT_TRUE(read_thumbnail_png_text(no_header)) << "still readable";

  // Another program's text is replaced; unrelated chunks stay where they were.
  Bytes other = png_with({chunk("tEXt", t("Software", "Other")), chunk("tEXt", t("Description", "kept")),
                          chunk("zTXt", z("Thumb::URI", "file:///old"))});
  // The old address sits in a zTXt chunk and the new one is written as tEXt. Replacement therefore
  // goes by keyword and not by chunk type, or a reader that keeps the first match could meet two
  // addresses.
  auto restamped = restamp_thumbnail_png(other, subject, std::nullopt);
  ASSERT_TRUE(restamped);
  std::vector<std::string> texts;
  auto restamped_chunks = png_chunks(*restamped);
  // Building the string from a plain pointer stops at the first zero byte, which is the one that
  // ends the keyword. So texts collects keywords without their values.
  for (const PngChunk& c : *restamped_chunks)
    if (c.type == "tEXt" || c.type == "zTXt") texts.emplace_back(reinterpret_cast<const char*>(c.data.data()));
  // The four new entries stand first, because they go right after the header. There is no type
  // entry since none was given, and Description follows as the one old text that was kept.
  EXPECT_EQ(texts, (std::vector<std::string>{"Thumb::URI", "Thumb::MTime", "Thumb::Size", "Software", "Description"}));
  EXPECT_EQ(read_thumbnail_png_text(*restamped)->uri, subject.uri);

  // IEND has no data, so it is 12 bytes: length, type and check sum. Restamping accepts a file
  // that ends early and does not add the missing end chunk.
  Bytes truncated(other.begin(), other.end() - 12);  // IEND cut off
  auto cut = restamp_thumbnail_png(truncated, subject, std::nullopt);
  ASSERT_TRUE(cut);
  EXPECT_NE(png_chunks(*cut)->back().type, "IEND");
}

TEST(ThumbnailPngText, TheFailurePngIsAValidPicture) {
  auto png = insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text({"file:///f", 1, std::nullopt}, std::nullopt));
  ASSERT_TRUE(png);
  // Of the 73 bytes, 33 are signature and IHDR and 12 are IEND, which leaves 28 between them. A
  // change of this size would also call the fixed offsets in png_with into question.
  EXPECT_EQ(minimal_failure_png().size(), 73u);
  // Every chunk's check sum holds: a decoder only warns about a bad one in a text chunk.
  const Bytes& bytes = *png;
  ASSERT_GE(bytes.size(), 8u);
  std::size_t at = 8;
  std::string last;
  // A chunk has 12 bytes besides its data, so the condition guarantees that the length field can
  // be read at this position.
  while (at + 12 <= bytes.size()) {
    // PNG numbers are big-endian. The bytes are widened before the shift because a uint8_t would
    // be promoted to a signed int, where a shift by 24 can reach the sign bit.
    const std::uint32_t length = std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                                 std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    // Must come before the check sum is read: its last byte is at + 11 + length, which this bound
    // keeps inside the buffer.
    ASSERT_LE(at + 12 + length, bytes.size()) << "a chunk runs past the end";
    const std::uint8_t* body = bytes.data() + at + 4;
    const std::uint32_t stored = std::uint32_t(body[4 + length]) << 24 | std::uint32_t(body[5 + length]) << 16 |
                                 std::uint32_t(body[6 + length]) << 8 | body[7 + length];
    last.assign(reinterpret_cast<const char*>(body), 4);
    // The check sum covers the type and the data but not the length field, hence 4 + length bytes
    // starting at the type.
    EXPECT_EQ(crc32(0L, body, uInt(4 + length)), stored) << last;
    at += 12 + length;
  }
  // Ending exactly at the size shows that no stray bytes follow the last chunk.
  EXPECT_EQ(at, bytes.size());
  EXPECT_EQ(last, "IEND");
  // And a PNG decoder draws it.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_NE(loader, nullptr);
  GError* error = nullptr;
  // Closing is what finishes the decoding, so a successful write alone proves little. The && skips
  // the close after a failed write, so error is not filled twice.
  const bool read = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error) &&
                    gdk_pixbuf_loader_close(loader, &error);
  EXPECT_TRUE(read) << (error ? error->message : "");
  if (error != nullptr) g_error_free(error);
  // The loader keeps ownership of the picture. It is valid until the loader is released below and
  // must not be released on its own.
  GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(picture, nullptr);
  EXPECT_GT(gdk_pixbuf_get_width(picture), 0);
  EXPECT_GT(gdk_pixbuf_get_height(picture), 0);
  g_object_unref(loader);
}

// --- The cache on disk ---

struct Cache {
  std::string home;
  Cache() {
    char tmpl[] = "/tmp/tw-cache-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    home = mkdtemp(tmpl);
  }
  // The negation uses the result of system, since some compilers still warn about an ignored
  // result when it is merely cast to void.
  ~Cache() { (void)!system(("rm -rf '" + home + "'").c_str()); }
  // Creates the parent folders and overwrites an existing file. The path needs a slash: without
  // one rfind gives npos, and the whole name would be created as a folder. The temporary stream
  // closes at the end of its statement, so the file is complete on return.
  void put(const std::string& path, const Bytes& bytes) const {
    g_mkdir_with_parents(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // The address that names the file and the address in the text are given separately, so a test
  // can store a picture whose text contradicts its name. The entries must be writable as Latin-1,
  // because the result is dereferenced unchecked.
  void thumb(ThumbnailSizeClass c, const std::string& uri, std::vector<PngTextEntry> text) const {
    put(cached_thumbnail_path(home, uri, c), *insert_png_text_chunks(minimal_failure_png(), text));
  }
};

TEST(ThumbnailCache, SizeClassesNamesAndHashes) {
  // The upper bounds belong to their class: 128 is still Normal and 129 is Large. Zero and
  // negative sizes fall to Normal, and everything above 512 goes to the largest class.
  struct Case {
    std::int64_t pixels;
    ThumbnailSizeClass c;
  } cases[] = {{-5, ThumbnailSizeClass::Normal},   {0, ThumbnailSizeClass::Normal},   {128, ThumbnailSizeClass::Normal},
               {129, ThumbnailSizeClass::Large},   {256, ThumbnailSizeClass::Large},  {257, ThumbnailSizeClass::XLarge},
               {512, ThumbnailSizeClass::XLarge},  {513, ThumbnailSizeClass::XXLarge}};
  for (const Case& c : cases) EXPECT_EQ(size_class_for_pixels(c.pixels), c.c) << c.pixels;
  // A fixed literal and not a computed value: the hash is the file name, so a changed result would
  // make thumbnails that are already stored impossible to find.
  EXPECT_EQ(thumbnail_uri_hash("file:///home/jens/photos/dsc_0001.jpg"), "1ffd065878fa82ef7db2679dfe58ab0e");
  EXPECT_EQ(cached_thumbnail_path("/c", "file:///home/jens/photos/dsc_0001.jpg", ThumbnailSizeClass::XLarge),
            "/c/thumbnails/x-large/1ffd065878fa82ef7db2679dfe58ab0e.png");
  EXPECT_EQ(failure_record_path("/c", "x"), "/c/thumbnails/fail/tidewell/" + thumbnail_uri_hash("x") + ".png");
  // The digits are read without regard to case, and the last digit is the least significant one.
  // Thirty-two f digits set all bits, so the value is exactly 128 bits wide.
  EXPECT_EQ(parse_thumbnail_hash("1FFD065878fa82ef7db2679dfe58ab0e"), parse_thumbnail_hash("1ffd065878fa82ef7db2679dfe58ab0e"));
  EXPECT_EQ(parse_thumbnail_hash("00000000000000000000000000000001"), ThumbnailHash(1));
  EXPECT_EQ(parse_thumbnail_hash("ffffffffffffffffffffffffffffffff"), ~ThumbnailHash(0));
  // Refused are the empty string, too few digits, a full-length string ending in the letter g, and
  // 33 digits.
  for (const char* bad : {"", "e0b7", "1ffd065878fa82ef7db2679dfe58ab0g", "1ffd065878fa82ef7db2679dfe58ab0e0"})
    EXPECT_FALSE(parse_thumbnail_hash(bad)) << bad;
  EXPECT_EQ(thumbnail_class_of_path("/c/thumbnails/large/x.png"), ThumbnailSizeClass::Large);
  EXPECT_EQ(thumbnail_class_of_path("/elsewhere/x.png"), std::nullopt);
  EXPECT_EQ(thumbnail_class_of_path("x.png"), std::nullopt);
}

TEST(ThumbnailCache, WhichFileCountsForAnItem) {
  const ThumbnailSubject item{"file:///p/pic.png", 1700000000, 4096};
  // Builds the stored text for one case. An empty uri stands for the item's own address, and
  // without a size no Thumb::Size entry is written, which still counts as a match.
  auto text = [&](std::string mtime, std::optional<std::string> size = std::nullopt, std::string uri = "") {
    std::vector<PngTextEntry> entries{{"Thumb::URI", uri.empty() ? item.uri : uri}, {"Thumb::MTime", mtime}};
    if (size) entries.push_back({"Thumb::Size", *size});
    return entries;
  };
  // Time and size follow different rules. A time may carry a fraction, so 1700000000.123 matches
  // 1700000000, but a size must be a whole number, so 4096.9 does not match 4096. White space
  // around either is ignored.
  struct Case {
    const char* what;
    std::vector<PngTextEntry> entries;
    bool valid;
  } cases[] = {
      {"whole seconds", text("1700000000"), true},
      {"a fraction", text("1700000000.123"), true},
      {"leading white space", text(" 1700000000"), true},
      {"a vertical tab and a next line around it", text("\u00851700000000\v"), true},
      {"a plus sign", text("+1700000000"), true},
      {"a second later", text("1700000001"), false},
      {"negative", text("-1700000000"), false},
      {"empty", text(""), false},
      {"overflow", text("99999999999999999999"), false},
      {"same size", text("1700000000", "4096"), true},
      {"another size", text("1700000000", "4097"), false},
      {"unreadable size", text("1700000000", "big"), false},
      {"a size is read whole, never cut at a dot", text("1700000000", "4096.9"), false},
      {"a size of a dot alone", text("1700000000", "."), false},
      {"another size before a dot", text("1700000000", "4097.0"), false},
      {"a size in white space", text("1700000000", "\u00a04096\t"), true},
      {"a size before a vertical tab", text("1700000000", "4096\v"), true},
      {"another address", text("1700000000", std::nullopt, "file:///p/other.png"), false},
      {"no modification time", {{"Thumb::URI", item.uri}}, false},
  };
  for (const Case& c : cases) {
    // A fresh cache for each case, so a picture from an earlier one cannot be found by mistake.
    Cache cache;
    // The file is always stored under the item's own hash. In the case with another address the
    // file is therefore found, and it is the text inside that rules it out.
    cache.thumb(ThumbnailSizeClass::Normal, item.uri, c.entries);
    EXPECT_EQ(find_valid_cached_thumbnail(cache.home, item, ThumbnailSizeClass::Normal).has_value(), c.valid) << c.what;
  }
  // The reverse of a picture without a size: here the item's size is unknown, so the stored 1 is
  // not compared with anything.
  ThumbnailSubject sizeless = item;
  sizeless.size.reset();
  Cache cache;
  cache.thumb(ThumbnailSizeClass::Normal, item.uri, text("1700000000", "1"));
  EXPECT_TRUE(find_valid_cached_thumbnail(cache.home, sizeless, ThumbnailSizeClass::Normal)) << "an unknown size passes";
}

TEST(ThumbnailCache, LookupGoesUpTheClassesAndLeavesFilesAlone) {
  const ThumbnailSubject item{"file:///p/pic.png", 10, std::nullopt};
  Cache cache;
  // For the item's time of 10, the Large picture with 9 is outdated and the XLarge one is valid. A
  // lookup from Normal finds nothing there, passes over Large and ends at XLarge.
  cache.thumb(ThumbnailSizeClass::Large, item.uri, {{"Thumb::URI", item.uri}, {"Thumb::MTime", "9"}});
  cache.thumb(ThumbnailSizeClass::XLarge, item.uri, {{"Thumb::URI", item.uri}, {"Thumb::MTime", "10"}});
  auto found = find_valid_cached_thumbnail(cache.home, item, ThumbnailSizeClass::Normal);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size_class, ThumbnailSizeClass::XLarge);
  EXPECT_EQ(found->path, cached_thumbnail_path(cache.home, item.uri, ThumbnailSizeClass::XLarge));
  EXPECT_EQ(access(cached_thumbnail_path(cache.home, item.uri, ThumbnailSizeClass::Large).c_str(), F_OK), 0)
      << "the outdated file stays";
  // A valid Normal picture now exists as well, yet a search that starts at Large goes on to
  // XLarge, because it moves towards bigger classes and not back.
  cache.thumb(ThumbnailSizeClass::Normal, item.uri, {{"Thumb::URI", item.uri}, {"Thumb::MTime", "10"}});
  EXPECT_EQ(find_valid_cached_thumbnail(cache.home, item, ThumbnailSizeClass::Large)->size_class, ThumbnailSizeClass::XLarge)
      << "a large lookup never uses normal";

  // What is not a small regular file is not read.
  const std::string path = cached_thumbnail_path(cache.home, "file:///q", ThumbnailSizeClass::Normal);
  const std::string real = cache.home + "/real.png";
  // The text matches the item looked up below, so the link itself is the sole reason for the
  // refusal.
  cache.put(real, *insert_png_text_chunks(minimal_failure_png(), {{"Thumb::URI", "file:///q"}, {"Thumb::MTime", "1"}}));
  // The folder already exists because a Normal thumbnail was stored above. The link, the folder
  // and the FIFO can thus take the same name in turn, each removed before the next.
  ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  EXPECT_FALSE(read_small_regular_file(path)) << "a link";
  EXPECT_FALSE(find_valid_cached_thumbnail(cache.home, {"file:///q", 1, {}}, ThumbnailSizeClass::Normal));
  unlink(path.c_str());
  mkdir(path.c_str(), 0700);
  EXPECT_FALSE(read_small_regular_file(path)) << "a folder";
  rmdir(path.c_str());
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
  // would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(read_small_regular_file(path)) << "a FIFO, without blocking";
  unlink(path.c_str());
  // truncate extends the file with zeros, usually without using disk space, so the limit is cheap
  // to test. One byte over is refused, and the limit itself is allowed.
  ASSERT_EQ(truncate((cache.home + "/real.png").c_str(), off_t(kCacheFileLimit) + 1), 0);
  EXPECT_FALSE(read_small_regular_file(real)) << "over 16 MiB";
  ASSERT_EQ(truncate(real.c_str(), off_t(kCacheFileLimit)), 0);
  EXPECT_TRUE(read_small_regular_file(real)) << "16 MiB exactly";
}

TEST(ThumbnailCache, FailureRecordsMatchLikeThumbnails) {
  Cache cache;
  ThumbnailSubject item{"file:///p/broken.jpg", 5, 100};
  EXPECT_FALSE(has_failure_record(cache.home, item, {"tidewell"}));
  auto written = write_failure_record(cache.home, item);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, failure_record_path(cache.home, item.uri));
  EXPECT_TRUE(has_failure_record(cache.home, item, {"tidewell"}));
  // A record is bound to the time and size it was written with. Time 6 instead of 5, or size 101
  // instead of 100, makes it void, so a changed item no longer counts as failed.
  EXPECT_FALSE(has_failure_record(cache.home, {item.uri, 6, 100}, {"tidewell"})) << "the item changed";
  EXPECT_FALSE(has_failure_record(cache.home, {item.uri, 5, 101}, {"tidewell"}));

  ThumbnailSubject shared{"file:///p/shared.jpg", 5, std::nullopt};
  // Stored under the same hash but in another program's folder. Such a record counts just when the
  // caller names that folder in its list.
  cache.put(failure_folder(cache.home, "gnome-thumbnail-factory") + "/" + thumbnail_uri_hash(shared.uri) + ".png",
            *insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text(shared, std::nullopt)));
  EXPECT_FALSE(has_failure_record(cache.home, shared, {"tidewell"}));
  EXPECT_TRUE(has_failure_record(cache.home, shared, {"tidewell", "gnome-thumbnail-factory"}));
}

TEST(ThumbnailCache, AtomicWritesMakePrivateFoldersAndLeaveNoTemporaryFile) {
  Cache cache;
  // The folder deep does not exist yet, so the write has to create all three levels, and the loop
  // below checks that each one is private.
  const std::string path = cached_thumbnail_path(cache.home + "/deep", "file:///x", ThumbnailSizeClass::Large);
  const Bytes bytes{1, 2, 3};
  ASSERT_TRUE(write_cache_file_atomically(path, bytes));
  struct stat st {};
  for (const std::string& folder : {cache.home + "/deep", cache.home + "/deep/thumbnails", cache.home + "/deep/thumbnails/large"}) {
    ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Three bytes that are no PNG come back unchanged: this reader checks the kind and size of the
  // file, not its content.
  EXPECT_EQ(read_small_regular_file(path), bytes);
  // A rename over a folder fails: the temporary file goes too.
  const std::string blocked = cache.home + "/deep/thumbnails/large/blocked.png";
  // A file cannot be renamed onto a folder, so the write fails at its last step, when the
  // temporary file already exists and has to be removed.
  mkdir(blocked.c_str(), 0700);
  mkdir((blocked + "/inside").c_str(), 0700);
  EXPECT_FALSE(write_cache_file_atomically(blocked, bytes));
  GDir* dir = g_dir_open((cache.home + "/deep/thumbnails/large").c_str(), 0, nullptr);
  while (const char* name = g_dir_read_name(dir)) EXPECT_FALSE(g_str_has_suffix(name, ".tidewell.tmp")) << name;
  g_dir_close(dir);
  // A path without a slash names no folder to write in and is reported as an error with this exact
  // text.
  EXPECT_EQ(write_cache_file_atomically("nofolder", bytes).error(), "no folder");
}

TEST(ThumbnailCache, AClassFolderListsOnlyWellNamedThumbnails) {
  Cache cache;
  const std::string folder = cache.home + "/thumbnails/normal";
  g_mkdir_with_parents(folder.c_str(), 0700);
  for (const char* name : {"1FFD065878fa82ef7db2679dfe58ab0e.png", "x.png", "notes.txt", "1ffd065878fa82ef7db2679dfe58ab0.png",
                           "\xff\xfe.png"})
    std::ofstream(folder + "/" + name) << "";
  // The files are empty, so the names alone decide. Just the first has 32 hex digits before .png,
  // and its capitals give the same number as the lower-case form. The one that looks similar has
  // 31.
  auto hashes = cached_hashes_in_class(cache.home, ThumbnailSizeClass::Normal);
  EXPECT_EQ(hashes.size(), 1u);
  EXPECT_TRUE(hashes.contains(*parse_thumbnail_hash("1ffd065878fa82ef7db2679dfe58ab0e")));
  EXPECT_TRUE(cached_hashes_in_class(cache.home, ThumbnailSizeClass::Large).empty()) << "no folder";
}

TEST(ThumbnailCache, GioThumbnailAttributesByClass) {
  // The folder in the path gives the class, and a path outside the known folders counts as Normal:
  // enough for a Normal request, too small for Large. The failed flag wins over an existing path
  // that is not valid, and without a path the valid flag means nothing.
  struct Case {
    const char* path;
    bool valid;
    bool failed;
    ThumbnailSizeClass wanted;
    GioThumbnailState::Kind kind;
  } cases[] = {
      {"/c/thumbnails/x-large/a.png", true, false, ThumbnailSizeClass::Large, GioThumbnailState::Kind::Usable},
      {"/c/thumbnails/normal/a.png", true, false, ThumbnailSizeClass::XLarge, GioThumbnailState::Kind::Missing},
      {"/elsewhere/a.png", true, false, ThumbnailSizeClass::Normal, GioThumbnailState::Kind::Usable},
      {"/elsewhere/a.png", true, false, ThumbnailSizeClass::Large, GioThumbnailState::Kind::Missing},
      {"/c/thumbnails/large/a.png", false, true, ThumbnailSizeClass::Normal, GioThumbnailState::Kind::Failed},
      {nullptr, true, false, ThumbnailSizeClass::Normal, GioThumbnailState::Kind::Missing},
      {nullptr, false, false, ThumbnailSizeClass::Normal, GioThumbnailState::Kind::Missing},
  };
  for (const Case& c : cases) {
    GFileInfo* info = g_file_info_new();
    if (c.path) g_file_info_set_attribute_byte_string(info, G_FILE_ATTRIBUTE_THUMBNAIL_PATH, c.path);
    g_file_info_set_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAIL_IS_VALID, c.valid);
    g_file_info_set_attribute_boolean(info, G_FILE_ATTRIBUTE_THUMBNAILING_FAILED, c.failed);
    EXPECT_EQ(gio_thumbnail_state(info, c.wanted).kind, c.kind) << (c.path ? c.path : "(none)");
    g_object_unref(info);
  }
}

}  // namespace

namespace {

using namespace tw;

struct Moves {
  // The cache lies inside root, so removing root clears the pictures and the cache together.
  std::string root, cache;
  Moves() {
    char tmpl[] = "/tmp/tw-moves-XXXXXX";
    root = mkdtemp(tmpl);
    cache = root + "/cache";
  }
  ~Moves() { (void)!system(("rm -rf '" + root + "'").c_str()); }
  // The path must be absolute. For a relative one g_filename_to_uri returns null, from which no
  // string can be built. The C string belongs to the caller and is freed after the copy.
  static std::string uri(const std::string& path) {
    char* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out(u);
    g_free(u);
    return out;
  }
  // A thumbnail of the file at `path` in a class, valid unless `mtime_offset` is set.
  void thumb(const std::string& path, ThumbnailSizeClass c, int mtime_offset = 0) const {
    // Time and size are taken from the file as it is now, so it must already have its content and
    // still be at this path.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ThumbnailSubject s{uri(path), std::uint64_t(st.st_mtime + mtime_offset), std::uint64_t(st.st_size)};
    auto png = insert_png_text_chunks(minimal_failure_png(), write_thumbnail_png_text(s, "image/png"));
    ASSERT_TRUE(write_cache_file_atomically(cached_thumbnail_path(cache, s.uri, c), *png));
  }
};

TEST(MovedThumbnails, ValidThumbnailsFollowTheFile) {
  Moves m;
  const std::string a = m.root + "/a.png", b = m.root + "/b.png";
  std::ofstream(a) << "picture";
  m.thumb(a, ThumbnailSizeClass::Normal);
  m.thumb(a, ThumbnailSizeClass::Large);
  const std::string old_dated = m.root + "/old.png", new_dated = m.root + "/renamed.png";
  std::ofstream(old_dated) << "x";
  // The stored time is one second later than the file's, which makes this thumbnail outdated from
  // the start.
  m.thumb(old_dated, ThumbnailSizeClass::Normal, 1);
  // The files move on disk before the cache is told. A rename keeps the modification time and
  // size, so the old thumbnails can still be checked against the files at their new paths.
  ASSERT_EQ(rename(a.c_str(), b.c_str()), 0);
  ASSERT_EQ(rename(old_dated.c_str(), new_dated.c_str()), 0);
  const std::string link_old = m.root + "/link", link_new = m.root + "/link2";
  ASSERT_EQ(symlink(b.c_str(), link_new.c_str()), 0);
  auto carried = collect_moved_thumbnails(m.cache, {{a, b}, {old_dated, new_dated}, {link_old, link_new}});
  // The file had thumbnails in two classes but is reported once: the result lists files, not
  // pictures.
  ASSERT_EQ(carried.size(), 1u) << "an outdated thumbnail and a link carry nothing";
  EXPECT_EQ(carried[0], std::pair(Moves::uri(a), Moves::uri(b)));
  struct stat st {};
  stat(b.c_str(), &st);
  for (ThumbnailSizeClass c : {ThumbnailSizeClass::Normal, ThumbnailSizeClass::Large}) {
    EXPECT_FALSE(read_small_regular_file(cached_thumbnail_path(m.cache, Moves::uri(a), c))) << "the old file went";
    auto bytes = read_small_regular_file(cached_thumbnail_path(m.cache, Moves::uri(b), c));
    ASSERT_TRUE(bytes);
    auto text = read_thumbnail_png_text(*bytes);
    // The picture is restamped and not just renamed. With the old address in its text it would
    // fail the lookup under the new name. The type is taken over from the old picture, as the call
    // does not supply one.
    EXPECT_EQ(text->uri, Moves::uri(b));
    EXPECT_EQ(text->mtime, std::to_string(st.st_mtime));
    EXPECT_EQ(text->size, std::to_string(st.st_size));
    EXPECT_EQ(text->mimetype, "image/png");
  }
  EXPECT_TRUE(read_small_regular_file(cached_thumbnail_path(m.cache, Moves::uri(old_dated), ThumbnailSizeClass::Normal)))
      << "an outdated thumbnail stays where it was";
}

// 1 -> 2 and 2 -> 3 in one call: the thumbnail carried to 2 is not the one that leaves 2.
TEST(MovedThumbnails, AChainOfRenamesKeepsEveryCarriedThumbnail) {
  Moves m;
  const std::string one = m.root + "/1.png", two = m.root + "/2.png", three = m.root + "/3.png";
  // The contents differ in length, 5 and 18 bytes. Both files may have the same modification
  // second, so the size is what tells their thumbnails apart.
  std::ofstream(one) << "first";
  std::ofstream(two) << "the second picture";
  m.thumb(one, ThumbnailSizeClass::Normal);
  m.thumb(two, ThumbnailSizeClass::Normal);
  // The second file has to leave first, or renaming the first would overwrite it.
  ASSERT_EQ(rename(two.c_str(), three.c_str()), 0);
  ASSERT_EQ(rename(one.c_str(), two.c_str()), 0);
  // The pairs are given in the opposite order to the renames. Handled one by one, the first pair
  // would write to the name of 2 before the thumbnail there had been taken to 3.
  auto carried = collect_moved_thumbnails(m.cache, {{one, two}, {two, three}});
  EXPECT_EQ(carried, (std::vector<std::pair<std::string, std::string>>{{Moves::uri(one), Moves::uri(two)},
                                                                       {Moves::uri(two), Moves::uri(three)}}));
  EXPECT_FALSE(read_small_regular_file(cached_thumbnail_path(m.cache, Moves::uri(one), ThumbnailSizeClass::Normal)));
  for (const std::string& at : {two, three}) {
    SCOPED_TRACE(at);
    struct stat st {};
    ASSERT_EQ(stat(at.c_str(), &st), 0);
    auto bytes = read_small_regular_file(cached_thumbnail_path(m.cache, Moves::uri(at), ThumbnailSizeClass::Normal));
    ASSERT_TRUE(bytes) << "the carried thumbnail is gone";
    auto text = read_thumbnail_png_text(*bytes);
    ASSERT_TRUE(text);
    // Compares address, time and size with the file now at that path, so two thumbnails that had
    // been swapped would be noticed by their sizes.
    EXPECT_TRUE(thumbnail_text_matches(*text, {Moves::uri(at), std::uint64_t(st.st_mtime), std::uint64_t(st.st_size)}));
  }
}

TEST(MovedThumbnails, AtMostFiveThousandListedEntriesPerCall) {
  Moves m;
  const std::string big = m.root + "/big", moved = m.root + "/moved";
  mkdir(big.c_str(), 0700);
  // A thousand more than the limit, so the first folder alone uses it up before the other two
  // items are reached.
  for (int i = 0; i < 6000; ++i) std::ofstream(big + "/" + std::to_string(i));
  const std::string lone = m.root + "/lone", lone_moved = m.root + "/lone2";
  std::ofstream(lone) << "1";
  m.thumb(lone, ThumbnailSizeClass::Normal);
  const std::string other = m.root + "/other", other_moved = m.root + "/other2";
  mkdir(other.c_str(), 0700);
  std::ofstream(other + "/f") << "1";
  m.thumb(other + "/f", ThumbnailSizeClass::Normal);
  ASSERT_EQ(rename(big.c_str(), moved.c_str()), 0);
  ASSERT_EQ(rename(lone.c_str(), lone_moved.c_str()), 0);
  ASSERT_EQ(rename(other.c_str(), other_moved.c_str()), 0);
  // The order matters: the big folder first, then a single file and another folder, to show what
  // is left for each once the limit is reached.
  auto files = walk_moved_items({{big, moved}, {lone, lone_moved}, {other, other_moved}});
  std::size_t in_big = 0, in_other = 0, loners = 0;
  for (const MovedThumbnail& f : files) {
    if (f.new_uri.find("/moved/") != std::string::npos) ++in_big;
    if (f.new_uri.find("/other2/") != std::string::npos) ++in_other;
    if (f.new_uri.ends_with("/lone2")) ++loners;
  }
  // The limit counts entries listed from folders and is shared by the whole call. 5000 of the 6000
  // are taken, the second folder gets nothing, and the single file needs no listing and so passes.
  EXPECT_EQ(in_big, 5000u);
  EXPECT_EQ(loners, 1u) << "a single file after the limit is still handled";
  EXPECT_EQ(in_other, 0u) << "a folder after the limit contributes nothing";
}

}  // namespace

namespace {

// Only flagged entries stay, in order, each told to the trace with its new address; the shorter
// of the two lists ends the walk.
TEST(ThumbnailCarryOver, TheFlaggedEntriesAreKeptAndTraced) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const Pairs entries = {{"file:///k/a", "file:///k/a2"}, {"file:///k/b", "file:///k/b2"}, {"file:///k/c", "file:///k/c2"}};
  const struct {
    std::vector<bool> flags;
    Pairs kept;
  } cases[] = {
      {{true, false, true}, {entries[0], entries[2]}},
      {{false, true}, {entries[1]}},  // the third has no flag
      {{true, true, true, true}, entries},
      {{}, {}},
  };
  // The expected trace is built from the kept pairs, so the callback must receive the new
  // addresses of exactly the returned entries, in the same order. With four flags for three
  // entries the extra flag has no effect.
  for (const auto& c : cases) {
    std::vector<std::string> traced, expected;
    EXPECT_EQ(tw::keep_carried_over(entries, c.flags, [&](const std::string& uri) { traced.push_back(uri); }), c.kept);
    for (const auto& kept : c.kept) expected.push_back(kept.second);
    EXPECT_EQ(traced, expected);
  }
}

}  // namespace
