// dictd data files, plain or gzip-compressed (.dz), read through a file as
// the compiler reads them, under a small output limit; each input is read
// under a .dz name and a plain one.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/veltrix-build/dictd.h"

using namespace veltrix;

namespace {

// A scratch file of this process, removed at exit.
std::string ScratchPath(const char* extension) {
  return "/tmp/veltrix-fuzz-dictd-" + std::to_string(getpid()) + extension;
}

void Read(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  constexpr std::uint64_t kLimit = 1u << 20;
  std::string text, error;
  if (build::ReadDictdData(path, text, error, kLimit))
    FUZZ_CHECK(text.size() <= kLimit);
  else
    FUZZ_CHECK(!error.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes under both names: a .dz must be gzip, a plain name may be either.
  static const std::string packed = ScratchPath(".dz");
  static const std::string plain = ScratchPath(".dict");
  static const bool cleanup = [] {
    std::atexit([] {
      std::remove(packed.c_str());
      std::remove(plain.c_str());
    });
    return true;
  }();
  (void)cleanup;
  Read(packed, data, size);
  Read(plain, data, size);
  return 0;
}
