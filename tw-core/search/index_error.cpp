/*
 * Pairs each kind of index failure with the payload it carries and turns the pair back into text
 * for the user. The factories are what keep kind and payload in step; message() switches on the
 * kind and then looks the payload up by type. A payload of another type therefore gives an empty
 * text or an empty detail, not an exception.
 */
#include "tw-core/search/index_error.hpp"

#include <glib.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {

// For kinds whose text is fixed. With a kind such as Listing, which needs a payload, message()
// would come out empty.
IndexError IndexError::of(Kind kind) { return {kind, std::monostate{}}; }

IndexError IndexError::invalid(std::string text) { return {Kind::Invalid, std::move(text)}; }

IndexError IndexError::listing(ActionError error) { return {Kind::Listing, std::move(error)}; }

IndexError IndexError::io(std::filesystem::path path, IoError error) {
  return {Kind::Io, PrivateStorageError::System{std::move(error), std::move(path)}};
}

IndexError IndexError::database(int code, std::string description) {
  return {Kind::Database, DatabaseFailure{code, std::move(description)}};
}

IndexError IndexError::start_failed(IoError error) { return {Kind::StartFailed, std::move(error)}; }

IndexError IndexError::from_private_storage(PrivateStorageError error) {
  if (auto* refused = std::get_if<PrivateStorageError::Refused>(&error.value))
    return {Kind::StateFileRefused, std::move(*refused)};
  // std::get throws on a mismatch, so this line relies on the value being System once Refused has
  // been ruled out.
  return {Kind::Io, std::get<PrivateStorageError::System>(std::move(error.value))};
}

std::string IndexError::message() const {
  switch (kind) {
    case Kind::Invalid:
      if (const auto* text = std::get_if<std::string>(&payload)) return *text;
      return {};
    case Kind::ServerShareList:
      return translate("Open a share first. Cache a shared folder, not the server\u2019s share list.");
    case Kind::ConnectedDevice:
      return translate(
          "Connected-device search caching is not supported. Copy files to local storage before "
          "indexing them.");
    case Kind::NotEnabled: return translate("This folder is not enabled for caching.");
    case Kind::QueryTooLong: return translate("Search must be at most 512 characters.");
    case Kind::EmptySavedSearch: return translate("Type what to search for before saving the search.");
    case Kind::Cancelled: return translate("Operation cancelled.");
    case Kind::EntryLimit:
      return translate(
          "One-million-entry limit reached. Select smaller roots; additional entries were not indexed.");
    case Kind::TooLargeForAutomatic:
      return translate("This folder is too large to index automatically. Add it yourself to index it.");
    case Kind::FolderTooLarge: return translate("Directory exceeds the one-million-entry safety limit.");
    case Kind::TooManyNewDirectories:
      return translate("Many new directories appeared; use Refresh for a complete scan.");
    case Kind::Listing:
      if (const auto* e = std::get_if<ActionError>(&payload)) return e->message();
      return {};
    // The payload holds just the inner alternative, so a PrivateStorageError is rebuilt around a
    // copy to reuse its wording.
    case Kind::StateFileRefused:
      if (const auto* r = std::get_if<PrivateStorageError::Refused>(&payload))
        return PrivateStorageError{*r}.message();
      return {};
    case Kind::Io:
      if (const auto* s = std::get_if<PrivateStorageError::System>(&payload))
        return PrivateStorageError{*s}.message();
      return {};
    // The numeric code stays in the payload for callers; the text shows the description alone.
    case Kind::Database: {
      const auto* d = std::get_if<DatabaseFailure>(&payload);
      return translate_format("The search cache database failed: {error}",
                              {{"error", d != nullptr ? std::string_view(d->description) : ""}});
    }
    case Kind::StartFailed: {
      const auto* e = std::get_if<IoError>(&payload);
      // Held in a local so that the text outlives the formatting call below.
      const std::string error = e != nullptr ? e->description() : std::string();
      return translate_format("The search index could not start: {error}", {{"error", error}});
    }
  }
  // Reached when the kind holds a number outside the enum. The switch has no default, so compilers
  // can warn when a new kind lacks a case.
  return {};
}

}  // namespace tw
