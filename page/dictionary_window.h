#pragma once
// The dictionary window: the main frame's client and the hub of the reader.
// It chooses the dictionary, owns the archives, the word box, the entry view
// and the Back button, moves from entry to entry (headwords chosen, cross
// references and double-clicked words looked up through their inflections,
// Back), keeps the history list and the Back path, and draws itself as one
// background picture with its children placed in the frames it draws.
//
// The commands of the palettes, sounds, pictures, key dialogs, search and
// export are answered but disabled here; their windows live elsewhere.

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
#include "page/metafile.h"
#include "search/word_list.h"
#include "search/word_list_source.h"

class QDialog;
class QPushButton;

namespace veltrix::storage {
class TDataBase;
}
namespace veltrix::platform {
class MessageService;
}
namespace veltrix::document {
class TDictionaryPage;
}
namespace veltrix::search {
class TSearchComboBox;
}

namespace veltrix::page {

// Control ids of the window's children (they double as hint string numbers).
inline constexpr int kWordBoxId = 5004;
inline constexpr int kEntryViewId = 5000;
inline constexpr int kBackButtonId = 5102;
inline constexpr int kSoundButtonId = 5115;
inline constexpr const char* kBackgroundFile = "quorvane.wmf";

// The History list's lines: display form and word-list position, newest first.
class THistoryList final : public app::HistoryListModel {
 public:
  std::optional<int> count() const override { return static_cast<int>(m_lines.size()); }
  std::string text(int index) const override;
  std::uint32_t itemData(int index) const override;
  int append(const std::string& text) override;
  bool setItemData(int index, std::uint32_t data) override;

  // Puts (text, position) on top; a position is listed once.
  void addNewest(const std::string& text, std::uint32_t position);
  // Drops the lines beyond the first `size`.
  void truncate(std::size_t size);

 private:
  std::vector<std::pair<std::string, std::uint32_t>> m_lines;
};

class TDictionaryWindow final : public QWidget, public app::FrameClient {
  Q_OBJECT

 public:
  // Opens the archives of `dataDirectory` (ending in '/') and chooses the
  // dictionary: the main one when vurel.qvn holds document 0, else the
  // children's. `settings` and `messages` must outlive the window.
  TDictionaryWindow(app::Settings& settings, platform::MessageService& messages,
                    std::string dataDirectory, QWidget* parent = nullptr);
  ~TDictionaryWindow() override;

  // The start-up sequence: opens the word list and the occurrence index,
  // loads the history and the Back path from `settingsFile`, and shows the
  // entry that was on display at the last close (else the one for
  // "dictionary").
  void SetUp(const std::string& settingsFile);

  // Runs a modal dialog of the window and returns its result code; the
  // default runs the dialog's own event loop (QDialog::exec). Tests put a
  // runner here that answers the dialog without blocking.
  using ModalRunner = std::function<int(QDialog&)>;
  void setModalRunner(ModalRunner runner) { m_modalRunner = std::move(runner); }

  // app::FrameClient
  void AttachFrame(app::FrameServices& frame) override;
  bool HandleCommand(int id) override;
  std::optional<bool> CommandEnabled(int id) const override;
  std::optional<bool> CommandChecked(int id) const override;
  void CollectPalettePlacement(app::Settings& settings) override;
  void PushCurrentEntry() override;
  const app::HistoryListModel* HistoryList() const override { return &m_history; }
  const app::TPrevious* BackList() const override { return m_backList.get(); }

  // Navigation.
  void ShowSelection();
  void LookUpWord(std::string_view text, bool refine);
  void ShowByPosition(std::string_view text);
  void ShowSearchHit(std::string_view text);
  void ViewSection(std::string_view name);
  std::uint32_t FindWord(std::string_view text);
  std::optional<search::TWordRecord> GetWordRecord(std::uint32_t position);
  std::vector<std::uint32_t> GetOccurrences(std::uint32_t position);
  void GoBack();
  void PushBackRecord();

  // Chrome.
  void BuildBackground();
  void EnablePalettes(bool enable);
  void ShowHint(QWidget* target, int variant);

  bool children() const { return m_children; }
  bool indexAvailable() const { return m_indexAvailable; }
  document::TDictionaryPage* entryView() const { return m_page; }
  search::TSearchComboBox* wordBox() const { return m_wordBox; }
  QPushButton* backButton() const { return m_backButton; }
  QPushButton* soundButton() const { return m_soundButton; }
  std::uint32_t currentPosition() const { return m_currentPosition; }
  const std::string& statusText() const { return m_statusText; }
  const std::string& currentHeadword() const { return m_currentHeadword; }
  const QImage& backgroundBitmap() const { return m_background; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Command 5109: the Preferences dialog on the settings record; after OK the
  // history list and the Back path are cut to HistorySize.
  void CmPreferences();
  void ShowHeadword(const std::string& text, const search::TWordRecord& record,
                    std::uint32_t position, std::int32_t foundIn);
  void HotSpotAction();
  void TrimBackList();
  void LayoutChildren();
  void LoadBackgroundPicture();
  void RouteKeyToEntryView(int key, Qt::KeyboardModifiers modifiers);
  void MoveFocus(bool forward);
  void UpdateHint(QWidget* child, QPoint point);
  std::string Caption() const;

  app::Settings& m_settings;
  platform::MessageService& m_messages;
  std::string m_dataDirectory;
  app::FrameServices* m_frame = nullptr;

  std::unique_ptr<storage::TDataBase> m_childArchive;
  std::unique_ptr<storage::TDataBase> m_mainArchive;
  std::unique_ptr<storage::TDataBase> m_imagesArchive;
  bool m_children = false;

  search::TSearchComboBox* m_wordBox = nullptr;
  QPushButton* m_soundButton = nullptr;
  QPushButton* m_backButton = nullptr;
  document::TDictionaryPage* m_page = nullptr;
  search::OccurrenceIndex m_index;
  std::unique_ptr<search::WordListSource> m_source;
  bool m_indexAvailable = false;

  std::uint32_t m_currentPosition = search::kNoWordPosition;
  std::uint32_t m_searchPosition = search::kNoWordPosition;
  std::int32_t m_foundInIndex = -1;
  std::string m_statusText;
  std::string m_currentHeadword;
  std::unique_ptr<app::TPrevious> m_backList;
  std::uint8_t m_backFlag = 0;
  THistoryList m_history;

  bool m_restoring = false;
  ModalRunner m_modalRunner;
  // The timing log's first paint of an entry has been written.
  bool m_firstPaintLogged = false;

  QFont m_boldFont;
  QFont m_normalFont;
  std::vector<WmfRecord> m_picture;  // the background metafile's records, empty without one
  QImage m_background;
  std::pair<QWidget*, int> m_lastHint{nullptr, -1};
};

}  // namespace veltrix::page
