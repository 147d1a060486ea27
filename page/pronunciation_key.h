#pragma once
// The pronunciation key: a chart of the phonetic symbols, each of which plays
// its recording when clicked, under the headword and pronunciation of the
// entry on display.

#include <QBasicTimer>
#include <QDialog>
#include <QPainter>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/cp1252.h"
#include "platform/t3d_window.h"

namespace veltrix::document {
class TDictionaryPage;
class TTMZFile;
struct TLinkState;
}  // namespace veltrix::document

namespace veltrix::page {

class SoundPlayer;

inline constexpr int kPronunciationKeyDialogId = 9000;
inline constexpr int kFirstKeySpot = 9001;
inline constexpr int kLastKeySpot = 9044;

// A clickable rectangle of the chart; all four edges are inside.
struct THotSpot {
  std::int16_t id = 0;
  std::int16_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

// The 44 spots in hit-test order: the last one made (9044) first.
std::vector<THotSpot> KeySpots();
// The recording number (1-44) of spot `id`; 0 for any other id.
int KeySoundNumber(int id);

// A part of a document's text.
struct TTextSlice {
  std::uint32_t position = 0;
  std::uint32_t length = 0;
};

// The entry's headword: from the entry's start to the end of its first red
// span (empty without a red run). `entryEnd` is the entry's 0x0C.
TTextSlice HeadwordSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                         std::uint32_t entryEnd);
// The pronunciation: the span in `pronunciationColour` (1-based) that starts
// at the view's link when it has one, else the entry's first such span.
TTextSlice PronunciationSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                              std::uint32_t entryEnd, int pronunciationColour,
                              const document::TLinkState& link);

// A symbol of the chart as the entries write it: each letter in the first
// phonetic face that has it (as the face's character: its own glyph when the
// data directory's font is loaded), the letters neither face has in an
// ordinary face (kNone).
struct SymbolPiece {
  document::SpecialFace face = document::SpecialFace::kNone;
  QString text;
};
std::vector<SymbolPiece> KeySymbolPieces(std::string_view utf8);

// The chart. Pointing at a symbol selects it; a click, Enter or Space plays
// its recording, and a click on the symbol that plays stops it. Tab and
// Shift+Tab step through the symbols and leave the chart past either end.
class TPronunciationWindow final : public platform::T3DWindow {
  Q_OBJECT

 public:
  static constexpr int kWidth = 528;
  static constexpr int kHeight = 296;
  static constexpr int kEndPollMs = 250;

  // Recordings are `dataDirectory` (ending in '/') + Sounds/orvNNNN; `player`
  // must outlive the window.
  TPronunciationWindow(QWidget* parent, SoundPlayer& player, std::string dataDirectory);
  ~TPronunciationWindow() override;

  // The control that takes the focus when Tab leaves the chart.
  void setNextControl(QWidget* control) { m_next = control; }

  int selected() const { return m_selected; }
  int hovered() const { return m_hovered; }
  int column() const { return m_column; }
  bool playing() const { return (m_flags & kPlaying) != 0; }
  // The spot under a point (selecting it and taking the focus), 0 for none
  // or while a recording plays.
  int HitTest(QPoint point);
  void Play(int id);
  void Stop();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  static constexpr int kPlaying = 0x01;
  static constexpr int kHasSelection = 0x02;
  static constexpr int kMoved = 0x04;

  // The card: headings, the chosen column and the words on paper, every
  // symbol in the phonetic faces and the chosen column's words, as text at
  // the device's scale.
  void paintChart(QPainter& painter) const;
  const THotSpot* spot(int id) const;
  void select(int id);
  void invalidateSelection();
  void updateCursor();
  // Tab (forward) or Shift+Tab: true when the key was used.
  bool tab(bool forward);

  SoundPlayer& m_player;
  std::string m_dataDirectory;
  std::vector<THotSpot> m_spots;
  int m_pointerWidth = 0;
  int m_pointerOffset = 0;
  int m_column = 0;
  int m_selected = 0;
  int m_hovered = 0;
  int m_flags = 0;
  QBasicTimer m_endTimer;
  QWidget* m_next = nullptr;
};

// Whether `dataDirectory` (ending in '/') holds any recording of the key.
bool HasKeyRecordings(const std::string& dataDirectory);
inline constexpr const char* kNoKeyRecordingsText = "This dictionary has no recordings.";

// The pronunciation key dialog over the entry shown in `page`. When the data
// directory has no recordings of the key (built without the speech program),
// a line under the chart says so.
class TPronunciationKeyDialog final : public QDialog {
  Q_OBJECT

 public:
  TPronunciationKeyDialog(QWidget* parent, const document::TDictionaryPage& page,
                          SoundPlayer& player, const std::string& dataDirectory);
  ~TPronunciationKeyDialog() override;

  TPronunciationWindow* chart() const { return m_chart; }
  const TTextSlice& headword() const { return m_headword; }
  const TTextSlice& pronunciation() const { return m_pronunciation; }

  void done(int result) override;

 private:
  TPronunciationWindow* m_chart = nullptr;
  TTextSlice m_headword;
  TTextSlice m_pronunciation;
};

}  // namespace veltrix::page
