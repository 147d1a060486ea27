#pragma once
// The dictionary compiler: entries in, a complete data directory out.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/archive.h"
#include "storage/picture.h"

#include "tools/veltrix-build/dictd_headwords.h"
#include "tools/veltrix-build/recordings.h"
#include "tools/veltrix-build/entry_model.h"
#include "tools/veltrix-build/source_format.h"

namespace veltrix::build {

struct BuildOptions {
  bool children = false;  // children's dictionary: child.qvn, images.qvn, recordings
  std::string outputDirectory;
  std::string sourceDirectory;           // pictures are found relative to it
  int level = 6;                         // compression level of the documents
  bool withMedia = true;                 // fonts, background, recordings (off in unit tests)
  // Where the three phonetic and symbol fonts are looked for, in order; the
  // first directory that holds all three is copied from.
  std::vector<std::string> fontDirectories;
  // The speech program of the recordings. Without it the data directory is
  // built without recordings (BuildSummary::recordingsLeftOut says why).
  SpeechOptions speech;
  std::uint32_t entriesPerDocument = 0;  // 0: chosen from the entry count
  // Threads that write and compress the documents; 0: one per core the
  // process may run on. The output is the same whatever the number.
  unsigned threads = 0;
  // Lets the output replace a directory that is not a data directory (never a
  // file or a link); without it only an empty directory or one holding an
  // archive and its word list is replaced.
  bool force = false;
  // Called after each step of writing the new directory and swapping it in
  // (tests stop the build there).
  std::function<void()> progress;
  // Asked after each step: true stops the build there, as a failure that
  // leaves the target as it was.
  std::function<bool()> cancelled;
  // Files written into the new directory (name, contents) before it is
  // swapped in, so that they arrive with it: a cache's record of its source.
  std::vector<std::pair<std::string, std::string>> extraFiles;
  // Swap an existing directory with the new one in one step where the file
  // system allows; false takes the two renames used where it does not (tests).
  bool exchange = true;
  // Decodes a picture file of the children's dictionary (PNG); the program
  // supplies it, since decoding needs the image library of the user interface.
  // Its error names the file.
  std::function<bool(const std::string& path, storage::DibImage& image, std::string& error)>
      loadPicture;
};

// Where the fonts are looked for, in this order: $VELTRIX_FONT_DIR, the
// installed tree the running program sits in (wherever it was moved), the
// build tree (fonts/ beside veltrix-build, also found from the other
// programs' folders beside it), the place the installed fonts belong. No
// path of the build tree is compiled in.
std::vector<std::string> FontDirectories();

struct BuildSummary {
  std::uint64_t entries = 0;
  std::uint64_t headwords = 0;
  std::uint64_t homographs = 0;          // headwords numbered "word (n)"
  std::uint64_t skippedHeadwords = 0;    // outside code page 1252 or too long
  std::uint64_t replacedCharacters = 0;  // text characters written as '?'
  std::uint64_t documents = 0;
  std::uint64_t pictures = 0;
  std::uint64_t recordings = 0;
  // Why the build made no recordings (the speech program is missing); empty
  // when it made them.
  std::string recordingsLeftOut;
  std::uint64_t occurrenceElements = 0;
  // Directories left beside the output by earlier builds that were stopped,
  // removed by this one.
  std::vector<std::string> removedLeftovers;
};

// Reads our source files into one document; "FILE:LINE: what" on failure.
bool LoadSources(const std::vector<std::string>& paths, SourceDocument& out, std::string& error);

// Reads a dictd database: each distinct definition becomes an entry whose
// headwords are the forms of its headword line and the index lines that name
// a form or phrase of it (what became of the keys goes to `counts`); the
// database information entries become the title and copyright documents.
// The definitions are converted on `threads` threads (0: one per core).
bool LoadDictd(const std::string& indexPath, const std::string& dataPath, SourceDocument& out,
               std::string& error, DictdHeadwordCounts* counts = nullptr, unsigned threads = 0);

// One item of an archive to write: its name and its stored bytes.
using ArchiveItem = std::pair<std::string, std::vector<std::uint8_t>>;

// An archive written item by item, in the order they are added; a
// compressed item's header carries the CRC and size of its content, as
// pictures need. A step that fails says why in `error`, naming the file (and
// the item), and leaves the archive closed.
class ArchiveWriter {
 public:
  explicit ArchiveWriter(std::string path);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;
  bool Open(std::string& error);
  bool Add(const std::string& name, const std::vector<std::uint8_t>& bytes, std::string& error);
  bool Close(std::string& error);

 private:
  bool Fail(std::uint16_t rc, std::string& error);
  std::string m_path;
  storage::TDataBase m_archive;
  bool m_open = false;
};

// Creates an archive holding `items` in this order (ArchiveWriter).
bool WriteArchive(const std::string& path, const std::vector<ArchiveItem>& items,
                  std::string& error);

// Writes the data directory. It is built in a directory of a unique name beside
// the target and swapped into place in one step where the file system allows
// (else the old directory moves aside until the new one is in place), so a
// failed or stopped build leaves no half-written directory and never leaves the
// target missing. An existing target is replaced only when it is empty or a data
// directory (it holds an archive and its word list), or, with `force`, any
// directory; anything else is refused before work begins. Leftovers of earlier
// stopped builds beside the target are removed once the new directory is in place.
bool BuildDataDirectory(const SourceDocument& source, const BuildOptions& options,
                        BuildSummary& summary, std::string& error);
// The same, letting go of the source's dictd text as soon as the documents
// are written, which lowers the build's peak memory.
bool BuildDataDirectory(SourceDocument&& source, const BuildOptions& options, BuildSummary& summary,
                        std::string& error);

}  // namespace veltrix::build
