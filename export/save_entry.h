#pragma once
// Saving the entry on display to a file: the two file types of the save
// dialog, the names the dialog proposes, and the write itself.

#include <cstdint>
#include <string>
#include <string_view>

#include "export/rtf_writer.h"
#include "storage/result.h"

namespace veltrix::exports {

// The save dialog's file types, in filter order (index 1 and 2).
enum class SaveFormat : int { kRtf = 1, kText = 2 };
inline constexpr std::string_view kRtfFileType = "Rich Text Format (*.rtf)";
inline constexpr std::string_view kTextFileType = "DOS Text (*.txt)";
// The name proposed by the first save of a session.
inline constexpr std::string_view kInitialSaveName = "Veltrix.rtf";

// The file-name part of a path: the text after its last '/', or all of it.
std::string_view FileNamePartOf(std::string_view path);

// The name-box text after the user picks another file type: the name loses
// everything from the first '.' of its file-name part, then gains the type's
// extension (from the first '.' of the type's text, without a final ')').
// "Veltrix.rtf" + "DOS Text (*.txt)" is "Veltrix.txt"; "a.b.rtf" is "a.txt";
// "x" gains the extension.
std::string NameForFileType(std::string_view name, std::string_view fileType);

// `name` with ".rtf" or ".txt" appended when its file-name part has no '.'.
std::string WithSaveExtension(std::string name, SaveFormat format);

// The bytes a save writes: the RTF document, or the plain text up to (not
// including) its terminating zero with CR LF line ends. Empty without an entry (`entry` null)
// and when a converter ran out of memory.
std::string SavedBytes(SaveFormat format, const ExportPart* entry, const ExportPart* tail);

// Writes the entry to `path` in `format` through a temporary file in the same
// folder and a rename, so a failed write leaves whatever was there before.
// A new file gets 0666 less the umask, a replaced one keeps its mode. A
// failure is ReplaceFileContents' (storage/file.h), its errno the detail.
storage::Status SaveEntryFile(const std::string& path, SaveFormat format, const ExportPart* entry,
                              const ExportPart* tail);

}  // namespace veltrix::exports
