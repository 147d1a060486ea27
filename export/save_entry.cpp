/*
 * Builds the bytes of a saved entry and the file names that go with them. SaveEntryFile has
 * SavedBytes make the whole output in memory, then passes it to storage::ReplaceFileContents in
 * one call. The name functions look for a dot only behind the last '/', so a dotted folder name is
 * not taken for an extension.
 */
#include "export/save_entry.h"

#include <optional>
#include <vector>

#include "storage/file.h"

namespace veltrix::exports {

std::string_view FileNamePartOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string NameForFileType(std::string_view name, std::string_view fileType) {
  std::string result(name);
  // The file-name part is a suffix of the path, so the difference in sizes is its index:
  // "/a.d/x.rtf" has 10 characters and "x.rtf" has 5, so the search starts at 5.
  const std::size_t nameStart = result.size() - FileNamePartOf(result).size();
  const std::size_t dot = result.find('.', nameStart);
  if (dot != std::string::npos) result.resize(dot);
  const std::size_t typeDot = fileType.find('.');
  if (typeDot != std::string_view::npos) {
    std::string_view extension = fileType.substr(typeDot);
    if (!extension.empty() && extension.back() == ')') extension.remove_suffix(1);
    result += extension;
  }
  return result;
}

std::string WithSaveExtension(std::string name, SaveFormat format) {
  if (FileNamePartOf(name).find('.') == std::string_view::npos)
    name += format == SaveFormat::kRtf ? ".rtf" : ".txt";
  return name;
}

std::string SavedBytes(SaveFormat format, const ExportPart* entry, const ExportPart* tail) {
  if (!entry) return {};
  if (format == SaveFormat::kRtf) {
    const std::optional<std::vector<std::uint8_t>> rtf = ExportRtf(*entry, tail);
    return rtf ? std::string(rtf->begin(), rtf->end()) : std::string();
  }
  const std::optional<std::string> text = ExportText(*entry, tail);
  if (!text) return {};
  // The text ends at its first zero byte, which is not written; a DOS text
  // file ends its lines with CR LF.
  std::string saved;
  // c_str() ends in a zero byte, so the loop stops even when the text holds none.
  for (const char* c = text->c_str(); *c != '\0'; ++c) {
    if (*c == '\n') saved += '\r';
    saved += *c;
  }
  return saved;
}

storage::Status SaveEntryFile(const std::string& path, SaveFormat format, const ExportPart* entry,
                              const ExportPart* tail) {
  return storage::ReplaceFileContents(path, SavedBytes(format, entry, tail),
                                      storage::DocumentFileMode());
}

}  // namespace veltrix::exports
