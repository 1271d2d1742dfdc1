// A source that can only be read forward, as some GIO back ends give it: reading from an offset
// skips up to it, and a partial copy from such a source continues from its checkpoint.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "transfer_fixture.hpp"
#include "tw-core/transfer/resume.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using ForwardSource = testing::ScratchTest;

// The scheme is registered with GVfs under this spelling, and the parent lookup below spells out
// the same prefix with "://" as a literal, so the two have to change together.
constexpr const char* kScheme = "twforward";
// A fixed time makes two queries of an unchanged address agree, so a state recorded for a
// checkpoint still matches the source later on.
constexpr std::int64_t kModified = 1700000000;

// The contents of the back end's files, by address.
std::map<std::string, std::string>& forward_files() {
  // Streams keep a pointer to a string inside this map. std::map leaves its elements in place when
  // others are inserted, so adding a file does not disturb a stream that is already open on
  // another one.
  static std::map<std::string, std::string> files;
  return files;
}

// A file input stream without seeking.
struct TwForwardStream {
  GFileInputStream parent;
  // Borrowed from the map of files and not released with the stream. It is null until the file's
  // read function sets it.
  const std::string* data;
  // The next byte to hand out. It starts at 0, only grows, and stays at or below the size of the
  // data.
  std::size_t at;
};
struct TwForwardStreamClass {
  GFileInputStreamClass parent;
};
G_DEFINE_TYPE(TwForwardStream, tw_forward_stream, G_TYPE_FILE_INPUT_STREAM)

gssize forward_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                    GError** error) {
  // GIO expects -1 together with a set error from a failed read. Checking first means that a
  // cancelled read leaves the position where it was.
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  auto* self = reinterpret_cast<TwForwardStream*>(stream);
  // The count is cut to what is left. With 300000 bytes and the position at 299000, a request for
  // 4096 gives 1000, and the next one gives 0, which GIO takes as the end of the file.
  const std::size_t n = std::min<std::size_t>(count, self->data->size() - self->at);
  std::memcpy(buffer, self->data->data() + self->at, n);
  self->at += n;
  return static_cast<gssize>(n);
}

gboolean forward_cannot_seek(GFileInputStream*) { return FALSE; }

void tw_forward_stream_class_init(TwForwardStreamClass* klass) {
  G_INPUT_STREAM_CLASS(klass)->read_fn = forward_read;
  G_FILE_INPUT_STREAM_CLASS(klass)->can_seek = forward_cannot_seek;
  // With no seek function GIO itself answers a seek with a "not supported" error, so the bytes
  // before an offset can only be passed by reading them.
  G_FILE_INPUT_STREAM_CLASS(klass)->seek = nullptr;
}
void tw_forward_stream_init(TwForwardStream* self) {
  self->data = nullptr;
  self->at = 0;
}

// The back end's file: an address and the bytes kept for it.
struct TwForwardFile {
  GObject parent;
  // The object's own copy of the address, made with g_strdup and released when the object is
  // finalized.
  char* uri;
};
struct TwForwardFileClass {
  GObjectClass parent;
};
// Declared ahead because the type macro below refers to it by name, while its body needs functions
// that come later.
void tw_forward_file_iface_init(GFileIface* iface);
G_DEFINE_TYPE_WITH_CODE(TwForwardFile, tw_forward_file, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_FILE, tw_forward_file_iface_init))

GFile* forward_file_new(const char* uri) {
  // The new object carries one reference, which passes to the caller, as GIO expects from
  // functions that return a GFile.
  auto* file = static_cast<TwForwardFile*>(g_object_new(tw_forward_file_get_type(), nullptr));
  file->uri = g_strdup(uri);
  return G_FILE(file);
}
const char* uri_of(GFile* file) { return reinterpret_cast<TwForwardFile*>(file)->uri; }

void forward_file_finalize(GObject* object) {
  g_free(reinterpret_cast<TwForwardFile*>(object)->uri);
  // Chaining up lets GObject release its own part of the instance. The address goes first, while
  // the object is still whole.
  G_OBJECT_CLASS(tw_forward_file_parent_class)->finalize(object);
}
void tw_forward_file_class_init(TwForwardFileClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = forward_file_finalize;
}
void tw_forward_file_init(TwForwardFile* self) { self->uri = nullptr; }

std::string base_name(const char* uri) {
  const std::string text(uri);
  return text.substr(text.rfind('/') + 1);
}

GFileInputStream* forward_file_read(GFile* file, GCancellable*, GError** error) {
  auto found = forward_files().find(uri_of(file));
  if (found == forward_files().end()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file");
    return nullptr;
  }
  // Every open makes a new stream that starts at byte 0, so two readers of one address do not move
  // each other's position.
  auto* stream = static_cast<TwForwardStream*>(g_object_new(tw_forward_stream_get_type(), nullptr));
  stream->data = &found->second;
  return G_FILE_INPUT_STREAM(stream);
}

// The list of wanted attributes is ignored and the same small set is filled in each time. An
// address without an entry in the map is reported as not found, just as opening it is.
GFileInfo* forward_file_query_info(GFile* file, const char*, GFileQueryInfoFlags, GCancellable*,
                                   GError** error) {
  auto found = forward_files().find(uri_of(file));
  if (found == forward_files().end()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such file");
    return nullptr;
  }
  GFileInfo* info = g_file_info_new();
  const std::string name = base_name(uri_of(file));
  g_file_info_set_file_type(info, G_FILE_TYPE_REGULAR);
  g_file_info_set_name(info, name.c_str());
  g_file_info_set_display_name(info, name.c_str());
  g_file_info_set_size(info, static_cast<goffset>(found->second.size()));
  g_file_info_set_attribute_uint64(info, G_FILE_ATTRIBUTE_TIME_MODIFIED, kModified);
  g_file_info_set_attribute_uint32(info, G_FILE_ATTRIBUTE_TIME_MODIFIED_USEC, 0);
  return info;
}

void tw_forward_file_iface_init(GFileIface* iface) {
  iface->dup = [](GFile* file) { return forward_file_new(uri_of(file)); };
  iface->hash = [](GFile* file) { return g_str_hash(uri_of(file)); };
  // Equality and the hash above both go by the address text, so two objects for one address can
  // stand in for each other as hash keys.
  iface->equal = [](GFile* a, GFile* b) -> gboolean { return g_str_equal(uri_of(a), uri_of(b)); };
  iface->is_native = [](GFile*) -> gboolean { return FALSE; };
  iface->has_uri_scheme = [](GFile*, const char* scheme) -> gboolean {
    return g_ascii_strcasecmp(scheme, kScheme) == 0;
  };
  iface->get_uri_scheme = [](GFile*) { return g_strdup(kScheme); };
  iface->get_basename = [](GFile* file) { return g_strdup(base_name(uri_of(file)).c_str()); };
  // No path and not native: callers have to go through GIO streams, since there is no local file
  // to open.
  iface->get_path = [](GFile*) -> char* { return nullptr; };
  iface->get_uri = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parse_name = [](GFile* file) { return g_strdup(uri_of(file)); };
  iface->get_parent = [](GFile* file) -> GFile* {
    std::string text(uri_of(file));
    const auto slash = text.rfind('/');
    if (slash <= std::strlen("twforward://")) return nullptr;
    return forward_file_new(text.substr(0, slash).c_str());
  };
  iface->prefix_matches = [](GFile*, GFile*) -> gboolean { return FALSE; };
  iface->get_relative_path = [](GFile*, GFile*) -> char* { return nullptr; };
  iface->resolve_relative_path = [](GFile* file, const char* relative) {
    return forward_file_new((std::string(uri_of(file)) + "/" + relative).c_str());
  };
  iface->get_child_for_display_name = [](GFile* file, const char* name, GError**) {
    return forward_file_new((std::string(uri_of(file)) + "/" + name).c_str());
  };
  iface->query_info = forward_file_query_info;
  iface->read_fn = forward_file_read;
}

// Serves both lookups of the registration, by address and by parse name, because get_parse_name
// gives the address itself.
GFile* forward_lookup(GVfs*, const char* identifier, gpointer) { return forward_file_new(identifier); }

// A file of the back end (registered once for the process) holding `data`.
GioNode forward_source(const std::string& uri, const std::string& data) {
  // GVfs refuses a scheme that is already registered. The static keeps the first result, so later
  // tests in the same process still see true.
  static const bool registered = g_vfs_register_uri_scheme(
      g_vfs_get_default(), kScheme, forward_lookup, nullptr, nullptr, forward_lookup, nullptr, nullptr);
  EXPECT_TRUE(registered);
  // An address used before gets the new bytes in place of its old ones.
  forward_files()[uri] = data;
  return GioNode::from_uri(uri);
}

std::string read_all(NodeReader& reader) {
  std::string out;
  std::byte buffer[4096];
  for (;;) {
    auto n = reader.read(buffer);
    EXPECT_TRUE(n) << n.error().sentence;
    // A failed read is recorded as a test failure and ends the loop as well; what was read until
    // then is returned.
    if (!n || *n == 0) return out;
    out.append(reinterpret_cast<const char*>(buffer), *n);
  }
}

// Reading from an offset skips forward to it; a file shorter than the offset is refused.
TEST_F(ForwardSource, ReadingFromAnOffsetSkipsForwardToIt) {
  const std::string data = pattern(300000, 7);
  const GioNode source = forward_source("twforward:///share/data.bin", data);
  ASSERT_FALSE(source.is_local_path());
  // The start, an odd place, a place further in, and the exact end. At 300000 the expected text is
  // empty, which is still a successful open and not a refusal.
  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{8191}, std::uint64_t{100000},
                                     std::uint64_t{300000}}) {
    SCOPED_TRACE(offset);
    auto reader = source.open_read_at(offset, nullptr);
    ASSERT_TRUE(reader) << reader.error().sentence;
    EXPECT_TRUE(read_all(*reader) == data.substr(offset));
  }
  // 300001 is one byte past the end. 2^63 is one more than a signed 64-bit offset can hold, so it
  // gets a different kind of error from a file that is merely too short.
  struct Refusal {
    std::uint64_t offset;
    NodeError::Kind kind;
    std::string sentence;
  } refusals[] = {
      {300001, NodeError::Kind::Failed, "The file ended before the place to continue from."},
      {std::uint64_t{1} << 63, NodeError::Kind::NotSupported, "This location cannot be read or written in blocks."},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.offset);
    auto reader = source.open_read_at(r.offset, nullptr);
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind, r.kind);
    EXPECT_EQ(reader.error().sentence, r.sentence);
  }
  const Ref<GCancellable> cancelled = adopt(g_cancellable_new());
  g_cancellable_cancel(cancelled.get());
  // The same offset opened without trouble above, so the cancellation is the only cause left for
  // this refusal.
  auto stopped = source.open_read_at(100000, cancelled.get());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, NodeError::Kind::Cancelled);
}

// An interrupted copy from such a source continues from its checkpoint instead of starting over.
TEST_F(ForwardSource, APartialCopyContinuesFromItsCheckpoint) {
  const std::string data = pattern(400000, 3);
  const GioNode source = forward_source("twforward:///share/film.bin", data);
  auto state = source.query_state(nullptr);
  ASSERT_TRUE(state) << state.error().sentence;
  const std::uint64_t offset = 200000;
  // 200000 good bytes are followed by 3000 wrong ones, as if the copy had written past its last
  // checkpoint. The final comparison only holds if those are overwritten or cut off.
  write("partial", data.substr(0, offset) + std::string(3000, 'x'));
  auto tail = checkpoint_tail_digest(node("partial"), offset, nullptr);
  // Two layers are checked: the call succeeded, and it also produced a digest.
  ASSERT_TRUE(tail && *tail);
  std::vector<ByteProgress> seen;
  auto resumed = resume_partial_copy(source, *state, node("partial"), {*state, offset, **tail},
                                     CopyOptions::create(0, CopyVerify::Quick), nullptr,
                                     [&](const ByteProgress& p) { seen.push_back(p); });
  ASSERT_TRUE(resumed) << resumed.error().sentence;
  EXPECT_TRUE(*resumed);
  EXPECT_TRUE(read("partial") == data);
  ASSERT_FALSE(seen.empty());
  // The first report already stands at 200000, so the bytes before the checkpoint count as done
  // from the beginning.
  EXPECT_EQ(seen.front().done, offset);
}

}  // namespace
}  // namespace tw
