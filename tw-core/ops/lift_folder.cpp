/*
 * Replaces a folder that holds nothing but one sub-folder with that sub-folder, by renaming. The
 * outer folder first moves to a private name, which frees its own, then the inner one moves up
 * beside it and the emptied outer folder is deleted. When a step fails, the outer folder is moved
 * back, or the outcome is rewritten to point at the private name.
 */
#include "tw-core/ops/lift_folder.hpp"

#include <format>

#include "tw-core/base/gobject.hpp"
#include "tw-core/gio_node/gio_node.hpp"
#include "tw-core/transfer/staged_name.hpp"

namespace tw {

namespace {

constexpr int kLastNumber = 100;

// One rename that never replaces: a name taken between a check and the rename (GIO's own
// move checks, then renames) would otherwise lose the empty folder that took it.
bool move_in_one_step(GFile* from, GFile* to, bool* exists = nullptr) {
  auto moved = GioNode(share(from)).move_to(GioNode(share(to)), nullptr);
  if (exists != nullptr) *exists = !moved && moved.error().kind == NodeError::Kind::Exists;
  return moved.has_value();
}

std::string uri_of(GFile* file) {
  char* text = g_file_get_uri(file);
  std::string result(text != nullptr ? text : "");
  g_free(text);
  return result;
}

}  // namespace

// Two reads are enough: the first must yield an entry and the second must reach the end without an
// error, since a failed read does not prove that the entry is alone. Hidden entries count too, and
// a symbolic link to a folder is not followed, so it is not taken for one.
std::optional<std::string> lone_subfolder_name(GFile* folder) {
  Ref<GFileEnumerator> listing = adopt(g_file_enumerate_children(
      folder, G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
      G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr));
  if (!listing) return std::nullopt;
  GError* error = nullptr;
  Ref<GFileInfo> first = adopt(g_file_enumerator_next_file(listing.get(), nullptr, &error));
  if (!first) {
    g_clear_error(&error);
    return std::nullopt;
  }
  Ref<GFileInfo> second = adopt(g_file_enumerator_next_file(listing.get(), nullptr, &error));
  const bool failed = error != nullptr;
  g_clear_error(&error);
  if (second || failed) return std::nullopt;
  const char* name = g_file_info_get_name(first.get());
  if (name == nullptr || !g_utf8_validate(name, -1, nullptr) || name[0] == '.' ||
      g_file_info_get_file_type(first.get()) != G_FILE_TYPE_DIRECTORY)
    return std::nullopt;
  return std::string(name);
}

ExtractionOutcome lift_lone_subfolder(const ExtractionOutcome& outcome) {
  if (outcome.keep_as_is) return outcome;
  Ref<GFile> received = adopt(g_file_new_for_uri(outcome.folder_uri.c_str()));
  Ref<GFile> parent = adopt(g_file_new_for_uri(outcome.parent_uri.c_str()));
  const std::optional<std::string> lone = lone_subfolder_name(received.get());
  if (!lone) return outcome;
  auto token = staging_token();
  if (!token) return outcome;
  Ref<GFile> aside = adopt(g_file_get_child(parent.get(), (".tidewell-extract-" + *token).c_str()));
  if (!move_in_one_step(received.get(), aside.get())) return outcome;
  Ref<GFile> inner = adopt(g_file_get_child(aside.get(), lone->c_str()));
  // The received folder's own name is free by now: if “Photos (2)” held “Photos” and another
  // “Photos” exists, number 2 gives “Photos (2)”.
  for (int number = 1; number <= kLastNumber; ++number) {
    const std::string name = number == 1 ? *lone : std::format("{} ({})", *lone, number);
    Ref<GFile> target = adopt(g_file_get_child(parent.get(), name.c_str()));
    bool exists = false;
    if (move_in_one_step(inner.get(), target.get(), &exists)) {
      (void)g_file_delete(aside.get(), nullptr, nullptr);
      ExtractionOutcome lifted = outcome;
      lifted.folder_uri = uri_of(target.get());
      lifted.folder_name = name;
      return lifted;
    }
    // Another number helps only against a taken name.
    if (!exists) break;
  }
  // Undoes the first move after a failed lift: with the old name back, the original outcome holds
  // again.
  if (move_in_one_step(aside.get(), received.get())) return outcome;
  // The content stays reachable in the private folder.
  ExtractionOutcome kept = outcome;
  kept.folder_uri = uri_of(aside.get());
  char* base = g_file_get_basename(aside.get());
  kept.folder_name = base != nullptr && g_utf8_validate(base, -1, nullptr) ? base : "";
  g_free(base);
  return kept;
}

ExtractionOutcome lift_if_same_name(const ExtractionOutcome& outcome) {
  Ref<GFile> received = adopt(g_file_new_for_uri(outcome.folder_uri.c_str()));
  // An empty optional is unequal to any name, so a folder without a lone sub-folder returns here
  // too.
  if (lone_subfolder_name(received.get()) != outcome.folder_name) return outcome;
  return lift_lone_subfolder(outcome);
}

}  // namespace tw
