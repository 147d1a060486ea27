#pragma once
// What the DDE server's commands and questions act on in the running reader:
// the reader model of the dictionary window for lookups and the headword
// list, the window for its sections, the main frame for its commands and for
// coming to the front.

#include "app/dde_server.h"

namespace veltrix::app {
class SDIDecFrame;
}
namespace veltrix::page {
class TDictionaryWindow;
}

namespace veltrix::reader {

class ReaderDdeTarget final : public app::DdeTarget {
 public:
  ReaderDdeTarget(page::TDictionaryWindow& window, app::SDIDecFrame& frame)
      : m_window(window), m_frame(frame) {}

  void LookUpWord(std::string_view word) override;
  void ShowByPosition(std::string_view text) override;
  void ShowSearchHit(std::string_view text) override;
  void ViewSection(std::string_view name) override;
  void SendCommand(int id) override;
  void BringToTop() override;
  std::uint32_t FindWord(std::string_view text) override;
  std::optional<std::vector<std::uint32_t>> GetOccurrences(std::uint32_t position) override;
  std::optional<std::string> GetWordRecord(std::uint32_t position) override;

 private:
  page::TDictionaryWindow& m_window;
  app::SDIDecFrame& m_frame;
};

}  // namespace veltrix::reader
