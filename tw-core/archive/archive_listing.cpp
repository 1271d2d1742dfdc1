/*
 * Lists the direct children of one folder inside a ZIP or TAR archive. The stream is tried as ZIP
 * and then as TAR; either reader yields a flat list of raw members, which is then filtered by
 * folder, with deeper paths folded into single folder entries. Both readers share one seekable
 * stream and give up with an empty optional, so the caller alone decides between cancelled and
 * damaged. The asynchronous form runs the same work on a detached thread and posts the result
 * back.
 */
#include "tw-core/archive/archive_listing.hpp"

#include <array>
#include <cstring>
#include <map>
#include <thread>

#include "tw-core/archive/member_names.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/base/main_context.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/format/number_text.hpp"

namespace tw {

namespace {

// A member as the archive states it. The path is unchecked until children_of() filters it, and a
// trailing slash is what marks a folder there.
struct RawMember {
  std::string path;
  std::optional<std::uint64_t> size;  // none for a folder
  std::optional<std::int64_t> time;
};

ActionError damaged() {
  return {ActionError::Kind::Other,
          translate("This archive is damaged or is not a TAR archive. Use an archive manager.")};
}

// Borrows the stream and the cancellable, which must outlive it. Every read seeks to an absolute
// offset first, so the TAR attempt does not depend on where the ZIP attempt stopped.
class Reader {
 public:
  Reader(GInputStream* stream, GCancellable* cancellable) : stream_(stream), cancellable_(cancellable) {}
  bool read_at(goffset offset, void* buffer, gsize size) {
    if (!g_seekable_seek(G_SEEKABLE(stream_), offset, G_SEEK_SET, cancellable_, nullptr)) return false;
    gsize got = 0;
    // A short read at the end of the file counts as a failure, so callers never parse a
    // half-filled buffer. The reason is dropped; list_archive() asks the cancellable afterwards.
    return g_input_stream_read_all(stream_, buffer, size, &got, cancellable_, nullptr) && got == size;
  }
  goffset size() {
    if (!g_seekable_seek(G_SEEKABLE(stream_), 0, G_SEEK_END, cancellable_, nullptr)) return -1;
    return g_seekable_tell(G_SEEKABLE(stream_));
  }

 private:
  GInputStream* stream_;
  GCancellable* cancellable_;
};

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  // The top byte is widened before the shift, because as an int a value of 0x80 or more would
  // reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Unpacks the bit fields of a DOS stamp, read as local time. Time 0x6C2F gives hour 13, minute 33
// and a low field of 15, which counts two-second steps and so means 30 seconds.
std::optional<std::int64_t> dos_time(std::uint32_t time, std::uint32_t date) {
  GDateTime* dt = g_date_time_new_local(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 15),
                                        static_cast<int>(date & 31), static_cast<int>(time >> 11),
                                        static_cast<int>((time >> 5) & 63), (time & 31) * 2.0);
  // GLib returns null for impossible fields such as month 0. The member is then listed without a
  // time.
  if (dt == nullptr) return std::nullopt;
  const std::int64_t unix = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return unix;
}

std::optional<std::vector<RawMember>> read_zip(Reader& in) {
  const goffset total = in.size();
  if (total < 22) return std::nullopt;
  // The end record is 22 bytes plus a comment of at most 65,535, so it must start within the last
  // 65,557 bytes. A shorter file is read whole.
  const goffset tail_size = std::min<goffset>(total, 22 + 65535);
  std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
  if (!in.read_at(total - tail_size, tail.data(), tail.size())) return std::nullopt;
  std::optional<std::size_t> end;
  // Runs backwards so that the signature nearest the end wins. The first index tried is size - 22,
  // which leaves room for the whole fixed record; a 22-byte tail tries index 0 only.
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;)
    if (le32(&tail[i]) == 0x06054b50) {
      end = i;
      break;
    }
  if (!end) return std::nullopt;
  const std::uint32_t count = le16(&tail[*end + 10]);
  const std::uint32_t dir_size = le32(&tail[*end + 12]);
  const std::uint32_t dir_offset = le32(&tail[*end + 16]);
  // The sum is made in 64 bits, so two large 32-bit values cannot wrap round. It also keeps the
  // allocation below within the file's own size.
  if (static_cast<goffset>(dir_offset) + dir_size > total) return std::nullopt;
  std::vector<unsigned char> dir(dir_size);
  if (dir_size > 0 && !in.read_at(dir_offset, dir.data(), dir.size())) return std::nullopt;
  std::vector<RawMember> out;
  std::size_t at = 0;
  for (std::uint32_t n = 0; n < count && out.size() < kArchiveMemberCap; ++n) {
    // The 46 fixed bytes must be present before any field is read from them; the variable part is
    // checked once its lengths are known.
    if (at + 46 > dir.size() || le32(&dir[at]) != 0x02014b50) return std::nullopt;
    const std::size_t name_len = le16(&dir[at + 28]);
    // The name, extra field and comment follow the fixed part. An 8-byte name with neither of the
    // others gives 54, the distance to the next record.
    const std::size_t skip = 46 + name_len + le16(&dir[at + 30]) + le16(&dir[at + 32]);
    if (at + skip > dir.size()) return std::nullopt;
    RawMember m;
    m.path.assign(reinterpret_cast<const char*>(&dir[at + 46]), name_len);
    if (!m.path.ends_with('/')) m.size = le32(&dir[at + 24]);
    m.time = dos_time(le16(&dir[at + 12]), le16(&dir[at + 14]));
    out.push_back(std::move(m));
    at += skip;
  }
  // An archive with no records gives an empty list, not an empty optional, so it shows as an empty
  // folder and is not tried as TAR.
  return out;
}

std::optional<std::vector<RawMember>> read_tar(Reader& in) {
  std::vector<RawMember> out;
  const goffset total = in.size();
  if (total < 0) return std::nullopt;
  TarWalker walker([&](std::uint64_t offset, void* buffer, std::size_t size) {
    return in.read_at(static_cast<goffset>(offset), buffer, size);
  }, static_cast<std::uint64_t>(total), true);
  while (out.size() < kArchiveMemberCap) {
    auto next = walker.next();
    // An error means the archive could not be followed; an empty value inside a good result is the
    // regular end.
    if (!next) return std::nullopt;
    if (!*next) break;
    const TarHeader& header = (*next)->header;
    // Devices, FIFOs and the like are not listed; hard links show as empty files.
    if (header.kind == TarEntryKind::Other && header.type_flag != '1') continue;
    RawMember m;
    m.path = header.name;
    // children_of() knows folders only by their slash, so a directory recorded without one gets it
    // here.
    if (header.kind == TarEntryKind::Directory && !m.path.ends_with('/')) m.path += '/';
    if (header.kind != TarEntryKind::Directory) m.size = header.kind == TarEntryKind::File ? header.size : 0;
    m.time = static_cast<std::int64_t>(header.modified);
    out.push_back(std::move(m));
  }
  return out;
}

// Works on paths alone. For folder "a/", the members "a/b/c" and "a/d" give a folder b and a file
// d, even if the archive has no record for b itself.
ArchiveListing children_of(const std::vector<RawMember>& raw, const std::string& folder) {
  ArchiveListing listing;
  std::map<std::string, std::size_t> folders;
  std::size_t unsafe = 0;
  bool cut = false;
  for (const RawMember& m : raw) {
    std::string_view path = m.path;
    while (path.starts_with("./")) path.remove_prefix(2);
    if (!is_safe_member_path(path)) {
      ++unsafe;
      continue;
    }
    // The folder ends in a slash, so "a/" does not match "ab/x". The empty root matches every
    // path.
    if (!path.starts_with(folder)) continue;
    std::string_view rest = path.substr(folder.size());
    if (rest.empty()) continue;
    const std::size_t slash = rest.find('/');
    const std::string name(rest.substr(0, slash));
    if (name.empty()) continue;
    const bool is_folder = slash != std::string_view::npos;
    if (is_folder) {
      // Remembers the index the folder will have once it is appended below, so that later mentions
      // find it.
      auto [it, fresh] = folders.emplace(name, listing.members.size());
      // A folder's own record gives its time; the first mention gives its place.
      if (!fresh) {
        if (slash + 1 == rest.size() && m.time) listing.members[it->second].time = m.time;
        continue;
      }
    }
    if (listing.members.size() >= kArchiveFolderLimit) {
      // The entry was not appended, so its index must go too; a later mention would otherwise
      // write past the end of the list.
      if (is_folder) folders.erase(name);
      cut = true;
      continue;
    }
    ArchiveMember out;
    out.name = name;
    out.path = folder + name + (is_folder ? "/" : "");
    if (!is_folder) out.size = m.size.value_or(0);
    // A folder known only through a deeper member gets no time, since the time at hand belongs to
    // that member.
    if (!is_folder || slash + 1 == rest.size()) out.time = m.time;
    listing.members.push_back(std::move(out));
  }
  std::vector<std::string> notes;
  if (unsafe > 0) {
    std::string text = translate_plural("{hidden_unsafe_count} unsafe name or link is hidden.",
                                        "{hidden_unsafe_count} unsafe names or links are hidden.", unsafe);
    const std::string count = group_digits(number_style(), unsafe);
    if (auto at = text.find("{hidden_unsafe_count}"); at != std::string::npos)
      text.replace(at, std::string_view("{hidden_unsafe_count}").size(), count);
    notes.push_back(std::move(text));
  }
  // The number is part of the text and has to change together with kArchiveFolderLimit.
  if (cut) notes.push_back(translate("Showing the first 5,000 entries."));
  for (std::string& note : notes) listing.notice += (listing.notice.empty() ? "" : " ") + note;
  return listing;
}

}  // namespace

ArchiveListingResult list_archive(const ArchiveListRequest& request) {
  GCancellable* cancellable = request.cancellable.get();
  GFile* file = g_file_new_for_uri(request.archive.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, cancellable, &error);
  g_object_unref(file);
  if (stream == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool missing = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
    ActionError failure{cancelled ? ActionError::Kind::Cancelled
                        : missing ? ActionError::Kind::NotFound
                                  : ActionError::Kind::Other,
                        error->message};
    g_error_free(error);
    return std::unexpected(failure);
  }
  Reader reader(G_INPUT_STREAM(stream), cancellable);
  auto raw = read_zip(reader);
  if (!raw) raw = read_tar(reader);
  g_object_unref(stream);
  // Asked before the result is judged, because a cancelled read looks just like a damaged archive
  // to the readers.
  if (g_cancellable_is_cancelled(cancellable)) return std::unexpected(ActionError::cancelled());
  if (!raw) return std::unexpected(damaged());
  return children_of(*raw, request.folder);
}

void list_archive_async(ArchiveListRequest request, std::move_only_function<void(ArchiveListingResult)> done) {
  // Taken on the calling thread, since the worker would find a different default context. The
  // worker drops the reference after posting.
  GMainContext* context = g_main_context_ref_thread_default();
  std::thread([request = std::move(request), done = std::move(done), context]() mutable {
    // Linux allows 15 characters plus the terminator, and this name uses all 15.
    pthread_setname_np(pthread_self(), "tw-archive-list");
    ArchiveListingResult result = list_archive(request);
    post_to_context(context, [done = std::move(done), result = std::move(result)]() mutable {
      done(std::move(result));
    });
    g_main_context_unref(context);
  }).detach();
}

}  // namespace tw
