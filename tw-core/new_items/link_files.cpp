/*
 * Turns one typed request into either a symbolic link or a ".desktop" link file and returns the
 * new item's file address. create_link normalises the folder, asks the write guard, and then lets
 * resolve_link_target decide which of the two kinds the text means. A URL target goes to
 * write_link_file, a local one to symlink. Both creation calls fail on a taken name instead of
 * replacing it, and creation_error turns that into a sentence with the name. Nothing is written to
 * disk until the folder, the target and the name have passed their checks.
 */
#include "tw-core/new_items/link_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/node_streams.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/location/address.hpp"
#include "tw-core/location/normalise/normalise.hpp"
#include "tw-core/ops/rename.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Holds the untranslated text; it goes through translate where the error is made.
constexpr const char* kNotALocation =
    "Type the location of a file or folder on this computer, a network share such as \\\\server\\share, or an "
    "Internet address that starts with http:// or https://.";

// Returns a view into the argument, so the caller's text must outlive it. Text of nothing but
// whitespace gives an empty view.
std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string lowered_scheme(std::string_view text) {
  const std::size_t colon = text.find(':');
  std::string scheme(text.substr(0, colon == std::string_view::npos ? 0 : colon));
  for (char& c : scheme) c = g_ascii_tolower(c);
  return scheme;
}

// Accepts both an address and a plain path. GIO returns null for a location without a local path,
// which becomes nullopt.
std::optional<std::string> local_path_of(const std::string& address) {
  auto file = adopt(address_scheme(address) ? g_file_new_for_uri(address.c_str()) : g_file_new_for_path(address.c_str()));
  char* path = g_file_get_path(file.get());
  if (path == nullptr) return std::nullopt;
  std::string out = path;
  g_free(path);
  return out;
}

// A typed local path: a file: address becomes its path, "~" starts at home; other addresses
// are no paths.
std::optional<std::string> typed_local_path(std::string_view text) {
  if (lowered_scheme(text) == "file") return local_path_of(std::string(text));
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  if (text == "~") return std::string(g_get_home_dir());
  // Drops just the tilde and keeps the slash: "~/a" becomes the home folder plus "/a". A form like
  // "~name" isn't expanded and stays a relative name.
  if (text.starts_with("~/")) return std::string(g_get_home_dir()) + std::string(text.substr(1));
  return std::string(text);
}

// Used for text that is shown or proposed as a name. Paths handed to the system keep their
// original bytes, since a repaired path could name another file.
std::string valid_text(std::string_view bytes) {
  char* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

// Tells whether a path component can serve as a link's name.
bool ordinary_name(const std::string& name) { return !name.empty() && name != "." && name != ".." && name != "/"; }

// Ignores trailing slashes: "a/b//" gives "b". The root "/" gives an empty string, which
// ordinary_name then rejects.
std::string last_component(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
  const std::size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// An existing item is named; every other failure keeps the system's own sentence.
FileOpError creation_error(int number, const std::string& name) {
  if (number == EEXIST)
    return {FileOpError::Kind::Exists,
            translate_format("An item named “{name}” already exists. Nothing was overwritten.", {{"name", name}})};
  return FileOpError::from_io(IoError::from_errno(number));
}

// g_filename_to_uri needs an absolute path; on failure the result is an empty string.
std::string file_uri_of(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri != nullptr ? uri : "";
  g_free(uri);
  return out;
}

std::expected<std::string, FileOpError> checked_name(const std::string& name) {
  if (auto valid = validate_file_name(name); !valid) return std::unexpected(FileOpError::other(valid.error()));
  return name;
}

// Writes the link file for a URL target. The key file is fully built in memory before the file is
// created, so a refused name leaves nothing behind.
std::expected<std::string, FileOpError> write_link_file(const std::string& folder_path, const LinkRequest& request,
                                                        const UrlLinkTarget& url) {
  std::string name(trimmed(request.name));
  if (name.empty()) name = internet_shortcut_name(url);
  // The extension is added before the check, so the name is judged as it will stand on disk. The
  // Name key below holds it without the extension.
  auto file_name = checked_name(name + ".desktop");
  if (!file_name) return std::unexpected(file_name.error());
  GKeyFile* keys = g_key_file_new();
  g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_LINK);
  // GKeyFile escapes characters such as newlines in values, so a typed name or address can't start
  // a new line in the file.
  g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
  g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_URL, url.address.c_str());
  g_key_file_set_string(keys, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_ICON,
                        url.address.starts_with("smb:") ? "folder-remote" : "text-html");
  gsize size = 0;
  gchar* data = g_key_file_to_data(keys, &size, nullptr);
  g_key_file_free(keys);
  const std::string text(data, size);
  g_free(data);

  const std::string path = (fs::path(folder_path) / *file_name).string();
  // O_EXCL makes the existence check and the creation one step, so a file that appears in between
  // isn't overwritten. An existing symbolic link, even a dangling one, fails with EEXIST too. The
  // umask reduces the mode 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(creation_error(errno, *file_name));
  std::size_t written = 0;
  // write may take fewer bytes than offered, so the loop continues from the count written so far;
  // an interrupted call is repeated.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may change errno.
      const int number = errno;
      ::close(fd);
      return std::unexpected(creation_error(number, *file_name));
    }
    written += static_cast<std::size_t>(n);
  }
  // Network and FUSE folders report write errors at close.
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(creation_error(errno, *file_name));
  return file_uri_of(path);
}

}  // namespace

// The order of the tests matters: web and mail addresses first, then shares, and whatever remains
// is tried as a local path.
std::expected<LinkTarget, FileOpError> resolve_link_target(std::string_view typed, const std::string& folder) {
  std::string_view text = trimmed(typed);
  // Strips one pair of quotes, as around a pasted path with spaces, and trims again inside them.
  // The size test keeps a single quote character from counting as both ends.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = trimmed(text.substr(1, text.size() - 2));
  if (text.empty()) return std::unexpected(FileOpError::other(translate("Enter the path of the file or folder to link to.")));
  const std::string scheme = lowered_scheme(text);
  // Mail addresses have no "//", so the scheme alone decides; http and https need "://" as well,
  // and "http:notes" goes on as a file name.
  if (scheme == "mailto") return UrlLinkTarget{std::string(text)};
  if ((scheme == "http" || scheme == "https") && text.find("://") != std::string_view::npos)
    return UrlLinkTarget{std::string(text)};
  // A UNC path and an smb address both go through normalise_location, so either way of typing a
  // share ends in its normal address.
  if (text.starts_with("\\\\") || scheme == "smb") {
    auto normal = normalise_location(text);
    if (!normal) return std::unexpected(FileOpError::other(std::move(normal.error())));
    return UrlLinkTarget{std::move(*normal)};
  }
  const auto path = typed_local_path(text);
  const auto folder_path = local_path_of(folder);
  if (!path || !folder_path) return std::unexpected(FileOpError::other(translate(kNotALocation)));
  // A relative symbolic link is resolved from the folder it lies in, so existence is tested there.
  // In /home/u/docs, "../a.txt" is looked up as /home/u/docs/../a.txt.
  const std::string joined = path->starts_with('/') ? *path : (fs::path(*folder_path) / *path).string();
  struct stat status {};
  if (lstat(joined.c_str(), &status) != 0)
    return std::unexpected(FileOpError{FileOpError::Kind::NotFound,
                                       translate_format("Nothing exists at “{display}”. Check the path.",
                                                        {{"display", valid_text(joined)}})});
  // Returns the path before joining, so a relative link stays relative.
  return LocalLinkTarget{*path};
}

// Proposes a name for either kind of target. write_link_file uses it when the typed name is blank.
std::string internet_shortcut_name(const LinkTarget& target) {
  if (const auto* local = std::get_if<LocalLinkTarget>(&target)) {
    // A path like "/" or ".." has no usable last component, so the whole path is proposed.
    const std::string last = last_component(local->path);
    return valid_text(ordinary_name(last) ? last : local->path);
  }
  const std::string& address = std::get<UrlLinkTarget>(target).address;
  if (!address.starts_with("smb:")) return translate("New Internet Shortcut");
  auto parts = parse_address(address);
  if (!parts) return address;
  std::string_view path = parts->path;
  while (path.ends_with('/')) path.remove_suffix(1);
  // Takes the last segment of a share's path and decodes it: "/share/My%20Docs/" gives "My Docs".
  const std::string_view segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  if (!segment.empty()) {
    char* decoded = g_uri_unescape_string(std::string(segment).c_str(), nullptr);
    // Decoding returns null for a malformed escape; then, as with an empty segment, the whole
    // address is the name.
    if (decoded != nullptr) {
      std::string out = valid_text(decoded);
      g_free(decoded);
      if (!out.empty()) return out;
    }
  }
  return address;
}

// Stricter than internet_shortcut_name: "../.." ends in "..", which can't name a link, so the user
// is asked to type a name.
std::expected<std::string, FileOpError> link_name_from_target(const std::string& path) {
  const std::string last = last_component(path);
  if (!ordinary_name(last)) return std::unexpected(FileOpError::other(translate("Enter a name for the link.")));
  return last;
}

std::expected<std::string, FileOpError> create_link(const LinkRequest& request, const OperationContext& context) {
  auto folder = normalise_location(request.folder);
  if (!folder) return std::unexpected(FileOpError::other(std::move(folder.error())));
  // The guard sees the normalised folder address and runs before the target is looked at or
  // anything is created.
  if (context.write_guard)
    if (auto refusal = (*context.write_guard)(*folder)) return std::unexpected(FileOpError::from_node_error(*refusal));
  const auto folder_path = local_path_of(*folder);
  if (!folder_path)
    return std::unexpected(FileOpError::other(translate("Links can only be created in folders on this computer.")));
  auto target = resolve_link_target(request.target, *folder);
  if (!target) return std::unexpected(std::move(target.error()));
  if (const auto* url = std::get_if<UrlLinkTarget>(&*target)) return write_link_file(*folder_path, request, *url);

  const std::string& path = std::get<LocalLinkTarget>(*target).path;
  std::string name(trimmed(request.name));
  if (name.empty()) {
    auto from_target = link_name_from_target(path);
    if (!from_target) return std::unexpected(from_target.error());
    // The name derived from the target is checked below just like a typed one.
    name = std::move(*from_target);
  }
  auto checked = checked_name(name);
  if (!checked) return std::unexpected(checked.error());
  const std::string link = (fs::path(*folder_path) / name).string();
  // symlink never replaces: an existing name fails with EEXIST.
  if (::symlink(path.c_str(), link.c_str()) != 0) return std::unexpected(creation_error(errno, name));
  return file_uri_of(link);
}

}  // namespace tw
