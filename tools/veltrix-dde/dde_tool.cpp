#include "tools/veltrix-dde/dde_tool.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "document/cp1252.h"
#include "platform/dde.h"
#include "storage/ascii.h"
#include "storage/coding.h"
#include "tools/veltrix-dde/dde_client.h"

namespace veltrix::dde {
namespace {

constexpr std::string_view kService = "QMVView";
constexpr std::uint32_t kCfText = 1;

constexpr const char* kHelp =
    "Usage: veltrix-dde [--raw] COMMAND ...\n"
    "\n"
    "Talks to the running reader through its DDE service QMVView.\n"
    "\n"
    "  execute TEXT             runs execute commands, e.g. '[LOOKUP whale]',\n"
    "                           '[INDEXED_LOOKUP 1200]', '[INDEXED_SEARCH(2,whale)]',\n"
    "                           '[VIEW.PRONUNCIATION KEY]', '[VIEW.AUTO SEARCH(1)]',\n"
    "                           '[EDIT.COPY]', '[EDIT.COPY_PHOTO]', '[BRING_TO_TOP]',\n"
    "                           '[FILE.EXIT]'; several may follow each other directly\n"
    "  request TOPIC ITEM       prints what ITEM of TOPIC answers (Viewer or System)\n"
    "  poke TOPIC ITEM DATA     sends DATA to ITEM (for IndexToString a list position)\n"
    "  word-search WORD         lists the entries that contain the headword beginning\n"
    "                           with WORD: line, list position and headword of each\n"
    "  index-to-string N        prints the headword at list position N\n"
    "  topics                   lists the service's topics\n"
    "  --raw                    prints the reply bytes as they are\n"
    "  --help                   this text\n"
    "  --version                the version and the licence\n"
    "\n"
    "Exit status: 0 done, 1 not processed or no data, 2 usage, 3 no reader running.\n"
    "The reader's socket is in $XDG_RUNTIME_DIR, else in /tmp/veltrix-UID.\n";

// Shell text (UTF-8) as the reader holds text, code page 1252; bytes that are
// not UTF-8 go as they are.
std::string ToAnsi(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t character = 0;
    const std::size_t length = document::decodeUtf8(text.substr(at), character);
    std::uint8_t byte = 0;
    if (length == 0 || !document::unicodeToCp1252(character, byte)) return std::string(text);
    out.push_back(static_cast<char>(byte));
    at += length;
  }
  return out;
}

std::optional<std::uint32_t> ParsePosition(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string Position32(std::uint32_t position) {
  std::string bytes;
  storage::PutFixed32(bytes, position);
  return bytes;
}

// The little-endian field at `at`, which the caller has checked fits.
std::uint32_t Get(std::string_view bytes, std::size_t at, int size) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  return size == 3 ? storage::DecodeFixed24(p) : storage::DecodeFixed32(p);
}

// A text reply without its NUL, as UTF-8.
std::string Text(std::string_view bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos)
    bytes = bytes.substr(0, nul);
  return document::cp1252ToUtf8(bytes);
}

// The list positions of a WordSearch reply; nullopt when it is not one.
std::optional<std::vector<std::uint32_t>> WordSearchPositions(std::string_view bytes) {
  if (bytes.size() < 12) return std::nullopt;
  const std::uint32_t n = Get(bytes, 0, 4);
  if (n > (bytes.size() - 12) / 3 || bytes.size() != 12 + 3 * static_cast<std::size_t>(n))
    return std::nullopt;
  std::vector<std::uint32_t> positions;
  for (std::uint32_t i = 0; i < n; ++i) positions.push_back(Get(bytes, 4 + 3 * i, 3));
  return positions;
}

class Session {
 public:
  Session(std::ostream& err) : m_err(err) {}

  // Opens a conversation with `topic`; an exit code when that fails.
  std::optional<int> start(std::string_view topic) {
    std::string error;
    if (!m_client.open(kService, error)) {
      m_err << "veltrix-dde: " << error << "\n";
      return kNoReader;
    }
    const std::optional<std::uint32_t> conversation = m_client.connect(kService, topic, error);
    if (!conversation) {
      m_err << "veltrix-dde: " << error << "\n";
      return kNoReader;
    }
    if (*conversation == 0) {
      m_err << "veltrix-dde: the reader has no topic '" << topic << "'\n";
      return kNotProcessed;
    }
    m_conversation = *conversation;
    return std::nullopt;
  }

  // One transaction of the conversation; nullopt (said on standard error)
  // when the reader went away.
  std::optional<platform::DdeMessage> run(std::uint16_t type, std::string_view item,
                                          std::optional<std::string> data) {
    platform::DdeMessage request;
    request.type = type;
    request.conversation = m_conversation;
    request.format = kCfText;
    request.name2 = item;
    request.data = std::move(data);
    std::string error;
    std::optional<platform::DdeMessage> reply = m_client.transact(request, error);
    if (!reply) m_err << "veltrix-dde: " << error << "\n";
    return reply;
  }

  // Pokes `argument` to `item` and requests it: the reply's data, if any.
  std::optional<std::optional<std::string>> pokeAndRequest(std::string_view item,
                                                           std::string argument) {
    const auto poke = run(platform::kXtypPoke, item, std::move(argument));
    if (!poke) return std::nullopt;
    if (poke->value != platform::kDdeFack) return std::optional<std::string>();
    const auto reply = run(platform::kXtypRequest, item, std::nullopt);
    if (!reply) return std::nullopt;
    return reply->data;
  }

 private:
  std::ostream& m_err;
  DdeClient m_client;
  std::uint32_t m_conversation = 0;
};

int Usage(std::ostream& err, const std::string& why) {
  err << "veltrix-dde: " << why << "\nTry 'veltrix-dde --help'.\n";
  return kUsage;
}

}  // namespace

int RunDdeTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool raw = false;
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      out << kHelp;
      return kDone;
    }
    if (arg == "--raw") {
      raw = true;
    } else if (arg.size() > 2 && arg.starts_with("--") && words.empty()) {
      return Usage(err, "unknown option '" + arg + "'");
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Usage(err, "no command");
  const std::string& command = words[0];
  const auto arity = [&](std::size_t n) { return words.size() == n + 1; };

  if (command == "execute" && arity(1)) {
    Session session(err);
    if (auto code = session.start("Viewer")) return *code;
    const auto reply = session.run(platform::kXtypExecute, "", ToAnsi(words[1]));
    if (!reply) return kNoReader;
    return reply->value == platform::kDdeFack ? kDone : kNotProcessed;
  }
  if (command == "request" && arity(2)) {
    Session session(err);
    if (auto code = session.start(words[1])) return *code;
    const auto reply = session.run(platform::kXtypRequest, words[2], std::nullopt);
    if (!reply) return kNoReader;
    if (!reply->data) return kNotProcessed;
    if (raw) {
      out << *reply->data;
    } else if (storage::AsciiEqualNoCase(words[2], "WordSearch")) {
      const auto positions = WordSearchPositions(*reply->data);
      if (!positions) return kNotProcessed;
      for (const std::uint32_t p : *positions) out << p << "\n";
    } else {
      std::string text = Text(*reply->data);
      for (char& c : text) {
        if (c == '\t') c = '\n';
      }
      out << text << "\n";
    }
    return kDone;
  }
  if (command == "poke" && arity(3)) {
    Session session(err);
    if (auto code = session.start(words[1])) return *code;
    std::string data = ToAnsi(words[3]);
    if (storage::AsciiEqualNoCase(words[2], "IndexToString") && !raw) {
      const std::optional<std::uint32_t> position = ParsePosition(words[3]);
      if (!position) return Usage(err, "IndexToString takes a list position");
      data = Position32(*position);
    }
    const auto reply = session.run(platform::kXtypPoke, words[2], data);
    if (!reply) return kNoReader;
    return reply->value == platform::kDdeFack ? kDone : kNotProcessed;
  }
  if (command == "word-search" && arity(1)) {
    Session session(err);
    if (auto code = session.start("Viewer")) return *code;
    const auto reply = session.pokeAndRequest("WordSearch", ToAnsi(words[1]));
    if (!reply) return kNoReader;
    if (!*reply) return kNotProcessed;
    if (raw) {
      out << **reply;
      return kDone;
    }
    const auto positions = WordSearchPositions(**reply);
    if (!positions) return kNotProcessed;
    for (std::size_t line = 0; line < positions->size(); ++line) {
      const std::uint32_t p = (*positions)[line];
      const auto headword = session.pokeAndRequest("IndexToString", Position32(p));
      if (!headword) return kNoReader;
      out << line << "\t" << p << "\t" << (*headword ? Text(**headword) : std::string()) << "\n";
    }
    return kDone;
  }
  if (command == "index-to-string" && arity(1)) {
    const std::optional<std::uint32_t> position = ParsePosition(words[1]);
    if (!position) return Usage(err, "index-to-string takes a list position");
    Session session(err);
    if (auto code = session.start("Viewer")) return *code;
    const auto reply = session.pokeAndRequest("IndexToString", Position32(*position));
    if (!reply) return kNoReader;
    if (!*reply) return kNotProcessed;
    if (raw) {
      out << **reply;
    } else {
      out << Text(**reply) << "\n";
    }
    return kDone;
  }
  if (command == "topics" && arity(0)) {
    Session session(err);
    if (auto code = session.start("System")) return *code;
    const auto reply = session.run(platform::kXtypRequest, "Topics", std::nullopt);
    if (!reply) return kNoReader;
    if (!reply->data) return kNotProcessed;
    if (raw) {
      out << *reply->data;
      return kDone;
    }
    std::string text = Text(*reply->data);
    for (char& c : text) {
      if (c == '\t') c = '\n';
    }
    out << text << "\n";
    return kDone;
  }
  return Usage(err, "'" + command + "' is no command, or has the wrong number of arguments");
}

}  // namespace veltrix::dde
