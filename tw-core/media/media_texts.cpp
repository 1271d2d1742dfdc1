/*
 * Turns the numbers of a media record into translated rows of text. audio_rows builds its group in
 * a fixed order, and a number the record lacks adds no row. Its rows go through push_metadata_row,
 * which translates the label itself, so callers hand over the untranslated one.
 */
#include "tw-core/media/media_texts.hpp"

#include <format>

#include "tw-core/i18n/catalogue.hpp"
#include "tw-core/i18n/placeholders.hpp"
#include "tw-core/i18n/plural.hpp"  // trim_white_space

namespace tw {

void push_metadata_row(MetadataGroup& group, std::string_view label, std::string_view value) {
  // Unicode white space alone (a no-break or ideographic space) would show a blank row.
  if (trim_white_space(value).empty()) return;
  group.rows.push_back({translate(label), std::string(value)});
}

std::string format_bitrate(std::uint32_t bits_per_second) {
  // Widened to 64 bits first, so adding 500 cannot wrap near the top of the 32-bit range: 127,500
  // gives 128 and 127,499 gives 127.
  const std::uint64_t kilobits = (std::uint64_t(bits_per_second) + 500) / 1000;
  return fill_placeholders(translate("{value}kbps"), {{"value", std::to_string(kilobits)}});
}

std::string format_decimal(std::string_view number) {
  const std::string separator = translate_in_context("decimal separator", ".");
  std::string out;
  for (char c : number) {
    if (c == '.') out += separator;
    else out += c;
  }
  return out;
}

MetadataGroup MediaDetails::audio_rows() const {
  MetadataGroup group{translate("Audio"), {}};
  if (audio_bitrate) push_metadata_row(group, "Bit rate", format_bitrate(*audio_bitrate));
  if (channels) {
    const std::string text = *channels == 1   ? translate("1 (mono)")
                             : *channels == 2 ? translate("2 (stereo)")
                                              : std::to_string(*channels);
    push_metadata_row(group, "Channels", text);
  }
  if (sample_rate) {
    // Hertz become kilohertz with three decimals kept: 44100 gives 44.100 before the separator is
    // swapped.
    const std::string value = format_decimal(std::format("{:.3f}", double(*sample_rate) / 1000.0));
    push_metadata_row(group, "Audio sample rate", fill_placeholders(translate("{value} kHz"), {{"value", value}}));
  }
  return group;
}

}  // namespace tw
