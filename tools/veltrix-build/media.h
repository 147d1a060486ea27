#pragma once
// What a data directory carries besides its archives and word files: the three
// TrueType files, the background picture, the pronunciation key's recordings
// and, for the children's dictionary, the pictures archive and the entry recordings.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/veltrix-build/compiler.h"

namespace veltrix::build {

struct MediaSummary {
  std::uint64_t pictures = 0;
  std::uint64_t recordings = 0;
  std::string recordingsLeftOut;  // see BuildSummary
};

// `entryDocument`, `entryNumber` and `entryPosition` give, per entry of
// `source`, its document, its number there, and its word-list position
// (0xFFFFFFFF when the entry has no headword in the list).
bool WriteMedia(const SourceDocument& source, const BuildOptions& options,
                const std::vector<std::uint8_t>& entryDocument,
                const std::vector<std::int16_t>& entryNumber,
                const std::vector<std::uint32_t>& entryPosition, const std::string& directory,
                MediaSummary& summary, std::string& error);

}  // namespace veltrix::build
