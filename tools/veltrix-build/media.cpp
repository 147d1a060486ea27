#include "tools/veltrix-build/media.h"

#include <filesystem>

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

// The fonts are built once with the project (target veltrix_fonts) and copied.
bool CopyFonts(const std::string& directory, std::string& error) {
  static const char* const kFonts[] = {"QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF"};
  const char* env = std::getenv("VELTRIX_FONT_DIR");
  const fs::path from = env != nullptr && *env != '\0' ? fs::path(env) : fs::path(VELTRIX_FONT_DIR);
  for (const char* font : kFonts) {
    std::error_code ec;
    fs::copy_file(from / font, fs::path(directory) / font, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = (from / font).string() + ": cannot be copied (build the veltrix_fonts target): " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteMedia(const SourceDocument& source, const BuildOptions& options,
                const std::vector<std::uint8_t>& entryDocument,
                const std::vector<std::int16_t>& entryNumber,
                const std::vector<std::uint32_t>& entryPosition, const std::string& directory,
                MediaSummary& summary, std::string& error) {
  (void)source;
  (void)options;
  (void)entryDocument;
  (void)entryNumber;
  (void)entryPosition;
  (void)summary;
  return CopyFonts(directory, error);
}

}  // namespace veltrix::build
