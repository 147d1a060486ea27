#pragma once
// Little-endian integer coding for every on-disk format of the project, and
// the big-endian reads of the TrueType tables the reader looks into.
//
// File bytes are never reinterpreted as structs: every field is decoded from
// its bytes with shifts, so alignment and host byte order never matter.
// The checked readers take the whole buffer and refuse an offset whose field
// would run past its end, so callers can bound-check and decode in one step.

#include <cstddef>
#include <cstdint>
#include <span>

namespace veltrix::storage {

inline std::uint16_t DecodeFixed16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t DecodeFixed32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// 3-byte little-endian values: word-list positions in occurrence lists and search results.
inline std::uint32_t DecodeFixed24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16);
}

inline void EncodeFixed16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void EncodeFixed24(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}

inline void EncodeFixed32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// True when `size` bytes starting at `offset` lie inside a buffer of `length`
// bytes. Written so that no addition can overflow, whatever the operands.
constexpr bool FitsIn(std::size_t length, std::uint64_t offset, std::uint64_t size) {
  return offset <= length && size <= length - offset;
}

// Checked reads: false (and `out` untouched) when the field does not fit.
inline bool ReadFixed16(std::span<const std::uint8_t> buf, std::uint64_t offset,
                        std::uint16_t& out) {
  if (!FitsIn(buf.size(), offset, 2)) return false;
  out = DecodeFixed16(buf.data() + offset);
  return true;
}

inline bool ReadFixed32(std::span<const std::uint8_t> buf, std::uint64_t offset,
                        std::uint32_t& out) {
  if (!FitsIn(buf.size(), offset, 4)) return false;
  out = DecodeFixed32(buf.data() + offset);
  return true;
}

// TrueType's big-endian fields: checked reads as above, and stores into a
// buffer the caller has sized.
inline bool ReadBig16(std::span<const std::uint8_t> buf, std::uint64_t offset,
                      std::uint16_t& out) {
  if (!FitsIn(buf.size(), offset, 2)) return false;
  const std::uint8_t* p = buf.data() + offset;
  out = static_cast<std::uint16_t>((p[0] << 8) | p[1]);
  return true;
}

inline bool ReadBig32(std::span<const std::uint8_t> buf, std::uint64_t offset,
                      std::uint32_t& out) {
  if (!FitsIn(buf.size(), offset, 4)) return false;
  const std::uint8_t* p = buf.data() + offset;
  out = (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
        (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
  return true;
}

inline void EncodeBig16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

inline void EncodeBig32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// Appends little-endian values to a growing byte vector (writers).
template <typename Bytes>
void PutFixed16(Bytes& out, std::uint16_t v) {
  std::uint8_t b[2];
  EncodeFixed16(b, v);
  out.insert(out.end(), b, b + 2);
}

template <typename Bytes>
void PutFixed24(Bytes& out, std::uint32_t v) {
  std::uint8_t b[3];
  EncodeFixed24(b, v);
  out.insert(out.end(), b, b + 3);
}

template <typename Bytes>
void PutFixed32(Bytes& out, std::uint32_t v) {
  std::uint8_t b[4];
  EncodeFixed32(b, v);
  out.insert(out.end(), b, b + 4);
}

}  // namespace veltrix::storage
