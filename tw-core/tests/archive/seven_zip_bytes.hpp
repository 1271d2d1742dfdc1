// Builders of 7z header bytes for the tests: numbers, coders, folders, streams and files info.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tw::seven_zip::test {

using Bytes = std::vector<std::uint8_t>;

// Takes ints so that callers can write plain literals; only the low byte of each is kept.
inline void put(Bytes& out, std::initializer_list<int> values) {
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
}
inline void put(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The variable-length number: leading one bits count the bytes that follow.
inline void num(Bytes& out, std::uint64_t value) {
  // With n extra bytes there is room for 7n + 7 bits. 100 fits in one byte, 0x64. 1000 needs n =
  // 1: the marker is 0x80, the high part is 1000 >> 8 = 3, and the bytes are 83 E8.
  int n = 0;
  while (n < 8 && value >= (std::uint64_t{1} << (7 * n + 7))) ++n;
  const std::uint8_t ones = static_cast<std::uint8_t>(0xFF00 >> n);
  // With eight extra bytes the first byte is all marker, and shifting a 64-bit value by 64 would
  // be undefined.
  const std::uint8_t high = n == 8 ? 0 : static_cast<std::uint8_t>(value >> (8 * n));
  out.push_back(ones | high);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
inline void le(Bytes& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A coder record; `ins`/`outs` above 1 make it a complex coder.
inline Bytes coder(const Bytes& id, const Bytes& props = {}, int ins = 1, int outs = 1) {
  Bytes out;
  const bool complex = ins != 1 || outs != 1;
  // The first byte holds the length of the id, with 0x10 for a complex coder and 0x20 when
  // properties follow. LZMA2 with the property 20 becomes 21 21 01 14: flags and length, id,
  // property size, property.
  out.push_back(
      static_cast<std::uint8_t>(id.size() | (complex ? 0x10 : 0) | (props.empty() ? 0 : 0x20)));
  put(out, id);
  if (complex) {
    num(out, static_cast<std::uint64_t>(ins));
    num(out, static_cast<std::uint64_t>(outs));
  }
  if (!props.empty()) {
    num(out, props.size());
    put(out, props);
  }
  return out;
}

// A folder of coders with its bind pairs and, when more than one, its packed stream indices.
inline Bytes folder(const std::vector<Bytes>& coders,
                    const std::vector<std::pair<int, int>>& binds = {},
                    const std::vector<int>& packed = {}) {
  Bytes out;
  // Only the number of coders is written. A reader works out how many bind pairs to expect from
  // the coders' output streams, so the caller has to pass a matching list, or a wrong one on
  // purpose.
  num(out, coders.size());
  for (const Bytes& c : coders) put(out, c);
  for (auto [i, o] : binds) {
    num(out, static_cast<std::uint64_t>(i));
    num(out, static_cast<std::uint64_t>(o));
  }
  for (int p : packed) num(out, static_cast<std::uint64_t>(p));
  return out;
}

inline const Bytes kLzma2 = {0x21};
inline const Bytes kLzma = {0x03, 0x01, 0x01};
inline const Bytes kAes = {0x06, 0xF1, 0x07, 0x01};
inline const Bytes kBcj2 = {0x03, 0x03, 0x01, 0x1B};

// The defaults agree with one another: one packed stream of 100 bytes feeds one LZMA2 folder that
// unpacks to 1000. A test that changes one list has to keep the others in step unless it wants a
// contradiction. unpack holds one inner list per folder, with a size for each coder output.
struct Streams {
  std::uint64_t pack_position = 0;
  std::vector<std::uint64_t> pack_sizes{100};
  std::vector<Bytes> folders{folder({coder(kLzma2, {20})})};
  std::vector<std::vector<std::uint64_t>> unpack{{1000}};
  std::vector<std::optional<std::uint32_t>> crcs;  // empty: no CRC section
  std::optional<Bytes> substreams;                 // the body between 0x08 and its 0x00
};

inline Bytes streams_info(const Streams& s) {
  Bytes out;
  put(out, {0x06});
  num(out, s.pack_position);
  num(out, s.pack_sizes.size());
  put(out, {0x09});
  for (std::uint64_t size : s.pack_sizes) num(out, size);
  // The first zero closes the packed streams section before the folders section opens; the
  // sections have to come in this order.
  put(out, {0x00, 0x07, 0x0B});
  num(out, s.folders.size());
  put(out, {0x00});
  for (const Bytes& f : s.folders) put(out, f);
  put(out, {0x0C});
  for (const auto& sizes : s.unpack)
    for (std::uint64_t size : sizes) num(out, size);
  if (!s.crcs.empty()) {
    put(out, {0x0A, 0x00});
    // One byte of flags, highest bit first, so there is room for eight folders. Checksums given
    // for the first and third of three make 0xA0, and only those two values follow.
    std::uint8_t bits = 0;
    for (std::size_t i = 0; i < s.crcs.size(); ++i)
      if (s.crcs[i]) bits |= static_cast<std::uint8_t>(0x80 >> i);
    out.push_back(bits);
    for (const auto& crc : s.crcs)
      if (crc) le(out, *crc, 4);
  }
  put(out, {0x00});
  if (s.substreams) {
    put(out, {0x08});
    put(out, *s.substreams);
    put(out, {0x00});
  }
  put(out, {0x00});
  return out;
}

// The size in front of the body lets a reader step over a property it does not know.
inline Bytes prop(int id, const Bytes& body) {
  Bytes out{static_cast<std::uint8_t>(id)};
  num(out, body.size());
  put(out, body);
  return out;
}

// The names property: UTF-16LE names, each closed by a zero unit unless `open_last`.
inline Bytes names(const std::vector<std::u16string>& list, bool open_last = false) {
  // The leading zero says that the names follow in place. The single name "a" gives the body 00 61
  // 00 00 00.
  Bytes body{0x00};
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (char16_t u : list[i]) le(body, u, 2);
    if (!(open_last && i + 1 == list.size())) le(body, 0, 2);
  }
  return prop(0x11, body);
}

inline Bytes files_info(std::size_t count, const std::vector<Bytes>& props) {
  // The count is written as given and not compared with the properties, so a header can claim more
  // files than it names.
  Bytes out{0x05};
  num(out, count);
  for (const Bytes& p : props) put(out, p);
  put(out, {0x00});
  return out;
}

// The section byte 0x04 is added here because streams_info() does not write it, while files_info()
// already starts with its own 0x05. With neither part the header is just 01 00.
inline Bytes header(const std::optional<Bytes>& streams, const std::optional<Bytes>& files) {
  Bytes out{0x01};
  if (streams) {
    put(out, {0x04});
    put(out, *streams);
  }
  if (files) put(out, *files);
  put(out, {0x00});
  return out;
}

}  // namespace tw::seven_zip::test
