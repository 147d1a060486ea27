/*
 * Turns a file, an archive item or a block of memory into a stream with signed 32-bit lengths and
 * positions, and adds a text buffer filled from a file or by writes. The streams clamp the counts
 * they ask for and the lengths they report, so a negative result means failure. In the buffer,
 * cursor marks the next character and count how many are left from there. ReadChar drains that
 * window and calls Refill when it runs empty; Write puts cursor back to 0 and appends behind
 * count.
 */
#include "storage/streams.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "storage/archive.h"

namespace veltrix::storage {
namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int32_t>::max();

// Counts and positions travel as signed 32-bit values; larger ones are
// clamped so that they never turn negative.
std::int32_t ClampToInt32(std::int64_t value) {
  return static_cast<std::int32_t>(std::min(value, kMaxPosition));
}

std::uint32_t ClampCount(std::uint32_t count) {
  return std::min<std::uint32_t>(count, static_cast<std::uint32_t>(kMaxPosition));
}

}  // namespace

TVirtualFile::TVirtualFile(const std::string& path, FileMode mode) : m_file(OpenFile(path, mode)) {}

void TVirtualFile::Close() {
  m_file.reset();
}

std::int32_t TVirtualFile::Length() {
  if (!m_file) return 0;
  const std::int64_t length = m_file->Length();
  return length < 0 ? 0 : ClampToInt32(length);
}

std::int32_t TVirtualFile::Seek(std::int32_t offset, SeekOrigin origin) {
  if (!m_file) return -1;
  const std::int64_t position = m_file->Seek(offset, origin);
  // A position past 2147483647 has no signed 32-bit form, so it is a failure; clamping would name
  // a place the file is not at.
  if (position < 0 || position > kMaxPosition) return -1;
  return static_cast<std::int32_t>(position);
}

std::int32_t TVirtualFile::Read(void* buffer, std::uint32_t count) {
  if (!m_file) return -1;
  const std::int64_t got = m_file->Read(buffer, ClampCount(count));
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t TVirtualDatabaseFile::Length() {
  return ClampToInt32(m_item.GetLength());
}

std::int32_t TVirtualDatabaseFile::Seek(std::int32_t offset, SeekOrigin origin) {
  std::uint32_t position = 0;
  // The item refuses an origin outside the enum.
  if (!m_item.Seek(offset, origin, position).ok()) return -1;
  return ClampToInt32(position);
}

std::int32_t TVirtualDatabaseFile::Read(void* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  if (!m_item.Read(buffer, ClampCount(count), done).ok()) return 0;
  return static_cast<std::int32_t>(std::min<std::uint32_t>(done, ClampCount(count)));
}

std::int32_t TVirtualMemory::Length() {
  return ClampToInt32(static_cast<std::int64_t>(m_bytes.size()));
}

std::int32_t TVirtualMemory::Seek(std::int32_t offset, SeekOrigin origin) {
  // Held in 64 bits so that adding the offset cannot overflow. With 10 bytes and the position at
  // 4, -6 from the current place gives -2 and lands on 0; 20 from the start lands on 10.
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kStart:
      base = 0;
      break;
    case SeekOrigin::kCurrent:
      base = m_position;
      break;
    case SeekOrigin::kEnd:
      base = static_cast<std::int64_t>(m_bytes.size());
      break;
    default:
      return -1;
  }
  // Clamped to 0 ... length, as an archive item does.
  const std::int64_t target = std::max<std::int64_t>(base + offset, 0);
  m_position = static_cast<std::uint32_t>(
      std::min<std::int64_t>(target, static_cast<std::int64_t>(m_bytes.size())));
  return ClampToInt32(m_position);
}

std::int32_t TVirtualMemory::Read(void* buffer, std::uint32_t count) {
  const std::size_t left = m_bytes.size() - std::min<std::size_t>(m_position, m_bytes.size());
  const std::size_t n = std::min<std::size_t>(ClampCount(count), left);
  // An empty vector or span may have a null data pointer, which memcpy must not get even for 0
  // bytes.
  if (n > 0) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += static_cast<std::uint32_t>(n);
  return static_cast<std::int32_t>(n);
}

BUFFile::BUFFile() : buffer(kBlockSize) {}

BUFFile::~BUFFile() = default;

bool BUFFile::Open(const std::string& path, FileMode mode) {
  handle = OpenFile(path, mode);
  if (!handle) return false;
  pushedBack = 0;
  atEof = false;
  count = 0;
  cursor = 0;
  Refill();
  return true;
}

void BUFFile::Close() {
  handle.reset();
}

void BUFFile::Refill() {
  cursor = 0;
  count = 0;
  if (handle) {
    const std::int64_t got =
        handle->Read(buffer.data(), std::min<std::size_t>(kBlockSize, buffer.size()));
    if (got > 0) count = static_cast<std::uint32_t>(got);
  }
  if (count == 0) atEof = true;
}

std::uint8_t BUFFile::ReadChar() {
  // 0 doubles as the mark for nothing pushed back. ReadNumber can therefore hand back the 0 it
  // gets at the end without adding a character.
  if (pushedBack != 0) {
    const std::uint8_t c = pushedBack;
    pushedBack = 0;
    return c;
  }
  if (count == 0) Refill();
  if (count == 0 || cursor >= buffer.size()) return 0;
  const std::uint8_t c = buffer[cursor++];
  --count;
  // Refill at once so that AtEnd is true as soon as the last character is out.
  if (count == 0) Refill();
  return c;
}

std::uint32_t BUFFile::ReadNumber() {
  std::uint32_t value = 0;
  for (;;) {
    const std::uint8_t c = ReadChar();
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      continue;
    }
    // One space after the number is swallowed, another character stays for the next read: "12 34"
    // gives 12 and then 34, "12,5" gives 12 with the comma still to come. Without digits the
    // result is 0.
    if (c != ' ') UnreadChar(c);
    return value;
  }
}

std::uint32_t BUFFile::Write(const void* data, std::uint32_t n) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Every character may need a carriage return in front of it.
  const std::uint64_t worst = static_cast<std::uint64_t>(count) + 2ull * n;
  if (worst > std::numeric_limits<std::uint32_t>::max()) return 0;

  auto grow = [this](std::uint64_t needed) -> bool {
    if (needed <= buffer.size()) return true;
    // Rounds up to whole steps: from 61440, a need of 61441 takes one step to 65536, a need of
    // 65537 takes two to 69632.
    const std::uint64_t steps = (needed - buffer.size() + kGrowStep - 1) / kGrowStep;
    try {
      buffer.resize(buffer.size() + steps * kGrowStep);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  };
  if (!grow(static_cast<std::uint64_t>(count) + n)) return 0;

  const std::uint32_t oldCursor = cursor;
  cursor = 0;
  std::uint32_t held = count;
  bool previousCR = lastWasCR;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint8_t c = bytes[i];
    // "a\nb" is stored as 4 characters. A "\r" that ended the previous call counts too, through
    // lastWasCR, so a pair split over two calls gets no second carriage return.
    if (c == '\n' && !previousCR) {
      if (!grow(static_cast<std::uint64_t>(held) + 1)) {
        // count and lastWasCR are still unchanged here, so the characters already copied lie
        // beyond the held text and are forgotten.
        cursor = oldCursor;
        return 0;
      }
      buffer[held++] = '\r';
    }
    if (!grow(static_cast<std::uint64_t>(held) + 1)) {
      cursor = oldCursor;
      return 0;
    }
    buffer[held++] = c;
    previousCR = c == '\r';
  }
  const std::uint32_t stored = held - count;
  count = held;
  lastWasCR = previousCR;
  return stored;
}

std::span<const std::uint8_t> BUFFile::Contents() const {
  const std::size_t start = std::min<std::size_t>(cursor, buffer.size());
  const std::size_t n = std::min<std::size_t>(count, buffer.size() - start);
  return {buffer.data() + start, n};
}

}  // namespace veltrix::storage
