/*
 * Turns one command line into one answer from a dictionary: an entry as text, markup or a drawn
 * file, or a list of headwords. The arguments become an Options record, Run settles the data
 * directory from it and opens a Dictionary around the reader model, and the chosen mode then
 * queries that model. Results go to the context's output stream and remarks to its error stream.
 * Failures travel as UsageError or DataError up to RunLookup, which turns them into a message and
 * an exit status. Text can be converted only once the dictionary is open, because the word list's
 * coding decides the conversion in both directions.
 */
#include "tools/veltrix-lookup/lookup_tool.h"

#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <system_error>

#include "app/back_record.h"
#include "app/profile.h"
#include "app/settings.h"
#include "app/startup.h"
#include "document/cp1252.h"
#include "export/clipboard_forms.h"
#include "export/rtf_writer.h"
#include "page/lookup.h"
#include "page/picture.h"
#include "page/reader.h"
#include "search/boolean_search.h"
#include "search/word_list.h"
#include "search/word_list_source.h"
#include "storage/archive.h"
#include "storage/data_files.h"
#include "tools/veltrix-build/dictionaries.h"
#include "storage/file.h"
#include "storage/result.h"
#include "storage/streams.h"

namespace veltrix::tools {
namespace {

namespace fs = std::filesystem;

// One name for both uses: the notice after an exported entry and the one that frames a PDF.
constexpr const char* kCopyrightItem = storage::files::kCopyrightDocument;

// --- Command line -------------------------------------------------------------

enum class Mode { kEntry, kSearch, kOccurrences, kComplete };
// kText is the default and is laid out by partText. kPng and kPdf go through the context's render
// callbacks, the remaining three through the exports functions.
enum class Format { kText, kAscii, kRtf, kHtml, kPng, kPdf };

// What ParseOptions gathered, with the numbers still as text: position, limit and width are parsed
// by the mode that uses them, so a bad number is reported only after the dictionary has opened. An
// empty optional means the option was not given, which is not the same as one given with an empty
// value.
struct Options {
  bool help = false;
  bool listDictionaries = false;
  Mode mode = Mode::kEntry;
  std::string operand;  // query, word or prefix of the listing modes
  // Goes with mode kEntry. Its presence tells an entry asked for by number from a looked-up word,
  // and leaves no place for a WORD argument.
  std::optional<std::string> position;
  Format format = Format::kText;
  // Arguments then reach the lookups byte for byte, without the UTF-8 check. The RTF, ASCII and
  // HTML branches do not consult it for their output.
  bool raw = false;
  std::string pngPath;
  std::string pdfPath;
  std::optional<std::string> width;
  std::optional<std::string> limit;
  std::optional<std::string> data;
  std::optional<std::string> dictionary;  // an installed dictionary's name
  // Not interpreted here; they are handed to the start-up rules ahead of the data directory.
  std::vector<std::string> readerSwitches;
  // At most two, in the order DATADIR WORD. Which of the two a single one is depends on the mode;
  // see dataPositional().
  std::vector<std::string> positionals;
};

// A fault in the command line. RunLookup prints it with the hint at --help, which a DataError does
// not get; both end in kLookupError. Neither type derives from std::exception, so a handler for
// that would miss them.
class UsageError {
 public:
  explicit UsageError(std::string text) : m_text(std::move(text)) {}
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// The reader's own switches: "/8", "/M" and their '-' forms, further characters allowed.
bool IsReaderSwitch(const std::string& arg) {
  // Only the first two characters decide, so "-8", "-M" and "/mono" all qualify, while a lone "/"
  // is too short.
  if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return false;
  const char second = arg[1];
  // A long option has '-' as its second character and never matches, so the caller can test for
  // switches before it looks at long names.
  if (second != '8' && second != 'm' && second != 'M') return false;
  // A '/' argument naming something on disk is a data directory, as in the reader.
  return arg[0] == '-' || !app::PathExistsOnDisk(arg);
}

// Walks the arguments once from left to right, then checks the combinations that need the whole
// line. It throws UsageError at the first fault. Numbers and directories are not examined here
// beyond being present or empty.
Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  // kEntry and kText are defaults as well as choices, so the values alone cannot tell whether an
  // option was given. These flags can: "--position 5 --search x" is refused although the first
  // option leaves the mode at kEntry.
  bool modeGiven = false;
  bool formatGiven = false;
  // Repeating the same option fails as well, since the flag is tested and not the mode.
  auto setMode = [&](Mode mode, const std::string& name) {
    if (modeGiven)
      throw UsageError(
          "only one of --search, --occurrences, --complete and --position can be given (" + name +
          ")");
    modeGiven = true;
    options.mode = mode;
  };
  // Works as setMode does: "--rtf --rtf" is refused just like "--rtf --html".
  auto setFormat = [&](Format format, const std::string& name) {
    if (formatGiven)
      throw UsageError("only one of --rtf, --ascii, --html, --png and --pdf can be given (" + name +
                       ")");
    formatGiven = true;
    options.format = format;
  };

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An argument of fewer than two characters, such as "-" or an empty one, counts as a word and
    // not as an option. The '/' switches do not begin with '-', so they are sorted out in this
    // branch; after "--" even "/8" is a plain argument.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
      if (!optionsEnded && IsReaderSwitch(arg))
        options.readerSwitches.push_back(arg);
      else
        options.positionals.push_back(arg);
      continue;
    }
    // Only the first "--" ends the options. A second one takes the branch above and is kept as an
    // argument.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Catches the '-' forms before the option names are compared; otherwise "-m" would end as an
    // unknown option.
    if (IsReaderSwitch(arg)) {
      options.readerSwitches.push_back(arg);
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      // Parsing goes on, so a fault later in the line is reported instead of the help text.
      options.help = true;
      continue;
    }
    if (arg == "--list-dictionaries") {
      options.listDictionaries = true;
      continue;
    }
    // "--limit=5" becomes the name "--limit" and the inline value "5". The split is at the first
    // '=', so the value may hold more of them. Short options are not split: "-d=x" stays whole and
    // is unknown.
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (const std::size_t equals = arg.find('=');
        arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      inlineValue = arg.substr(equals + 1);
    }
    // Yields the inline value, or else consumes the next argument by moving the loop's index, so
    // an option must call it no more than once. The next argument is taken whatever it looks like:
    // "--search --rtf" searches for "--rtf".
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      return args[++i];
    };
    // Even "--rtf=" fails, because an empty inline value is still a value.
    auto noValue = [&] {
      if (inlineValue) throw UsageError(name + " takes no value");
    };

    if (name == "-d" || name == "--dictionary") {
      // A second --dictionary or --data is refused, whereas a repeated --limit or --width simply
      // replaces the earlier one.
      if (options.dictionary) throw UsageError("--dictionary given twice");
      options.dictionary = value();
      if (options.dictionary->empty()) throw UsageError("--dictionary needs a name");
    } else if (name == "--data") {
      if (options.data) throw UsageError("--data given twice");
      options.data = value();
      if (options.data->empty()) throw UsageError("--data needs a directory");
    } else if (name == "--search") {
      // The mode is claimed before the value is read, so a second mode option is reported as such
      // even when its value is missing too.
      setMode(Mode::kSearch, name);
      options.operand = value();
    } else if (name == "--occurrences") {
      setMode(Mode::kOccurrences, name);
      options.operand = value();
    } else if (name == "--complete") {
      setMode(Mode::kComplete, name);
      options.operand = value();
    } else if (name == "--position") {
      setMode(Mode::kEntry, name);
      // Kept as text, and even an empty one sets the optional; entry() then refuses it as a
      // number.
      options.position = value();
    } else if (name == "--limit") {
      options.limit = value();
    } else if (name == "--rtf") {
      noValue();
      setFormat(Format::kRtf, name);
    } else if (name == "--ascii") {
      noValue();
      setFormat(Format::kAscii, name);
    } else if (name == "--png") {
      // The format is claimed before the file name is read, so a clash of formats is reported
      // ahead of a missing name.
      setFormat(Format::kPng, name);
      options.pngPath = value();
      if (options.pngPath.empty()) throw UsageError("--png needs a file name");
    } else if (name == "--html") {
      noValue();
      setFormat(Format::kHtml, name);
    } else if (name == "--pdf") {
      setFormat(Format::kPdf, name);
      options.pdfPath = value();
      if (options.pdfPath.empty()) throw UsageError("--pdf needs a file name");
    } else if (name == "--width") {
      options.width = value();
    } else if (name == "--raw") {
      noValue();
      options.raw = true;
    } else {
      // Quotes the whole argument, including an inline value that was split off.
      throw UsageError("unknown option '" + arg + "'");
    }
  }

  // Options may come in any order, so these combinations are judged only after the loop: "--width
  // 300 --png f" is as good as the reverse. The flag is tested here because the format alone would
  // not show whether one had been asked for.
  if (options.mode != Mode::kEntry && formatGiven)
    throw UsageError(
        "--rtf, --ascii, --html, --png and --pdf go with an entry, not with a listing");
  if (options.width && options.format != Format::kPng) throw UsageError("--width goes with --png");
  if (options.limit && options.mode != Mode::kComplete)
    throw UsageError("--limit goes with --complete");
  // [DATADIR] WORD for a looked-up entry; [DATADIR] alone otherwise.
  const std::size_t maxPositionals = (options.mode == Mode::kEntry && !options.position) ? 2 : 1;
  // Names the first argument that has no place. With "--search q dir extra" the limit is one, so
  // 'extra' is reported, q having been taken as the option's value.
  if (options.positionals.size() > maxPositionals)
    throw UsageError("too many arguments (from '" + options.positionals[maxPositionals] + "')");
  return options;
}

// A decimal number in [minimum, maximum]; the whole text must be digits.
std::uint32_t ParseNumber(const std::string& text, const char* option, std::uint32_t minimum,
                          std::uint32_t maximum) {
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars skips no blanks and takes no '+', and for an unsigned type no '-' either. A number
  // too large for 32 bits sets ec, and text after the digits, as in "12x", leaves ptr short of
  // end.
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end || value < minimum || value > maximum)
    throw UsageError(std::string(option) + " needs a number from " + std::to_string(minimum) +
                     " to " + std::to_string(maximum) + ", not '" + text + "'");
  return value;
}

// --- The dictionary in use ----------------------------------------------------

class DataError {
 public:
  // Raised for what goes wrong beyond the command line: data that is missing or unreadable, a file
  // that could not be drawn, memory running out during an export.
  explicit DataError(std::string text) : m_text(std::move(text)) {}
  const std::string& text() const { return m_text; }

 private:
  std::string m_text;
};

// The reader model of the dictionary the reader would run with, with the
// checks and reads this program needs beside it; what the model reports for
// the user goes to `messages`.
class Dictionary final : private page::ReaderListener {
 public:
  // Either leaves an open reader behind or throws DataError, which is why the accessors below use
  // m_model without a test.
  Dictionary(const std::string& dataDirectory, page::Reader::OccurrenceIndexUse indexUse,
             std::function<void(std::string_view)> messages)
      : m_messages(std::move(messages)) {
    page::ReaderOpen opened = page::Reader::Open(dataDirectory, m_settings, indexUse);
    if (!opened.status.ok()) throw DataError(opened.status.message());
    m_model = std::move(opened.reader);
    // The reader is given the address of this object, so a Dictionary must stay where it was
    // constructed for as long as its reader is in use.
    m_model->setListener(this);
  }

  page::Reader& reader() { return *m_model; }
  bool children() const { return m_model->children(); }
  const std::string& stem() const { return m_model->stem(); }
  storage::TDataBase& archive() { return *m_model->archive(); }
  search::WordList& list() { return m_model->wordList(); }
  search::WordSource& words() { return m_model->words(); }
  const std::string& dataDirectory() const { return m_model->dataDirectory(); }

  bool indexDamaged() const { return m_model->indexDamaged(); }

  // The Auto Search palette and the Boolean search need the occurrence index.
  void requireIndex() const {
    const std::string& indexPath = m_model->indexPath();
    // Damage is asked about first because it has its own message; an index that is merely
    // unavailable is then described by whether its file exists. The queries call this before and
    // after they run, since the state can change while lists are being read.
    if (m_model->indexDamaged())
      throw DataError("the occurrence index '" + indexPath + "' is damaged");
    if (!m_model->indexAvailable())
      throw DataError("the occurrence index '" + indexPath + "' " +
                      (app::PathExistsOnDisk(indexPath) ? "cannot be read" : "is missing"));
  }

  // A document item of the archive; false when it is missing or does not load.
  bool hasItem(const std::string& name) {
    // The loaded item is dropped on return and only the result counts. pdf() asks here first, so
    // that an item which is not there is passed over without a message.
    std::unique_ptr<storage::TDataBaseItem> item;
    return archive().FindItem(name, item) == storage::kOk;
  }

  // The caller owns the document and must keep it alive while an ExportPart points into it.
  bool openDocument(const std::string& name, document::TTMZFile& document) {
    return document.OpenItem(archive(), name) == storage::kOk;
  }
  // What entry `entry` of that document needs (it alone where the archive allows).
  bool openEntry(const std::string& name, std::uint32_t entry, document::TTMZFile& document) {
    return document.OpenEntry(archive(), name, entry) == storage::kOk;
  }

  // The small picture of entry e of document d; false when there is none or
  // it does not decode.
  bool picture(std::uint32_t document, std::uint32_t entry, storage::DibImage& image) {
    // Pictures are looked for only in the children's dictionary; for the main one the images
    // archive is not touched.
    if (!children()) return false;
    const std::int32_t key =
        page::PictureKey(static_cast<std::uint16_t>(document), static_cast<std::int16_t>(entry));
    // LoadPicture answers 0 for success, the reverse of the bool returned here.
    return page::LoadPicture(m_model->imagesArchive(), key, false, image) == 0;
  }

 private:
  // Forwards the text alone; the second string and the kind are dropped. Run passes printMessage
  // as the receiver, so what the reader reports lands on the error stream, apart from the results.
  void ShowMessage(const std::string& text, const std::string&, page::MessageKind) override {
    m_messages(text);
  }

  // Declared before m_model, so it exists before the reader that is opened with it and is
  // destroyed after that reader.
  app::Settings m_settings;
  std::unique_ptr<page::Reader> m_model;
  std::function<void(std::string_view)> m_messages;
};

// --- One run --------------------------------------------------------------------

class Run final {
 public:
  // Keeps references only, so the options and the context must outlive the run. RunLookup holds
  // both.
  Run(const Options& options, LookupContext& context) : m_options(options), m_context(context) {}

  // The order of steps matters. The ability to draw is checked before a data directory is settled,
  // since settling it may compile a whole database. The word list's coding is recorded before any
  // mode runs, because every mode converts text.
  int execute() {
    // An unset callback means that this program cannot draw the format itself.
    const bool cannotDraw = (m_options.format == Format::kPng && !m_context.renderPng) ||
                            (m_options.format == Format::kPdf && !m_context.renderPdf);
    // When the context can say why drawing is not possible here, its explanation is used and the
    // failure is a DataError. Without one, the two tests below blame the option with a UsageError.
    if (cannotDraw && m_context.drawElsewhere)
      throw DataError(std::string("cannot write ") +
                      (m_options.format == Format::kPng ? "PNG" : "PDF") +
                      " files: " + m_context.drawElsewhere());
    if (m_options.format == Format::kPng && !m_context.renderPng)
      throw UsageError("this build of veltrix-lookup cannot write PNG files");
    if (m_options.format == Format::kPdf && !m_context.renderPdf)
      throw UsageError("this build of veltrix-lookup cannot write PDF files");
    const std::string dataDirectory = resolveDataDirectory();
    // Used only by startupPosition(), to find the entry the reader was last showing.
    m_settingsPath = app::SettingsFilePath(m_context.environment);
    // The Boolean search, the occurrences and the entry the reader would open
    // on (the last one may have been reached from an Auto Search list) read
    // the occurrence index; a word's or a position's entry and a completion
    // do not pay for opening and checking it.
    const bool opensOnLastEntry =
        m_options.mode == Mode::kEntry && !m_options.position && m_options.positionals.empty();
    // A lone directory argument has already been moved out of the positionals by
    // TakeLoneDataDirectory. "veltrix-lookup DIR" therefore counts as opening on the last entry
    // and opens the index, while "DIR WORD" leaves it closed.
    const bool needsIndex =
        m_options.mode == Mode::kSearch || m_options.mode == Mode::kOccurrences || opensOnLastEntry;
    // The callback ends in toTerminal, which depends on m_utf8. That is set right after this, and
    // the listener is attached only once the reader has opened.
    Dictionary dictionary(dataDirectory,
                          needsIndex ? page::Reader::OccurrenceIndexUse::kOpen
                                     : page::Reader::OccurrenceIndexUse::kLeaveClosed,
                          [this](std::string_view message) { printMessage(message); });
    // Headwords, and the messages and captions that quote them, are in the
    // word list's coding from here on.
    m_utf8 = dictionary.list().Coding() == search::HeadwordCoding::kUtf8;
    switch (m_options.mode) {
      case Mode::kSearch:
        return search(dictionary);
      case Mode::kOccurrences:
        return occurrences(dictionary);
      case Mode::kComplete:
        return complete(dictionary);
      case Mode::kEntry:
        break;
    }
    return entry(dictionary);
  }

 private:
  // --dictionary NAME, else --data, else a DATADIR argument, else
  // VELTRIX_DATA, else the program's directory, else the installed
  // dictionaries; handed to the reader's start-up rules with its switches. A
  // dictd database is compiled into its cache first when it has none.
  std::string resolveDataDirectory() {
    // The sources are tried in order of precedence, and two explicit ones are an error, not a
    // silent choice between them.
    std::optional<std::string> given = m_options.data;
    if (given && dataPositional()) throw UsageError("the data directory is given twice");
    // The directory comes before the word, so it is the front one.
    if (!given && dataPositional()) given = m_options.positionals.front();
    if (m_options.dictionary && given)
      throw UsageError("--dictionary and a data directory cannot both be given");
    if (!given && !m_options.dictionary) {
      // Consulted only when the command line names neither a directory nor a dictionary. A
      // variable that is set but empty counts as unset.
      const std::optional<std::string> fromEnvironment =
          m_context.environment(app::kDataEnvironmentVariable);
      if (fromEnvironment && !fromEnvironment->empty()) given = *fromEnvironment;
    }
    // Rebuilt in the shape of the reader's own command line: program path, switches, then the data
    // directory.
    std::vector<std::string> arguments{m_context.programPath};
    arguments.insert(arguments.end(), m_options.readerSwitches.begin(),
                     m_options.readerSwitches.end());
    if (given) {
      std::error_code ec;
      // Checked before the start-up rules run so that the message can say what is wrong with the
      // path. The error_code overloads report a path that cannot be examined as false and do not
      // throw.
      if (!fs::is_directory(*given, ec)) {
        throw DataError("the data directory '" + *given + "' " +
                        (fs::exists(*given, ec) ? "is not a directory" : "does not exist"));
      }
      // The start-up rules take an argument beginning with '-' for a switch.
      arguments.push_back((*given)[0] == '-' ? "./" + *given : *given);
    }
    app::StartupResult startup = app::ResolveStartup(arguments, m_context.programPath,
                                                     app::PathExistsOnDisk, m_context.environment);
    const build::CacheRoots roots = build::CacheRootsOf(m_context.environment);
    std::optional<build::InstalledDictionary> installed;
    // A name is searched for in the whole catalogue, and its directory replaces whatever the
    // start-up rules settled on. The catalogue is local to this branch, so the entry can be moved
    // out of it.
    if (m_options.dictionary) {
      build::Catalogue catalogue = build::FindInstalledDictionaries(
          startup.programDirectory, m_context.environment, roots);
      const std::optional<std::size_t> found = catalogue.Find(*m_options.dictionary);
      if (!found)
        throw DataError("no installed dictionary is named '" + *m_options.dictionary +
                        "' (veltrix-lookup --list-dictionaries lists them)");
      installed = std::move(catalogue.dictionaries[*found]);
      startup.dataDirectory = installed->dataDirectory;
    } else {
      // Without a name, the start-up result has a say in the choice. Places still listed as
      // searched afterwards mean that no dictionary was found, and the message tells the user
      // where the search went.
      installed = build::ChooseAtStartup(startup, m_context.environment, roots);
      if (!startup.placesSearched.empty())
        throw DataError(app::MissingDataDirectoryMessage(startup).value_or(""));
    }
    // Only an installed dictionary that has a source is compiled; the directory that comes back
    // replaces the one chosen above.
    if (installed && installed->source) startup.dataDirectory = compile(*installed, roots);
    // Comes last, once the data directory in the result is final.
    app::ApplyStartup(startup);
    return startup.dataDirectory;
  }

  // The cache of a dictd database, built now when it is missing or stale;
  // the progress goes to standard error when that is a terminal.
  std::string compile(const build::InstalledDictionary& installed, const build::CacheRoots& roots) {
    // The hooks stay unset when the error stream is not a terminal, so a log file does not collect
    // progress lines.
    build::CompileHooks hooks;
    const std::string name = installed.name;
    if (m_context.errIsTerminal) {
      hooks.progress = [this, name](int done, int steps, const std::string&) {
        // The carriage return puts each step over the one before, so "(3/10)" is overwritten by
        // "(4/10)". The newline is written only at the last step, when done equals steps.
        m_context.err << "\rveltrix-lookup: compiling " << DropControls(name, true) << " ("
                      << done << "/" << steps << ")" << (done == steps ? "\n" : "")
                      << std::flush;
      };
      hooks.waiting = [this, name] {
        m_context.err << "veltrix-lookup: waiting for another program compiling "
                      << DropControls(name, true) << "\n"
                      << std::flush;
      };
    }
    // Also called for a database that has a cache already; what comes back is the directory to
    // read in either case.
    const build::Compiled compiled = build::EnsureCompiled(*installed.source, roots, hooks);
    if (!compiled.status.ok()) throw DataError(compiled.status.message());
    return compiled.dataDirectory;
  }

  // A directory is present when there are more arguments than the mode needs for itself. "DIR
  // word" gives 2 > 1, and "--search q DIR" gives 1 > 0 because q is the option's value. A lone
  // "word" gives 1 > 1, which is false.
  bool dataPositional() const {
    const std::size_t operands = (m_options.mode == Mode::kEntry && !m_options.position) ? 1 : 0;
    return m_options.positionals.size() > operands;
  }

  // Command-line text as the lookups take it: the word list's coding.
  std::string toCp1252(const std::string& text) const {
    // The result is in code page 1252 only when the word list is; for a UTF-8 list the text is
    // checked and passed through unchanged. It relies on m_utf8 and so may be called only after
    // the dictionary has opened.
    if (m_options.raw) return text;
    if (m_utf8) {
      if (!search::IsValidUtf8(text))
        throw UsageError("'" + DropControls(text, false) + "' is not UTF-8 text");
      return text;
    }
    std::string converted;
    // A character with no place in the code page makes the whole argument an error; nothing is
    // substituted, since that would look up a different word.
    if (!Utf8ToCp1252(text, converted))
      throw UsageError(
          "'" + text +
          "' is not UTF-8 text that code page 1252 can hold (use --raw for CP1252 bytes)");
    return converted;
  }

  // Data text as the terminal gets it.
  std::string toTerminal(std::string_view cp1252) const {
    // The way back from toCp1252, with the cases in the same order. The flag given to DropControls
    // is true where the text is UTF-8 by then and false where it is still plain bytes.
    if (m_options.raw) return DropControls(cp1252, false);
    if (m_utf8) return DropControls(cp1252, true);
    return DropControls(Cp1252ToUtf8(cp1252), true);
  }

  // For results only. Remarks take printMessage to the error stream, so a script can read the
  // output without sorting them out. Both expect text in the word list's coding, not yet
  // converted.
  void printLine(std::string_view cp1252) { m_context.out << toTerminal(cp1252) << '\n'; }
  void printMessage(std::string_view cp1252) { m_context.err << toTerminal(cp1252) << '\n'; }

  // Serves positions that the reader itself returned. One without a record therefore means a
  // faulty word list, and is an error instead of "not found".
  std::string headwordAt(Dictionary& dictionary, std::uint32_t position) {
    const std::optional<search::WordInfo> info = dictionary.words().record(position);
    if (!info)
      throw DataError("the word list '" + dictionary.dataDirectory() +
                      storage::files::WordListName(dictionary.stem()) +
                      "' cannot give the headword at position " + std::to_string(position));
    return info->text;
  }

  // A note on the word forms searched is printed ahead of the test for an empty result, so the
  // user sees it even when nothing matched. Then comes either the outcome's message or the caption
  // followed by the headwords.
  int search(Dictionary& dictionary) {
    dictionary.requireIndex();
    const search::SearchOutcome outcome = dictionary.reader().Search(toCp1252(m_options.operand));
    // A list that did not read whole would make the outcome wrong, not empty.
    dictionary.requireIndex();
    // What the reader's status line says of words searched in another form.
    if (const std::string searched = page::SearchedFormsText(outcome.forms); !searched.empty())
      printMessage(searched);
    // The message goes to the error stream and the output stays empty, so a caller that counts
    // lines sees none.
    if (outcome.entries.empty()) {
      printMessage(outcome.message);
      return kLookupNotFound;
    }
    printLine(outcome.caption);
    for (const std::uint32_t position : outcome.entries)
      printLine(headwordAt(dictionary, position));
    return kLookupFound;
  }

  // The word as a clicked word is looked up; the message on failure.
  std::uint32_t lookUp(Dictionary& dictionary, const std::string& word) {
    // The model reports an unknown word through the listener, so callers that get kNoPosition
    // return without a message of their own.
    return dictionary.reader().LookUpWord(toCp1252(word), true);
  }

  // Goes from the word to its position and from there to the list of entries that mention it. An
  // unknown word is "not found"; an index that cannot be used is an error.
  int occurrences(Dictionary& dictionary) {
    dictionary.requireIndex();
    const std::uint32_t position = lookUp(dictionary, m_options.operand);
    if (position == page::kNoPosition) return kLookupNotFound;
    // The record is not used any further. Asking for it makes an unreadable headword an error
    // before a list is built for its position.
    if (!dictionary.words().record(position))
      throw DataError("the word list cannot give the headword at position " +
                      std::to_string(position));
    // What the Auto Search palette shows for the word.
    const page::FoundInList list = dictionary.reader().FoundInListOf(position);
    // Stands before the first line of output, so a list that turned out damaged while it was read
    // is not printed in part.
    dictionary.requireIndex();
    printLine(list.caption);
    for (const std::uint32_t found : list.entries) printLine(headwordAt(dictionary, found));
    return kLookupFound;
  }

  int complete(Dictionary& dictionary) {
    // A limit of 0 is refused, so a prefix that has a match prints at least one headword.
    const std::uint32_t limit = m_options.limit
                                    ? ParseNumber(*m_options.limit, "--limit", 1, 1000000)
                                    : kDefaultCompletionLimit;
    const std::string prefix = toCp1252(m_options.operand);
    search::WordList& list = dictionary.list();
    std::uint32_t position = list.FindPrefix(prefix);
    if (position == search::kNoWordPosition) {
      // Quotes the converted prefix and not the operand, because printMessage converts from the
      // word list's coding. The operand would be converted twice.
      printMessage("No headword begins with '" + prefix + "'.");
      return kLookupNotFound;
    }
    // Each next match is the word box's own search from the word after the
    // last one, so words the list sorts among them without matching (a "-s"
    // among the "s" words) are passed over, not taken for the end.
    for (std::uint32_t shown = 0; shown < limit && position != search::kNoWordPosition; ++shown) {
      const std::optional<std::string> text = list.GetText(position);
      if (!text)
        throw DataError("the word list '" + dictionary.dataDirectory() +
                        storage::files::WordListName(dictionary.stem()) +
                        "' cannot give the headword at position " + std::to_string(position));
      printLine(*text);
      // Starting one past the last match keeps the loop moving. With a limit of 2 and matches at
      // 10, 11 and 14, it prints 10 and 11; position 14 has been found by then, but shown has
      // reached the limit.
      position = list.FindPrefix(prefix, position + 1);
    }
    return kLookupFound;
  }

  // The position the reader would open on: the entry it shows for the newest
  // Back record of the settings file, else the entry for "dictionary".
  std::uint32_t startupPosition(Dictionary& dictionary) {
    page::Reader& reader = dictionary.reader();
    // A successful Restore leaves the reader on the recorded entry, so the position is read back
    // from the reader itself.
    if (reader.Restore(m_settingsPath)) return reader.currentPosition();
    // Reached when there is no usable record. A failure here is announced by this method, while
    // lookUp() leaves that to the reader.
    const std::uint32_t position = reader.FindWord(page::Reader::kFirstHeadword);
    if (position == page::kNoPosition)
      printMessage(page::FormatText(page::kNoEntryForMessage, page::Reader::kFirstHeadword));
    return position;
  }

  // Finds a position in one of three ways, then follows its record to a document and to an entry
  // within it, and hands both to the chosen format. Finding no position gives kLookupNotFound,
  // whereas a position that leads to an unreadable record, document or entry is a DataError.
  int entry(Dictionary& dictionary) {
    std::uint32_t position = page::kNoPosition;
    if (m_options.position) {
      position = ParseNumber(*m_options.position, "--position", 0, 0xFFFFFFFEu);
      // The count is one past the last position: with 100 headwords, 99 is accepted and 100 is not
      // found. Text such as "12x" has already failed as a bad command line.
      if (position >= dictionary.words().wordCount()) {
        printMessage("There is no headword at position " + *m_options.position + ".");
        return kLookupNotFound;
      }
    } else if (!m_options.positionals.empty()) {
      // The word comes last, so this is right with and without a directory in front of it.
      position = lookUp(dictionary, m_options.positionals.back());
    } else {
      position = startupPosition(dictionary);
    }
    if (position == page::kNoPosition) return kLookupNotFound;

    const std::optional<search::WordInfo> info = dictionary.words().record(position);
    if (!info)
      throw DataError("the word list cannot give the headword at position " +
                      std::to_string(position));
    // The record gives only a document number; the item's name in the archive is made from that
    // and the dictionary's stem.
    const std::string itemName =
        storage::files::DocumentItemName(dictionary.stem(), info->document);
    document::TTMZFile document;
    // A negative entry number would become a huge one as unsigned. Entry 0 is opened in its place,
    // so that the range check below can report the number as the record has it.
    if (!dictionary.openEntry(itemName, static_cast<std::uint32_t>(std::max<std::int16_t>(info->entry, 0)),
                              document))
      throw DataError(
          page::FormatText("Could not open file '%s',", dictionary.dataDirectory() + itemName));
    // Past this test the entry number is known to be below EntryCount(). The exports and both
    // renderers receive it without a further check here.
    if (info->entry < 0 || static_cast<std::uint32_t>(info->entry) >= document.EntryCount())
      throw DataError("'" + toTerminal(info->text) + "' names entry " +
                      std::to_string(info->entry) + " of '" + itemName + "', which has " +
                      std::to_string(document.EntryCount()) + " entries");
    const auto entryNumber = static_cast<std::uint32_t>(info->entry);

    if (m_options.format == Format::kPng)
      return png(dictionary, document, info->document, entryNumber);
    if (m_options.format == Format::kPdf) return pdf(dictionary, document, entryNumber, info->text);

    // The notice that follows every exported entry; without it the entry goes alone.
    document::TTMZFile copyright;
    const bool haveCopyright = dictionary.openDocument(kCopyrightItem, copyright);
    if (!haveCopyright) printMessage(page::FormatText("Could not open file '%s',", kCopyrightItem));
    const exports::ExportPart entryPart = exports::EntryPart(document, entryNumber);
    const exports::ExportPart tailPart = exports::CopyrightPart(copyright);
    // A null tail is how the exports learn that there is no notice. The part built above is then
    // not used.
    const exports::ExportPart* tail = haveCopyright ? &tailPart : nullptr;

    switch (m_options.format) {
      case Format::kRtf: {
        const std::optional<std::vector<std::uint8_t>> rtf = exports::ExportRtf(entryPart, tail);
        if (!rtf) throw DataError("out of memory while converting the entry");
        const std::string_view bytes(reinterpret_cast<const char*>(rtf->data()), rtf->size());
        // A terminal gets the RTF filtered. A file or a pipe gets the exact bytes, since any
        // change would alter the document being saved.
        if (m_context.outIsTerminal)
          m_context.out << DropControls(bytes, false, true);
        else
          m_context.out << bytes;
        return kLookupFound;
      }
      case Format::kAscii: {
        const std::optional<std::string> text = exports::ExportText(entryPart, tail);
        if (!text) throw DataError("out of memory while converting the entry");
        // The view built from c_str() ends at the first NUL, so the text is printed only up to
        // there.
        printText(DropControls(std::string_view(text->c_str()), false));
        return kLookupFound;
      }
      case Format::kHtml:
        // No newline is added here, unlike the two plain-text forms, which end through printText.
        m_context.out << exports::ExportHtml(entryPart, tail);
        return kLookupFound;
      case Format::kText:
      // The drawn formats returned earlier. They are listed so that the switch names every Format
      // and a compiler can point out one added later.
      case Format::kPng:
      case Format::kPdf:
        break;
    }
    std::string text = partText(entryPart);
    // Two line breaks set the notice apart from the entry.
    if (tail) text += "\n\n" + partText(*tail);
    printText(text);
    return kLookupFound;
  }

  // One part of an entry for the terminal, laid out as the plain-text export lays it out.
  std::string partText(const exports::ExportPart& part) const {
    // The normal path decodes the document's own text into UTF-8, whatever coding the word list
    // has, so m_utf8 plays no part here.
    if (!m_options.raw)
      return DropControls(DocumentTextToUtf8(*part.document, part.position, part.length), true);
    // With --raw the bytes come straight from the document's text, starting at the part's position
    // and running for its length; the part must lie within that text.
    return DropControls(
        std::string_view(reinterpret_cast<const char*>(part.document->Text()) + part.position,
                         part.length),
        false);
  }

  void printText(const std::string& text) {
    m_context.out << text;
    // Ends the output with a newline without doubling one that is already there. Empty text still
    // gives one empty line.
    if (text.empty() || text.back() != '\n') m_context.out << '\n';
  }

  int png(Dictionary& dictionary, const document::TTMZFile& document, std::uint32_t documentNumber,
          std::uint32_t entryNumber) {
    // The request borrows the document and the picture from this call and its caller, so the
    // renderer must have finished with them when it returns.
    PngRequest request;
    request.document = &document;
    request.entry = entryNumber;
    // The width is checked only now, but one out of range still counts as a bad command line.
    request.width =
        m_options.width
            ? static_cast<int>(ParseNumber(*m_options.width, "--width", kMinPngWidth, kMaxPngWidth))
            : kDefaultPngWidth;
    request.path = m_options.pngPath;
    request.dataDirectory = dictionary.dataDirectory();
    storage::DibImage picture;
    // The pointer is set only when a picture was loaded; an entry without one is drawn all the
    // same.
    if (dictionary.picture(documentNumber, entryNumber, picture)) request.picture = &picture;
    std::string error;
    if (!m_context.renderPng(request, error))
      throw DataError("cannot write '" + request.path + "': " + error);
    return kLookupFound;
  }

  // The entry printed as the reader prints it, framed by the title and the
  // copyright notice; one that exists but does not load is reported and left out.
  int pdf(Dictionary& dictionary, const document::TTMZFile& document, std::uint32_t entryNumber,
          const std::string& headword) {
    PdfRequest request;
    request.document = &document;
    request.entry = entryNumber;
    request.title = headword;
    request.path = m_options.pdfPath;
    request.dataDirectory = dictionary.dataDirectory();
    // Gives null both for an item that is not there and for one that fails to open, and reports
    // only the second. The page is printed either way, without that document.
    const auto load = [&](const char* name) -> std::unique_ptr<document::TTMZFile> {
      if (!dictionary.hasItem(name)) return nullptr;
      auto loaded = std::make_unique<document::TTMZFile>();
      if (dictionary.openDocument(name, *loaded)) return loaded;
      printMessage(page::FormatText("Could not open file '%s'.", name));
      return nullptr;
    };
    // Loaded here and handed over through the request, whereas the entry's own document is only
    // pointed to.
    request.titleDocument = load(storage::files::kTitleDocument);
    request.copyrightDocument = load(kCopyrightItem);
    std::string error;
    if (!m_context.renderPdf(request, error))
      throw DataError("cannot write '" + request.path + "': " + error);
    return kLookupFound;
  }

  const Options& m_options;
  LookupContext& m_context;
  std::string m_settingsPath;
  bool m_utf8 = false;  // the dictionary's word list is UTF-8
};

// The installed dictionaries a run without a data directory would choose
// from, the chosen one marked: name, title, state and path, tab-separated.
int ListDictionaries(LookupContext& context) {
  // Uses the same search as --dictionary does, so the names listed are names that option can find.
  const build::Catalogue catalogue =
      build::FindInstalledDictionaries(app::ProgramDirectory(context.programPath),
                                       context.environment, build::CacheRootsOf(context.environment));
  for (std::size_t i = 0; i < catalogue.dictionaries.size(); ++i) {
    const build::InstalledDictionary& d = catalogue.dictionaries[i];
    // A dictionary not yet compiled has no data directory to show, so the path of its source's
    // index stands in. This relies on the kNotCompiled state coming with a source.
    const std::string& path =
        d.state == build::DictionaryState::kNotCompiled ? d.source->indexPath : d.dataDirectory;
    context.out << (catalogue.chosen == i ? "* " : "  ") << DropControls(d.name, true) << '\t'
                << DropControls(d.title, true) << '\t' << build::DescribeState(d.state) << '\t'
                << DropControls(path, true) << '\n';
  }
  if (catalogue.dictionaries.empty()) {
    // The search is run again only for the places it looked in. The dictd places follow, so the
    // message names every location that was tried.
    std::vector<std::string> places =
        app::SearchDataDirectories(app::ProgramDirectory(context.programPath), context.environment,
                                   app::PathExistsOnDisk, app::SubdirectoriesOnDisk)
            .places;
    for (const std::string& place : build::DictdPlaces(context.environment)) places.push_back(place);
    context.err << DropControls(app::NoDataDirectoryMessage(places), true) << '\n';
    return kLookupNotFound;
  }
  return kLookupFound;
}

}  // namespace

// Fixed text that has to be kept in step by hand: the defaults 20 and 600 repeat
// kDefaultCompletionLimit and kDefaultPngWidth, and the options repeat the names in ParseOptions.
// That parser does not take --version, so it must be handled before RunLookup is called.
std::string LookupUsage() {
  return "Usage: veltrix-lookup [options] [DATADIR] WORD\n"
         "       veltrix-lookup [options] [DATADIR] --position N\n"
         "       veltrix-lookup [options] [DATADIR] --search QUERY\n"
         "       veltrix-lookup [options] [DATADIR] --occurrences WORD\n"
         "       veltrix-lookup [options] [DATADIR] --complete PREFIX [--limit N]\n"
         "       veltrix-lookup [options] [--data DIR]\n"
         "\n"
         "DATADIR is the first of two arguments (DATADIR WORD), or the one argument\n"
         "of the forms with --position, --search, --occurrences or --complete. A\n"
         "single argument without those options is the WORD.\n"
         "\n"
         "Prints an entry of the dictionary the reader would run with: the main\n"
         "dictionary (vurel.qvn) when its archive holds document 0, else the\n"
         "children's (child.qvn).\n"
         "\n"
         "  WORD                 look the word up as a word clicked in an entry is\n"
         "                       (inflected forms, then without un-/ex-; capitalised\n"
         "                       headwords preferred when the case matches) and\n"
         "                       print its entry with the copyright notice\n"
         "  (no WORD)            the entry the reader would open on: the last one on\n"
         "                       display when it closed, else the entry for\n"
         "                       'dictionary'\n"
         "  --position N         the entry of the headword at word-list position N\n"
         "  --search QUERY       Boolean search (and, or, not, left to right): the\n"
         "                       caption, then one result headword a line\n"
         "  --occurrences WORD   the headwords of the entries that mention WORD's\n"
         "                       headword, after the Auto Search caption\n"
         "  --complete PREFIX    headwords beginning with PREFIX, as the word box\n"
         "                       offers them; --limit N of them (default 20)\n"
         "\n"
         "Output of an entry (one of):\n"
         "  (default)            text as UTF-8; pronunciations in their fallback letters\n"
         "  --ascii              the 7-bit plain text the reader saves as DOS Text\n"
         "  --rtf                the Rich Text Format the reader copies and saves\n"
         "  --html               the HTML the reader puts on the clipboard\n"
         "  --png FILE           render the entry to a PNG file; --width PX (default 600);\n"
         "                       only in builds with Qt\n"
         "  --pdf FILE           print the entry as the reader prints it, to a PDF file\n"
         "                       at 300 dpi (A4); only in builds with Qt\n"
         "\n"
         "  --raw                read arguments and write text as CP1252 bytes, not UTF-8\n"
         "  --data DIR           the data directory (or give DATADIR before WORD, or\n"
         "                       as the only argument of the other forms; else\n"
         "                       $VELTRIX_DATA; else the program's own directory\n"
         "                       when it holds a dictionary; else the installed ones)\n"
         "  -d, --dictionary NAME  the installed dictionary NAME (see below); a dictd\n"
         "                       database is compiled into its cache on first use\n"
         "  --list-dictionaries  the installed dictionaries: name, title, state\n"
         "                       (compiled, system cache, not yet compiled) and path;\n"
         "                       '*' marks the one used without DIR or NAME\n"
         "  /8, /M               the reader's switches, accepted and ignored\n"
         "  --                   the arguments after it are not options\n"
         "  -h, --help           this text\n"
         "  --version            the version and the licence\n"
         "\n"
         "Without a data directory, the program's own directory is used when it holds\n"
         "a dictionary; else the first main dictionary (else children's) among the\n"
         "subdirectories of $XDG_DATA_HOME/veltrix (~/.local/share/veltrix), of\n"
         "veltrix/ in each $XDG_DATA_DIRS entry (/usr/local/share:/usr/share) and of\n"
         "share/veltrix beside the program's bin directory, and the dictd databases\n"
         "under dictd/ of $XDG_DATA_HOME and of each $XDG_DATA_DIRS entry\n"
         "(/usr/share/dictd: dict-gcide, dict-wn, dict-freedict-* ...), named by their\n"
         "file stem. GCIDE is used when installed, else the first main dictionary.\n"
         "A dictd database is compiled on first use into $XDG_CACHE_HOME/veltrix/NAME\n"
         "(~/.cache/veltrix/NAME), or read from /var/cache/veltrix/NAME when an\n"
         "administrator built it there; it is rebuilt when its files change.\n"
         "\n"
         "Settings are read from $XDG_CONFIG_HOME/veltrix.ini (~/.config/veltrix.ini).\n"
         "Exit status: 0 found, 1 not found, 2 bad command line or damaged data.\n";
}

// "veltrix-lookup DIR": a lone argument naming a directory that holds a
// dictionary is the data directory, not a word to look up.
void TakeLoneDataDirectory(Options& options) {
  // Applies only where the single argument would otherwise be the word. The other modes already
  // take a lone argument for the directory.
  if (options.mode != Mode::kEntry || options.position || options.data ||
      options.positionals.size() != 1)
    return;
  const std::string& candidate = options.positionals.front();
  std::error_code ec;
  const fs::path directory(candidate);
  // A path that cannot be examined counts as no directory, so the argument stays a word.
  if (!fs::is_directory(directory, ec)) return;
  for (const std::string_view stem : {storage::files::kMainStem, storage::files::kChildrenStem}) {
    // The archive must be there, not just the directory. Looking up "music" beside a folder of
    // that name still looks up the word.
    if (fs::is_regular_file(directory / storage::files::ArchiveName(stem), ec)) {
      // Storing it as --data makes the later checks apply: together with --dictionary it is
      // refused in resolveDataDirectory.
      options.data = candidate;
      // Without this the path would also be looked up as a word. With no argument left, the run
      // shows the entry the reader would open on.
      options.positionals.clear();
      return;
    }
  }
}

// The one place where errors become text and a status. Help and the list of dictionaries are
// answered before a Run exists, so both work when no dictionary can be opened; help wins when both
// are asked for.
int RunLookup(const std::vector<std::string>& args, LookupContext& context) {
  try {
    Options options = ParseOptions(args);
    TakeLoneDataDirectory(options);
    if (options.help) {
      context.out << LookupUsage();
      return kLookupFound;
    }
    if (options.listDictionaries) return ListDictionaries(context);
    Run run(options, context);
    return run.execute();
  } catch (const UsageError& error) {
    // The text may quote an argument exactly as it was typed, so control bytes are escaped before
    // it is written.
    context.err << "veltrix-lookup: " << storage::EscapeControlBytes(error.text()) << "\n"
                << "Try 'veltrix-lookup --help'.\n";
    return kLookupError;
  } catch (const DataError& error) {
    context.err << "veltrix-lookup: " << DropControls(error.text(), false) << "\n";
    return kLookupError;
  } catch (const std::bad_alloc&) {
    // Only these three types are handled; another kind of exception passes on to the caller.
    context.err << "veltrix-lookup: out of memory\n";
    return kLookupError;
  }
}

bool Utf8ToCp1252(std::string_view utf8, std::string& cp1252) {
  // The loop appends, so old content has to go first. For the same reason the input must not be a
  // view of this string. Empty input succeeds with an empty result.
  cp1252.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t code = 0;
    // Takes one character a turn: the two bytes C3 A9 are read as U+00E9, one byte E9 is added,
    // and i moves on by 2.
    const std::size_t length = document::decodeUtf8(utf8.substr(i), code);
    std::uint8_t byte = 0;
    // A length of 0 marks malformed input, and stopping there also keeps the loop from standing
    // still. On failure the output holds what was converted so far, so callers must not use it.
    if (length == 0 || !document::unicodeToCp1252(code, byte)) return false;
    cp1252 += static_cast<char>(byte);
    i += length;
  }
  return true;
}

// Unlike the opposite direction, this one has no failure to report.
std::string Cp1252ToUtf8(std::string_view cp1252) {
  return document::cp1252ToUtf8(cp1252);
}

// Position and length select a range of the document's text. The part made here only points at the
// document and lasts no longer than the call.
std::string DocumentTextToUtf8(const document::TTMZFile& document, std::uint32_t position,
                               std::uint32_t length) {
  return exports::PartToUtf8(exports::ExportPart{&document, position, length});
}

}  // namespace veltrix::tools
