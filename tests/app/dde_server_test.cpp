// The DDE server: its registered tree, the transaction callback, the execute
// commands and the reply formats, over the in-memory DDE service.

#include "app/dde_server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/frame_client.h"
#include "platform/dde.h"
#include "platform/messages.h"

namespace veltrix::app {
namespace {

using platform::DdeTransaction;

// Records what the commands asked for; a small headword list answers the
// questions: position 10 "whale" in entries 3, 7 and 12, position 20
// "whalebone" in none.
class FakeTarget final : public DdeTarget {
 public:
  void LookUpWord(std::string_view word) override {
    calls.push_back("lookup " + std::string(word));
  }
  void ShowByPosition(std::string_view text) override {
    calls.push_back("position " + std::string(text));
  }
  void ShowSearchHit(std::string_view text) override {
    calls.push_back("hit " + std::string(text));
  }
  void ViewSection(std::string_view name) override { calls.push_back("view " + std::string(name)); }
  void SendCommand(int id) override { calls.push_back("command " + std::to_string(id)); }
  void BringToTop() override { calls.push_back("top"); }
  // The map is walked in rising position, so the lowest match wins: "wha" gives 10, not 20. The
  // value 0xFFFFFFFF stands for no match.
  std::uint32_t FindWord(std::string_view text) override {
    for (const auto& [position, word] : words) {
      // Tests whether the word begins with the text. A shorter word fails: "whale" does not match
      // the text "whalebone", which therefore finds 20.
      if (word.compare(0, text.size(), text) == 0) return position;
    }
    return 0xFFFFFFFF;
  }
  // Gives three different answers: a list, an empty list for a word found in no entry, and no
  // value for a position it does not know. The entry 0x123456 has three different bytes, so a
  // reply in the wrong byte order would show.
  std::optional<std::vector<std::uint32_t>> GetOccurrences(std::uint32_t position) override {
    if (position == 10) return std::vector<std::uint32_t>{3, 7, 0x123456};
    if (position == 20) return std::vector<std::uint32_t>{};
    return std::nullopt;
  }
  std::optional<std::string> GetWordRecord(std::uint32_t position) override {
    const auto it = words.find(position);
    if (it == words.end()) return std::nullopt;
    return it->second;
  }

  std::map<std::uint32_t, std::string> words{{10, "whale"}, {20, "whalebone"}, {30, "zebra"}};
  std::vector<std::string> calls;
};

class DdeServerTest : public ::testing::Test {
 protected:
  DdeServerTest() : server(dde, target, messages, "Veltrix") {}

  // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
  // registered server.
  void SetUp() override { ASSERT_TRUE(server.Register()); }

  // Looks a name up among the existing strings. Tests that need a name the server does not use
  // create its handle first.
  platform::Hsz hsz(const char* name) { return dde.strings().find(name); }

  // A confirmed conversation on `topic`; its handle.
  platform::Hconv connect(const char* topic) {
    // Each call takes a new number, so two conversations on the same topic stay apart.
    const platform::Hconv conversation = ++lastConversation;
    DdeTransaction t;
    t.type = platform::kXtypConnect;
    t.hsz1 = hsz(topic);
    t.hsz2 = hsz("QMVView");
    EXPECT_EQ(server.DDECallBack(t).value, 1u) << topic;
    // The connect transaction carries no conversation handle. The server first sees it in the
    // confirmation, so this must come before any request or poke.
    t.type = platform::kXtypConnectConfirm;
    t.conversation = conversation;
    server.DDECallBack(t);
    // Only the pointer is kept, so the topic must outlive the fixture, as a string literal does.
    topics[conversation] = topic;
    return conversation;
  }

  // The conversation must have an entry in topics: operator[] would insert a null name for an
  // unknown one.
  platform::DdeResult request(platform::Hconv conversation, const char* item) {
    DdeTransaction t;
    t.type = platform::kXtypRequest;
    t.format = 1;
    t.conversation = conversation;
    t.hsz1 = hsz(topics[conversation]);
    t.hsz2 = hsz(item);
    return server.DDECallBack(t);
  }

  // Returns the server's acknowledgement: kDdeFack when the data was taken, 0 when it was refused.
  std::uint32_t poke(platform::Hconv conversation, const char* item, std::string data) {
    DdeTransaction t;
    t.type = platform::kXtypPoke;
    t.format = 1;
    t.conversation = conversation;
    t.hsz1 = hsz(topics[conversation]);
    t.hsz2 = hsz(item);
    t.data = std::move(data);
    return server.DDECallBack(t).value;
  }

  // Opens a conversation of its own on each call, so no state of an earlier conversation carries
  // over.
  std::uint32_t execute(const std::string& text) {
    DdeTransaction t;
    t.type = platform::kXtypExecute;
    t.conversation = connect("Viewer");
    t.hsz1 = hsz("Viewer");
    t.data = text;
    return server.DDECallBack(t).value;
  }

  // Four bytes, lowest first: position 30 becomes 1E 00 00 00.
  static std::string Position(std::uint32_t p) {
    return std::string{static_cast<char>(p & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                       static_cast<char>((p >> 16) & 0xFF), static_cast<char>(p >> 24)};
  }

  // The server refers to the members above it, so they are declared first and destroyed after it.
  platform::MemoryDde dde;
  FakeTarget target;
  platform::RecordingMessages messages;
  DdeServer server;
  platform::Hconv lastConversation = 0;
  std::map<platform::Hconv, const char*> topics;
};

TEST_F(DdeServerTest, RegistersTheServiceAndAnswersItsListsNewestFirst) {
  EXPECT_EQ(dde.registered, std::vector<std::string>{"QMVView"});
  const platform::Hconv system = connect("System");
  const platform::Hconv viewer = connect("Viewer");
  // The lists are separated by tabs and end in a zero byte. The explicit length keeps that byte in
  // the comparison: 6 + 1 + 6 + 1 = 14.
  EXPECT_EQ(request(system, "Topics").data, std::string("System\tViewer\0", 14));
  EXPECT_EQ(request(system, "SysItems").data,
            std::string("Formats\tSysItems\tTopicItemList\tTopics\0", 38));
  EXPECT_EQ(request(system, "TopicItemList").data, request(system, "SysItems").data);
  EXPECT_EQ(request(viewer, "TopicItemList").data,
            std::string("IndexToString\tWordSearch\tFormats\tTopicItemList\0", 47));
  EXPECT_EQ(request(viewer, "Formats").data, std::string("TEXT\0", 5));
  EXPECT_EQ(request(system, "Formats").data, std::string("TEXT\0", 5));
  // Names compare without case; an item of the other topic is not found.
  EXPECT_EQ(dde.strings().find("topics"), hsz("Topics"));
  // "Topics" is an existing string and an item of the System topic, so the empty answer comes from
  // asking for it under Viewer.
  EXPECT_FALSE(request(viewer, "Topics").data);
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DdeServerTest, ConnectsOnlyToItsOwnTopicsAndListsThePairsOfAWildConnect) {
  DdeTransaction t;
  t.type = platform::kXtypConnect;
  t.hsz2 = hsz("QMVView");
  // The handle is real but names no topic of the server, so the refusal is about the topic and not
  // about a missing string.
  t.hsz1 = dde.CreateStringHandle("Elsewhere", platform::kCpWinAnsi);
  EXPECT_EQ(server.DDECallBack(t).value, 0u);

  t.type = platform::kXtypWildConnect;
  // A zero topic handle asks for every topic.
  t.hsz1 = 0;
  const platform::DdeData pairs = server.DDECallBack(t).data;
  ASSERT_TRUE(pairs);
  // Three pairs of 4-byte handles: the service with System, the service with Viewer, and a pair of
  // zeros that ends the list.
  ASSERT_EQ(pairs->size(), 24u);
  // Reads four bytes, lowest first. Going through uint8_t keeps a byte of 0x80 or more from being
  // sign-extended into the higher bits.
  const auto word = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>((*pairs)[at + i])) << (8 * i);
    return v;
  };
  EXPECT_EQ(word(0), hsz("QMVView"));
  EXPECT_EQ(word(4), hsz("System"));
  EXPECT_EQ(word(12), hsz("Viewer"));
  EXPECT_EQ(word(16), 0u);
  EXPECT_EQ(word(20), 0u);
  t.hsz1 = hsz("Viewer");
  // With the topic named, one pair and the closing zero pair are left: 2 * 8 bytes.
  EXPECT_EQ(server.DDECallBack(t).data->size(), 16u);
  t.hsz2 = dde.CreateStringHandle("Other", platform::kCpWinAnsi);
  EXPECT_FALSE(server.DDECallBack(t).data);
}

TEST_F(DdeServerTest, RunsTheExecuteCommandsAsWritten) {
  struct Case {
    std::string text;
    std::uint32_t result;
    std::vector<std::string> calls;
  };
  // The length is given because the literal holds a zero byte: 10 + 1 + 11 characters. The server
  // stops at the zero, so the exit command behind it does not run.
  const std::string nul("[LOOKUP a]\0[FILE.EXIT]", 22);
  // The cases fix the parser's exact habits. A space between two commands ends the run, an unknown
  // command is skipped, and the closing bracket takes a ")" before it along, so "(x)" arrives as
  // "(x". Command names ignore case but must match whole: EDIT.COPY_PHOTOS is not EDIT.COPY_PHOTO.
  // The result is 0 only when no command ran.
  const Case cases[] = {
      {"[LOOKUP cat][EDIT.COPY]", platform::kDdeFack, {"lookup cat", "command 24323"}},
      {"[LOOKUP cat] [EDIT.COPY]", platform::kDdeFack, {"lookup cat"}},
      {"[lookup cat]", platform::kDdeFack, {"lookup cat"}},
      {"[Edit.Copy_Photo]", platform::kDdeFack, {"command 5107"}},
      {"[EDIT.COPY_PHOTOS]", 0, {}},
      {"[INDEXED_SEARCH(12)]", platform::kDdeFack, {"hit 12"}},
      {"[INDEXED_SEARCH(2,whale)]", platform::kDdeFack, {"hit 2,whale"}},
      {"[INDEXED_LOOKUP 7][BRING_TO_TOP][FILE.EXIT]",
       platform::kDdeFack,
       {"position 7", "top", "command 5104"}},
      {"[VIEW.AUTO SEARCH(1)]", platform::kDdeFack, {"view AUTO SEARCH(1"}},
      {"[VIEW.PRONUNCIATION KEY]", platform::kDdeFack, {"view PRONUNCIATION KEY"}},
      {"[WHALE]", 0, {}},
      {"", 0, {}},
      {"]]]", 0, {}},
      {"[LOOKUP whale", platform::kDdeFack, {"lookup whale"}},
      {"[LOOKUP (x)]", platform::kDdeFack, {"lookup (x"}},
      {nul, platform::kDdeFack, {"lookup a"}},
      {"[UNKNOWN][LOOKUP b]", platform::kDdeFack, {"lookup b"}},
  };
  for (const Case& c : cases) {
    // The target serves all the cases, so its record is emptied before each one.
    target.calls.clear();
    EXPECT_EQ(execute(c.text), c.result) << c.text;
    EXPECT_EQ(target.calls, c.calls) << c.text;
  }
}

TEST_F(DdeServerTest, CutsAnExecuteTextAt4999Bytes) {
  // The closing bracket at byte 5000 is cut off with the rest.
  const std::string word(4991, 'a');
  EXPECT_EQ(execute("[LOOKUP " + word + "]"), platform::kDdeFack);
  ASSERT_EQ(target.calls.size(), 1u);
  EXPECT_EQ(target.calls[0], "lookup " + word);
  target.calls.clear();
  EXPECT_EQ(execute("[LOOKUP " + std::string(20000, 'b') + "][FILE.EXIT]"), platform::kDdeFack);
  ASSERT_EQ(target.calls.size(), 1u);
  // Of the 20000 letters 4991 remain. The exit command lies beyond the cut, so there is one call
  // and no more.
  EXPECT_EQ(target.calls[0].size(), std::string("lookup ").size() + 4999 - 8);
}

TEST_F(DdeServerTest, AnswersPokedWordSearchesAndPositionsInOrder) {
  const platform::Hconv viewer = connect("Viewer");
  // Without an earlier poke there is nothing to answer.
  EXPECT_FALSE(request(viewer, "WordSearch").data);
  EXPECT_FALSE(request(viewer, "IndexToString").data);

  // Two pokes wait at once, and the requests below must answer them in the order in which they
  // came.
  EXPECT_EQ(poke(viewer, "WordSearch", "whalebone"), platform::kDdeFack);
  EXPECT_EQ(poke(viewer, "WordSearch", "wha"), platform::kDdeFack);
  // Found in no entry: one line, the word's own position.
  EXPECT_EQ(request(viewer, "WordSearch").data,
            std::string("\x01\0\0\0\x14\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 15));
  // A count in four bytes, then three bytes for each entry with the lowest first, so 0x123456
  // appears as 56 34 12, then eight bytes of FF: 4 + 9 + 8 = 21. The reply before it has one
  // entry, 0x14 for position 20: 4 + 3 + 8 = 15.
  EXPECT_EQ(
      request(viewer, "WordSearch").data,
      std::string("\x03\0\0\0\x03\0\0\x07\0\0\x56\x34\x12\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 21));
  // Each request uses up one poke, and both are gone now.
  EXPECT_FALSE(request(viewer, "WordSearch").data);

  // The poke is acknowledged although no word matches; only the request shows that nothing was
  // found.
  EXPECT_EQ(poke(viewer, "WordSearch", "quagga"), platform::kDdeFack);
  EXPECT_FALSE(request(viewer, "WordSearch").data);

  EXPECT_EQ(poke(viewer, "IndexToString", Position(30)), platform::kDdeFack);
  // Position 99 has no word. The poke is accepted all the same, and the second request below comes
  // back empty.
  EXPECT_EQ(poke(viewer, "IndexToString", Position(99)), platform::kDdeFack);
  EXPECT_EQ(request(viewer, "IndexToString").data, std::string("zebra\0", 6));
  EXPECT_FALSE(request(viewer, "IndexToString").data);
  // A position is four bytes.
  EXPECT_EQ(poke(viewer, "IndexToString", std::string("\x1e\0\0", 3)), 0u);
  // The refused three-byte poke must not have been queued.
  EXPECT_FALSE(request(viewer, "IndexToString").data);
  // Pokes do not cross conversations, and a disconnect drops them.
  const platform::Hconv other = connect("Viewer");
  // Position 10 has a word, so the empty answer on the first conversation shows that the queues
  // are separate.
  EXPECT_EQ(poke(other, "IndexToString", Position(10)), platform::kDdeFack);
  EXPECT_FALSE(request(viewer, "IndexToString").data);
  DdeTransaction bye;
  bye.type = platform::kXtypDisconnect;
  bye.conversation = other;
  server.DDECallBack(bye);
  // The poke was valid and unanswered, so without the disconnect this request would have returned
  // "whale".
  EXPECT_FALSE(request(other, "IndexToString").data);
}

TEST_F(DdeServerTest, KeepsABoundedNumberOfPendingPokes) {
  const platform::Hconv viewer = connect("Viewer");
  for (std::size_t i = 0; i < DdeServer::kMaxPendingPokes; ++i)
    ASSERT_EQ(poke(viewer, "IndexToString", Position(30)), platform::kDdeFack);
  // The queue is exactly full here, so this is the first poke to be refused.
  EXPECT_EQ(poke(viewer, "IndexToString", Position(30)), 0u);
  // Taking one answer removes a poke, and the server accepts the next one, here with 3000 bytes of
  // data.
  EXPECT_EQ(request(viewer, "IndexToString").data, std::string("zebra\0", 6));
  EXPECT_EQ(poke(viewer, "WordSearch", std::string(3000, 'w')), platform::kDdeFack);
}

TEST_F(DdeServerTest, RefusesAdviseLinksAndUnknownConversations) {
  const platform::Hconv viewer = connect("Viewer");
  for (const std::uint16_t type :
       {platform::kXtypAdvStart, platform::kXtypAdvReq, platform::kXtypAdvStop}) {
    DdeTransaction t;
    t.type = type;
    t.conversation = viewer;
    // Conversation, topic and item are all valid, so the zero result is due to the transaction
    // type.
    t.hsz1 = hsz("Viewer");
    t.hsz2 = hsz("Formats");
    EXPECT_EQ(server.DDECallBack(t).value, 0u) << type;
  }
  // Gives the helpers a topic name for a conversation that was never connected, so that the server
  // refuses it for its handle alone.
  topics[999] = "Viewer";
  EXPECT_FALSE(request(999, "Formats").data);
  EXPECT_EQ(poke(999, "WordSearch", "whale"), 0u);
  // Refusals are silent: the user is told nothing.
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DdeServerTest, ACriticalErrorIsToldToTheUser) {
  DdeTransaction t;
  t.type = platform::kXtypError;
  // The error is answered with 0 like a refusal, but it also puts up a message.
  EXPECT_EQ(server.DDECallBack(t).value, 0u);
  EXPECT_EQ(
      messages.messages,
      (std::vector<platform::RecordingMessages::Message>{
          {"A critical DDE error has occured.", "Veltrix", platform::MessageIcon::kInformation}}));
}

TEST(DdeServerRegistration, AFailedRegistrationIsToldAndTheServerAnswersNothing) {
  platform::MemoryDde dde;
  // Makes the service registration fail, so that Register returns false.
  dde.nameServiceResult = false;
  FakeTarget target;
  platform::RecordingMessages messages;
  {
    // The inner block destroys the server before the string table is checked; while it lives it
    // may still hold handles.
    DdeServer server(dde, target, messages, "Veltrix");
    EXPECT_FALSE(server.Register());
    DdeTransaction t;
    t.type = platform::kXtypConnect;
    t.hsz1 = dde.strings().find("Viewer");
    t.hsz2 = dde.strings().find("QMVView");
    // The connect names the server's own service and topic, which a registered server accepts with
    // 1.
    EXPECT_EQ(server.DDECallBack(t).value, 0u);
  }
  EXPECT_EQ(messages.messages,
            (std::vector<platform::RecordingMessages::Message>{
                {"DDE Registration failed.", "Veltrix", platform::MessageIcon::kError}}));
  // Every string handle went with the tree.
  EXPECT_EQ(dde.strings().size(), 0u);
}

TEST(DdeServerRegistration, TeardownUnregistersTheServiceAndFreesItsStrings) {
  platform::MemoryDde dde;
  FakeTarget target;
  platform::RecordingMessages messages;
  {
    DdeServer server(dde, target, messages, "Veltrix");
    ASSERT_TRUE(server.Register());
    // Shows that there were strings to free; otherwise the zero after the block would prove
    // nothing.
    EXPECT_GT(dde.strings().size(), 0u);
  }
  // Comparing the whole list also catches a second call for the same service.
  EXPECT_EQ(dde.unregistered, std::vector<std::string>{"QMVView"});
  EXPECT_EQ(dde.strings().size(), 0u);
}

}  // namespace
}  // namespace veltrix::app
