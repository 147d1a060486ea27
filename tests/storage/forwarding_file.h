#pragma once
// A file that passes every call on to the file it wraps. Test stand-ins
// derive from it and override only the calls they count or make fail.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "storage/file.h"

namespace veltrix::storage::testing {

class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : m_inner(std::move(inner)) {}
  std::int64_t Read(void* buffer, std::size_t count) override {
    return m_inner->Read(buffer, count);
  }
  std::int64_t Write(const void* buffer, std::size_t count) override {
    return m_inner->Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
    return m_inner->Seek(offset, origin);
  }
  std::int64_t Length() override { return m_inner->Length(); }
  bool Sync() override { return m_inner->Sync(); }

 private:
  std::unique_ptr<File> m_inner;
};

}  // namespace veltrix::storage::testing
