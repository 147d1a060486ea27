#pragma once
// The help service: the reader's own help window.

#include <vector>

namespace veltrix::platform {

// Help contexts that callers open by number.
inline constexpr int kHelpContextSearch = 117;

class HelpService {
 public:
  virtual ~HelpService() = default;
  // Opens the help window on its contents.
  virtual void ShowContents() = 0;
  // Opens the help window on the section for `context`; the contents for an
  // unknown number.
  virtual void ShowContext(int context) = 0;
  // Closes the help window if it is open.
  virtual void Quit() = 0;
};

// A help service for tests: records the requests.
class RecordingHelp final : public HelpService {
 public:
  enum class Request { kContents, kContext, kQuit };
  struct Call {
    Request request;
    int context = 0;
    bool operator==(const Call&) const = default;
  };

  void ShowContents() override { calls.push_back({Request::kContents, 0}); }
  void ShowContext(int context) override { calls.push_back({Request::kContext, context}); }
  void Quit() override { calls.push_back({Request::kQuit, 0}); }

  std::vector<Call> calls;
};

}  // namespace veltrix::platform
