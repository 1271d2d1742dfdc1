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

std::expected<ExtractReport, std::string> extract_zip(int archive, std::uint64_t total, int root,
                                                      GCancellable* cancellable) {
  ExtractReport report;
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
  std::size_t at = 0;
  std::array<std::uint8_t, 65536> in{};
  std::array<std::uint8_t, 65536> out{};
  for (std::uint32_t n = 0; n < count; ++n) {
    if (cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
    if (at + 46 > dir.size() || le32(&dir[at]) != 0x02014b50) return std::unexpected(damaged());
    const std::uint32_t flags = le16(&dir[at + 8]);
    const std::uint32_t method = le16(&dir[at + 10]);
    const std::uint32_t crc = le32(&dir[at + 16]);
    const std::uint64_t compressed = le32(&dir[at + 20]);
    const std::uint64_t size = le32(&dir[at + 24]);
    const std::size_t name_len = le16(&dir[at + 28]);
    const std::size_t skip = 46 + name_len + le16(&dir[at + 30]) + le16(&dir[at + 32]);
    const std::uint32_t external = le32(&dir[at + 38]);
    const std::uint64_t local = le32(&dir[at + 42]);
    if (at + skip > dir.size()) return std::unexpected(damaged());
    const std::string raw(reinterpret_cast<const char*>(&dir[at + 46]), name_len);
    at += skip;
    const std::uint32_t unix_mode = external >> 16;
    const auto path = safe_member_path(raw);
    if (!path || S_ISLNK(unix_mode) || (flags & 1) != 0) {
      report.skipped.push_back(raw);
      continue;
    }
    if (path->ends_with('/')) {
      if (!open_folder(root, std::string_view(*path).substr(0, path->size() - 1), true, report))
        return std::unexpected(write_failed());
      continue;
    }
    if (method != 0 && method != 8) {
      report.skipped.push_back(raw);
      continue;
    }
    unsigned char header[30];
    if (!read_at(archive, local, header, sizeof header) || le32(header) != 0x04034b50) return std::unexpected(damaged());
    std::uint64_t data_at = local + 30 + le16(&header[26]) + le16(&header[28]);
    if (data_at + compressed > total) return std::unexpected(damaged());
    auto file = create_member_file(root, *path, unix_mode != 0 ? unix_mode : 0644, report);
    if (!file) return std::unexpected(write_failed());
    uLong sum = crc32(0, nullptr, 0);
    std::uint64_t produced = 0;
    if (method == 0) {
      if (compressed != size) return std::unexpected(damaged());
      for (std::uint64_t left = size; left > 0;) {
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
      std::uint64_t left = compressed;
      int status = Z_OK;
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
        if (produced > size) break;
        sum = crc32(sum, out.data(), static_cast<uInt>(got));
        if (!write_all(file->get(), out.data(), got)) {
          inflateEnd(&z);
          return std::unexpected(write_failed());
        }
      }
      inflateEnd(&z);
      if (status != Z_STREAM_END) return std::unexpected(damaged());
    }
    if (produced != size || sum != crc) return std::unexpected(damaged());
    ++report.files;
  }
  return report;
}

std::optional<std::uint64_t> octal(const char* field, std::size_t size) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < size && (field[i] == ' ' || field[i] == '\0')) ++i;
  for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
  }
  return value;
}

std::expected<ExtractReport, std::string> extract_tar(int archive, std::uint64_t total, int root,
                                                      GCancellable* cancellable) {
  ExtractReport report;
  std::array<char, 512> block{};
  std::uint64_t at = 0;
  std::string long_name;
  std::array<std::uint8_t, 65536> buffer{};
  while (at + 512 <= total) {
    if (cancelled(cancellable)) return std::unexpected(translate("Operation cancelled."));
    if (!read_at(archive, at, block.data(), block.size())) return std::unexpected(damaged());
    if (block[0] == '\0') break;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    const auto stored_sum = octal(&block[148], 8);
    const auto size = octal(&block[124], 12);
    const auto mode = octal(&block[100], 8);
    if (!stored_sum || *stored_sum != sum || !size) return std::unexpected(damaged());
    at += 512;
    const std::uint64_t data_at = at;
    at += (*size + 511) / 512 * 512;
    if (data_at + *size > total) return std::unexpected(damaged());
    const char type = block[156];
    std::string name;
    if (!long_name.empty()) {
      name = std::exchange(long_name, {});
    } else {
      name.assign(&block[0], strnlen(&block[0], 100));
      if (std::memcmp(&block[257], "ustar", 5) == 0 && block[345] != '\0')
        name = std::string(&block[345], strnlen(&block[345], 155)) + "/" + name;
    }
    if (type == 'L') {
      if (*size > 65536) return std::unexpected(damaged());
      std::string text(static_cast<std::size_t>(*size), '\0');
      if (!read_at(archive, data_at, text.data(), text.size())) return std::unexpected(damaged());
      long_name.assign(text.c_str());
      continue;
    }
    if (type == 'x' || type == 'g') continue;  // extended headers: their names are not needed here
    const auto path = safe_member_path(type == '5' && !name.ends_with('/') ? name + "/" : name);
    if (!path || (type != '0' && type != '\0' && type != '5')) {
      report.skipped.push_back(name);
      continue;
    }
    if (type == '5') {
      if (!open_folder(root, std::string_view(*path).substr(0, path->size() - 1), true, report))
        return std::unexpected(write_failed());
      continue;
    }
    auto file = create_member_file(root, *path, mode.value_or(0644), report);
    if (!file) return std::unexpected(write_failed());
    for (std::uint64_t left = *size, from = data_at; left > 0;) {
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
                                                          GCancellable* cancellable) {
  Fd in(::open(archive.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st{};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::unexpected(translate("The archive could not be opened."));
  Fd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.get() < 0) return std::unexpected(write_failed());
  unsigned char magic[4] = {};
  const auto total = static_cast<std::uint64_t>(st.st_size);
  if (total >= 4 && read_at(in.get(), 0, magic, 4) && le32(magic) == 0x04034b50)
    return extract_zip(in.get(), total, root.get(), cancellable);
  if (total >= 22 && read_at(in.get(), 0, magic, 4) && le32(magic) == 0x06054b50) return ExtractReport{};
  return extract_tar(in.get(), total, root.get(), cancellable);
}

}  // namespace tw
