/*
 * Fills a data directory with its fonts, background picture, recordings and, for a children's
 * dictionary, pictures. WriteMedia runs the steps in a fixed order and stops at the first failure,
 * leaving the reason in `error` and the files already written in place. Pictures are decoded,
 * compressed and gathered in memory before their archive is written. Recordings are made on
 * several threads, but their results are counted and their errors reported on the calling thread,
 * in item order. FontDirectories supplies the search list that the caller puts into the options
 * beforehand.
 */
#include "tools/veltrix-build/media.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "storage/compress.h"
#include "storage/data_files.h"
#include "tools/veltrix-build/background.h"
#include "tools/veltrix-build/parallel.h"
#include "tools/veltrix-build/recordings.h"

namespace veltrix::build {

namespace fs = std::filesystem;

namespace {

// Has to equal the mark the caller stores in entryPosition; entries that carry it get neither a
// picture nor a recording.
constexpr std::uint32_t kNoPosition = 0xFFFFFFFFu;

// The fonts are built once with the project (target veltrix_fonts) and
// installed with the programs; they are copied from the first place that
// holds all three.
bool CopyFonts(const BuildOptions& options, const std::string& directory, std::string& error) {
  // The error_code form does not throw on a file system error, so a place that is missing or
  // unreadable merely counts as incomplete and the search goes on.
  const auto complete = [](const fs::path& from) {
    std::error_code ec;
    for (const char* font : storage::files::kFontFiles)
      if (!fs::is_regular_file(from / font, ec)) return false;
    return true;
  };
  std::string places;
  for (const std::string& place : options.fontDirectories) {
    if (!complete(place)) {
      places += (places.empty() ? "" : ", ") + place;
      continue;
    }
    for (const char* font : storage::files::kFontFiles) {
      std::error_code ec;
      fs::copy_file(fs::path(place) / font, fs::path(directory) / font,
                    fs::copy_options::overwrite_existing, ec);
      // A failed copy ends the search, although a later place might be complete too; only
      // incomplete places are passed over.
      if (ec) {
        error = (fs::path(place) / font).string() + ": cannot be copied: " + ec.message();
        return false;
      }
    }
    return true;
  }
  error = "the phonetic and symbol fonts (QVNPRO1.TTF, QVNPRO2.TTF, QVNSYM.TTF) are in none of: " +
          (places.empty() ? std::string("(no place given)") : places) +
          " (install them, or build the veltrix_fonts target)";
  return false;
}

bool WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the stream can be judged only after it. The failure
  // state persists, so this one test also covers a failed open or write.
  out.close();
  if (!out) error = path.string() + ": cannot be written: " + std::strerror(errno);
  return static_cast<bool>(out);
}

// The large form of a picture lives in "large/" beside it; without one the
// small picture serves both views.
std::string LargePicturePath(const std::string& small) {
  // For example, "pics/cat.png" looks for "pics/large/cat.png". If that cannot be examined,
  // exists() returns false and the small path is used.
  const fs::path p(small);
  const fs::path large = p.parent_path() / "large" / p.filename();
  std::error_code ec;
  return fs::exists(large, ec) ? large.string() : small;
}

// Decodes the file, encodes it as a DIB and compresses that into `item`. The caller must have made
// sure that loadPicture is set. A decoding error is left as the loader worded it; only a
// compression error is worded here.
bool PictureItem(const BuildOptions& options, const std::string& path, int level,
                 std::vector<std::uint8_t>& item, std::string& error) {
  storage::DibImage image;
  if (!options.loadPicture(path, image, error)) return false;
  const std::vector<std::uint8_t> dib = storage::EncodeDib(image);
  const storage::Status rc = storage::MakeCompressedItem(level, dib, storage::kKindPicture, item);
  if (!rc.ok()) error = path + ": cannot compress the picture: " + storage::DescribeCode(rc.code());
  return rc.ok();
}

bool WritePictures(const SourceDocument& source, const BuildOptions& options,
                   const std::vector<std::uint8_t>& entryDocument,
                   const std::vector<std::int16_t>& entryNumber,
                   const std::vector<std::uint32_t>& entryPosition, const fs::path& archivePath,
                   MediaSummary& summary, std::string& error) {
  std::vector<ArchiveItem> items;
  for (std::size_t e = 0; e < source.entries.size(); ++e) {
    const Entry& entry = source.entries[e];
    if (entry.picture.empty() || entryPosition[e] == kNoPosition) continue;
    // Tested inside the loop, so a dictionary whose entries have no pictures can be built without
    // a decoder.
    if (!options.loadPicture) {
      error = source.Origin(entry) +
              ": pictures need the build with the user interface (Qt) to be decoded";
      return false;
    }
    // Both names come from the entry's number and document, so these must be the same values the
    // entry has in the finished directory.
    const std::string small = storage::files::PictureItemName(entryNumber[e], entryDocument[e]);
    const std::string large =
        storage::files::LargePictureItemName(entryNumber[e], entryDocument[e]);
    std::vector<std::uint8_t> item;
    if (!PictureItem(options, entry.picture, 9, item, error)) return false;
    items.emplace_back(small, std::move(item));
    if (!PictureItem(options, LargePicturePath(entry.picture), 9, item, error)) return false;
    items.emplace_back(large, std::move(item));
    // Counts entries with a picture, not archive items: three such entries give 3 here and six
    // items.
    ++summary.pictures;
  }
  return WriteArchive(archivePath.string(), items, error);
}

}  // namespace

// The order is the order of preference, since CopyFonts takes the first complete place: the
// environment variable, then places relative to the running program, then the installed directory.
std::vector<std::string> FontDirectories() {
  std::vector<std::string> places;
  if (const char* env = std::getenv("VELTRIX_FONT_DIR"); env != nullptr && *env != '\0')
    places.emplace_back(env);
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  const std::size_t slash = self.rfind('/');
  if (!ec && slash != std::string::npos) {
    // Keeps the final slash, so names can simply be appended: "/opt/x/bin/veltrix-build" gives
    // "/opt/x/bin/" and then "/opt/x/bin/fonts".
    const std::string dir = self.substr(0, slash + 1);
    places.push_back(dir + VELTRIX_FONTS_FROM_BIN);
    places.push_back(dir + "fonts");
    places.push_back(dir + "../veltrix-build/fonts");
  }
  places.emplace_back(VELTRIX_FONTS_INSTALLED);
  return places;
}

bool WriteMedia(const SourceDocument& source, const BuildOptions& options,
                const std::vector<std::uint8_t>& entryDocument,
                const std::vector<std::int16_t>& entryNumber,
                const std::vector<std::uint32_t>& entryPosition, const std::string& directory,
                MediaSummary& summary, std::string& error) {
  const fs::path dir(directory);
  if (!CopyFonts(options, directory, error)) return false;
  if (!WriteBytes(dir / storage::files::kBackgroundFile, MakeBackground(options.children), error))
    return false;

  // The speech program runs for every recording, on as many cores as there
  // are. Recordings are an extra: without the program the directory is
  // complete without them, and the reader says so where it would play one.
  const SpeechOptions& speech = options.speech;
  // When false, both lists of recordings below stay empty and their parallel calls succeed at
  // once; the pictures are still written.
  const bool speaking = SpeechProgramFound(speech.program);
  if (!speaking)
    summary.recordingsLeftOut = speech.program + " was not found; install it (Debian package "
                                "espeak-ng) to make the recordings";
  // Each item carries its own error text, because `record` runs on worker threads and must not
  // write the shared `error` or `summary`.
  struct Made {
    bool ok = true;
    std::string error;
  };
  const auto record = [&](std::string_view text, const std::string& base) {
    Made made;
    made.ok = MakeRecording(text, base, speech, made.error);
    return made;
  };
  std::vector<int> keys;
  // Numbers without a key sound are left out here, which lets the worker use FindKeySound's result
  // without a null test.
  for (int n = 1; speaking && n <= kKeySoundCount; ++n)
    if (FindKeySound(n) != nullptr) keys.push_back(n);
  if (!MakeInParallelTakeInOrder(
          keys.size(), options.threads,
          [&](std::size_t i) {
            return record(FindKeySound(keys[i])->example, (dir / KeySoundBase(keys[i])).string());
          },
          [&](std::size_t, Made made) {
            // Runs on the calling thread, so `error` and `summary` need no lock. Returning false
            // keeps recordings not yet begun from being made.
            if (!made.ok) error = std::move(made.error);
            summary.recordings += made.ok ? 1 : 0;
            return made.ok;
          }))
    return false;
  if (!options.children) return true;

  if (!WritePictures(source, options, entryDocument, entryNumber, entryPosition,
                     dir / storage::files::kImagesArchive, summary, error))
    return false;
  // Maps the dense item index to the entry index: if the second of three entries has no position,
  // this holds 0 and 2. The error message below needs the same mapping to name the right entry.
  std::vector<std::size_t> spoken;
  for (std::size_t e = 0; speaking && e < source.entries.size(); ++e)
    if (entryPosition[e] != kNoPosition) spoken.push_back(e);
  return MakeInParallelTakeInOrder(
      spoken.size(), options.threads,
      [&](std::size_t i) {
        const std::size_t e = spoken[i];
        const Entry& entry = source.entries[e];
        // The entry's own sound text takes precedence over its first headword. front() needs at
        // least one headword, so an entry with a position and no sound text must have one.
        const std::string& text =
            entry.soundText.empty() ? entry.headwords.front() : entry.soundText;
        return record(text, (dir / EntryRecordingBase(entryDocument[e], entryNumber[e])).string());
      },
      [&](std::size_t i, Made made) {
        if (!made.ok) error = source.Origin(source.entries[spoken[i]]) + ": " + made.error;
        summary.recordings += made.ok ? 1 : 0;
        return made.ok;
      });
}

}  // namespace veltrix::build
