/*
 * Turns GIO file information into SizeFacts, for one address or for each child of a folder. Both
 * routes request the same attributes and build their records in size_record_from_info. Errors
 * become GioFailure values, and a listing gives its records to the callback one by one without
 * storing them.
 */
#include "tw-core/sizes/size_facts.hpp"

#include "tw-core/base/gobject.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

namespace {

constexpr auto kNoFollow = G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS;

// Names on disk may hold any bytes; invalid sequences are replaced so the text is valid UTF-8.
// Null gives an empty string.
std::string valid_text(const char* text) {
  if (text == nullptr) return {};
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out(valid);
  g_free(valid);
  return out;
}

// A GIO cancellation during a listing is the cancelled outcome, not a failure.
std::expected<ListingOutcome, GioFailure> listing_failure(GError* error) {
  GioFailure failure = gio_error_text(error);
  if (failure.kind == GioFailure::Kind::Cancelled) return ListingOutcome::Cancelled;
  return std::unexpected(std::move(failure));
}

}  // namespace

// Attributes are tested before they are read because GIO getters give zero or null for missing
// ones, which would look like a real size of 0. Facts that are not reported stay empty.
SizeFacts size_record_from_info(GFile* file, GFileInfo* info) {
  SizeFacts facts;
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_SIZE)) {
    const goffset size = g_file_info_get_size(info);
    // goffset is signed; a negative size is left out, as the cast would turn -1 into the largest
    // 64-bit number.
    if (size >= 0) facts.size = static_cast<std::uint64_t>(size);
  }
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE)) {
    facts.allocated_size =
        g_file_info_get_attribute_uint64(info, G_FILE_ATTRIBUTE_STANDARD_ALLOCATED_SIZE);
  }
  gchar* uri = g_file_get_uri(file);
  facts.address = uri != nullptr ? uri : "";
  g_free(uri);
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_NAME)) {
    facts.name = valid_text(g_file_info_get_name(info));
  }
  if (g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM)) {
    facts.filesystem_id =
        valid_text(g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_ID_FILESYSTEM));
  }
  const bool is_symlink =
      g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK) &&
      g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_STANDARD_IS_SYMLINK);
  // Without a type, the symlink flag is the one clue left to the kind.
  if (!g_file_info_has_attribute(info, G_FILE_ATTRIBUTE_STANDARD_TYPE)) {
    facts.kind = is_symlink ? SizeFactsKind::Symlink : SizeFactsKind::Other;
    return facts;
  }
  const auto type = static_cast<GFileType>(
      g_file_info_get_attribute_uint32(info, G_FILE_ATTRIBUTE_STANDARD_TYPE));
  // The link test comes before the folder test, so an entry flagged as a link is not walked as a
  // folder even if its type says directory.
  if (is_symlink || type == G_FILE_TYPE_SYMBOLIC_LINK) {
    facts.kind = SizeFactsKind::Symlink;
  } else if (type == G_FILE_TYPE_DIRECTORY || type == G_FILE_TYPE_MOUNTABLE) {
    facts.kind = SizeFactsKind::Folder;
  } else if (type == G_FILE_TYPE_REGULAR) {
    facts.kind = SizeFactsKind::File;
  } else {
    facts.kind = SizeFactsKind::Other;
  }
  return facts;
}

std::expected<SizeFacts, GioFailure> query_size_facts(const std::string& address,
                                                      GCancellable* cancellable) {
  auto file = adopt(g_file_new_for_uri(address.c_str()));
  GError* error = nullptr;
  auto info = adopt(
      g_file_query_info(file.get(), kSizeFactsAttributes, kNoFollow, cancellable, &error));
  if (!info) return std::unexpected(gio_error_text(error));
  return size_record_from_info(file.get(), info.get());
}

// A callback that gives true ends the listing as Completed, even if cancellation arrives during
// that call, because its answer is tested first.
std::expected<ListingOutcome, GioFailure> list_child_size_facts(
    const std::string& address, GCancellable* cancellable, const SizeFactsCallback& callback) {
  auto folder = adopt(g_file_new_for_uri(address.c_str()));
  GError* error = nullptr;
  auto enumerator = adopt(g_file_enumerate_children(folder.get(), kSizeFactsAttributes, kNoFollow,
                                                    cancellable, &error));
  if (!enumerator) return listing_failure(error);

  std::expected<ListingOutcome, GioFailure> outcome = ListingOutcome::Completed;
  if (g_cancellable_is_cancelled(cancellable)) {
    outcome = ListingOutcome::Cancelled;
  } else {
    for (;;) {
      GError* next_error = nullptr;
      auto info =
          adopt(g_file_enumerator_next_file(enumerator.get(), cancellable, &next_error));
      // A null info means either the end or a failure, so the error is looked at first.
      if (next_error != nullptr) {
        outcome = listing_failure(next_error);
        break;
      }
      if (!info) break;
      auto child = adopt(g_file_enumerator_get_child(enumerator.get(), info.get()));
      if (callback(size_record_from_info(child.get(), info.get()))) break;
      if (g_cancellable_is_cancelled(cancellable)) {
        outcome = ListingOutcome::Cancelled;
        break;
      }
    }
  }
  // Closed without the cancellable, so a cancelled listing can still close its enumerator.
  g_file_enumerator_close(enumerator.get(), nullptr, nullptr);
  return outcome;
}

}  // namespace tw
