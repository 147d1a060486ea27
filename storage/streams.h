#pragma once
// Byte streams over archive items and files, and the buffered text file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/file.h"

namespace veltrix::storage {

class TDataBaseItem;

// Abstract byte stream. Destroying a stream does not close it: callers call
// Close first, then destroy it.
class TVirtual {
 public:
  virtual ~TVirtual() = default;
  virtual void Close() {}
  virtual std::int32_t Length() { return 0; }
  // The new position, -1 on failure (an origin outside the enum among them).
  virtual std::int32_t Seek(std::int32_t /*offset*/, SeekOrigin /*origin*/) { return 0; }
  // Bytes read (count may exceed 64 KiB); 0 at the end, -1 or 0 on failure.
  virtual std::int32_t Read(void* /*buffer*/, std::uint32_t /*count*/) { return 0; }
};

class TVirtualFile final : public TVirtual {
 public:
  TVirtualFile(const std::string& path, FileMode mode);
  bool IsOpen() const { return m_file != nullptr; }
  void Close() override;
  std::int32_t Length() override;
  std::int32_t Seek(std::int32_t offset, SeekOrigin origin) override;
  std::int32_t Read(void* buffer, std::uint32_t count) override;

 private:
  std::unique_ptr<File> m_file;
};

// Reads an archive item; the item is not owned and must outlive the stream.
class TVirtualDatabaseFile final : public TVirtual {
 public:
  explicit TVirtualDatabaseFile(TDataBaseItem& item) : m_item(item) {}
  void Close() override {}
  std::int32_t Length() override;
  std::int32_t Seek(std::int32_t offset, SeekOrigin origin) override;
  std::int32_t Read(void* buffer, std::uint32_t count) override;

 private:
  TDataBaseItem& m_item;
};

// A stream over bytes held in memory (document images, tests, writers that
// check their own output).
class TVirtualMemory final : public TVirtual {
 public:
  // Owns `bytes`.
  explicit TVirtualMemory(std::vector<std::uint8_t> bytes)
      : m_owned(std::move(bytes)), m_bytes(m_owned) {}
  // Reads `bytes` without copying them; they must outlive the stream.
  explicit TVirtualMemory(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
  TVirtualMemory(const TVirtualMemory&) = delete;
  TVirtualMemory& operator=(const TVirtualMemory&) = delete;
  std::int32_t Length() override;
  std::int32_t Seek(std::int32_t offset, SeekOrigin origin) override;
  std::int32_t Read(void* buffer, std::uint32_t count) override;

 private:
  std::vector<std::uint8_t> m_owned;
  std::span<const std::uint8_t> m_bytes;
  std::uint32_t m_position = 0;
};

// Buffered text file with a growing buffer. As an in-memory accumulator it
// turns lone line feeds into CR LF while writing and is read back with ReadChar.
class BUFFile {
 public:
  static constexpr std::uint32_t kBlockSize = 61440;
  static constexpr std::uint32_t kGrowStep = 4096;

  BUFFile();
  ~BUFFile();
  BUFFile(const BUFFile&) = delete;
  BUFFile& operator=(const BUFFile&) = delete;

  bool Open(const std::string& path, FileMode mode);  // false on failure
  void Close();
  std::uint8_t ReadChar();  // 0 when nothing is left
  void UnreadChar(std::uint8_t c) { pushedBack = c; }
  std::uint32_t ReadNumber();
  bool AtEnd() const { return atEof && count == 0; }
  std::uint32_t Write(const void* data, std::uint32_t n);  // characters stored, 0 on failure

  // The characters held after writing (what ReadChar would return from the start).
  std::span<const std::uint8_t> Contents() const;

  std::unique_ptr<File> handle;
  std::uint8_t pushedBack = 0;
  bool atEof = false;
  bool lastWasCR = false;
  std::vector<std::uint8_t> buffer;  // size() is the capacity
  std::uint32_t cursor = 0;          // index of the next character to read
  std::uint32_t count = 0;

 private:
  void Refill();
};

}  // namespace veltrix::storage
