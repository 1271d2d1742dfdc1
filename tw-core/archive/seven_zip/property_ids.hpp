// Property ids of a 7z archive's header database, shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace tw::seven_zip {

enum Id : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kNames = 0x11,
  kCreationTime = 0x12,
  kAccessTime = 0x13,
  kModificationTime = 0x14,
  kAttributes = 0x15,
  kStartPosition = 0x18,
};

}  // namespace tw::seven_zip
