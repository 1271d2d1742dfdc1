// 7z members read through the archive's decoder thread: one decoding of a solid folder for
// members opened in order, the skip check, a changed or failing archive, and a cancelled wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "archive_fixtures.hpp"

namespace tw {
namespace {

using Kind = ArchiveError::Kind;

// A file's bytes through a memory stream that fails every read from `fail_from` on, as a share
// that goes away in the middle of a folder does.
struct FailingStream {
  GMemoryInputStream parent;
  goffset fail_from;
};
struct FailingStreamClass {
  GMemoryInputStreamClass parent_class;
};
G_DEFINE_TYPE(FailingStream, failing_stream, G_TYPE_MEMORY_INPUT_STREAM)

gssize failing_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<FailingStream*>(stream);
  if (g_seekable_tell(G_SEEKABLE(stream)) + static_cast<goffset>(count) > self->fail_from) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "The share went away");
    return -1;
  }
  return G_INPUT_STREAM_CLASS(failing_stream_parent_class)->read_fn(stream, buffer, count, cancellable, error);
}
void failing_stream_class_init(FailingStreamClass* klass) { G_INPUT_STREAM_CLASS(klass)->read_fn = failing_read; }
void failing_stream_init(FailingStream* self) { self->fail_from = G_MAXINT64; }

// What the failing stream's error says to the user.
ArchiveError share_went_away() {
  return archive_error_from_gio(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "The share went away"));
}

class SevenZipDecoding : public test::ArchiveScratch {
 protected:
  void make(const std::string& name, const std::vector<std::string>& files, std::vector<std::string> options = {}) {
    std::vector<std::string> args{"7z", "a", "-bd", "-ms=on", name};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), files.begin(), files.end());
    ASSERT_NE(run(args).substr(0, 8), "<failed>");
  }
  static seven_zip::Archive& seven(OpenedArchive& archive) { return std::get<seven_zip::Archive>(archive.reader); }
  // Counts the decoder thread's opens of the archive.
  static void count_reopens(OpenedArchive& archive, std::shared_ptr<std::atomic<int>> count) {
    seven(archive).opener = [count, files = location_archive_source()](std::string_view location,
                                                                       GCancellable* cancellable) {
      ++*count;
      return files(location, cancellable);
    };
  }
};

// A reader of bytes held in memory, for sources the file system does not know.
ReadSource memory_source(GInputStream* stream, std::size_t size) {
  return ReadSource(LocationReader(adopt(stream), Ref<GCancellable>(), size));
}

GInputStream* memory_stream(const std::string& bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  return stream;
}

TEST_F(SevenZipDecoding, MembersOpenedInOrderShareOneDecodingOfTheirFolder) {
  std::vector<std::string> names, contents;
  for (int i = 1; i <= 5; ++i) {
    names.push_back("f" + std::to_string(i));
    // Sizes that end in the middle of a chunk, and a few chunks each.
    contents.push_back(test::noise(150'001 + 777 * i) + names.back());
    write(root_ / names.back(), contents.back());
  }
  make("solid.7z", names, {"-m0=LZMA2"});
  auto archive = test::open_archive(uri(root_ / "solid.7z"));
  ASSERT_TRUE(archive) << archive.error().message();
  ASSERT_EQ(seven(*archive).header->folders.size(), 1u);
  auto reopens = std::make_shared<std::atomic<int>>(0);
  count_reopens(*archive, reopens);
  const auto read = [&](int n) {
    SCOPED_TRACE(names[n - 1]);
    auto bytes = test::read_member(*archive, test::index_of(*archive, names[n - 1]));
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_TRUE(*bytes == contents[n - 1]);
  };
  read(3);
  // A member left half read, then the next one: the rest of the first is passed over.
  {
    auto reader = open_archive_reader(*archive, test::index_of(*archive, "f4"), std::nullopt);
    ASSERT_TRUE(reader) << reader.error().message();
    std::vector<std::uint8_t> some(1000);
    ASSERT_TRUE(reader->read(some));
  }
  read(5);
  EXPECT_EQ(seven(*archive).generation_counter, 1u) << "files 3, 4 and 5 from one decoding";
  read(1);
  EXPECT_EQ(seven(*archive).generation_counter, 2u) << "an earlier file decodes the folder anew";
  read(2);
  read(4);
  EXPECT_EQ(seven(*archive).generation_counter, 2u);
  EXPECT_EQ(reopens->load(), 1) << "one thread served every request";
}

TEST_F(SevenZipDecoding, MembersAreReadThroughTheCallersSource) {
  const std::string a = test::noise(70'000), b = "bravo\n";
  write(root_ / "a.txt", a);
  write(root_ / "b.txt", b);
  make("kept.7z", {"a.txt", "b.txt"}, {"-m0=LZMA2"});
  const std::string bytes = slurp(root_ / "kept.7z");
  auto opens = std::make_shared<std::vector<std::string>>();
  const ArchiveSource from_memory = [bytes, opens](std::string_view location,
                                                   GCancellable*) -> std::expected<ReadSource, ArchiveError> {
    opens->emplace_back(location);
    return memory_source(memory_stream(bytes), bytes.size());
  };
  // A location no file system knows: only the caller's source opens it, for the listing and
  // for the decoder thread alike.
  auto archive = sniff_archive_kind(from_memory, "memory:kept.7z", adopt(g_cancellable_new()));
  ASSERT_TRUE(archive) << archive.error().message();
  for (const auto& [name, content] : {std::pair{"b.txt", &b}, std::pair{"a.txt", &a}}) {
    SCOPED_TRACE(name);
    auto read = test::read_member(*archive, test::index_of(*archive, name));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_TRUE(*read == *content);
  }
  EXPECT_EQ(*opens, (std::vector<std::string>{"memory:kept.7z", "memory:kept.7z"}))
      << "one open to list, one for the decoder thread";
}

TEST_F(SevenZipDecoding, RefusalsComeBeforeAnyDecoding) {
  // 1 MiB exactly of zeros before a member is allowed; 2 MiB from a folder packed above 1:1000
  // is not, while 2 MiB of noise packs too little to be refused.
  write(root_ / "a1", std::string(1 << 20, '\0'));
  write(root_ / "a2", std::string(1 << 20, '\0'));
  write(root_ / "n1", test::noise(1 << 20));
  write(root_ / "n2", test::noise(1 << 20));
  write(root_ / "tail", "tail\n");
  write(root_ / "empty", "");
  make("zeros.7z", {"a1", "a2", "tail"}, {"-m0=LZMA2"});
  make("noise.7z", {"n1", "n2", "tail"}, {"-m0=LZMA2"});
  make("locked.7z", {"tail", "empty"}, {"-psecret", "-mhe=off"});
  struct Case {
    const char* archive;
    const char* member;
    std::optional<Kind> refused;
    const char* bytes;
  };
  for (const Case& c : {Case{"zeros.7z", "a2", std::nullopt, nullptr}, Case{"zeros.7z", "tail", Kind::PerFileLimit, nullptr},
                        Case{"noise.7z", "tail", std::nullopt, "tail\n"}, Case{"locked.7z", "tail", Kind::Encrypted7z, nullptr},
                        Case{"locked.7z", "empty", std::nullopt, ""}}) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.member);
    auto archive = test::open_archive(uri(root_ / c.archive));
    ASSERT_TRUE(archive) << archive.error().message();
    auto bytes = test::read_member(*archive, test::index_of(*archive, c.member));
    if (c.refused) {
      ASSERT_FALSE(bytes);
      EXPECT_EQ(bytes.error().kind, *c.refused) << bytes.error().message();
      EXPECT_EQ(seven(*archive).generation_counter, 0u) << "no decoder was started";
      EXPECT_FALSE(seven(*archive).decoder);
      continue;
    }
    ASSERT_TRUE(bytes) << bytes.error().message();
    if (c.bytes != nullptr) EXPECT_EQ(*bytes, c.bytes);
    else EXPECT_EQ(*bytes, std::string(1 << 20, '\0'));
  }
  auto zeros = test::open_archive(uri(root_ / "zeros.7z"));
  ASSERT_TRUE(zeros);
  auto refused = test::read_member(*zeros, test::index_of(*zeros, "tail"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "The archive exceeds the per-file decompression safety limit. Use an archive manager.");
}

TEST_F(SevenZipDecoding, AnArchiveChangedSinceItWasListedIsNotDecoded) {
  write(root_ / "a.txt", test::noise(5000));
  make("base.7z", {"a.txt"}, {"-m0=LZMA2"});
  const std::string original = slurp(root_ / "base.7z");
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string other_start = original;
  other_start[12] = static_cast<char>(other_start[12] ^ 0x01);  // same length, another start header
  for (const Case& c : {Case{"truncated", original.substr(0, original.size() - 10)}, Case{"same length", other_start},
                        Case{"grown", original + "more"}}) {
    SCOPED_TRACE(c.what);
    write(root_ / "base.7z", original);
    auto archive = test::open_archive(uri(root_ / "base.7z"));
    ASSERT_TRUE(archive) << archive.error().message();
    write(root_ / "base.7z", c.bytes);
    auto bytes = test::read_member(*archive, 0);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message(), "This 7z archive changed while it was read. Nothing was extracted. Open it again.");
    EXPECT_FALSE(seven(*archive).decoder) << "the failure drops the decoder";
    // Put back, the same handle reads again with a new decoder.
    write(root_ / "base.7z", original);
    auto again = test::read_member(*archive, 0);
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_TRUE(*again == slurp(root_ / "a.txt"));
  }
}

TEST_F(SevenZipDecoding, AReadFailureInsideAFolderIsReportedAsItself) {
  write(root_ / "big.bin", test::noise(600'000));
  // Stored bytes, and coders that meet the failure inside their own input buffering.
  for (const char* method : {"-m0=Copy", "-m0=LZMA2", "-m0=BZip2", "-m0=LZMA"}) {
    SCOPED_TRACE(method);
    const std::string name = std::string("big") + (method + 4) + ".7z";
    make(name, {"big.bin"}, {method});
    const std::string bytes = slurp(root_ / name);
    auto archive = test::open_archive(uri(root_ / name));
    ASSERT_TRUE(archive) << archive.error().message();
    seven(*archive).opener = [bytes](std::string_view, GCancellable*) -> std::expected<ReadSource, ArchiveError> {
      auto* stream = static_cast<FailingStream*>(g_object_new(failing_stream_get_type(), nullptr));
      g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), g_memdup2(bytes.data(), bytes.size()),
                                     static_cast<gssize>(bytes.size()), g_free);
      stream->fail_from = static_cast<goffset>(bytes.size() / 2);
      return memory_source(G_INPUT_STREAM(stream), bytes.size());
    };
    auto read = test::read_member(*archive, 0);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, Kind::Operation) << read.error().message();
    EXPECT_EQ(read.error().message(), share_went_away().message());
  }
}

TEST(SevenZipStreamFailures, TheFirstFailureIsKeptAndTakenOnce) {
  seven_zip::StreamFailureSlot slot;
  EXPECT_FALSE(seven_zip::take_7z_stream_failure(slot));
  GError* gone = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "The share went away");
  const IoError first = IoError::from_gerror(gone);
  g_error_free(gone);
  // The coders get a copy; a later failure (the coder's own complaint) does not replace the first.
  EXPECT_EQ(seven_zip::record_7z_stream_failure(slot, first).text, first.text);
  (void)seven_zip::record_7z_stream_failure(slot, IoError::with_text(IoErrorKind::InvalidData, "damaged 7z data"));
  auto taken = seven_zip::take_7z_stream_failure(slot);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->kind, Kind::Operation);
  EXPECT_EQ(taken->message(), share_went_away().message());
  EXPECT_FALSE(seven_zip::take_7z_stream_failure(slot)) << "taken once";

  struct Case {
    IoError failure;
    std::optional<Kind> kind;  // none: the interrupted read is retried, not kept
  };
  GError* cancelled = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
  const Case cases[] = {
      {IoError::from_gerror(cancelled), Kind::Cancelled},
      {IoError::of_kind(IoErrorKind::UnexpectedEof), Kind::Damaged7z},
      {IoError::of_kind(IoErrorKind::OutOfMemory), Kind::Operation},  // the system's failure, said as itself
      {IoError::of_kind(IoErrorKind::Interrupted), std::nullopt},
  };
  g_error_free(cancelled);
  for (const Case& c : cases) {
    (void)seven_zip::record_7z_stream_failure(slot, c.failure);
    auto out = seven_zip::take_7z_stream_failure(slot);
    ASSERT_EQ(out.has_value(), c.kind.has_value()) << c.failure.description();
    if (c.kind) {
      EXPECT_EQ(out->kind, *c.kind) << out->message();
    }
  }
}

TEST_F(SevenZipDecoding, CancellingEndsTheWaitForAMember) {
  write(root_ / "a.txt", "alpha\n");
  make("wait.7z", {"a.txt"});
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  auto archive = test::open_archive(uri(root_ / "wait.7z"), cancellable.get());
  ASSERT_TRUE(archive) << archive.error().message();
  // The decoder thread stalls in its open of the archive until the test lets it go.
  struct Stall {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
  };
  auto stall = std::make_shared<Stall>();
  seven(*archive).opener = [stall](std::string_view, GCancellable*) -> std::expected<ReadSource, ArchiveError> {
    stall->entered.set_value();
    stall->released.wait();
    return std::unexpected(ArchiveError::of(Kind::Damaged7z));
  };
  std::thread canceller([stall, cancel = cancellable] {
    stall->entered.get_future().wait();
    g_cancellable_cancel(cancel.get());
  });
  auto bytes = test::read_member(*archive, 0);
  canceller.join();
  stall->release.set_value();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().message(), "Operation cancelled.");
  EXPECT_FALSE(seven(*archive).decoder);
}

}  // namespace
}  // namespace tw
