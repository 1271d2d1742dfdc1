/*
 * Checks how errno numbers, GLib errors and IoError values become a status code with a sentence,
 * and how these lead on to network wording, sentences that name a file, and the kinds of NodeError
 * and ActionError. Most tests run a table of inputs through one loop, and system_status gives the
 * expected message for a code where the wording itself is not the subject. A GLib error given to
 * system_error_from_glib, file_error_text or the code functions is freed by the test afterwards,
 * while io_error_from_glib and gio_error_text are handed theirs with no pointer kept.
 */
#include "tw-core/system_error/system_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tw {
namespace {

// The message is copied as it stands and is no format string, so a percent sign in it survives.
// The caller owns the returned error.
GError* gio(int code, const char* message) { return g_error_new_literal(G_IO_ERROR, code, message); }

TEST(SystemStatusTable, HoldsFortyThreeDistinctMessagesEndingInTheUnspecifiedOne) {
  const auto table = system_status_table();
  // This must stop the test on a wrong size, because back() on an empty table would be undefined.
  ASSERT_EQ(table.size(), 43u);
  EXPECT_EQ(table.back().code, 0x80004005u);
  EXPECT_EQ(table.back().message, "Unspecified error");
  // A set drops duplicates, so a size equal to the table's proves that no code is listed twice.
  std::set<std::uint32_t> codes;
  for (const auto& s : table) codes.insert(s.code);
  EXPECT_EQ(codes.size(), 43u);
  // Only the two "cannot be reached" statuses share a message.
  EXPECT_EQ(system_status(0x800704CF).message, system_status(0x800704D0).message);
  // A code that the table lacks still gets an answer, the same one as its last entry stands for.
  EXPECT_EQ(system_status(0x12345678), unspecified_system_error());
}

// One errno number and its status code. Several numbers may share a code, as ENFILE and EMFILE do,
// so the mapping cannot be turned round.
struct ErrnoCase {
  int number;
  std::uint32_t code;
};

TEST(SystemErrorForErrno, MapsEveryListedNumberAndNothingElse) {
  const std::vector<ErrnoCase> cases = {
      {ENOENT, 0x80070002},    {ENFILE, 0x80070004},       {EMFILE, 0x80070004},
      {EPERM, 0x80070005},     {EACCES, 0x80070005},       {EBADF, 0x80070006},
      {ENOMEM, 0x80070008},    {EXDEV, 0x80070011},        {EROFS, 0x80070013},
      {ENOMEDIUM, 0x80070015}, {EBUSY, 0x80070020},        {ETXTBSY, 0x80070020},
      {ENOSYS, 0x80070032},    {EOPNOTSUPP, 0x80070032},   {EREMOTEIO, 0x8007003B},
      {EPIPE, 0x80070040},     {ECONNRESET, 0x80070040},   {ESTALE, 0x80070040},
      {EINVAL, 0x80070057},    {ENOSPC, 0x80070070},       {ETIMEDOUT, 0x80070079},
      {EILSEQ, 0x8007007B},    {ENOTEMPTY, 0x80070091},    {EEXIST, 0x800700B7},
      {ENAMETOOLONG, 0x800700CE}, {EFBIG, 0x800700DF},     {ENOTDIR, 0x8007010B},
      {EISDIR, 0x80070150},    {EIO, 0x8007045D},          {ENXIO, 0x8007048F},
      {ENODEV, 0x8007048F},    {ENOTCONN, 0x8007048F},     {ESHUTDOWN, 0x8007048F},
      {ECANCELED, 0x800704C7}, {ECONNREFUSED, 0x800704C9}, {ENETDOWN, 0x800704CF},
      {ENETUNREACH, 0x800704CF}, {EHOSTDOWN, 0x800704D0},  {EHOSTUNREACH, 0x800704D0},
      {ECONNABORTED, 0x800704D4}, {EDQUOT, 0x8007050F},    {EUCLEAN, 0x80070570},
      {ELOOP, 0x80070781},
  };
  // Remembers the listed numbers so that the second loop can demand that the rest have no status.
  std::set<int> mapped;
  for (const auto& c : cases) {
    const auto s = system_error_for_errno(c.number);
    // A missing status ends the whole test here, because the next lines dereference the optional.
    ASSERT_TRUE(s.has_value()) << c.number;
    EXPECT_EQ(s->code, c.code) << c.number;
    EXPECT_EQ(s->message, system_status(c.code).message);
    mapped.insert(c.number);
  }
  // Zero is in the range, so "no error" must give no status either. A number that gains a status
  // must also gain a row above, or this loop fails on it.
  for (int n = 0; n <= 140; ++n) {
    if (!mapped.contains(n)) {
      EXPECT_FALSE(system_error_for_errno(n).has_value()) << n;
    }
  }
}

// The code has a meaning only together with its error domain: 1 is G_IO_ERROR_NOT_FOUND in one and
// G_FILE_ERROR_ISDIR in another. Each table below is therefore run with a single domain.
struct DomainCase {
  int code;
  std::uint32_t status;
};

TEST(SystemErrorFromGlib, MapsGioCodesByTheirColumn) {
  // Codes may share a status, as EXISTS and WOULD_MERGE do. The last row shows that a code with no
  // closer match ends as the unspecified error, just like FAILED.
  const std::vector<DomainCase> cases = {
      {G_IO_ERROR_NOT_INITIALIZED, 0x80070001},   {G_IO_ERROR_NOT_FOUND, 0x80070002},
      {G_IO_ERROR_TOO_MANY_OPEN_FILES, 0x80070004}, {G_IO_ERROR_PERMISSION_DENIED, 0x80070005},
      {G_IO_ERROR_CLOSED, 0x80070006},            {G_IO_ERROR_PARTIAL_INPUT, 0x8007000D},
      {G_IO_ERROR_INVALID_DATA, 0x8007000D},      {G_IO_ERROR_READ_ONLY, 0x80070013},
      {G_IO_ERROR_NOT_MOUNTED, 0x80070015},       {G_IO_ERROR_BUSY, 0x80070020},
      {G_IO_ERROR_NOT_REGULAR_FILE, 0x80070032},  {G_IO_ERROR_NOT_MOUNTABLE_FILE, 0x80070032},
      {G_IO_ERROR_NOT_SUPPORTED, 0x80070032},     {G_IO_ERROR_HOST_NOT_FOUND, 0x80070035},
      {G_IO_ERROR_BROKEN_PIPE, 0x80070040},       {G_IO_ERROR_INVALID_ARGUMENT, 0x80070057},
      {G_IO_ERROR_NO_SPACE, 0x80070070},          {G_IO_ERROR_TIMED_OUT, 0x80070079},
      {G_IO_ERROR_INVALID_FILENAME, 0x8007007B},  {G_IO_ERROR_NOT_EMPTY, 0x80070091},
      {G_IO_ERROR_EXISTS, 0x800700B7},            {G_IO_ERROR_WOULD_MERGE, 0x800700B7},
      {G_IO_ERROR_FILENAME_TOO_LONG, 0x800700CE}, {G_IO_ERROR_NOT_DIRECTORY, 0x8007010B},
      {G_IO_ERROR_IS_DIRECTORY, 0x80070150},      {G_IO_ERROR_NOT_CONNECTED, 0x8007048F},
      {G_IO_ERROR_NO_SUCH_DEVICE, 0x8007048F},    {G_IO_ERROR_CANCELLED, 0x800704C7},
      {G_IO_ERROR_FAILED_HANDLED, 0x800704C7},    {G_IO_ERROR_CONNECTION_REFUSED, 0x800704C9},
      {G_IO_ERROR_NETWORK_UNREACHABLE, 0x800704CF}, {G_IO_ERROR_PROXY_FAILED, 0x800704CF},
      {G_IO_ERROR_PROXY_AUTH_FAILED, 0x800704CF}, {G_IO_ERROR_PROXY_NEED_AUTH, 0x800704CF},
      {G_IO_ERROR_PROXY_NOT_ALLOWED, 0x800704CF}, {G_IO_ERROR_HOST_UNREACHABLE, 0x800704D0},
      {G_IO_ERROR_TOO_MANY_LINKS, 0x80070781},    {G_IO_ERROR_NOT_SYMBOLIC_LINK, 0x80071126},
      {G_IO_ERROR_FAILED, 0x80004005},            {G_IO_ERROR_WOULD_BLOCK, 0x80004005},
  };
  for (const auto& c : cases) {
    // The message must hold no errno description, since a recognised text would win over the code
    // and the row would no longer test the code.
    GError* e = gio(c.code, "opaque failure");
    EXPECT_EQ(system_error_from_glib(e).code, c.status) << c.code;
    g_error_free(e);
  }
}

TEST(SystemErrorFromGlib, MapsFileAndResolverErrorsAndOtherDomains) {
  const std::vector<DomainCase> file_cases = {
      {G_FILE_ERROR_NOENT, 0x80070002}, {G_FILE_ERROR_MFILE, 0x80070004},
      {G_FILE_ERROR_NFILE, 0x80070004}, {G_FILE_ERROR_ACCES, 0x80070005},
      {G_FILE_ERROR_PERM, 0x80070005},  {G_FILE_ERROR_BADF, 0x80070006},
      {G_FILE_ERROR_NOMEM, 0x80070008}, {G_FILE_ERROR_ROFS, 0x80070013},
      {G_FILE_ERROR_TXTBSY, 0x80070020}, {G_FILE_ERROR_NOSYS, 0x80070032},
      {G_FILE_ERROR_PIPE, 0x80070040},  {G_FILE_ERROR_INVAL, 0x80070057},
      {G_FILE_ERROR_NOSPC, 0x80070070}, {G_FILE_ERROR_EXIST, 0x800700B7},
      {G_FILE_ERROR_NAMETOOLONG, 0x800700CE}, {G_FILE_ERROR_NOTDIR, 0x8007010B},
      {G_FILE_ERROR_ISDIR, 0x80070150}, {G_FILE_ERROR_IO, 0x8007045D},
      {G_FILE_ERROR_NXIO, 0x8007048F},  {G_FILE_ERROR_NODEV, 0x8007048F},
      {G_FILE_ERROR_LOOP, 0x80070781},  {G_FILE_ERROR_AGAIN, 0x80004005},
      {G_FILE_ERROR_FAILED, 0x80004005},
  };
  for (const auto& c : file_cases) {
    GError* e = g_error_new_literal(G_FILE_ERROR, c.code, "opaque failure");
    EXPECT_EQ(system_error_from_glib(e).code, c.status) << c.code;
    g_error_free(e);
  }
  // A resolver's "not found" concerns a host name, so it shares its status with
  // G_IO_ERROR_HOST_NOT_FOUND (0x80070035) and not with a missing file.
  const std::vector<DomainCase> resolver_cases = {
      {G_RESOLVER_ERROR_NOT_FOUND, 0x80070035},
      {G_RESOLVER_ERROR_TEMPORARY_FAILURE, 0x80070035},
      {G_RESOLVER_ERROR_INTERNAL, 0x8007003B},
  };
  for (const auto& c : resolver_cases) {
    GError* e = g_error_new_literal(G_RESOLVER_ERROR, c.code, "opaque failure");
    EXPECT_EQ(system_error_from_glib(e).code, c.status) << c.code;
    g_error_free(e);
  }
  // The number 1 would mean "not found" in the GIO domain. The unspecified result shows that the
  // domain is looked at and not the number alone.
  GError* other = g_error_new_literal(G_KEY_FILE_ERROR, 1, "opaque failure");
  EXPECT_EQ(system_error_from_glib(other), unspecified_system_error());
  g_error_free(other);
}

TEST(SystemErrorFromGlib, RecognisesThePlatformDescriptionInsideAMessageFirst) {
  // Another domain whose message ends in ENOENT's description.
  const std::string text = std::string("Could not open thing: ") + strerrordesc_np(ENOENT);
  // With an opaque message this domain gave the unspecified error above, so 0x80070002 can come
  // only from the text.
  GError* e = g_error_new_literal(G_KEY_FILE_ERROR, 4, text.c_str());
  EXPECT_EQ(system_error_from_glib(e).code, 0x80070002u);
  g_error_free(e);
  // The text beats the code: a GIO "failed" whose message names EACCES.
  const std::string denied = std::string("Error opening file /x: ") + strerrordesc_np(EACCES);
  // By its code alone this error would give 0x80004005, as the GIO table shows.
  GError* f = gio(G_IO_ERROR_FAILED, denied.c_str());
  EXPECT_EQ(system_error_from_glib(f).code, 0x80070005u);
  g_error_free(f);
}

// An empty code means that no description may be found in the text.
struct TextCase {
  std::string text;
  std::optional<std::uint32_t> code;
};

TEST(SystemErrorInText, FindsTheDescriptionInItsUsualPlaces) {
  // strerrordesc_np is glibc's untranslated description, so the expected texts do not change with
  // the locale of the run.
  const std::string enoent = strerrordesc_np(ENOENT);
  const std::string eacces = strerrordesc_np(EACCES);
  // The wrappings may be combined. In "failed to read ( ... ) (os error 13)" the number at the
  // end, the brackets and the spaces inside them must all come off before the description matches.
  // "prefix: " leaves an empty candidate, which matches nothing.
  const std::vector<TextCase> cases = {
      {enoent, 0x80070002},
      {"  " + enoent + "\n", 0x80070002},
      {"open /a/b: " + enoent, 0x80070002},
      {enoent + " (os error 2)", 0x80070002},
      {"failed to read (" + eacces + ")", 0x80070005},
      {"failed to read ( " + eacces + " ) (os error 13)", 0x80070005},
      {"x: y: " + eacces, 0x80070005},
      // The candidate is only what follows the last ": ".
      {eacces + ": something else", std::nullopt},
      {"Resource temporarily unavailable", std::nullopt},  // EAGAIN has no status
      {"", std::nullopt},
      {"prefix: ", std::nullopt},
      {"nothing familiar", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = system_error_in_text(c.text);
    if (c.code) {
      ASSERT_TRUE(found.has_value()) << c.text;
      EXPECT_EQ(found->code, *c.code) << c.text;
    } else {
      EXPECT_FALSE(found.has_value()) << c.text;
    }
  }
}

TEST(SystemErrorFromIo, NumberThenOwnTextThenKind) {
  // The number 2 is ENOENT, and a number that the errno table knows settles the result at once.
  EXPECT_EQ(system_error_from_io(IoError::from_errno(2)).code, 0x80070002u);
  // EAGAIN is not in the table, and its kind has no status either.
  EXPECT_EQ(system_error_from_io(IoError::from_errno(EAGAIN)), unspecified_system_error());
  // The kind Other alone gives 0x80004005, so this code shows that the text was matched against
  // the status messages. In the check after it the text has an extra "x " in front, so it does not
  // match and the kind NotFound decides.
  EXPECT_EQ(system_error_from_io(IoError::with_text(IoErrorKind::Other, "Access is denied.")).code,
            0x80070005u);
  // A text that merely contains a message is not the message.
  EXPECT_EQ(system_error_from_io(IoError::with_text(IoErrorKind::NotFound, "x Access is denied.")).code,
            0x80070002u);

  struct KindCase {
    IoErrorKind kind;
    std::uint32_t code;
  };
  // These errors carry neither a number nor a text, so only the kind can decide. InvalidFilename
  // takes the status of ENAMETOOLONG (0x800700CE), unlike G_IO_ERROR_INVALID_FILENAME, which takes
  // 0x8007007B.
  const std::vector<KindCase> kinds = {
      {IoErrorKind::NotFound, 0x80070002},        {IoErrorKind::PermissionDenied, 0x80070005},
      {IoErrorKind::OutOfMemory, 0x80070008},     {IoErrorKind::InvalidData, 0x8007000D},
      {IoErrorKind::UnexpectedEof, 0x8007000D},   {IoErrorKind::ReadOnlyFilesystem, 0x80070013},
      {IoErrorKind::ResourceBusy, 0x80070020},    {IoErrorKind::ExecutableFileBusy, 0x80070020},
      {IoErrorKind::Unsupported, 0x80070032},     {IoErrorKind::InvalidInput, 0x80070057},
      {IoErrorKind::StorageFull, 0x80070070},     {IoErrorKind::TimedOut, 0x80070079},
      {IoErrorKind::AlreadyExists, 0x800700B7},   {IoErrorKind::InvalidFilename, 0x800700CE},
      {IoErrorKind::Interrupted, 0x800704C7},     {IoErrorKind::WouldBlock, 0x80004005},
      {IoErrorKind::Other, 0x80004005},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(system_error_from_io(IoError::of_kind(k.kind)).code, k.code)
        << static_cast<int>(k.kind);
  }
}

TEST(NetworkErrorText, RewordsOnlyUnchangedNetworkStatuses) {
  struct Case {
    std::uint32_t from;
    std::uint32_t to;
  };
  // Seven statuses fold into 0x80070043 and one turns into 0x80070040. The last two rows have
  // equal columns: a status with no network wording comes back as it was.
  const std::vector<Case> cases = {
      {0x80070002, 0x80070043}, {0x80070003, 0x80070043}, {0x80070079, 0x80070043},
      {0x800704C9, 0x80070043}, {0x800704CF, 0x80070043}, {0x800704D0, 0x80070043},
      {0x800705B4, 0x80070043}, {0x800704D4, 0x80070040}, {0x80070005, 0x80070005},
      {0x80004005, 0x80004005},
  };
  for (const auto& c : cases) {
    const auto result = network_error_text(system_status(c.from));
    EXPECT_EQ(result, system_status(c.to)) << std::hex << c.from;
  }
  // The same code with its standard message becomes 0x80070043 in the first row. The message of
  // its own is what keeps this one unchanged, so the code alone must not decide.
  const SystemError custom{"The share went away.", 0x80070002};
  EXPECT_EQ(network_error_text(custom), custom);
}

TEST(SystemErrorText, KeepsOwnTextsAndReplacesTrailingDescriptions) {
  const std::string enoent = strerrordesc_np(ENOENT);
  struct Case {
    IoError error;
    std::string sentence;
  };
  // Only a description at the end is replaced, and the words before it stay: "reading /etc/x: " is
  // kept in front of the new sentence. A text with no known description is returned whole, even
  // when the kind has a sentence, as "Invalid ZIP offset." with NotFound shows.
  const std::vector<Case> cases = {
      {IoError::from_errno(ENOENT), "The system cannot find the file specified."},
      {IoError::of_kind(IoErrorKind::StorageFull), "There is not enough space on the disk."},
      {IoError::with_text(IoErrorKind::Other, "Access is denied."), "Access is denied."},
      {IoError::with_text(IoErrorKind::Other, "reading /etc/x: " + enoent),
       "reading /etc/x: The system cannot find the file specified."},
      {IoError::with_text(IoErrorKind::Other, "reading /etc/x: gone"), "reading /etc/x: gone"},
      {IoError::with_text(IoErrorKind::Other, enoent), "The system cannot find the file specified."},
      {IoError::with_text(IoErrorKind::NotFound, "Invalid ZIP offset."), "Invalid ZIP offset."},
  };
  for (const auto& c : cases) EXPECT_EQ(system_error_text(c.error), c.sentence);
}

TEST(FileErrorText, NamesTheFileTheMessageConcerns) {
  struct Case {
    const char* message;
    std::string sentence;
  };
  // A quoted name may be a path, a file URI, which is decoded to a path (%20 becomes a space), or
  // another URI, which is kept whole. Without quotes the path runs up to the colon, less one
  // bracketed group at its end: "/srv/d (x) (y)" gives "/srv/d (x)". With an unclosed or empty
  // quote, or no path at all, the sentence stands without a name.
  const std::vector<Case> cases = {
      {"Error opening file \u201C/srv/a.txt\u201D: Permission denied", "/srv/a.txt: Access is denied."},
      {"Error opening \u201Cfile:///srv/b%20c.txt\u201D: Permission denied",
       "/srv/b c.txt: Access is denied."},
      {"Error opening \u201Csmb://nas/share/x\u201D: nope", "smb://nas/share/x: Access is denied."},
      {"Unclosed \u201C/srv/a.txt: Permission denied", "Access is denied."},
      {"Empty \u201C\u201D: Permission denied", "Access is denied."},
      {"Error opening file /srv/a.txt: Permission denied", "/srv/a.txt: Access is denied."},
      {"Error removing /srv/d (x): failed", "/srv/d: Access is denied."},
      {"Error removing /srv/d (x) (y): failed", "/srv/d (x): Access is denied."},
      {"No path here: failed", "Access is denied."},
      {"Nothing at all", "Access is denied."},
  };
  for (const auto& c : cases) {
    // The code is the same in each row, so the part after the file name stays "Access is denied."
    // even where the message ends in "nope" or "failed".
    GError* e = gio(G_IO_ERROR_PERMISSION_DENIED, c.message);
    EXPECT_EQ(file_error_text(e), c.sentence) << c.message;
    // Naming the file affects the sentence only, and the status of the same error stays as it was.
    EXPECT_EQ(system_error_from_glib(e).code, 0x80070005u);
    g_error_free(e);
  }
}

TEST(IoErrorFromGlib, PicksTheKindByCodeAndTheSentenceWithTheFile) {
  using K = NodeError::Kind;
  // G_IO_ERROR_TIMED_OUT has a status of its own but no kind of its own here, so it falls to
  // Failed.
  const std::vector<std::pair<int, K>> cases = {
      {G_IO_ERROR_NOT_FOUND, K::NotFound},     {G_IO_ERROR_EXISTS, K::Exists},
      {G_IO_ERROR_NO_SPACE, K::NoSpace},       {G_IO_ERROR_PERMISSION_DENIED, K::PermissionDenied},
      {G_IO_ERROR_NOT_SUPPORTED, K::NotSupported}, {G_IO_ERROR_NOT_MOUNTED, K::NotMounted},
      {G_IO_ERROR_BUSY, K::Busy},              {G_IO_ERROR_CANCELLED, K::Cancelled},
      {G_IO_ERROR_TIMED_OUT, K::Failed},
  };
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(io_error_from_glib(gio(code, "x")).kind, kind) << code;
  }
  // The sentence stays empty, and message() supplies the fixed text in its place.
  const auto cancelled = io_error_from_glib(gio(G_IO_ERROR_CANCELLED, "Operation was cancelled"));
  EXPECT_TRUE(cancelled.sentence.empty()) << "a cancellation is not a failure";
  EXPECT_EQ(cancelled.message(), "Operation cancelled.");
  // The kind does not follow a G_FILE_ERROR code: this missing file is Failed, not NotFound,
  // although its sentence still comes from the right status. Code that branches on NotFound will
  // not match it.
  const auto other = io_error_from_glib(g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT,
                                                            "Failed to open \u201C/a\u201D: gone"));
  EXPECT_EQ(other, (NodeError{K::Failed, "/a: The system cannot find the file specified."}));
}

TEST(IoErrorUserText, PicksTheKindByTheIoKind) {
  using K = NodeError::Kind;
  // Unsupported and Interrupted become Failed here, although the GIO codes for "not supported" and
  // "cancelled" have kinds of their own in the test above.
  const std::vector<std::pair<IoErrorKind, K>> cases = {
      {IoErrorKind::NotFound, K::NotFound},         {IoErrorKind::PermissionDenied, K::PermissionDenied},
      {IoErrorKind::AlreadyExists, K::Exists},      {IoErrorKind::StorageFull, K::NoSpace},
      {IoErrorKind::ResourceBusy, K::Busy},         {IoErrorKind::ExecutableFileBusy, K::Busy},
      {IoErrorKind::Unsupported, K::Failed},        {IoErrorKind::Interrupted, K::Failed},
  };
  for (const auto& [io_kind, kind] : cases) {
    EXPECT_EQ(io_error_user_text(IoError::of_kind(io_kind)).kind, kind);
  }
  // The errno number has to yield a kind as well as a sentence, and no file name is put in front.
  EXPECT_EQ(io_error_user_text(IoError::from_errno(EACCES)),
            (NodeError{K::PermissionDenied, "Access is denied."}));
}

TEST(GioErrorText, PicksTheKindAndDropsTheSentenceOnlyForCancelled) {
  using K = ActionError::Kind;
  // G_IO_ERROR_EXISTS is Other here, while io_error_from_glib gives it the kind Exists.
  const std::vector<std::pair<int, K>> cases = {
      {G_IO_ERROR_NOT_MOUNTED, K::NotMounted},   {G_IO_ERROR_PERMISSION_DENIED, K::PermissionDenied},
      {G_IO_ERROR_NOT_FOUND, K::NotFound},       {G_IO_ERROR_NOT_DIRECTORY, K::NotDirectory},
      {G_IO_ERROR_NOT_SUPPORTED, K::NotSupported}, {G_IO_ERROR_NOT_CONNECTED, K::NotConnected},
      {G_IO_ERROR_EXISTS, K::Other},             {G_IO_ERROR_FAILED, K::Other},
  };
  for (const auto& [code, kind] : cases) {
    const auto failure = gio_error_text(gio(code, "x"));
    EXPECT_EQ(failure.kind, kind) << code;
    // Other must carry a sentence too, since the kind alone tells the user nothing.
    EXPECT_FALSE(failure.sentence.empty());
  }
  const auto cancelled = gio_error_text(gio(G_IO_ERROR_CANCELLED, "Operation was cancelled"));
  EXPECT_EQ(cancelled, ActionError::cancelled());
  EXPECT_EQ(cancelled.message(), "Operation cancelled.");
  // The sentence is the bare message, not the file form.
  EXPECT_EQ(gio_error_text(gio(G_IO_ERROR_NOT_FOUND, "Error opening \u201C/a\u201D: x")).sentence,
            "The system cannot find the file specified.");
  // The number 1 is "not found" only in the GIO domain, so this must not become NotFound.
  EXPECT_EQ(gio_error_text(g_error_new_literal(G_KEY_FILE_ERROR, 1, "x")).kind, K::Other);
}

// Both functions are asked about the same error. The one whose domain it is not answers
// kOtherErrorDomain, so each row has at most one real code.
TEST(ErrorCodes, ClampToTheirDomains) {
  struct Case {
    GQuark domain;
    int code;
    int gio;
    int file;
  };
  // GIO codes are kept from 0 to 47, and 48 becomes 0, which is G_IO_ERROR_FAILED. File codes are
  // kept up to 23, and 24 and above become G_FILE_ERROR_FAILED. They cannot fall back to 0 as the
  // GIO codes do, because 0 is G_FILE_ERROR_EXIST, a real failure.
  const std::vector<Case> cases = {
      {G_IO_ERROR, 1, 1, kOtherErrorDomain},    {G_IO_ERROR, 47, 47, kOtherErrorDomain},
      {G_IO_ERROR, 0, 0, kOtherErrorDomain},    {G_IO_ERROR, 48, 0, kOtherErrorDomain},
      {G_FILE_ERROR, 0, kOtherErrorDomain, 0},  {G_FILE_ERROR, 23, kOtherErrorDomain, 23},
      {G_FILE_ERROR, 24, kOtherErrorDomain, G_FILE_ERROR_FAILED},
      {G_FILE_ERROR, 99, kOtherErrorDomain, G_FILE_ERROR_FAILED},
      {G_KEY_FILE_ERROR, 1, kOtherErrorDomain, kOtherErrorDomain},
  };
  for (const auto& c : cases) {
    GError* e = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(gio_error_code(e), c.gio);
    EXPECT_EQ(file_error_code(e), c.file);
    g_error_free(e);
  }
}

TEST(ErrorTexts, FixedTextsOfCancelledAndNotPinnable) {
  // Cancelled and NotPinnable bring their wording with them and need no sentence, while Failed and
  // Message return the given sentence unchanged.
  EXPECT_EQ(NodeError::cancelled().message(), "Operation cancelled.");
  EXPECT_EQ(NodeError::failed("Boom.").message(), "Boom.");
  EXPECT_EQ((ActionError{ActionError::Kind::NotPinnable, {}}).message(),
            "Only folders and network shares can be pinned to Quick access.");
  EXPECT_EQ((ActionError{ActionError::Kind::Message, "Bad address."}).message(), "Bad address.");
  EXPECT_EQ(system_status(0x80070005).caption(), "Error 0x80070005: Access is denied.");
}

TEST(ErrorTexts, DiagnosticFormsQuoteAndEscapeTheSentence) {
  using Kind = NodeError::Kind;
  struct Case {
    NodeError error;
    const char* line;
  } cases[] = {
      {NodeError::cancelled(), "Cancelled"},
      {{Kind::NotFound, "a.txt: missing"}, "NotFound(\"a.txt: missing\")"},
      {{Kind::Failed, ""}, "Failed(\"\")"},
      {{Kind::Exists, "say \"hi\" \\ bye"}, "Exists(\"say \\\"hi\\\" \\\\ bye\")"},
      {{Kind::Busy, std::string("tab\tcr\rlf\nnul", 13) + '\0'}, "Busy(\"tab\\tcr\\rlf\\nnul\\0\")"},
      {{Kind::NoSpace, "bell\x07 and \u200b gone"}, "NoSpace(\"bell\\u{7} and \\u{200b} gone\")"},
      {{Kind::InsideSource, "Caf\u00e9 \u2014 \u201cn\u201d"}, "InsideSource(\"Caf\u00e9 \u2014 \u201cn\u201d\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.diagnostic_text(), c.line) << c.line;
  // With true the sentence goes on an indented line of its own, followed by a comma. The escapes
  // are the same as in the short form.
  EXPECT_EQ((NodeError{Kind::PermissionDenied, "no \"x\""}).diagnostic_text(true),
            "PermissionDenied(\n    \"no \\\"x\\\"\",\n)");
  // A cancellation has no sentence to set apart, so both forms are the same single word.
  EXPECT_EQ(NodeError::cancelled().diagnostic_text(true), "Cancelled");
}

// Where collect puts its lines, null while no test is gathering them. The test owns the vector and
// must clear this pointer before the vector goes out of scope.
std::vector<std::string>* g_lines = nullptr;
// Copies the message, since GLib's pointer is good only during the call. The null check drops a
// line that arrives when nothing is being gathered.
void collect(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  if (g_lines != nullptr) g_lines->emplace_back(message);
}

TEST(SystemErrorLogging, EveryConversionWritesOneDebugLine) {
  std::vector<std::string> lines;
  g_lines = &lines;
  // Such a handler sees messages sent through g_log and not those sent through g_log_structured,
  // so the conversions must log the first way for this test to see them. Other domains and levels
  // pass it by.
  const guint handler = g_log_set_handler("tidewell", G_LOG_LEVEL_DEBUG, collect, nullptr);
  // The percent sign checks that the message is logged as an argument: used as a format string, it
  // would be misread.
  GError* e = gio(G_IO_ERROR_BUSY, "Device busy 100%");
  (void)system_error_from_glib(e);
  g_error_free(e);
  (void)system_error_from_io(IoError::from_errno(ENOENT));
  // The handler goes first and the pointer second, so no later test writes into the local vector.
  g_log_remove_handler("tidewell", handler);
  g_lines = nullptr;
  // One line for each of the two conversions. A wrong count must end the test, because the checks
  // below index the vector.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "System error: Device busy 100%");
  EXPECT_EQ(lines[1], std::string("System error: ") + strerrordesc_np(ENOENT) + " (os error 2)");
}

}  // namespace
}  // namespace tw
