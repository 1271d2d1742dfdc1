/*
 * Turns counts and byte sizes into translated texts. Digits are grouped from two separate sources:
 * the catalogue's separator, looked up on each call, and the locale's NumberStyle, worked out once
 * from the environment. Both go through group, which is told by a rule where separators belong.
 * The size functions pick a binary unit, work out their digits in integer arithmetic and fill them
 * into a translated pattern, so that word order stays with the translation.
 */
#include "tw-core/format/number_text.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"

namespace tw {
namespace {

constexpr std::string_view kNoBreakSpace = "\u00a0";
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;
constexpr std::uint64_t kTiB = kGiB * 1024;

std::string decimal(std::uint64_t value) { return std::to_string(value); }

// Works byte by byte, which is sound for UTF-8 because a space byte never occurs inside a longer
// sequence. Callers run it on the pattern before filling the placeholders, so the values
// themselves are left as they are.
std::string with_no_break_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    if (ch == ' ')
      out.append(kNoBreakSpace);
    else
      out.push_back(ch);
  }
  return out;
}

std::string thousands_separator() {
  return translate_in_context("thousands separator", ",");
}

// The number only selects the plural form here; {bytes} stays in the text for the caller to fill
// with its own grouped digits.
std::string byte_words(std::uint64_t bytes) {
  return with_no_break_spaces(translate_plural("{bytes} byte", "{bytes} bytes", bytes));
}

// Inserts separator before each digit for which needs_separator(digits from there to the end).
template <typename Rule>
std::string group(std::uint64_t count, std::string_view separator, Rule needs_separator) {
  const std::string digits = decimal(count);
  std::string out;
  out.reserve(digits.size() + separator.size() * (digits.size() / 2));
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::size_t remaining = digits.size() - i;
    // The first digit never gets a separator in front, even where the rule holds: 123456 has 6
    // digits remaining at its start and becomes 123,456.
    if (i > 0 && needs_separator(remaining)) out.append(separator);
    out.push_back(digits[i]);
  }
  return out;
}

bool in(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Territory exceptions come before the language lists, so the order matters: es_MX leaves with a
// comma, while es_ES falls through to the list that gives a full stop. The views returned refer to
// string literals and stay valid after the call.
std::string_view separator_for(std::string_view language, std::string_view territory) {
  constexpr std::string_view kApostrophe = "\u2019";
  constexpr std::string_view kNarrow = "\u202f";
  // Names such as C or POSIX, an empty name and three-letter languages all get the comma.
  if (language.size() != 2) return ",";
  if (in(language, {"de", "it", "rm"}) && in(territory, {"CH", "LI"})) return kApostrophe;
  if (language == "de" && territory == "AT") return kNoBreakSpace;
  if (language == "pt" && in(territory, {"PT", "AO", "MZ"})) return kNoBreakSpace;
  if (language == "fr") return territory == "CA" ? kNoBreakSpace : kNarrow;
  if (language == "es") {
    if (territory == "419") return ",";
    if (territory == "CR") return kNoBreakSpace;
    if (in(territory, {"DO", "GT", "HN", "MX", "NI", "PA", "PE", "PR", "SV", "US"})) return ",";
  }
  if (in(language, {"az", "ca", "da", "de", "el", "es", "eu", "gl", "hr", "id", "is", "it",
                    "nl", "pt", "ro", "sl", "sr", "tr", "vi"}))
    return ".";
  if (in(language, {"be", "bg", "cs", "et", "fi", "hu", "kk", "lt", "lv", "nb", "nn", "no",
                    "pl", "ru", "sk", "sv", "uk"}))
    return kNoBreakSpace;
  return ",";
}

}  // namespace

std::string group_thousands(std::uint64_t count, std::string_view separator) {
  // A separator goes where a multiple of three digits remains: 1234567 is split at 6 and at 3
  // remaining, giving 1,234,567.
  return group(count, separator, [](std::size_t remaining) { return remaining % 3 == 0; });
}

std::string format_count(std::uint64_t count) {
  return group_thousands(count, thousands_separator());
}

std::string format_size(std::uint64_t bytes) {
  if (bytes < kKiB) {
    const std::string bytes_text = decimal(bytes);
    return fill_placeholders(translate_plural("{bytes} byte", "{bytes} bytes", bytes),
                             {{"bytes", bytes_text}});
  }
  std::uint64_t divisor;
  const char* unit_word;
  // The largest unit that the size reaches is taken, so the whole part is at least 1: 1,048,575
  // bytes still counts in KB and 1,048,576 is the first size in MB.
  if (bytes >= kTiB)
    divisor = kTiB, unit_word = "TB";
  else if (bytes >= kGiB)
    divisor = kGiB, unit_word = "GB";
  else if (bytes >= kMiB)
    divisor = kMiB, unit_word = "MB";
  else
    divisor = kKiB, unit_word = "KB";
  const std::string unit = translate(unit_word);
  // Below 100 units one decimal is shown. For 1,536 bytes, tenths is (30,720 + 1,024) / 2,048 =
  // 15, which splits into 1 and 5 for 1.5 KB.
  if (bytes / divisor < 100) {
    // 10 × bytes / divisor rounded half up; bytes is below 100 × 2^40 here, so no overflow.
    const std::uint64_t tenths = (20 * bytes + divisor) / (2 * divisor);
    const std::string whole = decimal(tenths / 10), fraction = decimal(tenths % 10);
    return translate_format("{whole}.{fraction} {unit}",
                            {{"whole", whole}, {"fraction", fraction}, {"unit", unit}});
  }
  // bytes / divisor rounded half up, without forming 2 × bytes.
  const std::uint64_t value = bytes / divisor + ((bytes % divisor) >= divisor - bytes % divisor ? 1 : 0);
  const std::string value_text = decimal(value);
  return translate_format("{value} {unit}", {{"value", value_text}, {"unit", unit}});
}

std::string format_size_compact(std::uint64_t bytes) {
  if (bytes < kKiB) {
    // Grouping matters even for plain bytes, since 1,000 to 1,023 are still below one KB.
    const std::string grouped = group_thousands(bytes, thousands_separator());
    return fill_placeholders(byte_words(bytes), {{"bytes", grouped}});
  }
  std::uint64_t divisor;
  const char* unit_word;
  // The unit changes at 1000 and not at 1024, which keeps the whole part to three digits below TB.
  // The first value of a new unit can therefore lie under 1: 1,024,000 bytes is 0.97 MB.
  if (bytes < 1000 * kKiB)
    divisor = kKiB, unit_word = "KB";
  else if (bytes < 1000 * kMiB)
    divisor = kMiB, unit_word = "MB";
  else if (bytes < 1000 * kGiB)
    divisor = kGiB, unit_word = "GB";
  else
    divisor = kTiB, unit_word = "TB";
  const std::string unit = translate(unit_word);
  // The product with 100 can exceed 64 bits for very large sizes, so it is formed in 128 bits; the
  // quotient fits again.
  const auto hundredths =
      static_cast<std::uint64_t>(static_cast<unsigned __int128>(bytes) * 100 / divisor);
  std::string value = decimal(bytes / divisor);
  // Digits are cut off, never rounded.
  if (hundredths <= 999) {
    const std::uint64_t cents = hundredths % 100;
    value += translate_in_context("decimal separator", ".");
    value.push_back(static_cast<char>('0' + cents / 10));
    value.push_back(static_cast<char>('0' + cents % 10));
  } else if (hundredths <= 9999) {
    value += translate_in_context("decimal separator", ".");
    value.push_back(static_cast<char>('0' + (hundredths % 100) / 10));
  }
  return fill_placeholders(with_no_break_spaces(translate("{value} {unit}")),
                           {{"value", value}, {"unit", unit}});
}

std::string format_byte_count(std::uint64_t bytes) {
  const std::string count = format_count(bytes);
  return fill_placeholders(byte_words(bytes), {{"bytes", count}});
}

// Only the space after {bytes} becomes a no-break space, which ties the number to its word. The
// space after {short} stays ordinary, so a line may still break between the two sizes.
std::string format_size_with_bytes(std::uint64_t bytes) {
  std::string pattern =
      translate_plural("{short} ({bytes} byte)", "{short} ({bytes} bytes)", bytes);
  constexpr std::string_view kSpaced = "{bytes} ";
  std::string joined;
  joined.reserve(pattern.size() + 4);
  // Copies the pattern piece by piece. A translation without a space after {bytes} passes through
  // unchanged.
  for (std::size_t pos = 0;;) {
    const std::size_t found = pattern.find(kSpaced, pos);
    if (found == std::string::npos) {
      joined.append(pattern, pos);
      break;
    }
    joined.append(pattern, pos, found - pos).append("{bytes}").append(kNoBreakSpace);
    pos = found + kSpaced.size();
  }
  const std::string short_text = format_size_compact(bytes);
  const std::string count = format_count(bytes);
  return fill_placeholders(joined, {{"short", short_text}, {"bytes", count}});
}

std::string format_file_folder_counts(std::uint64_t files, std::uint64_t folders) {
  const std::string files_text = format_count(files), folders_text = format_count(folders);
  return translate_format("{files} Files, {folders} Folders",
                          {{"files", files_text}, {"folders", folders_text}});
}

NumberStyle number_style_for_locale(std::string_view locale) {
  // Cuts off the character set and modifier: de_CH.UTF-8 becomes language de and territory CH,
  // which gives the apostrophe. Without either mark the whole name is kept.
  locale = locale.substr(0, locale.find_first_of("@."));
  const std::size_t underscore = locale.find('_');
  const std::string_view language = locale.substr(0, underscore);
  const std::string_view territory =
      underscore == std::string_view::npos ? std::string_view{} : locale.substr(underscore + 1);
  NumberStyle style;
  style.thousands_separator = separator_for(language, territory);
  // Indian grouping holds for any language in the territory IN, for the listed languages when no
  // territory is named, and for bn and ne in every territory.
  style.indian_grouping =
      territory == "IN" ||
      (language.size() == 2 && territory.empty() &&
       in(language, {"as", "bn", "gu", "hi", "kn", "ml", "mr", "ne", "or", "pa", "ta", "te"})) ||
      in(language, {"bn", "ne"});
  return style;
}

const NumberStyle& number_style() {
  // Never destroyed: worker threads may still read it while the process exits.
  static const auto& style = *new NumberStyle([] {
    std::string_view name;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
      const char* value = std::getenv(variable);
      // A variable that is empty or not valid UTF-8 counts as unset, and the next one is tried.
      // When none is usable the name stays empty, which gives commas in groups of three.
      if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr)) {
        name = value;
        break;
      }
    }
    return number_style_for_locale(name);
  }());
  return style;
}

std::string group_digits(const NumberStyle& style, std::uint64_t count) {
  if (!style.indian_grouping) return group_thousands(count, style.thousands_separator);
  // The last three digits form one group and those before them go in pairs: 1234567 is split at 5
  // and at 3 remaining, giving 12,34,567.
  return group(count, style.thousands_separator, [](std::size_t remaining) {
    return remaining == 3 || (remaining >= 5 && remaining % 2 == 1);
  });
}

std::string format_value_with_unit(bool has_size, std::uint64_t bytes) {
  if (!has_size) return {};
  // Rounds up by testing the remainder, because adding 1023 first could overflow. 0 bytes gives 0,
  // 1 byte gives 1 and 1,025 bytes gives 2.
  const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
  const std::string value = group_digits(number_style(), kilobytes);
  const std::string unit = translate("KB");
  return fill_placeholders(with_no_break_spaces(translate("{value} {unit}")),
                           {{"value", value}, {"unit", unit}});
}

}  // namespace tw
