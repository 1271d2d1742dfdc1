// Office documents as PDFs: one headless office-suite run at a time, in the sandbox, with the
// results kept in a cache folder by the file's identity. Interactive requests overtake and
// interrupt background ones. Everything blocks: call it on a worker.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tw-core/sandbox/sandbox.hpp"

namespace tw {

enum class ConversionFailure : std::uint8_t { Unavailable, NotAttempted, NotConvertible, TimedOut, Interrupted };

inline constexpr std::uint64_t kLargestConvertedSource = 104'857'600;
inline constexpr std::uint64_t kLargestCachedPdf = 67'108'864;

struct ConverterSetup {
  std::string office;  // the office suite's program
  SandboxRunner runner;
  std::string cache_folder;
  std::uint64_t time_limit_seconds = 15;
  std::vector<std::string> binds = {};  // the suite's own folders outside the system, read-only
};

class DocumentConverter {
 public:
  explicit DocumentConverter(ConverterSetup setup) : setup_(std::move(setup)) {}
  // The process's converter, made on first use: none without an office suite, pdftoppm or a
  // working sandbox with /proc.
  [[nodiscard]] static DocumentConverter* shared();

  // The path of a valid PDF of the source in the cache, or why there is none.
  [[nodiscard]] std::expected<std::string, ConversionFailure> convert(const std::string& source, bool background,
                                                                      GCancellable* cancellable);
  void remember_failure(const std::string& name, ConversionFailure kind);
  void release_slot();
  [[nodiscard]] const ConverterSetup& setup() const { return setup_; }

 private:
  struct Waiter {
    bool background;
    std::uint64_t ticket;
  };
  struct Running {
    std::string name;
    bool background;
    GCancellable* cancellable;  // held while running
  };
  enum class Turn : std::uint8_t { Run, Busy, Cancelled };
  [[nodiscard]] Turn wait_for_turn(const std::string& name, bool background, GCancellable* internal);
  [[nodiscard]] std::expected<std::string, ConversionFailure> run_office(const std::string& source,
                                                                         const std::string& name,
                                                                         GCancellable* internal);

  ConverterSetup setup_;
  std::mutex failures_mutex_;
  std::unordered_map<std::string, ConversionFailure> failures_;
  std::mutex timed_out_mutex_;
  std::set<std::string> timed_out_once_;
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::vector<Waiter> waiting_;
  std::optional<Running> running_;
  std::uint64_t next_ticket_ = 0;
};

// "1", NUL, the canonical path, NUL, "size:seconds.nanoseconds:device:inode".
[[nodiscard]] std::string document_cache_key(const std::string& canonical, std::uint64_t size, std::int64_t seconds,
                                             std::int64_t nanoseconds, std::uint64_t device, std::uint64_t inode);
// The SHA-256 of the key in lowercase hex, and ".pdf".
[[nodiscard]] std::string document_cache_name(const std::string& key);
// An XML or flat document, a ZIP, a compound file or RTF, by its first bytes.
[[nodiscard]] bool looks_like_document(std::span<const std::uint8_t> head);
// "%PDF-" first, "%%EOF" within the last 1,024 bytes.
[[nodiscard]] bool has_pdf_markers(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail);
// The office suite's profile settings: no macros, no updating of links, no first-run steps.
[[nodiscard]] std::string office_registry_modifications();
// The cached PDF when valid; its modification time is then set to now (the access time kept).
[[nodiscard]] std::optional<std::string> cached_pdf(const std::string& folder, const std::string& name);
// What a conversion left in its output folder: a regular file reached without any link, under
// the cached PDF's size bound, with the PDF markers.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_converted_pdf(const std::string& folder,
                                                                          const std::string& name);
// Stores the PDF (through a private temporary name), then prunes the folder to 256 PDFs and
// 512 MiB, oldest first, never the new one; temporary files an hour old go too.
[[nodiscard]] std::optional<std::string> store_cached_pdf(const std::string& folder, const std::string& name,
                                                          std::span<const std::uint8_t> bytes);
// The office suite's own program/soffice, as the system resolves it: what "soffice",
// "libreoffice" or a versioned launcher ("libreoffice24.8") on the search path leads to, else
// the suite in its usual folders when such a launcher is only a wrapper; empty when there is none.
[[nodiscard]] std::string find_office_program();
// The folders the suite installed at `root` needs in the sandbox: the root itself when it lies
// outside /usr, and the folders its links lead to elsewhere; 64 at most.
[[nodiscard]] std::vector<std::string> office_binds(const std::string& root);
// The converter's set-up when the suite, pdftoppm and a sandbox with /proc are all here; each
// missing piece is logged.
[[nodiscard]] std::optional<ConverterSetup> detect_office_setup();
// The entries of the folder whose names begin with "libreoffice", as paths, in the order read;
// none when the folder cannot be read.
[[nodiscard]] std::vector<std::string> office_launchers_in(const std::string& folder);
// "document-previews" in the program's folder of the user's cache folder.
[[nodiscard]] std::string document_cache_folder();

}  // namespace tw
