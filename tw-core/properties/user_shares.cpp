/*
 * Runs Samba's net program as a child process and turns its output and failures into share records
 * and typed errors. Listing, finding, adding and removing go through run_net_command, which blocks
 * the calling thread until the child is done or the time limit passes. A missing program becomes
 * NetMissing; other run failures become Unavailable after a listing and Failed after a change.
 * Adding checks the request and reads the current shares before it changes anything, and
 * apply_share_change puts the new share in place before it deletes the old one. No listing is
 * cached, so a lookup starts a new run.
 */
#include "tw-core/properties/user_shares.hpp"

#include <gio/gio.h>

#include <algorithm>

#include "tw-core/base/gobject.hpp"
#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {
namespace {

std::string valid_utf8(const char* data, gsize size) {
  GLibPtr<char> valid{g_utf8_make_valid(data, gssize(size))};
  return valid.get();
}

// g_strstrip works in place and returns the pointer it was given, so the guard frees the g_strdup
// copy.
std::string trimmed(std::string text) {
  GLibPtr<char> copy{g_strstrip(g_strdup(text.c_str()))};
  return copy.get();
}

std::string_view trim_view(std::string_view text) {
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  return text;
}

// Splits without touching the disk: "/srv//music/./" gives "srv" and "music". A ".." stays as a
// component and links are not resolved. The views point into the caller's text and must not
// outlive it.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Lower case by the full rules, not case folding: "Straße" and "STRASSE" are two shares to Samba.
std::string folded(std::string_view text) {
  GLibPtr<char> normal{g_utf8_strdown(std::string(text).c_str(), -1)};
  return normal.get();
}

// An error without text means the program was not found; with text, even empty text, it ran or
// failed to start for another reason.
UserShareError listing_error(const NetRunError& error) {
  if (!error.text) return {UserShareError::Kind::NetMissing, {}};
  return {UserShareError::Kind::Unavailable, *error.text};
}

UserShareError change_error(const NetRunError& error) {
  if (!error.text) return {UserShareError::Kind::NetMissing, {}};
  return {UserShareError::Kind::Failed, *error.text};
}

// Written by the two callbacks in run_net_command and read by its loop. It lives on that
// function's stack, so the loop may not end before done is set.
struct Communicated {
  GBytes* out = nullptr;
  GBytes* err = nullptr;
  GError* error = nullptr;
  bool done = false;
  bool timed_out = false;
};

}  // namespace

// NameTaken leaves the switch and takes the final return, which also serves a kind outside the
// listed ones.
std::string UserShareError::message() const {
  switch (kind) {
    case Kind::Unavailable:
      return translate_format(
          "Folder sharing needs Samba with user shares enabled, and your account in the sambashare group. {error}",
          {{"error", text}});
    case Kind::NetMissing: return translate("Folder sharing needs Samba, and its net command is not installed.");
    case Kind::InvalidName:
      return translate("Use a share name of up to 80 characters without % < > * ? | / \\ + = ; : \" or ,.");
    case Kind::Failed: return translate_format("Samba could not change the share: {error}", {{"error", text}});
    case Kind::NameTaken: break;
  }
  return translate("This share name is already used for another folder.");
}

std::expected<std::string, NetRunError> run_net_command(const std::string& program,
                                                        const std::vector<std::string>& arguments,
                                                        std::chrono::milliseconds limit) {
  Ref<GSubprocessLauncher> launcher = adopt(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  g_subprocess_launcher_setenv(launcher.get(), "LC_ALL", "C", TRUE);
  // The array borrows the strings' storage, so program and arguments must stay unchanged until the
  // spawn returns. The null pointer added last marks the end for spawnv.
  std::vector<const char*> argv{program.c_str()};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  Ref<GSubprocess> child = adopt(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), &error));
  if (!child) {
    // Read before the error is freed: a program that does not exist is reported without text,
    // which the callers turn into NetMissing.
    const bool missing = g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT);
    std::string text = error->message;
    g_error_free(error);
    if (missing) return std::unexpected(NetRunError{std::nullopt});
    return std::unexpected(NetRunError{std::move(text)});
  }
  // A private context: the run waits here, and a hung program is stopped at the limit.
  GMainContext* context = g_main_context_new();
  // Pushed before the asynchronous call starts, because GIO delivers the callback to the context
  // that is the thread's default at that moment. Otherwise the loop below would wait on a context
  // where nothing arrives.
  g_main_context_push_thread_default(context);
  Communicated result;
  // Empty input closes the child's standard input at once, so a program that asks a question reads
  // end of file and does not wait for an answer.
  GBytes* no_input = g_bytes_new(nullptr, 0);
  Ref<GCancellable> cancellable = adopt(g_cancellable_new());
  g_subprocess_communicate_async(child.get(), no_input, cancellable.get(), +[](GObject* source, GAsyncResult* res, gpointer data) {
    auto* r = static_cast<Communicated*>(data);
    g_subprocess_communicate_finish(G_SUBPROCESS(source), res, &r->out, &r->err, &r->error);
    r->done = true;
  }, &result);
  g_bytes_unref(no_input);
  struct Limit {
    GSubprocess* child;
    GCancellable* cancellable;
    Communicated* result;
  } stop{child.get(), cancellable.get(), &result};
  GSource* timer = g_timeout_source_new(guint(limit.count()));
  // Leaves done alone: the cancellation makes the communicate callback run, and that callback ends
  // the loop. The borrowed pointers in stop stay valid because the source is destroyed before the
  // function returns.
  g_source_set_callback(timer, +[](gpointer data) -> gboolean {
    auto* s = static_cast<Limit*>(data);
    s->result->timed_out = true;
    g_subprocess_force_exit(s->child);
    // Something the program started may still hold its output open: stop reading as well.
    g_cancellable_cancel(s->cancellable);
    return G_SOURCE_REMOVE;
  }, &stop, nullptr);
  g_source_attach(timer, context);
  while (!result.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  // The exit status may be asked for only after a wait, and a cancelled communicate can end
  // without one. After a timeout the child has already been told to die.
  g_subprocess_wait(child.get(), nullptr, nullptr);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  // The bytes are null when communicate failed, and the data pointer may be null when the size is
  // 0, so both cases give an empty string before valid_utf8 is reached.
  auto text_of = [](GBytes* bytes) {
    if (bytes == nullptr) return std::string();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return size == 0 ? std::string() : valid_utf8(data, size);
  };
  const std::string out = text_of(result.out), err = text_of(result.err);
  if (result.out != nullptr) g_bytes_unref(result.out);
  if (result.err != nullptr) g_bytes_unref(result.err);
  // Checked before result.error, since the timer's cancellation normally sets that too and its
  // text would hide the real cause. The seconds are whole: 15000 ms gives 15, and 1500 ms gives 1.
  if (result.timed_out) {
    g_clear_error(&result.error);
    return std::unexpected(NetRunError{translate_format("{program} did not finish within {seconds} seconds.",
                                                        {{"program", program},
                                                         {"seconds", std::to_string(limit.count() / 1000)}})});
  }
  if (result.error != nullptr) {
    std::string text = result.error->message;
    g_error_free(result.error);
    return std::unexpected(NetRunError{std::move(text)});
  }
  if (!g_subprocess_get_successful(child.get())) {
    // Standard error is preferred and standard output is the fallback. If both are blank the text
    // is an empty string, which still differs from the missing text of an absent program.
    std::string text = trimmed(err);
    if (text.empty()) text = trimmed(out);
    return std::unexpected(NetRunError{std::move(text)});
  }
  return out;
}

// A "[name]" line opens a share and the key lines after it fill in that share. Lines before the
// first header and unknown keys are skipped; a share with no guest_ok or usershare_acl line stays
// closed to guests and read-only.
std::vector<UserShare> parse_user_share_listing(std::string_view output) {
  std::vector<UserShare> shares;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_view(line);
    // The length test keeps a lone "[" or "]" from counting as a header.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      shares.push_back(UserShare{std::string(line.substr(1, line.size() - 2)), {}, {}, false, true});
      continue;
    }
    if (shares.empty()) continue;
    // Splits at the first "=", so "comment=a=b" keeps "a=b" as its value. Spaces around the "="
    // are not removed, so "path = /srv" matches no key.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
    UserShare& share = shares.back();
    if (key == "path") {
      share.path = value;
    } else if (key == "comment") {
      share.comment = value;
    } else if (key == "guest_ok") {
      share.guest_ok = value == "y" || value == "Y";
    } else if (key == "usershare_acl") {
      GLibPtr<char> upper{g_ascii_strup(std::string(value).c_str(), -1)};
      // One entry with full access makes the share writable: "Everyone:f" becomes "EVERYONE:F" and
      // contains ":F", while "Everyone:R," does not. An empty list counts as read-only.
      share.read_only = std::string_view(upper.get()).find(":F") == std::string_view::npos;
    }
  }
  return shares;
}

bool same_share_path(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // components drops the leading separator, so without this test "srv/music" would equal
  // "/srv/music".
  if (a.starts_with('/') != b.starts_with('/')) return false;
  return components(a) == components(b);
}

std::expected<void, UserShareError> validate_share_name(std::string_view name) {
  const UserShareError invalid{UserShareError::Kind::InvalidName, {}};
  // The UTF-8 check has to come before the length count and the character walk below, which both
  // rely on valid sequences.
  if (trim_white_space(name).empty() || !g_utf8_validate(name.data(), gssize(name.size()), nullptr)) return std::unexpected(invalid);
  // Counts characters, not bytes: 80 times "é" takes 160 bytes and still passes.
  if (g_utf8_strlen(name.data(), gssize(name.size())) > 80) return std::unexpected(invalid);
  // `net` would read a leading "-" as one of its options.
  if (name.starts_with('-')) return std::unexpected(invalid);
  for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return std::unexpected(invalid);
    // The range test comes first because the cast keeps just the low byte: U+013A would turn into
    // 0x3A, a colon, and be refused.
    if (c < 0x80 && std::string_view("%<>*?|/\\+=;:\",").find(char(c)) != std::string_view::npos)
      return std::unexpected(invalid);
  }
  return {};
}

std::expected<std::vector<UserShare>, UserShareError> list_user_shares(const std::string& program) {
  auto output = run_net_command(program, {"usershare", "info", "--long"});
  if (!output) return std::unexpected(listing_error(output.error()));
  return parse_user_share_listing(*output);
}

// Returns the first share on the folder. A folder that is not shared is a success with an empty
// optional; an error means the list could not be read.
std::expected<std::optional<UserShare>, UserShareError> find_user_share(const std::string& program,
                                                                       std::string_view folder) {
  auto shares = list_user_shares(program);
  if (!shares) return std::unexpected(shares.error());
  for (const UserShare& share : *shares)
    if (same_share_path(share.path, folder)) return share;
  return std::optional<UserShare>();
}

std::expected<void, UserShareError> add_user_share(const std::string& program, const UserShare& share) {
  if (auto valid = validate_share_name(share.name); !valid) return valid;
  // Every argument after "add" stays a value: a path is absolute and a comment never starts an option.
  if (!share.path.starts_with('/'))
    return std::unexpected(UserShareError{UserShareError::Kind::Failed, translate("The folder is not a local folder.")});
  if (share.comment.starts_with('-'))
    return std::unexpected(
        UserShareError{UserShareError::Kind::Failed, translate("A share comment cannot begin with \"-\".")});
  auto shares = list_user_shares(program);
  if (!shares) return std::unexpected(shares.error());
  // A share "Music" on /srv/a blocks "music" on /srv/b with NameTaken. The same name on the same
  // folder passes, which is how an existing share gets new settings.
  const std::string wanted = folded(share.name);
  for (const UserShare& existing : *shares)
    if (folded(existing.name) == wanted && !same_share_path(existing.path, share.path))
      return std::unexpected(UserShareError{UserShareError::Kind::NameTaken, {}});
  // The command takes these by position, so an empty comment is still passed to keep the access
  // list and guest setting in their places. "Everyone:F" is the form the listing parser reads back
  // as writable.
  auto added = run_net_command(program, {"usershare", "add", share.name, share.path, share.comment,
                                         share.read_only ? "Everyone:R" : "Everyone:F",
                                         share.guest_ok ? "guest_ok=y" : "guest_ok=n"});
  if (!added) return std::unexpected(change_error(added.error()));
  return {};
}

// Looser than validate_share_name on purpose of reach: a listed share whose name would be refused
// for a new one can still be removed.
std::expected<void, UserShareError> remove_user_share(const std::string& program, std::string_view name) {
  if (name.empty() || name.starts_with('-')) return std::unexpected(UserShareError{UserShareError::Kind::InvalidName, {}});
  auto removed = run_net_command(program, {"usershare", "delete", std::string(name)});
  if (!removed) return std::unexpected(change_error(removed.error()));
  return {};
}

bool renamed_share_needs_delete(std::string_view old_name, std::string_view new_name) {
  return folded(old_name) != folded(new_name);
}

// If adding fails, the old share is untouched. If removing the old name fails afterwards, the new
// share stays and the caller gets the removal's error.
std::expected<void, UserShareError> apply_share_change(const std::string& program,
                                                       const std::optional<UserShare>& requested,
                                                       const std::optional<std::string>& old_name) {
  // With neither a request nor an old name there is nothing to do, and that is a success.
  if (!requested) return old_name ? remove_user_share(program, *old_name) : std::expected<void, UserShareError>{};
  if (auto added = add_user_share(program, *requested); !added) return added;
  // Samba knows "Music" and "music" as one share: deleting the old name would delete the new one.
  if (old_name && *old_name != requested->name && renamed_share_needs_delete(*old_name, requested->name))
    return remove_user_share(program, *old_name);
  return {};
}

}  // namespace tw
