#pragma once
// The reader's chooser of installed dictionaries: the Dictionaries menu and
// the Next Dictionary command list the catalogue, and choosing one shows it
// in the dictionary window. A dictd database without a current cache is
// compiled first, on a thread of its own, under a progress dialog with a
// Cancel button; the window stays responsive meanwhile, and a cancelled
// build leaves the cache as it was.

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstddef>
#include <map>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_client.h"
#include "tools/veltrix-build/dictionaries.h"

#include <QProgressDialog>

namespace veltrix::app {
class SDIDecFrame;
}
namespace veltrix::document {
class DataFonts;
}
namespace veltrix::platform {
class MessageService;
}
namespace veltrix::page {
class TDictionaryWindow;
}
namespace veltrix::search {
class WordList;
}

namespace veltrix::reader {

class DictionaryChooser final : public QObject, public app::DictionaryChoices {
  Q_OBJECT

 public:
  // `current` is the catalogue's entry the window shows, if any.
  DictionaryChooser(build::Catalogue catalogue, build::CacheRoots roots,
                    std::optional<std::size_t> current, page::TDictionaryWindow& window,
                    app::SDIDecFrame& frame, platform::MessageService& messages);
  ~DictionaryChooser() override;

  // app::DictionaryChoices
  std::vector<app::DictionaryMenuItem> Items() const override;
  void Choose(std::size_t index) override;

  // Chooses the dictionary named `name`; false when none is.
  bool ChooseByName(const std::string& name);
  const build::Catalogue& catalogue() const { return m_catalogue; }
  std::optional<std::size_t> current() const { return m_current; }
  // The progress dialog while a dictionary compiles, else null.
  QProgressDialog* progressDialog() const { return m_progress.data(); }
  bool compiling() const { return m_worker.joinable(); }

 signals:
  // Item `index` is shown, or could not be (`shown` false).
  void finished(std::size_t index, bool shown);

 private:
  void Show(std::size_t index, const std::string& dataDirectory);
  void Compiled(std::size_t index, build::Compiled compiled);
  void Progress(int done, int steps);
  void Fail(std::size_t index, const std::string& message);
  // The titles (code page 1252) of the other compiled dictionaries of the
  // same kind that have `word` as a headword.
  std::vector<std::string> OthersHaving(std::string_view word);
  void ShowIn(const std::string& title, const std::string& word);

  build::Catalogue m_catalogue;
  build::CacheRoots m_roots;
  std::optional<std::size_t> m_current;
  page::TDictionaryWindow& m_window;
  app::SDIDecFrame& m_frame;
  platform::MessageService& m_messages;
  std::unique_ptr<document::DataFonts> m_fonts;
  // The word lists of the other dictionaries, opened when first asked.
  std::map<std::size_t, std::unique_ptr<search::WordList>> m_lists;
  QPointer<QProgressDialog> m_progress;
  std::thread m_worker;
  std::shared_ptr<std::atomic<bool>> m_cancelled;
};

}  // namespace veltrix::reader
