// Small file-system facts that the user-interface thread needs without ever waiting on a hung
// mount: the blocking work runs on a one-off thread and the answer is awaited for a fixed time.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw {

// What a desktop link file points to.
struct LinkLocalTarget {  // a file or smb address
  std::string url;
  friend bool operator==(const LinkLocalTarget&, const LinkLocalTarget&) = default;
};
struct LinkWebTarget {  // http, https or mailto
  std::string url;
  friend bool operator==(const LinkWebTarget&, const LinkWebTarget&) = default;
};
struct LinkRefusal {  // "This link points to an address Tidewell cannot open."
  std::string sentence;
  friend bool operator==(const LinkRefusal&, const LinkRefusal&) = default;
};
struct NotALink {
  friend bool operator==(const NotALink&, const NotALink&) = default;
};
using DesktopLinkAnswer = std::variant<LinkLocalTarget, LinkWebTarget, LinkRefusal, NotALink>;
using LinkTarget = std::variant<LinkLocalTarget, LinkWebTarget, LinkRefusal>;

// Reads a desktop entry file: a regular file of at most 64 KiB in UTF-8, opened without
// blocking. Blocking; never call it on the main thread.
[[nodiscard]] DesktopLinkAnswer read_desktop_link(const std::string& path);

[[nodiscard]] bool is_desktop_file(std::optional<std::string_view> content_type,
                                   std::string_view name);

// The one-answer channel between a look-up thread and the waiting main context.
class LinkAnswerChannel;
using LinkAnswerSender = std::shared_ptr<LinkAnswerChannel>;

// The blocking work a look-up thread runs; read_desktop_link unless a test gives its own.
using FileLook = std::function<DesktopLinkAnswer(const std::string& path)>;

// Starts a detached thread named "tw-file-look" that sends look(path) into the channel. False
// when the thread could not be started.
bool spawn_file_look_thread(std::string path, LinkAnswerSender sender, FileLook look = {});

inline constexpr std::chrono::milliseconds kLinkLookBound{400};

using LinkTargetCallback = std::function<void(std::optional<LinkTarget>)>;

// Runs the link check of an item about to be opened and calls `done` once, on the caller's
// thread-default main context: with the target, or with nothing (not a link, no local path,
// no thread, or no answer within the bound).
void read_link_target_bounded(std::string_view uri, std::string_view name,
                              std::optional<std::string_view> content_type,
                              LinkTargetCallback done, FileLook look = {},
                              std::chrono::milliseconds bound = kLinkLookBound);

template <typename EntryLike>
void read_link_target_bounded(const EntryLike& entry, LinkTargetCallback done) {
  std::optional<std::string_view> content_type;
  if (entry.content_type) content_type = *entry.content_type;
  read_link_target_bounded(entry.uri, entry.name, content_type, std::move(done));
}

}  // namespace tw
