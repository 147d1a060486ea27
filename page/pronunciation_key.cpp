/*
 * Shows the key to the dictionary's pronunciation symbols: a chart of 44 spots that play
 * recordings, in a dialog that repeats the current entry's headword and pronunciation. The spots
 * are built from one column table, and their ids tie hit testing, painting and the choice of
 * recording together. The mouse goes through HitTest and Tab through tab(), and both change the
 * selection with select(). Play sets kPlaying once a recording has started; until Stop clears it,
 * HitTest finds nothing, and a timer polls the player for the end. The dialog finds its two texts
 * by the colours of the document's runs.
 */
#include "page/pronunciation_key.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <filesystem>

#include "document/cp1252.h"
#include "document/entry_view.h"
#include "document/glyphs.h"
#include "document/hot_spots.h"
#include "document/qt_font_source.h"
#include "document/tmz_file.h"
#include "media/key_sounds.h"
#include "page/bitmap_button.h"
#include "page/sound.h"
#include "platform/dialog_units.h"
#include "resources/images.h"
#include "storage/data_files.h"

namespace veltrix::page {

namespace {

constexpr int kSpotWidth = 60;
constexpr int kSpotHeight = 20;
// Added to the tops in Columns(), which count from the grid's own top edge; the headings and the
// rule are drawn above it.
constexpr int kGridTop = 28;
// The pointer: a frame round the chosen symbol whose right side is an
// arrow towards its word; the row marker: a triangle before the word.
constexpr int kPointerWidth = 53;
// Four pixels more than a spot, so the pointer reaches two pixels above and two below it.
constexpr int kPointerHeight = 24;
constexpr int kPointerArrowStart = 41;
constexpr int kRowMarkerWidth = 9;
constexpr int kRowMarkerHeight = 19;
const QColor kPointerColour(255, 0, 0);
constexpr int kRowMarkerX = 277;
constexpr int kSampleLeft = 318;
constexpr int kSampleRight = 518;
constexpr int kSelectionBandLeft = 276;
constexpr int kSelectionBandRight = 526;

// One column of symbol spots: the shared left edge in chart pixels and the top of each spot,
// relative to kGridTop.
struct KeyColumn {
  int left;
  std::vector<int> ys;
};

// The order here fixes the ids: KeySpots numbers the spots column by column, top to bottom, 13 +
// 12 + 12 + 7 = 44 of them. Moving, adding or removing a row shifts the ids after it, and
// KeySoundNumber must then change too.
const std::array<KeyColumn, 4>& Columns() {
  static const std::array<KeyColumn, 4> columns{{
      {4, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240}},
      {65, {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220}},
      {126, {0, 20, 49, 69, 89, 109, 129, 149, 169, 189, 209, 229}},
      {187, {0, 20, 40, 67, 87, 115, 215}},
  }};
  return columns;
}

// The background column of a point; 0 outside the chart's bands.
int ColumnAt(QPoint point) {
  // The bands cover the one-pixel gaps between columns as well, so a result other than 0 does not
  // mean that the point is on a spot.
  if (point.y() < 0 || point.y() > 357) return 0;
  const int x = point.x();
  if (x >= 4 && x < 65) return 1;
  if (x >= 65 && x < 126) return 2;
  if (x >= 126 && x < 187) return 3;
  if (x >= 187 && x < 252) return 4;
  return 0;
}

// The chart's look: a grey card, the chosen column and the words on paper.
const QColor kChartGrey(192, 192, 192);
const QColor kChartPaper(255, 255, 248);
const QColor kChartInk(24, 40, 112);
const QColor kChartRule(128, 128, 128);
// The lowest spot ends at 240 + 28 + 20 = 288, so the paper reaches four pixels below it.
constexpr int kChartBottom = 292;
// Text sizes in pixels and the baseline of a row's text below the row's top:
// a symbol's accents keep clear of the row above, its descenders of the row
// below, and the word of a row stands on the symbol's baseline.
constexpr int kSymbolPixels = 14;
constexpr int kWordPixels = 14;
constexpr int kHeadingPixels = 12;
constexpr int kRowBaseline = 15;
// The symbols are centred in this part of their spot, left of the pointer's arrow.
constexpr int kSymbolBoxLeft = 2;
// The box ends 2 + 38 = 40 pixels into the spot, just before the pointer's arrow begins at 41.
constexpr int kSymbolBoxWidth = 38;

document::SpecialFace SpecialFaceOf(document::GlyphFace face) {
  return face == document::GlyphFace::kPronunciation1 ? document::SpecialFace::kPronunciation1
                                                      : document::SpecialFace::kPronunciation2;
}

}  // namespace

// Splits a symbol into stretches that can each be drawn in one font. At each position the two
// pronunciation faces are tried first, in that order; what neither matches is decoded as an
// ordinary character with face kNone. Bytes that cannot be decoded end the loop, and the pieces
// found so far are returned.
std::vector<SymbolPiece> KeySymbolPieces(std::string_view utf8) {
  std::vector<SymbolPiece> pieces;
  // Neighbouring characters of one face share a piece, so a new piece starts only where the face
  // changes.
  const auto append = [&pieces](document::SpecialFace face, QChar character) {
    if (pieces.empty() || pieces.back().face != face) pieces.push_back({face, QString()});
    pieces.back().text += character;
  };
  while (!utf8.empty()) {
    std::uint8_t byte = 0;
    std::size_t used = 0;
    document::SpecialFace face = document::SpecialFace::kNone;
    for (const auto glyphFace :
         {document::GlyphFace::kPronunciation1, document::GlyphFace::kPronunciation2}) {
      used = document::MatchGlyphUtf8(glyphFace, utf8, byte);
      if (used != 0) {
        face = SpecialFaceOf(glyphFace);
        break;
      }
    }
    if (used != 0) {
      append(face, QChar(document::faceCharacter(face, byte, document::isDataFaceLoaded(face))));
    } else {
      char32_t character = 0;
      used = document::decodeUtf8(utf8, character);
      if (used == 0) break;
      // A character outside the 16-bit range gives two QChars; both get kNone, so the surrogate
      // pair stays together in one piece.
      for (const QChar c : QString::fromUcs4(&character, 1)) append(document::SpecialFace::kNone, c);
    }
    utf8.remove_prefix(used);
  }
  return pieces;
}

namespace {

// Sizes are in pixels, not points, because the chart's rows and columns have fixed pixel
// positions.
QFont ChartFont(const QStringList& families, int pixels, bool bold = false) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setStyleStrategy(QFont::PreferOutline);
  return font;
}

QFont SymbolFont(document::SpecialFace face) {
  // Indexed by the numeric value of SpecialFace, so the order of the names must follow that
  // enumeration.
  static const char* const kNames[] = {"", "QVN Pronunciation1", "QVN Pronunciation2"};
  // The faces' letters are drawn from DejaVu Sans: the letters they lack match them.
  const QStringList families =
      face == document::SpecialFace::kNone
          ? QStringList{QStringLiteral("DejaVu Sans")}
          : document::QtFontSource::familiesFor(
                QString::fromLatin1(kNames[static_cast<int>(face)]), 0);
  return ChartFont(families, kSymbolPixels);
}

// Draws a symbol centred in [left, left + width) on `baseline`.
void DrawSymbol(QPainter& painter, std::string_view utf8, int left, int width, int baseline) {
  // The pieces are measured first because centring needs the total width. With left 6, width 38
  // and a symbol 20 wide, drawing starts at 6 + (38 - 20) / 2 = 15. A symbol wider than the box
  // overhangs both sides equally.
  const std::vector<SymbolPiece> pieces = KeySymbolPieces(utf8);
  double total = 0;
  for (const SymbolPiece& piece : pieces)
    total += QFontMetricsF(SymbolFont(piece.face)).horizontalAdvance(piece.text);
  double x = left + (width - total) / 2;
  for (const SymbolPiece& piece : pieces) {
    const QFont font = SymbolFont(piece.face);
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), piece.text);
    x += QFontMetricsF(font).horizontalAdvance(piece.text);
  }
}

// `colour` counts from 1, with 0 or less for no colour, while a run's colour counts from 0: colour
// 3 matches a run whose colour is 2.
bool IsColour(const document::TTextRun& run, int colour) {
  return colour > 0 && run.colour + 1 == colour;
}

// Index of the run that covers `position`; runs.size() for none.
std::size_t RunIndex(const document::TTMZFile& document, std::uint32_t position) {
  const document::TTextRun* run = document::RunAt(document, position);
  const auto runs = document.Runs();
  if (run == nullptr || runs.empty()) return runs.size();
  // The subtraction relies on RunAt returning a pointer into the same array that Runs() spans.
  return static_cast<std::size_t>(run - runs.data());
}

// A run whose start is the sentinel holds no text position, so it ends every scan just as a run
// past the entry does.
bool Before(const document::TTextRun& run, std::uint32_t end) {
  return run.start != document::kSentinel && run.start < end;
}

}  // namespace

// Builds the spots with consecutive ids from kFirstKeySpot. The first has left 4, top 0 + 28 = 28,
// right 64 and bottom 48.
std::vector<THotSpot> KeySpots() {
  std::vector<THotSpot> made;
  int id = kFirstKeySpot;
  for (const KeyColumn& column : Columns())
    for (const int y : column.ys) {
      const int top = y + kGridTop;
      made.push_back({static_cast<std::int16_t>(id++), static_cast<std::int16_t>(column.left),
                      static_cast<std::int16_t>(top),
                      static_cast<std::int16_t>(column.left + kSpotWidth),
                      static_cast<std::int16_t>(top + kSpotHeight)});
    }
  // Each spot made becomes the head of the list.
  std::reverse(made.begin(), made.end());
  return made;
}

// Maps a spot id to its recording's number, following the columns: the first two (9001 to 9025)
// give 20 to 44, the third (9026 to 9037) gives 6 to 17, and the last goes through the table, so
// 9043 gives 18. Each number from 1 to 44 occurs once; 0 means that the id has no recording.
int KeySoundNumber(int id) {
  if (id >= 9001 && id <= 9025) return id - 9001 + 20;
  if (id >= 9026 && id <= 9037) return id - 9026 + 6;
  static constexpr int kLast[] = {1, 2, 3, 4, 5, 18, 19};
  if (id >= 9038 && id <= 9044) return kLast[id - 9038];
  return 0;
}

// The slice runs from the entry's start to the end of its first stretch of red runs, so text
// before the red is included. For an entry at 100 to 200 with red from 104 to 112 it is position
// 100, length 12. Without red in the entry the length is 0.
TTextSlice HeadwordSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                         std::uint32_t entryEnd) {
  const TTextSlice empty{entryStart, 0};
  const auto runs = document.Runs();
  const int red = document.NearestColour(255, 0, 0);
  std::size_t i = RunIndex(document, entryStart);
  while (i < runs.size() && Before(runs[i], entryEnd) && !IsColour(runs[i], red)) ++i;
  if (i >= runs.size() || !Before(runs[i], entryEnd)) return empty;
  while (i < runs.size() && Before(runs[i], entryEnd) && IsColour(runs[i], red)) ++i;
  // A stretch ends where the next run starts; when there is no next run, or only the sentinel, it
  // ends with the entry.
  const std::uint32_t end = i < runs.size() && runs[i].start != document::kSentinel
                                ? std::min(runs[i].start, entryEnd)
                                : entryEnd;
  return {entryStart, end > entryStart ? end - entryStart : 0};
}

// Takes the stretch of runs in the pronunciation colour, beginning at the current link if there is
// one, else at the first such run of the entry. For an entry at 100 to 200 with coloured runs at
// 120 and 130 and another colour from 140, the slice is position 120, length 20. Unlike
// HeadwordSlice it leaves out the text before the colour.
TTextSlice PronunciationSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                              std::uint32_t entryEnd, int pronunciationColour,
                              const document::TLinkState& link) {
  const auto runs = document.Runs();
  std::size_t i = runs.size();
  std::uint32_t start = entryStart;
  // The link's run is used only if it lies in this document's run array; otherwise the index
  // computed from it would be meaningless.
  if (link.linkRun != nullptr && link.linkRun >= runs.data() &&
      link.linkRun < runs.data() + runs.size()) {
    i = static_cast<std::size_t>(link.linkRun - runs.data());
    start = std::max(link.linkStart, entryStart);
  } else {
    i = RunIndex(document, entryStart);
    while (i < runs.size() && Before(runs[i], entryEnd) && !IsColour(runs[i], pronunciationColour))
      ++i;
    if (i >= runs.size() || !Before(runs[i], entryEnd)) return {entryStart, 0};
    start = std::max(runs[i].start, entryStart);
  }
  while (i < runs.size() && Before(runs[i], entryEnd) && IsColour(runs[i], pronunciationColour))
    ++i;
  std::uint32_t end = entryEnd;
  if (i < runs.size() && runs[i].start != document::kSentinel)
    end = std::min(std::max(runs[i].start, start), entryEnd);
  return {start, end > start ? end - start : 0};
}

// --- The chart ----------------------------------------------------------------

TPronunciationWindow::TPronunciationWindow(QWidget* parent, SoundPlayer& player,
                                           std::string dataDirectory)
    : platform::T3DWindow(parent),
      m_player(player),
      m_dataDirectory(std::move(dataDirectory)),
      m_spots(KeySpots()),
      m_pointerWidth(kPointerWidth),
      m_pointerOffset((kPointerHeight - kSpotHeight) / 2) {
  setObjectName(QStringLiteral("pronunciationChart"));
  borderStyle = 2;
  resize(kWidth, kHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The selection and its flag are set before HitTest, which then finds the spot already chosen
  // and does not ask for the focus. The hit test is still wanted, because it makes the first
  // column the one whose words are shown.
  select(kFirstKeySpot);
  m_flags |= kHasSelection;
  if (const THotSpot* first = spot(kFirstKeySpot)) HitTest(QPoint(first->left, first->top));
}

TPronunciationWindow::~TPronunciationWindow() {
  Stop();
}

// The pointer refers to an element of m_spots. An id without a spot, such as the 0 used for no
// selection, gives nullptr.
const THotSpot* TPronunciationWindow::spot(int id) const {
  for (const THotSpot& s : m_spots)
    if (s.id == id) return &s;
  return nullptr;
}

// Repaints what the selection touches: the pointer's area, and the band across the row with the
// marker and the inverted word. It works from m_selected, so it must run before that changes or
// the old marks stay on the screen.
void TPronunciationWindow::invalidateSelection() {
  const THotSpot* s = spot(m_selected);
  if (s == nullptr) return;
  update(QRect(QPoint(s->left, s->top - m_pointerOffset),
               QPoint(s->left + m_pointerWidth, s->bottom + m_pointerOffset + 1)));
  update(QRect(QPoint(kSelectionBandLeft, s->top), QPoint(kSelectionBandRight, s->bottom)));
}

// Calls invalidateSelection for both the old and the new spot. It leaves kHasSelection alone;
// callers that start from no selection set the flag themselves.
void TPronunciationWindow::select(int id) {
  invalidateSelection();
  m_selected = id;
  invalidateSelection();
}

// Returns the id of the spot under the point, or 0, and moves the selection and the shown column
// to it. While a recording plays the result is 0 and nothing moves; one that has ended but was not
// yet noticed by the timer is stopped first. Every call clears kMoved.
int TPronunciationWindow::HitTest(QPoint point) {
  if (playing() && !m_player.IsPlaying()) Stop();
  int found = 0;
  if (!playing()) {
    const int band = ColumnAt(point);
    const THotSpot* hit = nullptr;
    for (const THotSpot& s : m_spots)
      if (s.Contains(point.x(), point.y())) {
        hit = &s;
        break;
      }
    if (hit != nullptr) {
      if (band != 0 && band != m_column) {
        m_column = band;
        update();
      }
      if (hit->id != m_selected || (m_flags & kHasSelection) == 0) {
        // The selection must be in place before setFocus: focusInEvent falls back to the first
        // spot when m_selected is 0.
        select(hit->id);
        m_flags |= kHasSelection;
        setFocus(Qt::MouseFocusReason);
      }
      found = hit->id;
    }
  }
  m_flags &= ~kMoved;
  return found;
}

void TPronunciationWindow::updateCursor() {
  if (m_hovered != 0 && !playing())
    setCursor(resources::LoadCursor(3000));
  else
    unsetCursor();
}

// Starts a spot's recording in place of the one that plays. An id without a number returns before
// Stop, so a running recording goes on.
void TPronunciationWindow::Play(int id) {
  const int number = KeySoundNumber(id);
  if (number == 0) return;
  Stop();
  if (!m_player.OpenSound(m_dataDirectory + storage::files::KeySoundBase(number))) {
    // The failure paths close the player themselves, because kPlaying is not yet set and a later
    // Stop would skip it.
    m_player.CloseSound();
    return;
  }
  if (!m_player.PlaySound("0")) {
    m_player.CloseSound();
    return;
  }
  m_flags |= kPlaying;
  m_endTimer.start(kEndPollMs, this);
  updateCursor();
}

// The player is borrowed, so it is touched only while kPlaying says that this chart started it. A
// repeated call changes nothing.
void TPronunciationWindow::Stop() {
  if (playing()) {
    m_player.StopSound();
    m_player.CloseSound();
  }
  m_flags &= ~kPlaying;
  m_endTimer.stop();
}

void TPronunciationWindow::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_endTimer.timerId()) {
    platform::T3DWindow::timerEvent(event);
    return;
  }
  if (!playing() || m_player.IsPlaying()) return;
  // A finished recording leaves the chart idle; the spot under a pointer
  // that moved meanwhile is taken up again.
  const bool moved = (m_flags & kMoved) != 0;
  Stop();
  // HitTest returned 0 for moves made during the recording, so the hover state is worked out again
  // from the pointer's present place. Stop must come first, or this test would find nothing
  // either.
  if (moved) m_hovered = HitTest(mapFromGlobal(QCursor::pos()));
  updateCursor();
}

void TPronunciationWindow::mouseMoveEvent(QMouseEvent* event) {
  m_hovered = HitTest(event->position().toPoint());
  // Set after HitTest, which clears the flag.
  m_flags |= kMoved;
  updateCursor();
}

void TPronunciationWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    platform::T3DWindow::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  int stopped = 0;
  if (playing()) {
    // Remembers the selected spot so that a click on it while it sounds only stops it; a click on
    // another spot stops the sound and plays the new one.
    stopped = m_selected;
    Stop();
    HitTest(point);
  }
  m_hovered = HitTest(point);
  if (m_hovered != 0 && m_hovered != stopped) Play(m_hovered);
  updateCursor();
}

// Steps the selection through the ids in order and returns true because the key is used up. Past
// either end the selection is dropped and the focus goes to the control given by setNextControl,
// in both directions; without one, Qt's own focus order decides.
bool TPronunciationWindow::tab(bool forward) {
  if ((m_flags & kHasSelection) == 0 || m_selected == 0) {
    focusNextPrevChild(forward);
    return true;
  }
  Stop();
  const int next = m_selected + (forward ? 1 : -1);
  if (next < kFirstKeySpot || next > kLastKeySpot) {
    invalidateSelection();
    m_selected = 0;
    m_flags &= ~kHasSelection;
    if (m_next != nullptr)
      m_next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    else
      focusNextPrevChild(forward);
    return true;
  }
  select(next);
  return true;
}

// Tab is caught here because QWidget::event would use it to move the focus before keyPressEvent
// saw it. Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, and both step backwards.
bool TPronunciationWindow::event(QEvent* event) {
  // The chart takes every key: Tab steps through its symbols first.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) return tab(true);
    if (key->key() == Qt::Key_Backtab ||
        (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
      return tab(false);
  }
  return platform::T3DWindow::event(event);
}

void TPronunciationWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if ((m_flags & kHasSelection) != 0 && m_selected != 0) Play(m_selected);
      // Accepted even without a selection, so that Enter does not travel on to the dialog and
      // press its default button.
      event->accept();
      return;
    default:
      platform::T3DWindow::keyPressEvent(event);
  }
}

void TPronunciationWindow::focusInEvent(QFocusEvent* event) {
  // Focus gained other than by the mouse starts at the first symbol, even when Shift+Tab brought
  // it. With the mouse, a selection that HitTest has just made is kept.
  if (event->reason() != Qt::MouseFocusReason || m_selected == 0) {
    select(kFirstKeySpot);
    m_flags |= kHasSelection;
    if (const THotSpot* first = spot(kFirstKeySpot)) HitTest(QPoint(first->left, first->top));
  }
  platform::T3DWindow::focusInEvent(event);
}

void TPronunciationWindow::focusOutEvent(QFocusEvent* event) {
  invalidateSelection();
  m_selected = 0;
  m_flags &= ~kHasSelection;
  m_hovered = 0;
  platform::T3DWindow::focusOutEvent(event);
}

void TPronunciationWindow::paintChart(QPainter& painter) const {
  painter.fillRect(rect(), kChartGrey);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(kChartInk);
  painter.setFont(ChartFont({QStringLiteral("DejaVu Sans")}, kHeadingPixels, true));
  painter.drawText(QPoint(8, 20), QStringLiteral("symbol"));
  painter.drawText(QPoint(kSampleLeft + 4, 20), QStringLiteral("as in"));
  painter.setPen(kChartRule);
  painter.drawLine(2, 25, 523, 25);
  const std::array<KeyColumn, 4>& columns = Columns();
  // m_column counts from 1, the array from 0; with no column chosen no paper is drawn under the
  // symbols.
  if (m_column >= 1 && m_column <= 4) {
    const int left = columns[static_cast<std::size_t>(m_column - 1)].left;
    painter.fillRect(QRect(QPoint(left, kGridTop), QPoint(left + kSpotWidth - 1, kChartBottom - 1)),
                     kChartPaper);
  }
  painter.fillRect(QRect(QPoint(kSampleLeft, kGridTop), QPoint(kSampleRight - 1, kChartBottom - 1)),
                   kChartPaper);
  const QFont wordFont =
      ChartFont({QStringLiteral("DejaVu Serif"), QStringLiteral("Liberation Serif")}, kWordPixels);
  painter.setPen(Qt::black);
  for (const THotSpot& s : m_spots) {
    const media::KeySound* sound = media::FindKeySound(KeySoundNumber(s.id));
    if (sound == nullptr) continue;
    const int baseline = s.top + kRowBaseline;
    DrawSymbol(painter, sound->symbol, s.left + kSymbolBoxLeft, kSymbolBoxWidth, baseline);
    // Rows of different columns lie at the same heights and all words share one area, so only the
    // chosen column's words are drawn. The spot's top left corner tells its column: left 126 gives
    // 3.
    if (ColumnAt(QPoint(s.left, s.top)) == m_column) {
      painter.setFont(wordFont);
      painter.drawText(QPoint(kSampleLeft + 6, baseline),
                       QString::fromUtf8(sound->example.data(),
                                         static_cast<qsizetype>(sound->example.size())));
    }
  }
}

void TPronunciationWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintChart(painter);
  const THotSpot* s = (m_flags & kHasSelection) != 0 ? spot(m_selected) : nullptr;
  if (s == nullptr) return;
  // Marker and pointer as shapes, sharp at any scale.
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kChartInk);
  const QPointF marker[] = {QPointF(kRowMarkerX, s->top),
                            QPointF(kRowMarkerX + kRowMarkerWidth, s->top + kRowMarkerHeight / 2.0),
                            QPointF(kRowMarkerX, s->top + kRowMarkerHeight)};
  painter.drawPolygon(marker, 3);
  // For the first spot (left 4, top 28) the frame runs from 5 to the tip at 56 and from 27.5 to
  // 48.5; the tip's height, 38, is the middle of the spot.
  const double left = s->left + 1, top = s->top - m_pointerOffset + 1.5;
  const double bottom = top + kPointerHeight - 3, right = s->left + kPointerWidth - 1;
  const QPointF pointer[] = {QPointF(left, top), QPointF(s->left + kPointerArrowStart, top),
                             QPointF(right, (top + bottom) / 2),
                             QPointF(s->left + kPointerArrowStart, bottom), QPointF(left, bottom)};
  painter.setPen(QPen(kPointerColour, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(pointer, 5);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Inverts the pixels already there, whatever the fill colour: black letters turn white and the
  // paper (255, 255, 248) becomes (0, 0, 7). It therefore has to follow paintChart, and
  // antialiasing is off to keep the edges hard.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.fillRect(QRect(QPoint(kSampleLeft, s->top), QPoint(kSampleRight - 1, s->bottom - 1)),
                   Qt::black);
}

// --- The dialog ---------------------------------------------------------------

bool HasKeyRecordings(const std::string& dataDirectory) {
  // One file in either format is enough for true. The error_code overloads make a path that cannot
  // be examined count as absent instead of throwing.
  for (int number = 1; number <= kLastKeySpot - kFirstKeySpot + 1; ++number) {
    const std::string base = dataDirectory + storage::files::KeySoundBase(number);
    std::error_code ec;
    if (std::filesystem::exists(base + ".wav", ec) || std::filesystem::exists(base + ".16", ec))
      return true;
  }
  return false;
}

TPronunciationKeyDialog::TPronunciationKeyDialog(QWidget* parent,
                                                 const document::TDictionaryPage& page,
                                                 SoundPlayer& player,
                                                 const std::string& dataDirectory)
    : QDialog(parent) {
  setObjectName(QString::number(kPronunciationKeyDialogId));
  setWindowTitle(QStringLiteral("Pronunciation Key"));
  setFont(platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8));
  const platform::DialogUnits du(font());
  // Never narrower or shorter than the chart and its margin.
  const QSize units = du.size(310, 246);
  // The chart sits at (8, 64); the sums add a margin of 8 around it and 24 pixels below for the
  // row with the OK button.
  setFixedSize(std::max(units.width(), 8 + TPronunciationWindow::kWidth + 8),
               std::max(units.height(), 64 + TPronunciationWindow::kHeight + 8 + 24));

  QFont labelFont(QStringLiteral("MS Sans Serif"));
  labelFont.setPixelSize(10);
  labelFont.setWeight(QFont::Normal);
  labelFont.setStyleStrategy(QFont::PreferOutline);
  auto* entryLabel = new TGrayStatic(this, -1, QStringLiteral("Entry:"), 6, 8, 229, 20);
  entryLabel->setFont(labelFont);
  auto* pronunciationLabel =
      new TGrayStatic(this, -1, QStringLiteral("Pronunciation:"), 251, 8, 229, 20);
  pronunciationLabel->setFont(labelFont);

  if (const document::TTMZFile* document = page.Document();
      document != nullptr && document->IsLoaded() && page.EntryIndex() >= 0) {
    const std::uint32_t start = page.EntryPosition();
    // Keeps the end from falling before the start, so the slices below are never asked for a
    // reversed range.
    const std::uint32_t end = std::max(page.EntryEndPosition(), start);
    m_headword = HeadwordSlice(*document, start, end);
    m_pronunciation =
        PronunciationSlice(*document, start, end, page.PronunciationColour(), page.Link());
    auto* headword =
        new document::TFormatedStatic(this, -1, QRect(8, 26, 229, 24), m_headword.position,
                                      *document, m_headword.length, 6.0 / 7.0, 2);
    headword->setObjectName(QStringLiteral("headword"));
    auto* pronunciation =
        new document::TFormatedStatic(this, -1, QRect(253, 26, 229, 24), m_pronunciation.position,
                                      *document, m_pronunciation.length, 13.0 / 14.0, 2);
    pronunciation->setObjectName(QStringLiteral("pronunciation"));
  }

  m_chart = new TPronunciationWindow(this, player, dataDirectory);
  m_chart->move(8, 64);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  du.place(ok, 255, 228, 50, 14);
  // Uses the size that du.place gave the button, so it must come after it. The button ends 8
  // pixels from the right edge and 6 from the bottom.
  ok->move(width() - ok->width() - 8, height() - ok->height() - 6);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (!HasKeyRecordings(dataDirectory)) {
    // Needs the button's final position: starting at 6 with a width of ok->x() - 12, the notice
    // ends 6 pixels short of the button.
    auto* silent = new TGrayStatic(this, -1, QString::fromLatin1(kNoKeyRecordingsText), 6,
                                   ok->y(), ok->x() - 12, ok->height());
    silent->setFont(labelFont);
    silent->setObjectName(QStringLiteral("noRecordings"));
  }
  m_chart->setNextControl(ok);
  setTabOrder(m_chart, ok);
}

TPronunciationKeyDialog::~TPronunciationKeyDialog() {
  // Covers a dialog that is destroyed without passing through done().
  if (m_chart) m_chart->Stop();
}

void TPronunciationKeyDialog::done(int result) {
  // QDialog's accept and reject both end in done(), so closing by OK or Escape silences the chart
  // before the dialog hides.
  m_chart->Stop();
  QDialog::done(result);
}

}  // namespace veltrix::page
