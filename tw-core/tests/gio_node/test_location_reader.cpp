/*
 * Checks that a local path and a network address both open as a byte source that can be read and
 * moved about in, and that each way of failing to open can be told apart. The network side needs
 * no server: the fixture registers a small GFile type with GIO for two schemes, and opening such
 * an address leads through lookup to a TestFile and from there to a TestStream over a fixed text
 * of 16 characters. The address itself steers the outcome, its scheme deciding whether the stream
 * can seek and the word "missing" in it whether the item is found. A final test covers the error
 * that stands for a cancellation.
 */
#include "tw-core/gio_node/location_reader.hpp"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/system_error/system_error.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// A minimal GIO back end standing in for two network schemes: "sftp" streams can seek, "ftp"
// streams cannot. Neither has a local path.
struct TestFile {
  // Must stay the first member: GObject and the casts below treat a pointer to the whole struct as
  // a pointer to this part.
  GObject parent;
  // Owned by the object: a copy made in test_file_new and freed on finalize.
  gchar* uri;
};
struct TestFileClass {
  GObjectClass parent_class;
};
constexpr const char* kContents = "0123456789abcdef";

// Declared ahead because the type macro below already refers to it.
void test_file_iface_init(GFileIface* iface);
G_DEFINE_TYPE_WITH_CODE(TestFile, test_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, test_file_iface_init))

void test_file_finalize(GObject* object) {
  // The own string goes first; the parent's finalize comes last, as the object must not be touched
  // after it.
  g_free(reinterpret_cast<TestFile*>(object)->uri);
  G_OBJECT_CLASS(test_file_parent_class)->finalize(object);
}
void test_file_class_init(TestFileClass* klass) { G_OBJECT_CLASS(klass)->finalize = test_file_finalize; }
void test_file_init(TestFile*) {}

// Copies the address, so the caller may free its own, and returns a new reference that the caller
// owns.
GFile* test_file_new(const char* uri) {
  auto* file = static_cast<TestFile*>(g_object_new(test_file_get_type(), nullptr));
  file->uri = g_strdup(uri);
  return G_FILE(file);
}
// The cast is unchecked and the string borrowed: the file must be a TestFile and must outlive the
// use of the result.
const char* uri_of(GFile* file) { return reinterpret_cast<TestFile*>(file)->uri; }

struct TestStream {
  GFileInputStream parent;
  // GObject hands out zeroed memory, so a new stream starts at the beginning without any code in
  // its init function.
  gsize position;
  gboolean seekable;
};
struct TestStreamClass {
  GFileInputStreamClass parent_class;
};
G_DEFINE_TYPE(TestStream, test_stream, G_TYPE_FILE_INPUT_STREAM)

gssize test_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*,
                        GError**) {
  auto* self = reinterpret_cast<TestStream*>(stream);
  const gsize length = std::strlen(kContents);
  // The first test keeps the subtraction from wrapping below zero, since seeking may go past the
  // end. At position 14 a request for 4 bytes gives 2, and the next one gives 0, which GIO takes
  // as the end.
  const gsize n = self->position >= length ? 0 : std::min(count, length - self->position);
  std::memcpy(buffer, kContents + self->position, n);
  self->position += n;
  return static_cast<gssize>(n);
}
void test_stream_class_init(TestStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = test_stream_read;
  auto* file_class = G_FILE_INPUT_STREAM_CLASS(klass);
  file_class->tell = [](GFileInputStream* s) {
    return static_cast<goffset>(reinterpret_cast<TestStream*>(s)->position);
  };
  file_class->can_seek = [](GFileInputStream* s) -> gboolean {
    return reinterpret_cast<TestStream*>(s)->seekable;
  };
  file_class->seek = [](GFileInputStream* s, goffset offset, GSeekType type, GCancellable*,
                        GError** error) -> gboolean {
    auto* self = reinterpret_cast<TestStream*>(s);
    // Only absolute positions are accepted, so the reader's moves from the end or from the current
    // place succeed only if it works out the absolute position itself.
    if (!self->seekable || type != G_SEEK_SET || offset < 0) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "Cannot seek");
      return FALSE;
    }
    self->position = static_cast<gsize>(offset);
    return TRUE;
  };
}
void test_stream_init(TestStream*) {}
GFileInputStream* test_stream_new(bool seekable) {
  auto* stream = static_cast<TestStream*>(g_object_new(test_stream_get_type(), nullptr));
  stream->seekable = seekable;
  return G_FILE_INPUT_STREAM(stream);
}

void test_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* file) { return test_file_new(uri_of(file)); };
  // Hash and equality both rest on the address, so equal files have equal hashes as GIO requires.
  iface->hash = [](GFile* file) { return g_str_hash(uri_of(file)); };
  iface->equal = [](GFile* a, GFile* b) -> gboolean { return g_str_equal(uri_of(a), uri_of(b)); };
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile* file, const char* scheme) -> gboolean {
    return g_str_has_prefix(uri_of(file), scheme);
  };
  iface->get_uri_scheme = [](GFile* file) { return g_uri_parse_scheme(uri_of(file)); };
  iface->get_basename = [](GFile*) { return g_strdup("item"); };
  // Without a path the item cannot be opened as an operating system file and has to go through its
  // GIO stream.
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parse_name = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parent = [](GFile*) -> GFile* { return nullptr; };
  iface->query_info = [](GFile* file, const char*, GFileQueryInfoFlags, GCancellable*,
                         GError** error) -> GFileInfo* {
    if (g_strrstr(uri_of(file), "missing") != nullptr) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such item");
      return nullptr;
    }
    GFileInfo* info = g_file_info_new();
    // The size is the only attribute supplied, whatever was asked for.
    g_file_info_set_size(info, static_cast<goffset>(std::strlen(kContents)));
    return info;
  };
  iface->read_fn = [](GFile* file, GCancellable*, GError** error) -> GFileInputStream* {
    if (g_strrstr(uri_of(file), "missing") != nullptr) {
      // This text already contains the address. The test of failures expects a different sentence,
      // so GIO's wording must not reach the user.
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                          "Error opening \u201Csftp://host/missing\u201D: No such item");
      return nullptr;
    }
    // The colon belongs to the test, and "ftp:" does not match it, so only sftp streams can seek.
    return test_stream_new(g_str_has_prefix(uri_of(file), "sftp:"));
  };
}

GFile* lookup(GVfs*, const char* identifier, gpointer) { return test_file_new(identifier); }

class LocationReaderTest : public ::testing::Test {
 protected:
  // Done once for the whole suite, because GIO refuses to register a scheme a second time.
  static void SetUpTestSuite() {
    GVfs* vfs = g_vfs_get_default();
    for (const char* scheme : {"sftp", "ftp"}) {
      // The same function serves for addresses and for parse names, so both ways of naming an item
      // lead to a TestFile.
      ASSERT_TRUE(g_vfs_register_uri_scheme(vfs, scheme, lookup, nullptr, nullptr, lookup,
                                            nullptr, nullptr));
    }
  }
  void SetUp() override {
    char pattern[] = "/tmp/tw-reader-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // A failed read ends the loop just as the end of the data does, so a failure shows up as missing
  // text. The small buffer forces several reads in a row.
  static std::string read_all(ReadSource& source, std::size_t buffer_size = 4) {
    std::string out;
    std::vector<std::byte> buffer(buffer_size);
    for (;;) {
      auto n = source.read(buffer);
      if (!n || *n == 0) break;
      out.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    return out;
  }
  fs::path root_;
};

TEST_F(LocationReaderTest, LocalFilesOpenAsOperatingSystemFiles) {
  std::ofstream(root_ / "a.zip") << kContents;
  auto source = open_location_reader(nullptr, (root_ / "a.zip").string());
  ASSERT_TRUE(source.has_value());
  EXPECT_TRUE(source->is_local_file());
  // The file has 16 bytes, so 6 before the end is position 10, where "abcdef" begins.
  EXPECT_EQ(source->seek(SeekFrom::End, -6), 10u);
  EXPECT_EQ(read_all(*source), "abcdef");

  // A named pipe opens at once without a writer.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  auto pipe = open_location_reader(nullptr, "file://" + (root_ / "pipe").string());
  ASSERT_TRUE(pipe.has_value());

  auto missing = open_location_reader(nullptr, (root_ / "missing").string());
  ASSERT_FALSE(missing.has_value());
  const auto* failure = std::get_if<NodeError>(&missing.error());
  ASSERT_NE(failure, nullptr);
  // Compares kind and text together; for a local path the sentence does not name the file.
  EXPECT_EQ(*failure, (NodeError{NodeError::Kind::NotFound,
                                      "The system cannot find the file specified."}));
}

TEST_F(LocationReaderTest, OtherAddressesReadThroughSeekableGioStreams) {
  GCancellable* cancellable = g_cancellable_new();
  auto source = open_location_reader(cancellable, "sftp://host/archive.zip");
  ASSERT_TRUE(source.has_value()) << source.error().index();
  EXPECT_FALSE(source->is_local_file());
  // With 3 bytes at a time the 16 characters take six reads, the last of them short.
  EXPECT_EQ(read_all(*source, 3), kContents);
  EXPECT_EQ(source->seek(SeekFrom::Start, 4), 4u);
  // Counts from the 4 reached just before. The next line goes 16 back from the end and so arrives
  // exactly at 0, the lowest position allowed.
  EXPECT_EQ(source->seek(SeekFrom::Current, 2), 6u);
  EXPECT_EQ(source->seek(SeekFrom::End, -16), 0u);
  EXPECT_EQ(read_all(*source).size(), 16u);

  // One step past each limit: 17 before the end would be -1, a start of -1 is negative by itself,
  // and the last one overflows.
  for (auto [whence, offset] : {std::pair{SeekFrom::End, std::int64_t{-17}},
                                std::pair{SeekFrom::Start, std::int64_t{-1}},
                                std::pair{SeekFrom::Current, INT64_MAX}}) {
    // From position 0 the sum would still fit into 64 bits; from 1 it is too large by one.
    if (whence == SeekFrom::Current) (void)source->seek(SeekFrom::Start, 1);
    auto bad = source->seek(whence, offset);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind, IoErrorKind::InvalidInput);
    EXPECT_EQ(bad.error().description(), "Invalid ZIP offset.");
  }

  // Cancelled after the source was opened, so reads and seeks must look at the cancellable each
  // time and not only on opening.
  g_cancellable_cancel(cancellable);
  std::vector<std::byte> empty;
  EXPECT_EQ(source->read(empty), 0u) << "an empty buffer never touches the stream";
  std::vector<std::byte> buffer(4);
  auto cancelled_read = source->read(buffer);
  ASSERT_FALSE(cancelled_read.has_value());
  EXPECT_TRUE(is_cancellation(cancelled_read.error()));
  auto cancelled_seek = source->seek(SeekFrom::Start, 0);
  ASSERT_FALSE(cancelled_seek.has_value());
  EXPECT_TRUE(is_cancellation(cancelled_seek.error()));
  g_object_unref(cancellable);
}

TEST_F(LocationReaderTest, FailuresOfOpening) {
  // The item exists and its stream opens, yet it is refused for lack of seeking, with an error
  // type of its own.
  auto not_seekable = open_location_reader(nullptr, "ftp://host/stream.zip");
  ASSERT_FALSE(not_seekable.has_value());
  EXPECT_TRUE(std::holds_alternative<ReaderNotSeekable>(not_seekable.error()));

  auto missing = open_location_reader(nullptr, "sftp://host/missing");
  ASSERT_FALSE(missing.has_value());
  const auto* failure = std::get_if<NodeError>(&missing.error());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->kind, NodeError::Kind::NotFound);
  // For a network item the sentence starts with the address, unlike the one for a local path.
  EXPECT_EQ(failure->sentence, "sftp://host/missing: The system cannot find the file specified.");

  GCancellable* cancellable = g_cancellable_new();
  g_cancellable_cancel(cancellable);
  auto cancelled = open_location_reader(cancellable, "sftp://host/archive.zip");
  g_object_unref(cancellable);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_TRUE(std::holds_alternative<ReaderCancelled>(cancelled.error()));

  // A path with a drive letter is refused with its own error type, which carries a text to show.
  auto refused = open_location_reader(nullptr, "C:\\Windows\\x.zip");
  ASSERT_FALSE(refused.has_value());
  const auto* refusal = std::get_if<ReaderRefused>(&refused.error());
  ASSERT_NE(refusal, nullptr);
  EXPECT_FALSE(refusal->sentence.empty());
}

TEST(CheckCancelled, MarksTheErrorAsACancellation) {
  GCancellable* cancellable = g_cancellable_new();
  EXPECT_FALSE(check_cancelled(cancellable).has_value());
  // Without a cancellable there is nothing that could be cancelled, so null gives no error.
  EXPECT_FALSE(check_cancelled(nullptr).has_value());
  g_cancellable_cancel(cancellable);
  const auto error = check_cancelled(cancellable);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, IoErrorKind::Other);
  EXPECT_TRUE(is_cancellation(*error));
  // The kind alone does not make a cancellation: a plain error of kind Other is not one.
  EXPECT_FALSE(is_cancellation(IoError::of_kind(IoErrorKind::Other)));
  // It stands for the operation error Cancelled: the user reads its text.
  ASSERT_TRUE(error->inner.has_value());
  EXPECT_EQ(error->inner->kind, NodeError::Kind::Cancelled);
  EXPECT_EQ(error->description(), "Operation cancelled.");
  EXPECT_EQ(system_error_text(*error), "Operation cancelled.");
  EXPECT_EQ(io_error_user_text(*error).message(), "Operation cancelled.");
  // The diagnostic form differs from the text for the user, which is the same by each of the three
  // ways above.
  EXPECT_EQ(error->diagnostic_text(), "other error: Cancelled");
  g_object_unref(cancellable);
}

}  // namespace
}  // namespace tw

// The test program has its own main because GIO picks its default VFS once, on first use; the
// variable must be set before any test asks for it.
int main(int argc, char** argv) {
  // The plain local GIO, so that the test back ends take the network schemes.
  g_setenv("GIO_USE_VFS", "local", TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
