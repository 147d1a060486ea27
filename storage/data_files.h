#pragma once
// The files of a data directory and the items of its archives, named in one
// place for the reader, veltrix-lookup, the compiler and its checks.
//
// A data directory holds one dictionary: the main one (stem "vurel") or the
// children's (stem "child"), each as
//   <stem>.qvn       archive of the entry documents "<stem>N.tmz" and of
//                    "title.tmz", "cpright.tmz" and "abbrlist.tmz"
//   <stem>wds.lst    word list
//   <stem>wds.ndx    occurrence index
// and beside it images.qvn (pictures of the children's dictionary, items
// "Image - E_D" and "Image(Large) - E_D" for entry E of document D), the
// three phonetic and symbol fonts, the background picture quorvane.wmf and
// the recordings under Sounds/.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace veltrix::storage::files {

inline constexpr std::string_view kMainStem = "vurel";
inline constexpr std::string_view kChildrenStem = "child";

inline std::string StemOf(bool children) {
  return std::string(children ? kChildrenStem : kMainStem);
}
inline std::string ArchiveName(std::string_view stem) {
  return std::string(stem) + ".qvn";
}
inline std::string WordListName(std::string_view stem) {
  return std::string(stem) + "wds.lst";
}
inline std::string IndexName(std::string_view stem) {
  return std::string(stem) + "wds.ndx";
}
// The item name of document `number`, "vurel12.tmz".
inline std::string DocumentItemName(std::string_view stem, unsigned number) {
  return std::string(stem) + std::to_string(number) + ".tmz";
}

inline constexpr const char* kImagesArchive = "images.qvn";
inline std::string PictureItemName(int entry, int document) {
  return "Image - " + std::to_string(entry) + "_" + std::to_string(document);
}
inline std::string LargePictureItemName(int entry, int document) {
  return "Image(Large) - " + std::to_string(entry) + "_" + std::to_string(document);
}

inline constexpr const char* kTitleDocument = "title.tmz";
inline constexpr const char* kCopyrightDocument = "cpright.tmz";
inline constexpr const char* kAbbreviationsDocument = "abbrlist.tmz";

inline constexpr const char* kBackgroundFile = "quorvane.wmf";
inline constexpr const char* kFontFiles[] = {"QVNPRO1.TTF", "QVNPRO2.TTF", "QVNSYM.TTF"};

// Recordings, without their extension (".16" or ".wav"): entry E of document
// D at "Sounds/waveDD/sndDDEEE", key sound N (1 ...) at "Sounds/orv(1000 + N)".
inline constexpr const char* kSoundsDirectory = "Sounds";
inline std::string EntryRecordingBase(int document, int entry) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/wave%02d/snd%02d%03d", kSoundsDirectory, document, document,
                entry);
  return name;
}
inline std::string KeySoundBase(int number) {
  return std::string(kSoundsDirectory) + "/orv" + std::to_string(number + 1000);
}

// Whether `name` is one that a build writes at the top of a data directory.
inline bool IsDataDirectoryName(std::string_view name) {
  for (const std::string_view stem : {kMainStem, kChildrenStem}) {
    if (name == ArchiveName(stem) || name == WordListName(stem) || name == IndexName(stem))
      return true;
  }
  for (const char* font : kFontFiles) {
    if (name == font) return true;
  }
  return name == kImagesArchive || name == kBackgroundFile || name == kSoundsDirectory;
}

}  // namespace veltrix::storage::files
