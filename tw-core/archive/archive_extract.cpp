#include "tw-core/archive/archive_extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>
#include <optional>

#include "tw-core/archive/archive_writer.hpp"
#include "tw-core/archive/tar.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/private_storage/private_storage.hpp"

namespace tw {
namespace {

using Fd = UniqueFd;

std::string damaged() { return translate("This archive is damaged or is not a ZIP or TAR archive."); }
std::string write_failed() { return translate("An extracted item could not be written."); }

bool read_at(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Opens (making when asked) each folder of the path below `root`, never following a link.
std::optional<Fd> open_folder(int root, std::string_view path, bool make, ExtractReport& report) {
  Fd current(::dup(root));
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string piece(path.substr(start, end - start));
    if (make && ::mkdirat(current.get(), piece.c_str(), 0755) == 0) ++report.folders;
    Fd next(::openat(current.get(), piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0) return std::nullopt;
    current = std::move(next);
    start = end + 1;
  }
  return current;
}

// A new file at the member path; its folders are made on the way.
std::optional<Fd> create_member_file(int root, const std::string& path, std::uint32_t mode, ExtractReport& report) {
  const std::size_t slash = path.rfind('/');
  std::optional<Fd> folder = slash == std::string::npos ? std::optional<Fd>(Fd(::dup(root)))
                                                         : open_folder(root, path.substr(0, slash), true, report);
  if (!folder) return std::nullopt;
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Fd file(::openat(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   (mode & 0777) | 0600));
  if (file.get() < 0) return std::nullopt;
  return file;
}

bool cancelled(GCancellable* cancellable) { return g_cancellable_is_cancelled(cancellable) != FALSE; }

std::string invalid_zip() { return translate("The Compressed (zipped) Folder is invalid."); }
std::string per_file_limit() {
  return translate("The archive exceeds the per-file decompression safety limit. Use an archive manager.");
}
std::string total_limit() { return translate("The archive exceeds the 20 GiB extraction limit. Use an archive manager."); }
std::string size_exceeded() { return translate("The archive exceeded its declared size or the extraction safety limit."); }

// Adds a member's declared size to the total of the extraction, refusing what the limits do not allow.
std::expected<void, std::string> count_member(std::uint64_t size, std::uint64_t packed, const ExtractLimits& limits,
                                              std::uint64_t& total) {
  const std::uint64_t base = std::max<std::uint64_t>(packed, 1);
  const std::uint64_t ratio = std::max<std::uint64_t>(limits.max_ratio, 1);
  const std::uint64_t cap = base > UINT64_MAX / ratio ? UINT64_MAX : base * ratio;
  if (size > limits.max_file_bytes || size > cap) return std::unexpected(per_file_limit());
  total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  if (total > limits.max_total_bytes) return std::unexpected(total_limit());
  return {};
}

struct ZipEntry {
  std::string raw;
  std::uint32_t flags = 0;
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint32_t unix_mode = 0;
  std::uint64_t local = 0;
  std::uint64_t data_at = 0;  // read from the local header for the files written
  std::optional<std::string> path;
  std::optional<LeftOutKind> left_out;
};

// The central directory, every member checked before anything is written: the files' local
// records must lie apart and before the directory (overlapping members would let a small
// archive unpack the same bytes again and again), and the declared sizes must keep the limits.
std::expected<std::vector<ZipEntry>, std::string> read_zip_directory(int archive, std::uint64_t total,
                                                                     const ExtractLimits& limits) {
  if (total < 22) return std::unexpected(damaged());
  const std::uint64_t tail_size = std::min<std::uint64_t>(total, 22 + 65535);
  std::vector<unsigned char> tail(tail_size);
  if (!read_at(archive, total - tail_size, tail.data(), tail.size())) return std::unexpected(damaged());
  std::optional<std::size_t> end;
  for (std::size_t i = tail.size() - 22 + 1; i-- > 0;)
    if (le32(&tail[i]) == 0x06054b50) {
      end = i;
      break;
    }
  if (!end) return std::unexpected(damaged());
  const std::uint32_t count = le16(&tail[*end + 10]);
  const std::uint32_t dir_size = le32(&tail[*end + 12]);
  const std::uint32_t dir_offset = le32(&tail[*end + 16]);
  if (static_cast<std::uint64_t>(dir_offset) + dir_size > total) return std::unexpected(damaged());
  std::vector<unsigned char> dir(dir_size);
  if (dir_size > 0 && !read_at(archive, dir_offset, dir.data(), dir.size())) return std::unexpected(damaged());
  std::vector<ZipEntry> entries;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  std::uint64_t declared = 0;
  std::size_t at = 0;
  if (count > limits.max_members)
    return std::unexpected(translate("The archive has too many entries for the built-in extractor."));
  for (std::uint32_t n = 0; n < count; ++n) {
    if (at + 46 > dir.size() || le32(&dir[at]) != 0x02014b50) return std::unexpected(damaged());
    ZipEntry e;
    e.flags = le16(&dir[at + 8]);
    e.method = le16(&dir[at + 10]);
    e.crc = le32(&dir[at + 16]);
    e.compressed = le32(&dir[at + 20]);
    e.size = le32(&dir[at + 24]);
    const std::size_t name_len = le16(&dir[at + 28]);
    const std::size_t skip = 46 + name_len + le16(&dir[at + 30]) + le16(&dir[at + 32]);
    e.unix_mode = le32(&dir[at + 38]) >> 16;
    e.local = le32(&dir[at + 42]);
    if (at + skip > dir.size()) return std::unexpected(damaged());
    e.raw.assign(reinterpret_cast<const char*>(&dir[at + 46]), name_len);
    at += skip;
    e.path = safe_member_path(e.raw);
    if (!e.path) e.left_out = LeftOutKind::UnsafeName;
    else if (S_ISLNK(e.unix_mode)) e.left_out = LeftOutKind::Link;
    else if ((e.flags & 1) != 0) e.left_out = LeftOutKind::EncryptedMember;
    else if (!e.path->ends_with('/') && e.method != 0 && e.method != 8) e.left_out = LeftOutKind::UnsupportedMethod;
    if (!e.left_out && !e.path->ends_with('/')) {
      unsigned char header[30];
      if (!read_at(archive, e.local, header, sizeof header) || le32(header) != 0x04034b50)
        return std::unexpected(damaged());
      e.data_at = e.local + 30 + le16(&header[26]) + le16(&header[28]);
      if (e.data_at + e.compressed > dir_offset) return std::unexpected(invalid_zip());
      if (e.method == 0 && e.compressed != e.size) return std::unexpected(damaged());
      if (auto counted = count_member(e.size, e.compressed, limits, declared); !counted)
        return std::unexpected(counted.error());
      ranges.emplace_back(e.local, e.data_at + e.compressed);
    }
    entries.push_back(std::move(e));
  }
  std::ranges::sort(ranges);
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return std::unexpected(invalid_zip());
  return entries;
}

std::expected<ExtractReport, std::string> extract_zip(int archive, std::uint64_t total, int root,
                                                      GCancellable* cancellable, const ExtractLimits& limits) {
  auto entries = read_zip_directory(archive, total, limits);
  if (!entries) return std::unexpected(entries.error());
  ExtractReport report;
  std::array<std::uint8_t, 65536> in{};
  std::array<std::uint8_t, 65536> out{};
  for (const ZipEntry& e : *entries) {
    if (cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
    if (e.left_out) {
      report.skipped.push_back({e.raw, *e.left_out});
      continue;
    }
    const std::string& path = *e.path;
    if (path.ends_with('/')) {
      if (!open_folder(root, std::string_view(path).substr(0, path.size() - 1), true, report))
        return std::unexpected(write_failed());
      continue;
    }
    auto file = create_member_file(root, path, e.unix_mode != 0 ? e.unix_mode : 0644, report);
    if (!file) return std::unexpected(write_failed());
    uLong sum = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    std::uint64_t data_at = e.data_at;
    if (e.method == 0) {
      for (std::uint64_t left = e.size; left > 0;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
        if (!read_at(archive, data_at, in.data(), chunk)) return std::unexpected(damaged());
        if (!write_all(file->get(), in.data(), chunk)) return std::unexpected(write_failed());
        sum = crc32(sum, in.data(), static_cast<uInt>(chunk));
        data_at += chunk;
        left -= chunk;
        produced += chunk;
      }
    } else {
      z_stream z{};
      if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected(damaged());
      std::uint64_t left = e.compressed;
      int status = Z_OK;
      bool overrun = false;
      while (status != Z_STREAM_END) {
        if (z.avail_in == 0) {
          if (left == 0) break;
          const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size()));
          if (!read_at(archive, data_at, in.data(), chunk)) break;
          data_at += chunk;
          left -= chunk;
          z.next_in = in.data();
          z.avail_in = static_cast<uInt>(chunk);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const std::size_t got = out.size() - z.avail_out;
        produced += got;
        // Never more than the archive says: a hostile archive cannot fill the disk.
        if (produced > e.size) {
          overrun = true;
          break;
        }
        sum = crc32(sum, out.data(), static_cast<uInt>(got));
        if (!write_all(file->get(), out.data(), got)) {
          inflateEnd(&z);
          return std::unexpected(write_failed());
        }
      }
      inflateEnd(&z);
      if (overrun) return std::unexpected(size_exceeded());
      if (status != Z_STREAM_END) return std::unexpected(damaged());
    }
    if (produced != e.size || sum != e.crc) return std::unexpected(damaged());
    ++report.files;
  }
  return report;
}

std::expected<ExtractReport, std::string> extract_tar(int archive, std::uint64_t total, int root,
                                                      GCancellable* cancellable, const ExtractLimits& limits) {
  // The whole walk comes first: a damaged header or a claim beyond the limits writes nothing.
  TarWalker walker([archive](std::uint64_t offset, void* buffer, std::size_t size) {
    return read_at(archive, offset, buffer, size);
  }, total, false);
  std::vector<TarMember> members;
  std::uint64_t declared = 0;
  for (;;) {
    if (cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
    auto next = walker.next();
    if (!next) return std::unexpected(damaged());
    if (!*next) break;
    // The members are held until the walk ends: their number is bounded.
    if (members.size() >= limits.max_members)
      return std::unexpected(translate("The archive has too many entries for the built-in extractor."));
    if ((*next)->header.kind == TarEntryKind::File) {
      // Stored data: the packed size is the size.
      if (auto counted = count_member((*next)->header.size, (*next)->header.size, limits, declared); !counted)
        return std::unexpected(counted.error());
    }
    members.push_back(std::move(**next));
  }
  ExtractReport report;
  std::array<std::uint8_t, 65536> buffer{};
  for (const TarMember& member : members) {
    if (cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
    const TarHeader& header = member.header;
    const bool folder = header.kind == TarEntryKind::Directory;
    const auto path = safe_member_path(folder && !header.name.ends_with('/') ? header.name + "/" : header.name);
    if (!path || (header.kind != TarEntryKind::File && !folder)) {
      const LeftOutKind kind = !path                                       ? LeftOutKind::UnsafeName
                               : header.kind == TarEntryKind::Symlink ||
                                         header.type_flag == '1'          ? LeftOutKind::Link
                                                                           : LeftOutKind::SpecialFile;
      report.skipped.push_back({header.name, kind});
      continue;
    }
    if (folder) {
      if (!open_folder(root, std::string_view(*path).substr(0, path->size() - 1), true, report))
        return std::unexpected(write_failed());
      continue;
    }
    auto file = create_member_file(root, *path, header.mode != 0 ? header.mode : 0644, report);
    if (!file) return std::unexpected(write_failed());
    for (std::uint64_t left = header.size, from = member.data_offset; left > 0;) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (!read_at(archive, from, buffer.data(), chunk)) return std::unexpected(damaged());
      if (!write_all(file->get(), buffer.data(), chunk)) return std::unexpected(write_failed());
      from += chunk;
      left -= chunk;
    }
    ++report.files;
  }
  return report;
}

}  // namespace

std::string extraction_folder_name(std::string_view name) {
  for (std::string_view ext : {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst", ".tgz", ".zip", ".tar", ".7z"}) {
    if (name.size() > ext.size() && g_ascii_strcasecmp(std::string(name.substr(name.size() - ext.size())).c_str(),
                                                       std::string(ext).c_str()) == 0)
      return std::string(name.substr(0, name.size() - ext.size()));
  }
  return std::string(name);
}

std::expected<ExtractReport, std::string> extract_archive(const std::string& archive, const std::string& destination,
                                                          GCancellable* cancellable, const ExtractLimits& limits) {
  Fd in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st{};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(translate("The archive could not be opened."));
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return std::unexpected(write_failed());
  unsigned char magic[4] = {};
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (total >= 4 && read_at(in.get(), 0, magic, 4) && le32(magic) == 0x04034b50)
    return extract_zip(in.get(), total, root.get(), cancellable, limits);
  if (total >= 22 && read_at(in.get(), 0, magic, 4) && le32(magic) == 0x06054b50) return ExtractReport{};
  return extract_tar(in.get(), total, root.get(), cancellable, limits);
}

}  // namespace tw
