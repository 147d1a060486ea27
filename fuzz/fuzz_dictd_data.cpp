// dictd data files, plain or gzip-compressed (.dz), read through a file as
// the compiler reads them, under a small output limit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/veltrix-build/dictd.h"

using namespace veltrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    std::atexit([] {
      std::remove(("/tmp/veltrix-fuzz-dictd-" + std::to_string(getpid()) + ".dz").c_str());
    });
    return "/tmp/veltrix-fuzz-dictd-" + std::to_string(getpid()) + ".dz";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  constexpr std::uint64_t kLimit = 1u << 20;
  std::string text, error;
  if (build::ReadDictdData(path, text, error, kLimit))
    FUZZ_CHECK(text.size() <= kLimit);
  else
    FUZZ_CHECK(!error.empty());
  return 0;
}
