#pragma once
// The timing log's listener: passes everything the reader model tells on to
// the view that shows it and, while the log is on (platform/timing_log.h),
// writes one "entry" line for each entry the view shows: whether its document
// was loaded or taken from the cache, how long the view took to show it and
// one synchronous paint of the page.

#include <cstdint>
#include <string>
#include <vector>

#include "page/reader.h"

namespace veltrix::document {
class TDictionaryPage;
}  // namespace veltrix::document

namespace veltrix::page {

class EntryTimingListener final : public ReaderListener {
 public:
  // `view` shows what the model tells and `page` is its entry view (whose
  // document cache tells a document read from one taken from the cache).
  // Both must outlive this.
  EntryTimingListener(ReaderListener& view, document::TDictionaryPage& page);

  void ShowEntry(const EntryToShow& entry) override;
  void SelectHeadword(std::uint32_t position) override { m_view.SelectHeadword(position); }
  void StatusTextChanged(const std::string& text) override { m_view.StatusTextChanged(text); }
  void BackAvailable(bool available) override { m_view.BackAvailable(available); }
  void ForwardAvailable(bool available) override { m_view.ForwardAvailable(available); }
  void HighlightQuery(const std::string& query, search::MarkMode mode) override {
    m_view.HighlightQuery(query, mode);
  }
  void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    m_view.ShowMessage(text, caption, kind);
  }
  void Beep() override { m_view.Beep(); }
  void SessionChanged(bool now) override { m_view.SessionChanged(now); }
  void ShowFoundInList(const std::string& caption,
                       const std::vector<std::uint32_t>& entries) override {
    m_view.ShowFoundInList(caption, entries);
  }
  void SelectFoundInLine(std::int32_t line) override { m_view.SelectFoundInLine(line); }
  void HistoryLineAdded(const std::string& text, std::uint32_t position) override {
    m_view.HistoryLineAdded(text, position);
  }
  void ShowSearchResults(const std::vector<std::uint32_t>& entries,
                         const std::string& caption) override {
    m_view.ShowSearchResults(entries, caption);
  }

 private:
  ReaderListener& m_view;
  document::TDictionaryPage& m_page;
};

}  // namespace veltrix::page
