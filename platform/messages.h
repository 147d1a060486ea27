#pragma once
// The messages service: the reader's message boxes and its beep. Callers pass
// texts as code-page 1252 bytes, as the rest of the reader holds them (the
// Utf8 forms UTF-8, for the texts of a dictionary of UTF-8 headwords); every
// box has one OK button and is modal for the whole application.

#include <string>
#include <vector>

namespace veltrix::platform {

enum class MessageIcon { kNone, kError, kWarning, kInformation, kQuestion };

class MessageService {
 public:
  virtual ~MessageService() = default;
  // Shows `text` under `caption` and returns when the user has closed the box.
  virtual void ShowMessage(const std::string& text, const std::string& caption,
                           MessageIcon icon) = 0;
  // Asks a question with Yes and No buttons; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // The same two for a text in UTF-8: one that quotes a headword of a
  // dictionary whose word list is UTF-8 (Greek, Cyrillic, Arabic letters).
  virtual void ShowUtf8Message(const std::string& text, const std::string& caption,
                               MessageIcon icon) = 0;
  virtual bool AskYesNoUtf8(const std::string& text, const std::string& caption) = 0;
  virtual void Beep() = 0;
};

// A message service for tests: records what the user would have seen and never blocks.
class RecordingMessages final : public MessageService {
 public:
  struct Message {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::kNone;
    // The text and caption are UTF-8, not code page 1252.
    bool utf8 = false;
    bool operator==(const Message&) const = default;
  };

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
    events.push_back("message");
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption, MessageIcon::kQuestion});
    events.push_back("question");
    return answer;
  }
  void ShowUtf8Message(const std::string& text, const std::string& caption,
                       MessageIcon icon) override {
    messages.push_back({text, caption, icon, true});
    events.push_back("message");
  }
  bool AskYesNoUtf8(const std::string& text, const std::string& caption) override {
    messages.push_back({text, caption, MessageIcon::kQuestion, true});
    events.push_back("question");
    return answer;
  }
  void Beep() override {
    ++beeps;
    events.push_back("beep");
  }

  // What AskYesNo answers.
  bool answer = false;
  std::vector<Message> messages;
  int beeps = 0;
  // "message", "question" and "beep" in the order they happened.
  std::vector<std::string> events;
};

}  // namespace veltrix::platform
