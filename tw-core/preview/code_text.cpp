/*
 * Turns a file's first bytes into preview text. The reader asks for one byte more than the limit,
 * and the cutter uses it to tell a longer file from one that just fits, then applies the byte
 * limit before the line limit. Line breaking is a separate pass over finished text.
 */
#include "tw-core/preview/code_text.hpp"

#include <glib.h>

#include "tw-core/base/gobject.hpp"
#include "tw-core/preview/preview_file.hpp"

namespace tw {

std::optional<CodePreview> cut_code_text(std::string_view bytes) {
  const bool over = bytes.size() > kCodeByteLimit;
  std::string_view kept = bytes.substr(0, std::min(bytes.size(), kCodeByteLimit));
  if (kept.find('\0') != std::string_view::npos) return std::nullopt;
  if (kept.starts_with("\xEF\xBB\xBF")) kept.remove_prefix(3);
  CodePreview preview;
  preview.text = lossy_utf8(kept);
  if (over) {
    // The limit may fall inside a line or a character, so the partial last line goes; a text
    // without a line feed is kept whole.
    if (const std::size_t last = preview.text.rfind('\n'); last != std::string::npos) preview.text.resize(last + 1);
  }
  std::size_t at = 0;
  std::size_t lines = 0;
  bool cut = false;
  while ((at = preview.text.find('\n', at)) != std::string::npos) {
    ++at;
    if (++lines == kCodeLineLimit) {
      // Exactly 20,000 lines with nothing after the last line feed is not a cut.
      cut = at < preview.text.size();
      preview.text.resize(at);
      break;
    }
  }
  preview.truncated = cut || over;
  return preview;
}

bool break_long_lines(std::string& text) {
  std::string out;
  bool broken = false;
  std::size_t run = 0;  // characters since the last line feed
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      run = 0;
    } else if ((byte & 0xC0) != 0x80) {
      // Tested before the character is counted, so a line of 4,096 characters stays whole and the
      // 4,097th starts a new piece. UTF-8 continuation bytes do not get here, so no character is
      // split.
      if (run == kCodeLongLine) {
        // Copying starts at the first break; a text without long lines is left untouched.
        if (!broken) out.assign(text, 0, i);
        broken = true;
        out += '\n';
        run = 0;
      }
      ++run;
    }
    if (broken) out += text[i];
  }
  if (broken) text = std::move(out);
  return broken;
}

std::optional<CodePreview> show_code_preview(const std::string& path, std::string_view extension, bool dark,
                                             GCancellable* cancellable) {
  (void)extension;
  (void)dark;
  UniqueFd fd = open_preview_file(path);
  if (!fd) return std::nullopt;
  std::optional<std::string> bytes = read_prefix(fd.get(), kCodeByteLimit + 1);
  if (!bytes || g_cancellable_is_cancelled(cancellable)) return std::nullopt;
  std::optional<CodePreview> preview = cut_code_text(*bytes);
  // The syntax is chosen and coloured by the card's source view, which works on the main
  // thread's buffer in its own time slices; the reader only names the uncoloured fallback.
  if (preview) preview->syntax_name = "Plain Text";
  return preview;
}

}  // namespace tw
