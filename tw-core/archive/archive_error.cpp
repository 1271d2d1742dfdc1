/*
 * Turns archive failures into translated user text, compares them, and wraps I/O and GIO errors as
 * archive errors. An error is a kind plus whichever payload that kind uses: an operation error, a
 * ZIP error, a name or leftovers. The text is looked up from these on each call and is not stored.
 * Leftovers hold their cause through a shared pointer, so errors can nest, and both the text and
 * the comparison follow that chain downwards.
 */
#include "tw-core/archive/archive_error.hpp"

#include <gio/gio.h>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/system_error/system_error.hpp"

namespace tw {

std::string ArchiveError::message() const {
  using enum Kind;
  // There is no default case, so a compiler that checks enum switches can point out a new kind
  // that has no text. Each case returns by itself.
  switch (kind) {
    case Cancelled:
      return translate("Operation cancelled.");
    case Operation:
      // An error built with of(Kind::Operation) has no operation value, so the optional is tested
      // before it is read.
      return operation ? operation->message() : translate("Operation cancelled.");
    // archive_worker_fault() answers with this kind too, so this text can also follow a worker
    // that stopped without a result.
    case TarDamaged:
      return translate("This archive is damaged or is not a TAR archive. Use an archive manager.");
    case Damaged7z:
      return translate("This 7z archive is damaged or incomplete. Use an archive manager.");
    case Encrypted7z:
      return translate(
          "This 7z archive is encrypted, which isn't supported. To open it, use a different "
          "archive "
          "app.");
    case MethodUnsupported7z:
      return translate(
          "This 7z archive uses a compression method that isn't supported. To open it, use a "
          "different archive app.");
    case Changed7z:
      return translate(
          "This 7z archive changed while it was read. Nothing was extracted. Open it again.");
    case DecoderMemory:
      return translate("This archive requires too much decoder memory. Use an archive manager.");
    case IsoDamaged:
      return translate(
          "This disc image is damaged or has no ISO 9660 file system. To open it, mount it "
          "instead.");
    // The limit is written into the sentence, as it is for the nesting depth, the 20 GiB total and
    // the 1,000,000 items below. A changed limit needs a changed sentence and catalogue entry.
    case TooManyMembers:
      return translate("The archive has more than 100,000 members. Use an archive manager.");
    case NamesTooLong:
      return translate(
          "The archive's file names are too long for the built-in viewer. Use an archive manager.");
    case ZipMethodUnsupported:
      return translate("This ZIP compression method needs an external archive manager.");
    case TruncatedMember:
      return translate("This archive member has a truncated size. Extraction stopped.");
    case Zip:
      // The ZIP detail is optional: check_members_apart, for one, returns the bare kind, which
      // then gets the general sentence.
      return zip ? zip_feature_error_text(*zip) : translate("The Compressed (zipped) Folder is invalid.");
    case ZipDirectoryTooLarge:
      return translate("ZIP directory is too large for the built-in viewer. Use an archive manager.");
    case ZipNotSeekable:
      return translate(
          "This share does not support seekable ZIP reading. Mount it locally or use an archive manager.");
    case InvalidFolder:
      return translate("Invalid archive folder.");
    case NotRegularMember:
      return translate("Choose a regular archive member.");
    case UnsafePreviewType:
      return translate(
          "This file type cannot be previewed safely. Use an archive manager to extract it intentionally.");
    case MemberMissingOrDuplicated:
      return translate("This archive member is missing or duplicated. Use an archive manager.");
    case MemberNotReadable:
      return translate("This archive member is a link, too large, or exceeds the decompression safety limit.");
    case DecompressionLimit:
      return translate("Decompression safety limit reached.");
    case PasswordRequired:
      return translate("This archive is password protected. Enter its password to open it.");
    case WrongPassword:
      return translate("The password is incorrect. Try again.");
    case ZipEncryptionUnsupported:
      return translate(
          "This ZIP uses an encryption method that isn't supported. To open it, use a different archive app.");
    case PerFileLimit:
      return translate("The archive exceeds the per-file decompression safety limit. Use an archive manager.");
    case RarUnreadable:
      return translate(
          "This RAR archive is damaged, encrypted or uses a feature that isn't supported. To open it, use a "
          "different archive app.");
    case RarEncrypted:
      return translate(
          "This RAR archive is encrypted, which isn't supported. To open it, use a different archive app.");
    case RarToolsMissing:
      return translate("Install libarchive-tools (bsdtar) or unar to open RAR archives.");
    case LinkEscapes:
      // The name is put in after translation. The catalogue key therefore stays the same for every
      // link, and a translation may place {name} where its grammar wants it.
      return translate_format("“{name}” is a link to a place outside the extracted folder. Nothing was extracted.",
                              {{"name", name}});
    case InvalidMemberName:
      return translate("The archive contains an invalid or overlong member name.");
    case UnsafeMemberPath:
      return translate("The archive contains an unsafe member path. Nothing was extracted.");
    case NestingTooDeep:
      return translate("The archive's nesting exceeds the 128-level safety limit.");
    case PathUnsafeForDestination:
      return translate("The archive contains a path unsafe for local/SMB extraction. Nothing was extracted.");
    case ReservedDeviceName:
      return translate("The archive contains a reserved device filename. Use an archive manager to inspect it.");
    case LinkOrSpecialFile:
      return translate(
          "The archive contains a symbolic link or special file. Nothing was extracted. Use an archive manager.");
    case InconsistentSizes:
      return translate("The archive contains inconsistent size metadata.");
    case TooManyEntries:
      return translate("The archive has too many entries for the built-in extractor.");
    case DuplicateNames:
      return translate("The archive contains duplicate filenames. Nothing was extracted.");
    case ConflictingPaths:
      return translate("The archive has conflicting or case-ambiguous paths. Nothing was extracted.");
    case TooManyPaths:
      return translate("The archive has too many paths for the built-in extractor.");
    case TotalSizeLimit:
      return translate("The archive exceeds the 20 GiB extraction limit. Use an archive manager.");
    case SizeLimitExceeded:
      return translate("The archive exceeded its declared size or the extraction safety limit.");
    case ShortWrite:
      return translate("The destination did not accept all extracted bytes.");
    case Message:
      // Returned without a lookup, so whoever calls ArchiveError::text() has to pass text that is
      // already translated, as unsafe_member_name() does.
      return name;
    case LinkNeedsNewFolder:
      return translate_format(
          "“{name}” is a link, and links are only extracted into a new folder. Nothing was extracted.",
          {{"name", name}});
    case ShareNotOpen:
      return translate("Open a network share before choosing it as an extraction destination.");
    case DestinationNotReal:
      return translate("Choose a real destination folder, not a link or server listing.");
    case DestinationExists:
      return translate(
          "The destination already exists. Choose a new folder name; existing files are never overwritten.");
    case ExtractionLeftovers:
    case CreationLeftovers: {
      // Each kind has its whole text as one literal. Building it from a shared ending would give
      // the catalogue keys it does not hold and would fix the word order for translators.
      const char* id = kind == ExtractionLeftovers
                           ? "{cause}\nIncomplete extraction remains at {staging_uri}. Inspect it before removing "
                             "it. {cleanup}"
                           : "{cause}\nThe incomplete archive remains at {staging_uri}. Inspect it before removing "
                             "it. {cleanup}";
      // left_behind() fills both values, but an error made with of() has neither. This test must
      // come before the dereference below.
      if (!leftovers || !leftovers->cause) return translate("Operation cancelled.");
      // The cause may be any archive error, so message() calls itself here. With a ShortWrite
      // cause the first line reads "The destination did not accept all extracted bytes.", and the
      // second gives the staging URI followed by the text of the failed cleanup.
      return translate_format(id, {{"cause", leftovers->cause->message()},
                                   {"staging_uri", leftovers->staging_uri},
                                   {"cleanup", leftovers->cleanup.message()}});
    }
    case NotWritableHere7z:
      return translate("A 7z archive cannot be written here. Create it in a local folder, then copy it here.");
    case NothingToCompress:
      return translate("Select files or folders to compress.");
    case TooManyItems:
      // One kind stands for two situations, and this sentence names both. ArchiveWriter::told()
      // does not use it: it knows which case it has and picks a narrower text.
      return translate(
          "Tidewell cannot compress more than 1,000,000 items or a file that grows while it is compressed. Use an "
          "archive manager.");
    case DuplicateSourceNames:
      return translate("Two selected items have the same name. Compress them from one folder.");
    case OutputExists:
      return translate("An item with this name already exists. Nothing was replaced.");
    case SourceChanged:
      return translate("An item changed while it was compressed. Nothing was created.");
    case EditUnsupported:
      return translate(
          "Tidewell can change only ZIP, TAR and 7z archives stored on this PC. Extract this archive to change its "
          "contents.");
    case EditReadOnly:
      return translate("This archive is read-only, so Tidewell cannot change it.");
    case EditEncrypted:
      return translate("This archive is password-protected, so Tidewell cannot change it. Use an archive manager.");
    case EditCannotKeep:
      return translate(
          "This archive holds items that Tidewell cannot keep when it changes the archive. Use an archive manager.");
    case EditConflict:
      return translate("Another program changed the archive while Tidewell was updating it. Your change was not saved.");
    case EditNameTaken:
      return translate_format("This archive already holds an item named {name}. Nothing was changed.", {{"name", name}});
    case EditMemberGone:
      return translate("An item is no longer in this archive. Refresh the folder and try again.");
    case RarRemoteNeedsBsdtar:
      return translate(
          "To open RAR archives on a network location, install libarchive-tools (bsdtar), or copy the archive "
          "to this computer.");
  }
  // Reached only if kind holds a value outside the enumeration, since every enumerator returns
  // above.
  return translate("Operation cancelled.");
}

// ArchiveError's defaulted comparison ends up here through its leftovers member, and this one
// calls it again for the causes, so two errors are equal only if their whole chains match.
bool operator==(const ArchiveLeftovers& a, const ArchiveLeftovers& b) {
  // Comparing shared pointers compares addresses, and two errors built separately never share one.
  // Equal addresses, or two nulls, settle it at once; otherwise both causes must exist and match
  // by value, and a single null makes them differ.
  const bool same_cause = a.cause == b.cause || (a.cause && b.cause && *a.cause == *b.cause);
  return same_cause && a.staging_uri == b.staging_uri && a.cleanup == b.cleanup;
}

// The cause moves to the heap because an ArchiveError cannot contain another by value. The kind is
// not checked here: with one other than the two leftover kinds, message() would not mention the
// leftovers.
ArchiveError ArchiveError::left_behind(Kind kind, ArchiveError cause, std::string staging_uri, NodeError cleanup) {
  ArchiveError error = of(kind);
  // The cause is const, so copies of the error can share it without one of them changing it for
  // the others.
  error.leftovers = ArchiveLeftovers{std::make_shared<const ArchiveError>(std::move(cause)), std::move(staging_uri),
                                     std::move(cleanup)};
  return error;
}

// Looks at the outer error only. Leftovers whose cause was a cancellation answer false, so the
// user still learns where the incomplete work lies.
bool ArchiveError::is_cancellation() const {
  return kind == Kind::Cancelled || (kind == Kind::Operation && operation && operation->kind == NodeError::Kind::Cancelled);
}

// The kind is Operation whatever the I/O error was. A cancellation is then recognised by
// is_cancellation() looking into the operation, not by the outer kind.
ArchiveError archive_error_from_io_failure(IoError error) {
  return ArchiveError::from_operation(io_error_user_text(std::move(error)));
}

ArchiveError archive_error_from_gio(GError* error) {
  // Cancellation is sorted out first so that it gets its own kind rather than an operation text.
  // This branch keeps nothing of the GError, so it frees it here.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return ArchiveError::of(ArchiveError::Kind::Cancelled);
  }
  // The pointer is handed on here, so this function must not free it as well, and the caller must
  // not use it afterwards.
  return ArchiveError::from_operation(io_error_from_glib(error));
}

}  // namespace tw
