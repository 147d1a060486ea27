#pragma once
// veltrix-lookup, the reader without windows: it resolves the data directory
// and the settings as the reader does at start-up, chooses the dictionary the
// dictionary window would run with, opens its word list and occurrence index,
// and then prints an entry, a Boolean search, the entries that mention a
// headword, or the headwords the word box would offer for a prefix.
//
// The logic lives in this library so that tests run it with their own
// streams and environment; main() only hands over argv and the standard
// streams. Rendering an entry to PNG needs the typesetting engine over Qt, so
// it is plugged in from outside (LookupContext::renderPng), as is printing to
// PDF (LookupContext::renderPdf); a program without them hands such a command
// over to one that has them (LookupContext::drawElsewhere, renderer.h).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/environment.h"
#include "document/cp1252.h"
#include "document/tmz_file.h"
#include "storage/picture.h"

namespace veltrix::tools {

// Exit codes of the tool.
enum LookupExit : int {
  kLookupFound = 0,
  kLookupNotFound = 1,  // the word, position, query or prefix found nothing
  kLookupError = 2,     // bad command line, or a data file is missing or damaged
};

// Words offered by --complete unless --limit says otherwise.
inline constexpr std::uint32_t kDefaultCompletionLimit = 20;
// Width of a rendered entry unless --width says otherwise, and the bounds of --width.
inline constexpr int kDefaultPngWidth = 600;
inline constexpr int kMinPngWidth = 50;
inline constexpr int kMaxPngWidth = 10000;

// What the PNG renderer is given: one entry of a loaded document.
struct PngRequest {
  const document::TTMZFile* document = nullptr;
  std::uint32_t entry = 0;
  int width = kDefaultPngWidth;  // pixels
  std::string path;              // the file to write
  std::string dataDirectory;     // where the special faces' TrueType files are, ends in '/'
  // The entry's small picture (children's dictionary), drawn at the top right; or none.
  const storage::DibImage* picture = nullptr;
};
// Writes the PNG; false with `error` set when it could not.
using PngRenderer = std::function<bool(const PngRequest& request, std::string& error)>;

// What the PDF printer is given: one entry of a loaded document and the
// documents of its header and footer (either may be missing).
struct PdfRequest {
  const document::TTMZFile* document = nullptr;
  std::uint32_t entry = 0;
  std::string title;  // the headword, CP1252: the print job's title
  std::unique_ptr<document::TTMZFile> titleDocument;
  std::unique_ptr<document::TTMZFile> copyrightDocument;
  std::string path;           // the file to write
  std::string dataDirectory;  // where the special faces' TrueType files are, ends in '/'
};
// Writes the PDF; false with `error` set when it could not. Takes the documents.
using PdfRenderer = std::function<bool(PdfRequest& request, std::string& error)>;

struct LookupContext {
  std::ostream& out;  // entries and listings
  std::ostream& err;  // messages
  app::Environment environment;
  // The program file's full path: its directory is the default data directory.
  std::string programPath;
  // Null in a build without the typesetting output: --png is then refused.
  PngRenderer renderPng;
  // Whether `out` is a terminal: RTF then loses the control bytes a terminal
  // would act on (other output always does).
  bool outIsTerminal = false;
  // Null in a build without the typesetting output: --pdf is then refused.
  PdfRenderer renderPdf;
  // Where renderPng or renderPdf is null and a command draws, this runs the
  // command in a program that can draw instead, in place of this process. It
  // returns only when it could not, with the reason. Null: the command is
  // refused as above.
  std::function<std::string()> drawElsewhere;
  // Whether `err` is a terminal: a dictionary compiled on first use shows its
  // progress there.
  bool errIsTerminal = false;
};

// Runs one command; `args` excludes the program name.
int RunLookup(const std::vector<std::string>& args, LookupContext& context);

// The --help text.
std::string LookupUsage();

// --- Text conversion at the terminal edge -------------------------------------

// UTF-8 text from the command line as CP1252 bytes. False when the text is
// not valid UTF-8 or holds a character code page 1252 cannot write.
bool Utf8ToCp1252(std::string_view utf8, std::string& cp1252);

// CP1252 text as UTF-8.
std::string Cp1252ToUtf8(std::string_view cp1252);

// The filter of every text a tool prints to a terminal (document/cp1252.h).
using document::DropControls;

// A stretch of a document's text as UTF-8: ordinary faces through code page
// 1252, the special faces through their fallback letters.
std::string DocumentTextToUtf8(const document::TTMZFile& document, std::uint32_t position,
                               std::uint32_t length);

}  // namespace veltrix::tools
