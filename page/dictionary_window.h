#pragma once
// The dictionary window: the main frame's client and the reader's main view.
// It shows what the reader model (page/reader.h) decides: the word box over
// the model's word list, the entry view, the Back and sound buttons, the
// status line; it forwards the user's choices and commands to the model, and
// draws itself as one background picture with its children placed in the
// frames it draws.
//
// The palettes beside it (page/palettes.h) show the model's Auto Search
// list, History lines and search results. Sounds, pictures and the
// information dialogs are page/media.h and page/info_dialogs.h; copy, save
// and print of the entry page/entry_export.h. The pronunciation key is
// answered but disabled here.

#include <QDialog>
#include <QImage>
#include <QWidget>
#include <functional>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/back_record.h"
#include "app/frame_client.h"
#include "app/settings.h"
#include "document/hot_spots.h"
#include "media/metafile.h"
#include "page/reader.h"

#include <QPointer>

class QPushButton;

namespace veltrix::platform {
class HelpService;
class MessageService;
}  // namespace veltrix::platform
namespace veltrix::document {
class TDictionaryPage;
}
namespace veltrix::search {
class TSearchComboBox;
}

namespace veltrix::page {

class ReaderSounds;
class EntryExport;
class EntryTimingListener;
class TFoundInDialog;
class TFoundInPalette;
class THistoryDialog;

// Control ids of the window's children (they double as hint string numbers).
inline constexpr int kWordBoxId = 5004;
inline constexpr int kEntryViewId = 5000;
inline constexpr int kBackButtonId = 5102;
inline constexpr int kSoundButtonId = 5115;

class TFindBar;

class TDictionaryWindow final : public QWidget, public app::FrameClient, private ReaderListener {
  Q_OBJECT

 public:
  // Makes the reader model of `dataDirectory` (ending in '/'), which opens
  // its archives and word files and chooses the dictionary. `settings` and
  // `messages` must outlive the window.
  TDictionaryWindow(app::Settings& settings, platform::MessageService& messages,
                    std::string dataDirectory, QWidget* parent = nullptr);
  ~TDictionaryWindow() override;

  // The start-up sequence: the word box shows the model's word list, the
  // model loads the history and the Back path from `settingsFile` and shows
  // the entry that was on display at the last close (else the one for
  // "dictionary").
  void SetUp(const std::string& settingsFile);

  // Shows `dictionary` in place of the one shown: the window, the palettes
  // and their places stay; the word box and the palettes show its word list,
  // and the model its start entry (its newest Back record, else its first
  // headword). A dictionary of the other kind (children's for main, or the
  // reverse) needs another window layout: it is refused with a message and
  // false.
  bool ShowDictionary(std::unique_ptr<OpenedDictionary> dictionary);
  // Shows `word` in the installed dictionary titled `title` (the not-found
  // message's offer); set by the program that knows the dictionaries.
  using ShowInDictionary = std::function<void(const std::string& title, const std::string& word)>;
  void setShowInDictionary(ShowInDictionary show) { m_showIn = std::move(show); }

  // Runs a modal dialog of the window and returns its result code; the
  // default runs the dialog's own event loop (QDialog::exec). Tests put a
  // runner here that answers the dialog without blocking.
  using ModalRunner = std::function<int(QDialog&)>;
  void setModalRunner(ModalRunner runner) { m_modalRunner = std::move(runner); }
  // The help window the Search dialog's Help button opens (not owned).
  void setHelpService(platform::HelpService* help) { m_help = help; }

  // app::FrameClient
  void AttachFrame(app::FrameServices& frame) override;
  bool HandleCommand(int id) override;
  std::optional<bool> CommandEnabled(int id) const override;
  std::optional<bool> CommandChecked(int id) const override;
  void CollectPalettePlacement(app::Settings& settings) override;
  void PushCurrentEntry() override;
  const app::HistoryListModel* HistoryList() const override { return &m_reader->history(); }
  const app::TPrevious* BackList() const override { return m_reader->backList(); }
  std::unique_ptr<app::TPrevious> BackListWithCurrentEntry() const override {
    return m_reader->BackListWithCurrentEntry();
  }
  const app::HistoryOwner* HistoryDictionary() const override { return m_reader->historyOwner(); }
  std::string DictionaryName() const override { return m_reader->dictionary().names().name; }
  std::vector<app::DictionarySession> OtherDictionarySessions() const override;

  Reader& reader() const { return *m_reader; }

  // Navigation, as the user and other programs ask for it.
  void ShowSelection();
  void LookUpWord(std::string_view text, bool refine) { m_reader->LookUpWord(text, refine); }
  void ShowByPosition(std::string_view text) { m_reader->ShowByPosition(text); }
  void ShowSearchHit(std::string_view text) { m_reader->ShowSearchHit(text); }
  void ViewSection(std::string_view name);
  void GoBack() { m_reader->GoBack(); }

  // Chrome.
  void BuildBackground();
  void EnablePalettes(bool enable);
  void ShowHint(QWidget* target, int variant);

  bool children() const { return m_children; }
  bool indexAvailable() const { return m_reader->indexAvailable(); }
  document::TDictionaryPage* entryView() const { return m_page; }
  search::TSearchComboBox* wordBox() const { return m_wordBox; }
  EntryExport& entryExport() const { return *m_export; }
  TFindBar* findBar() const { return m_findBar; }
  QPushButton* backButton() const { return m_backButton; }
  QPushButton* soundButton() const { return m_soundButton; }
  std::uint32_t currentPosition() const { return m_reader->currentPosition(); }
  const std::string& statusText() const { return m_reader->statusText(); }
  const std::string& currentHeadword() const { return m_reader->currentHeadword(); }
  const QImage& backgroundBitmap() const { return m_background; }
  // The window's sound device (tests give it a recording output).
  ReaderSounds& sounds() const { return *m_sounds; }
  // The picture key of the small picture on display, -1 without one.
  std::int32_t pictureKey() const { return m_pictureKey; }
  // The abbreviation key while it is open, else null.
  QDialog* abbreviationKey() const { return m_abbreviations.data(); }

  // The palettes and their dialogs; null when not made (the Search Results
  // until the first search finds something).
  TFoundInPalette* autoSearchPalette() const { return m_foundInPalette; }
  TFoundInPalette* historyPalette() const { return m_historyPalette; }
  TFoundInPalette* resultsPalette() const { return m_resultsPalette; }
  TFoundInDialog* foundInDialog() const { return m_foundIn; }
  THistoryDialog* historyDialog() const { return m_history; }
  TFoundInDialog* resultsDialog() const { return m_results; }
  // Brings the palettes up in their saved roll-up and visibility state, once:
  // at the first paint after the window was shown, or earlier when called.
  void ShowPalettesAsSaved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The word list of the dictionary shown is UTF-8: so are the texts that
  // quote its headwords (status line, History List, search query).
  bool utf8() const { return m_reader->wordList().Coding() == search::HeadwordCoding::kUtf8; }
  // ReaderListener
  void ShowEntry(const EntryToShow& entry) override;
  void SelectHeadword(std::uint32_t position) override;
  void StatusTextChanged(const std::string& text) override;
  void BackAvailable(bool available) override;
  // The page's colours as the settings choose them (light, dark, or as the
  // desktop's); the application's palette follows a choice that differs
  // from the desktop's.
  void ApplyPageColours();
  // Command 5138 and the sound button of an entry without a recording: the
  // selection, or else the headword, spoken; pressed while speaking, stops.
  void CmSpeak();
  // The entry view's zoom into the settings, saved with the session.
  void KeepZoom(int percent);
  void HighlightQuery(const std::string& query, search::MarkMode mode) override;
  void ShowMessage(const std::string& text, const std::string& caption, MessageKind kind) override;
  void Beep() override;
  void OfferOtherDictionaries(const std::string& text, const std::string& caption,
                              const std::string& word,
                              const std::vector<std::string>& others) override;
  void SessionChanged(bool now) override;
  void ShowFoundInList(const std::string& caption,
                       const std::vector<std::uint32_t>& entries) override;
  void SelectFoundInLine(std::int32_t line) override;
  void HistoryLineAdded(const std::string& text, std::uint32_t position) override;
  void ShowSearchResults(const std::vector<std::uint32_t>& entries,
                         const std::string& caption) override;

  void CreatePalettes();
  void TogglePalette(TFoundInPalette* palette);
  // Command 24351: the Search dialog, then the Boolean search of its query.
  void CmSearch();
  QRect mainWindowRect() const;

  // Command 5109: the Preferences dialog on the settings record; after OK the
  // history list and the Back path are cut to HistorySize.
  void CmPreferences();
  void HotSpotAction();
  // The picture link: the large picture of the entry on display in the Large View.
  void ShowLargePicture();
  // Command 5108 and the abbreviation mark: opens the abbreviation key, or
  // closes it when it is open.
  void ToggleAbbreviationKey();
  // Command 5101 and the pronunciation link: the pronunciation key, modal.
  void CmPronunciationKey();
  void CmCopyright();
  void CmAbout();
  int RunModal(QDialog& dialog);
  void LayoutChildren();
  // The find bar: opens it with its text selected; finds the next or the
  // previous place of its text in the entry (opening it first); closes it
  // with the marks.
  void OpenFindBar();
  void FindInEntry(bool forward);
  void FindTextChanged();
  void CloseFindBar();
  // The matches of the bar's text in the entry on display, found again when
  // the text or the entry changed; true when they were.
  bool UpdateFindMatches();
  void LoadBackgroundPicture();
  void RouteKeyToEntryView(int key, Qt::KeyboardModifiers modifiers);
  void MoveFocus(bool forward);
  void UpdateHint(QWidget* child, QPoint point);

  app::Settings& m_settings;
  TFindBar* m_findBar = nullptr;
  std::vector<document::TTextRange> m_findMatches;
  std::size_t m_findCurrent = 0;
  // What the matches were found for: the text, the document and the entry.
  std::string m_findText;
  const void* m_findDocument = nullptr;
  std::uint32_t m_findEntry = 0;
  platform::MessageService& m_messages;
  std::string m_dataDirectory;
  app::FrameServices* m_frame = nullptr;
  std::string m_settingsFile;
  ShowInDictionary m_showIn;

  std::unique_ptr<Reader> m_reader;
  bool m_children = false;

  search::TSearchComboBox* m_wordBox = nullptr;
  QPushButton* m_soundButton = nullptr;
  QPushButton* m_backButton = nullptr;
  document::TDictionaryPage* m_page = nullptr;
  std::unique_ptr<ReaderSounds> m_sounds;
  std::int32_t m_pictureKey = -1;
  QPointer<QDialog> m_abbreviations;
  // The recording of the entry on display, which the sound button plays.
  std::string m_shownRecording;
  // Passes the model's requests on to this window, timing the entries shown.
  std::unique_ptr<EntryTimingListener> m_timedListener;
  // Copy, save and print of the entry on display.
  std::unique_ptr<EntryExport> m_export;

  // A key is being passed to the entry view: keys it gives back are not
  // passed again.
  bool m_routingKey = false;
  ModalRunner m_modalRunner;
  platform::HelpService* m_help = nullptr;

  TFoundInDialog* m_foundIn = nullptr;
  TFoundInPalette* m_foundInPalette = nullptr;
  THistoryDialog* m_history = nullptr;
  TFoundInPalette* m_historyPalette = nullptr;
  TFoundInDialog* m_results = nullptr;
  TFoundInPalette* m_resultsPalette = nullptr;
  bool m_autoSearchWanted = false;
  bool m_firstPaint = true;
  // The timing log's first paint of an entry has been written.
  bool m_firstPaintLogged = false;

  QFont m_boldFont;
  QFont m_normalFont;
  std::vector<media::WmfRecord> m_picture;  // the background metafile's records, empty without one
  QImage m_background;
  std::pair<QWidget*, int> m_lastHint{nullptr, -1};
};

}  // namespace veltrix::page
