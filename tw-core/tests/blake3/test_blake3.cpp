// BLAKE3 against the b3sum tool, on every SIMD variant this processor has, whole and fed in
// pieces of awkward sizes across chunk and subtree edges.
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/blake3/blake3.hpp"
#include "tw-core/tests/support/build_root.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The input pattern of BLAKE3's published test vectors.
std::vector<std::uint8_t> pattern(std::size_t n) {
  // The period 251 is prime and so never lines up with 64-byte blocks or 1024-byte chunks: byte 0
  // is 0, but byte 1024 is 1024 - 4 * 251 = 20. Swapped or repeated chunks therefore change the
  // digest.
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i % 251);
  return v;
}

// Gives each test its own temporary folder for b3sum's input files and puts the backend back
// afterwards. Tests write patterns with write(), get reference digests from b3sum(), then repeat
// the hashing for each entry of backends().
class Blake3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* d = g_dir_make_tmp("tw-blake3-XXXXXX", nullptr);
    ASSERT_NE(d, nullptr);
    dir_ = d;
    g_free(d);
  }
  void TearDown() override {
    // With an error_code, a failed cleanup is ignored instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // The backend is chosen through a free function, not per hasher, so the choice would otherwise
    // carry over into the next test.
    blake3_set_backend(best_);
  }

  // b3sum's lines for the given arguments and files, each reduced to its hex digest.
  std::vector<std::string> b3sum(const std::string& args, const std::vector<fs::path>& files,
                                 const fs::path& stdin_file = {}) {
    // The string goes through a shell: args stays unquoted so that it can carry several options,
    // while paths are put in single quotes.
    std::string cmd = "b3sum --no-names " + args;
    for (const auto& f : files) cmd += " '" + f.string() + "'";
    if (!stdin_file.empty()) cmd += " < '" + stdin_file.string() + "'";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    // If the command can't be started the result is empty. Callers compare the line count with
    // their input count, which also catches a b3sum that stopped early.
    if (!p) return lines;
    char buf[4096];
    // The longest digest asked for here is 200 bytes, or 400 hex digits, so a line fits the buffer
    // and arrives in one read.
    while (fgets(buf, sizeof buf, p)) {
      std::string line(buf);
      while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
      lines.push_back(line);
    }
    pclose(p);
    return lines;
  }
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before b3sum opens the path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  bool have_b3sum() { return std::system("b3sum --version >/dev/null 2>&1") == 0; }
  // Lists only what the processor supports, which is why callers can assert that
  // blake3_set_backend succeeds.
  std::vector<Blake3Backend> backends() {
    std::vector<Blake3Backend> out;
    for (auto b : {Blake3Backend::Portable, Blake3Backend::Sse41, Blake3Backend::Avx2,
                   Blake3Backend::Avx512})
      if (blake3_backend_supported(b)) out.push_back(b);
    return out;
  }

  fs::path dir_;
  // Read while the fixture is constructed, before the test body switches backends.
  Blake3Backend best_ = blake3_backend();
};

// Lengths sit just below, on and just above block (64) and chunk (1024) edges, then at growing
// chunk counts that give both full and lopsided trees. The last is 272 chunks plus 5 bytes.
const std::vector<std::size_t> kLengths = {0,
                                           1,
                                           63,
                                           64,
                                           65,
                                           1023,
                                           1024,
                                           1025,
                                           2048,
                                           2049,
                                           3072,
                                           3073,
                                           4096,
                                           4097,
                                           5120,
                                           5121,
                                           6144,
                                           6145,
                                           7168,
                                           7169,
                                           8192,
                                           8193,
                                           16384,
                                           31744,
                                           65536,
                                           65537,
                                           102400,
                                           1 << 20,
                                           (1 << 20) + 1025,
                                           (3 << 20) + 17,
                                           17 * 1024 * 16 + 5};

// Piece sizes that split the input on and off block, chunk and subtree edges.
const std::vector<std::size_t> kPieces = {1, 7, 64, 1000, 1024, 4099, 65536, 1 << 20};

// b3sum runs once per file set; its digests then serve as the reference for each backend, first
// hashing in one call and then through a hasher fed piece by piece.
TEST_F(Blake3Test, MatchesB3sumWholeAndInPiecesOnEveryBackend) {
  if (!have_b3sum()) TW_SKIP_UNLESS_IN_ROOT("b3sum is not installed");
  std::vector<fs::path> files;
  for (std::size_t n : kLengths) files.push_back(write("in-" + std::to_string(n), pattern(n)));
  const auto expected = b3sum("", files);
  // Must stop the test on a mismatch, because expected[i] is indexed by the position in kLengths.
  ASSERT_EQ(expected.size(), kLengths.size());

  for (Blake3Backend backend : backends()) {
    ASSERT_TRUE(blake3_set_backend(backend));
    SCOPED_TRACE(std::string(blake3_backend_name(backend)));
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
      const auto input = pattern(kLengths[i]);
      SCOPED_TRACE("length " + std::to_string(kLengths[i]));
      EXPECT_EQ(blake3_hex(blake3(input)), expected[i]);
      for (std::size_t piece : kPieces) {
        // A piece covering the whole input would only repeat the one-call case. Size 1 is kept
        // regardless, so the empty input still runs once, as a hasher that is finalized without
        // any update.
        if (piece >= input.size() && piece != 1) continue;
        Blake3Hasher h;
        // The last piece is cut to what remains: 1025 bytes in pieces of 1000 become updates of
        // 1000 and 25.
        for (std::size_t off = 0; off < input.size(); off += piece)
          h.update(std::span(input).subspan(off, std::min(piece, input.size() - off)));
        EXPECT_EQ(h.length(), input.size());
        EXPECT_EQ(blake3_hex(h.finalize()), expected[i]) << "pieces of " << piece;
      }
    }
  }
}

TEST_F(Blake3Test, KeyedDerivedAndExtendedOutputMatchB3sum) {
  if (!have_b3sum()) TW_SKIP_UNLESS_IN_ROOT("b3sum is not installed");
  std::vector<std::uint8_t> key(32);
  // The literal has exactly 32 characters, the key size BLAKE3 requires, so its terminating null
  // is not copied.
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>("whats the Elvish word for friend"[i]);
  const fs::path key_file = write("key", key);
  const std::vector<std::size_t> lengths = {0, 1, 1025, 8193, 102400};
  std::vector<fs::path> files;
  for (std::size_t n : lengths) files.push_back(write("in-" + std::to_string(n), pattern(n)));
  // In keyed mode b3sum reads the key from standard input, so the data has to come from named
  // files.
  const auto keyed = b3sum("--keyed", files, key_file);
  // The context string must equal the one given to derive_key below, since it determines the
  // derived key.
  const auto derived = b3sum("--derive-key 'tidewell 2026 test context'", files);
  const auto extended = b3sum("--length 200", files);
  ASSERT_EQ(keyed.size(), lengths.size());
  ASSERT_EQ(derived.size(), lengths.size());
  ASSERT_EQ(extended.size(), lengths.size());

  for (Blake3Backend backend : backends()) {
    ASSERT_TRUE(blake3_set_backend(backend));
    SCOPED_TRACE(std::string(blake3_backend_name(backend)));
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      const auto input = pattern(lengths[i]);
      Blake3Hasher k(std::span<const std::uint8_t, 32>(key.data(), 32));
      k.update(input);
      EXPECT_EQ(blake3_hex(k.finalize()), keyed[i]);
      Blake3Hasher d = Blake3Hasher::derive_key("tidewell 2026 test context");
      d.update(input);
      EXPECT_EQ(blake3_hex(d.finalize()), derived[i]);
      Blake3Hasher x;
      x.update(input);
      // The span's size sets how much output is produced. 200 bytes exceed BLAKE3's 64-byte output
      // block, so this spans three full blocks and part of a fourth.
      std::vector<std::uint8_t> out(200);
      x.finalize(out);
      EXPECT_EQ(blake3_hex(out), extended[i]);
      // Output read from an offset is the same stream.
      std::vector<std::uint8_t> tail(200 - 77);
      // Offset 77 falls 13 bytes into the second output block. In hex that is digit 154, and the
      // 123 bytes read give the remaining 246 of 400 digits.
      x.finalize(tail, 77);
      EXPECT_EQ(blake3_hex(tail), extended[i].substr(77 * 2));
    }
  }
}

// Published values, so a broken b3sum or a missing one still leaves a check.
TEST_F(Blake3Test, KnownDigests) {
  for (Blake3Backend backend : backends()) {
    ASSERT_TRUE(blake3_set_backend(backend));
    EXPECT_EQ(blake3_hex(blake3(std::string_view(""))),
              "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    EXPECT_EQ(blake3_hex(blake3(std::string_view("abc"))),
              "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  }
}

// 3000 bytes end 952 bytes into the third chunk, so finalizing there must leave a half-filled
// chunk intact for the next update to continue.
TEST_F(Blake3Test, FinalizeLeavesTheHasherUsableAndResetStartsOver) {
  const auto input = pattern(5000);
  Blake3Hasher h;
  h.update(std::span(input).first(3000));
  EXPECT_EQ(h.finalize(), blake3(std::span(input).first(3000)));
  h.update(std::span(input).subspan(3000));
  EXPECT_EQ(h.finalize(), blake3(input));
  h.reset();
  EXPECT_EQ(h.length(), 0u);
  // Matching the empty input's digest shows that no chunk or tree state from the 5000 bytes is
  // left, which length() alone would not reveal.
  EXPECT_EQ(h.finalize(), blake3(std::string_view("")));
}

}  // namespace
}  // namespace tw
