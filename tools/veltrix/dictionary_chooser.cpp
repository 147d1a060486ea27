/*
 * Switches the reader between installed dictionaries and answers which others have a given word. A
 * choice goes through Choose, which shows a ready data directory at once or starts a worker thread
 * to compile the source first. The worker touches no widgets: progress and result are queued back
 * to this object's thread, where Compiled joins it and goes on to Show. Show replaces the current
 * dictionary only after the new one has opened and the window has accepted it, so a failure leaves
 * the old one current.
 */
#include "tools/veltrix/dictionary_chooser.h"

#include <QProgressDialog>

#include <utility>

#include "app/main_frame.h"
#include "document/data_fonts.h"
#include "page/dictionary_window.h"
#include "page/lookup.h"
#include "page/opened_dictionary.h"
#include "platform/ansi_text.h"
#include "platform/messages.h"
#include "resources/string_table.h"
#include "search/word_list.h"
#include "search/word_list_source.h"
#include "storage/data_files.h"

namespace veltrix::reader {

// Opens nothing: current names the dictionary already on display and, when given, must be a valid
// catalogue index. The frame and window keep callbacks to this object, which the destructor
// withdraws.
DictionaryChooser::DictionaryChooser(build::Catalogue catalogue, build::CacheRoots roots,
                                     std::optional<std::size_t> current,
                                     page::TDictionaryWindow& window, app::SDIDecFrame& frame,
                                     platform::MessageService& messages)
    : m_catalogue(std::move(catalogue)),
      m_roots(std::move(roots)),
      m_current(current),
      m_window(window),
      m_frame(frame),
      m_messages(messages) {
  m_frame.setDictionaryChoices(this);
  if (m_current) m_frame.SetDictionaryTitle(m_catalogue.dictionaries[*m_current].title);
  m_window.reader().setOtherDictionaries(
      [this](std::string_view word) { return OthersHaving(word); });
  m_window.setShowInDictionary(
      [this](const std::string& title, const std::string& word) { ShowIn(title, word); });
}

DictionaryChooser::~DictionaryChooser() {
  m_frame.setDictionaryChoices(nullptr);
  m_window.reader().setOtherDictionaries({});
  m_window.setShowInDictionary({});
  // The flag is raised before the join so that the compile can stop early. The join cannot
  // deadlock on the worker's calls to this object, since those are queued and do not wait for an
  // answer.
  if (m_cancelled) *m_cancelled = true;
  if (m_worker.joinable()) m_worker.join();
}

std::vector<app::DictionaryMenuItem> DictionaryChooser::Items() const {
  std::vector<app::DictionaryMenuItem> items;
  for (std::size_t i = 0; i < m_catalogue.dictionaries.size(); ++i) {
    const build::InstalledDictionary& d = m_catalogue.dictionaries[i];
    // An empty m_current equals no index, so without a current dictionary no item is marked.
    items.push_back({d.title, m_current == i, d.state != build::DictionaryState::kNotCompiled});
  }
  return items;
}

// True means only that the name is known. Whether the dictionary was shown is reported by
// finished, possibly much later when it has to be compiled.
bool DictionaryChooser::ChooseByName(const std::string& name) {
  const std::optional<std::size_t> index = m_catalogue.Find(name);
  if (!index) return false;
  Choose(*index);
  return true;
}

void DictionaryChooser::Choose(std::size_t index) {
  // One compile at a time: assigning a new thread to m_worker while the old one is still joinable
  // would terminate the program. A choice refused here emits no finished signal.
  if (index >= m_catalogue.dictionaries.size() || compiling()) return;
  const build::InstalledDictionary& d = m_catalogue.dictionaries[index];
  if (!d.source) {
    Show(index, d.dataDirectory);
    return;
  }
  // A current cache opens at once; anything else is compiled on the worker.
  if (const std::optional<std::string> current = build::CurrentCache(*d.source, m_roots)) {
    Show(index, *current);
    return;
  }
  m_progress = new QProgressDialog(&m_window);
  m_progress->setWindowTitle(QStringLiteral("Compiling"));
  m_progress->setLabelText(QStringLiteral("Compiling %1 for its first use...")
                               .arg(QString::fromUtf8(d.title)));
  m_progress->setRange(0, 7);
  m_progress->setValue(0);
  m_progress->setMinimumDuration(0);
  // Without these two settings the dialog would reset and hide itself on reaching its maximum,
  // before the compiled dictionary has been opened.
  m_progress->setAutoClose(false);
  m_progress->setAutoReset(false);
  m_progress->setWindowModality(Qt::WindowModal);
  m_cancelled = std::make_shared<std::atomic<bool>>(false);
  // Cancelling only raises the flag. The worker still runs to its end and Compiled does the
  // cleaning up.
  connect(m_progress, &QProgressDialog::canceled, this, [this] {
    if (m_cancelled) *m_cancelled = true;
    if (m_progress) m_progress->deleteLater();
  });
  m_progress->show();

  build::CompileHooks hooks;
  // The hooks share ownership of the flag, so it stays valid for the worker whatever happens to
  // m_cancelled.
  const std::shared_ptr<std::atomic<bool>> cancelled = m_cancelled;
  QPointer<DictionaryChooser> self(this);
  hooks.cancelled = [cancelled] { return cancelled->load(); };
  hooks.progress = [this, cancelled](int done, int steps, const std::string&) {
    if (cancelled->load()) return;
    QMetaObject::invokeMethod(this, [this, done, steps] { Progress(done, steps); },
                              Qt::QueuedConnection);
  };
  // Copies, so the worker never reads the catalogue or the roots while this object's thread uses
  // them.
  const build::DictdSource source = *d.source;
  const build::CacheRoots roots = m_roots;
  m_worker = std::thread([this, index, source, roots, hooks] {
    build::Compiled compiled = build::EnsureCompiled(source, roots, hooks);
    QMetaObject::invokeMethod(
        this, [this, index, compiled = std::move(compiled)] { Compiled(index, compiled); },
        Qt::QueuedConnection);
  });
}

std::vector<std::string> DictionaryChooser::OthersHaving(std::string_view word) {
  std::vector<std::string> titles;
  const bool children = m_window.children();
  for (std::size_t i = 0; i < m_catalogue.dictionaries.size(); ++i) {
    const build::InstalledDictionary& d = m_catalogue.dictionaries[i];
    if (m_current == i || d.children != children ||
        d.state == build::DictionaryState::kNotCompiled)
      continue;
    // Lists are opened on the first question and kept by catalogue index, so later words do not
    // open the files again.
    std::unique_ptr<search::WordList>& list = m_lists[i];
    if (!list) {
      list = std::make_unique<search::WordList>();
      const std::string path =
          d.dataDirectory + storage::files::WordListName(storage::files::StemOf(children));
      // A list that does not open stays closed, and the dictionary is passed over.
      static_cast<void>(list->Open(path));
    }
    if (!list->IsOpen()) continue;
    search::WordListSource source(*list, nullptr);
    // The other list may use another coding; a word that cannot be written in it counts as not
    // found there.
    const std::optional<std::string> recoded =
        page::Recoded(word, m_window.reader().wordList().Coding(), list->Coding());
    if (recoded && page::LookUpWord(source, *recoded, false).position != page::kNoPosition)
      titles.push_back(platform::ToAnsi(QString::fromUtf8(d.title)));
  }
  return titles;
}

void DictionaryChooser::ShowIn(const std::string& title, const std::string& word) {
  for (std::size_t i = 0; i < m_catalogue.dictionaries.size(); ++i) {
    // OthersHaving hands out titles converted this way, so the comparison needs the same
    // conversion.
    if (platform::ToAnsi(QString::fromUtf8(m_catalogue.dictionaries[i].title)) != title) continue;
    // Read before Choose, which may replace the reader's word list and with it the coding the word
    // is written in.
    const search::HeadwordCoding from = m_window.reader().wordList().Coding();
    Choose(i);
    // The choice failed, or a compile has only just started; the word is then dropped, not looked
    // up in the old dictionary.
    if (m_current != i) return;
    if (const std::optional<std::string> recoded =
            page::Recoded(word, from, m_window.reader().wordList().Coding()))
      m_window.LookUpWord(*recoded, false);
    return;
  }
}

void DictionaryChooser::Progress(int done, int steps) {
  if (!m_progress) return;
  m_progress->setMaximum(steps);
  // In a modal dialog setValue processes pending events, so Compiled may run inside this call.
  // Nothing after it should rely on m_progress.
  m_progress->setValue(done);
}

void DictionaryChooser::Compiled(std::size_t index, build::Compiled compiled) {
  // The worker posts its result as its last step, so this wait is short, and it leaves m_worker
  // free for the next choice.
  if (m_worker.joinable()) m_worker.join();
  const bool cancelled = m_cancelled && *m_cancelled;
  m_cancelled.reset();
  if (m_progress) m_progress->deleteLater();
  build::InstalledDictionary& d = m_catalogue.dictionaries[index];
  // A cancel wins even over a compile that succeeded: nothing is shown and the catalogue entry
  // stays as it was.
  if (cancelled) {
    emit finished(index, false);
    return;
  }
  if (!compiled.status.ok()) {
    Fail(index, compiled.status.message());
    return;
  }
  // Finding the system root at position 0 means the directory begins with it: with root
  // /var/cache/v, /var/cache/v/eng/ gives kSystemCache and /home/u/eng/ gives kCompiled. An empty
  // root would match every path, hence the second test.
  d.state = compiled.dataDirectory.rfind(m_roots.system, 0) == 0 && !m_roots.system.empty()
                ? build::DictionaryState::kSystemCache
                : build::DictionaryState::kCompiled;
  d.dataDirectory = compiled.dataDirectory;
  Show(index, compiled.dataDirectory);
}

void DictionaryChooser::Show(std::size_t index, const std::string& dataDirectory) {
  const build::InstalledDictionary& d = m_catalogue.dictionaries[index];
  page::DictionaryOpen opened = page::OpenedDictionary::Open(
      dataDirectory, page::OccurrenceIndexUse::kOpen, {d.name, d.title});
  if (!opened.status.ok()) {
    Fail(index, "the dictionary '" + d.name + "': " + opened.status.message());
    return;
  }
  // The data directory's fonts for as long as it is shown.
  auto fonts = std::make_unique<document::DataFonts>(QString::fromStdString(dataDirectory));
  // If the window declines, the new fonts go with the local pointer, while m_fonts and m_current
  // still describe the old dictionary.
  if (!m_window.ShowDictionary(std::move(opened.dictionary))) {
    emit finished(index, false);
    return;
  }
  // Releases the previous dictionary's fonts, which is why it waits until the window has switched.
  m_fonts = std::move(fonts);
  m_current = index;
  m_frame.SetDictionaryTitle(d.title);
  emit finished(index, true);
}

// Ends a failed choice: the message is shown first, then finished reports false. The text comes in
// as UTF-8 and is converted to the code page for the message service.
void DictionaryChooser::Fail(std::size_t index, const std::string& message) {
  m_messages.ShowMessage(platform::ToAnsi(QString::fromUtf8(message)),
                         resources::LoadResourceString(resources::kStringTitle),
                         platform::MessageIcon::kWarning);
  emit finished(index, false);
}

}  // namespace veltrix::reader
