// The DDE server's transactions from hostile clients: execute texts, pokes
// and requests of every item, in the order the input gives. Arguments handed
// to the reader stay within the execute block; replies keep their formats.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/dde_server.h"
#include "fuzz/fuzz_support.h"
#include "platform/dde.h"
#include "platform/messages.h"

using namespace veltrix;

namespace {

// Plays the reader behind the server: it checks every argument it is handed and computes its
// answers from the input alone, so a run can be repeated exactly.
class Target final : public app::DdeTarget {
 public:
  void LookUpWord(std::string_view word) override { check(word); }
  void ShowByPosition(std::string_view text) override { check(text); }
  void ShowSearchHit(std::string_view text) override { check(text); }
  void ViewSection(std::string_view name) override { check(name); }
  void SendCommand(int id) override { FUZZ_CHECK(id == 24323 || id == 5107 || id == 5104); }
  void BringToTop() override {}
  std::uint32_t FindWord(std::string_view text) override {
    FUZZ_CHECK(text.size() <= app::DdeServer::kMaxSearchText);
    // The first byte becomes the position, 0 to 255; an empty text gives 0xFFFFFFFF instead.
    return text.empty() ? 0xFFFFFFFF : static_cast<std::uint8_t>(text[0]);
  }
  std::optional<std::vector<std::uint32_t>> GetOccurrences(std::uint32_t position) override {
    // Covers three kinds of answer: position 3 gives none, position 7 gives a list that is present
    // but empty, and position 97 gives six values of 0x616161.
    if (position % 3 == 0) return std::nullopt;
    return std::vector<std::uint32_t>(position % 7, position * 0x10101);
  }
  std::optional<std::string> GetWordRecord(std::uint32_t position) override {
    if (position > 1000) return std::nullopt;
    // Lengths run from 0 to 255; position 256 gives a record that is present but empty, unlike the
    // missing one above 1000.
    return std::string(position % 256, 'w');
  }

 private:
  static void check(std::string_view argument) {
    FUZZ_CHECK(argument.size() < app::DdeServer::kExecuteBlock);
    FUZZ_CHECK(argument.find('\0') == std::string_view::npos);
  }
};

// The index drawn in the loop below runs from 0 to 6, so that range must change along with this
// list.
constexpr const char* kItems[] = {"WordSearch", "IndexToString", "Formats", "TopicItemList",
                                  "Topics",     "SysItems",      "Nothing"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  platform::MemoryDde dde;
  Target target;
  platform::RecordingMessages messages;
  app::DdeServer server(dde, target, messages, "Veltrix");
  FUZZ_CHECK(server.Register());
  const platform::Hsz service = dde.strings().find("QMVView");
  // Conversation 1 is confirmed on "Viewer" and 2 on "System". The loop below also draws 3, which
  // is never confirmed here, so the server sees transactions of a conversation it was not told
  // about.
  for (platform::Hconv conversation = 1; conversation <= 2; ++conversation) {
    platform::DdeTransaction t;
    t.type = platform::kXtypConnectConfirm;
    t.conversation = conversation;
    t.hsz2 = service;
    t.hsz1 = dde.strings().find(conversation == 1 ? "Viewer" : "System");
    server.DDECallBack(t);
  }
  // Each pass consumes at least one byte for the conversation, so the loop ends with the input.
  while (in.remaining_bytes() > 0) {
    platform::DdeTransaction t;
    t.conversation = in.ConsumeIntegralInRange<platform::Hconv>(1, 3);
    // The topic is drawn apart from the conversation, so the two may disagree.
    t.hsz1 = dde.strings().find(in.ConsumeBool() ? "Viewer" : "System");
    t.hsz2 = dde.strings().find(kItems[in.ConsumeIntegralInRange<std::size_t>(0, 6)]);
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        t.type = platform::kXtypExecute;
        t.data = in.ConsumeRandomLengthString(8000);
        break;
      case 1:
        t.type = platform::kXtypPoke;
        t.data = in.ConsumeRandomLengthString(2000);
        break;
      case 2:
        t.type = platform::kXtypRequest;
        break;
      default:
        // Any 16-bit type, which may happen to equal one of the named ones; the reply check below
        // therefore tests the type and not the case taken.
        t.type = in.ConsumeIntegral<std::uint16_t>();
        break;
    }
    const platform::DdeResult result = server.DDECallBack(t);
    if (t.type == platform::kXtypRequest && result.data &&
        t.hsz2 == dde.strings().find("WordSearch")) {
      const std::string& reply = *result.data;
      // Twelve fixed bytes plus at least one group of three: sizes 15 and 18 pass, 12 and 16 do
      // not. The last eight bytes must all be 0xFF.
      FUZZ_CHECK(reply.size() >= 15 && (reply.size() - 12) % 3 == 0);
      FUZZ_CHECK(reply.compare(reply.size() - 8, 8, std::string(8, '\xFF')) == 0);
    }
  }
  FUZZ_CHECK(messages.messages.size() <= 1000000);
  return 0;
}
