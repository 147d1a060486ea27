#include "page/pronunciation_key.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <filesystem>

#include "document/entry_view.h"
#include "document/hot_spots.h"
#include "document/tmz_file.h"
#include "page/bitmap_button.h"
#include "page/sound.h"
#include "platform/dialog_units.h"
#include "resources/images.h"
#include "storage/data_files.h"

namespace veltrix::page {

namespace {

constexpr int kSpotWidth = 60;
constexpr int kSpotHeight = 20;
constexpr int kGridTop = 28;
constexpr int kBackgroundBase = 4019;
constexpr int kPointerBitmap = 4026;
constexpr int kPointerMaskBitmap = 4027;
constexpr int kRowMarkerBitmap = 4029;
constexpr int kRowMarkerX = 277;
constexpr int kSampleLeft = 318;
constexpr int kSampleRight = 518;
constexpr int kSelectionBandLeft = 276;
constexpr int kSelectionBandRight = 526;

struct KeyColumn {
  int left;
  std::vector<int> ys;
};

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
  if (point.y() < 0 || point.y() > 357) return 0;
  const int x = point.x();
  if (x >= 4 && x < 65) return 1;
  if (x >= 65 && x < 126) return 2;
  if (x >= 126 && x < 187) return 3;
  if (x >= 187 && x < 252) return 4;
  return 0;
}

bool IsColour(const document::TTextRun& run, int colour) {
  return colour > 0 && run.colour + 1 == colour;
}

// Index of the run that covers `position`; runs.size() for none.
std::size_t RunIndex(const document::TTMZFile& document, std::uint32_t position) {
  const document::TTextRun* run = document::RunAt(document, position);
  const auto runs = document.Runs();
  if (run == nullptr || runs.empty()) return runs.size();
  return static_cast<std::size_t>(run - runs.data());
}

bool Before(const document::TTextRun& run, std::uint32_t end) {
  return run.start != document::kSentinel && run.start < end;
}

}  // namespace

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

int KeySoundNumber(int id) {
  if (id >= 9001 && id <= 9025) return id - 9001 + 20;
  if (id >= 9026 && id <= 9037) return id - 9026 + 6;
  static constexpr int kLast[] = {1, 2, 3, 4, 5, 18, 19};
  if (id >= 9038 && id <= 9044) return kLast[id - 9038];
  return 0;
}

TTextSlice HeadwordSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                         std::uint32_t entryEnd) {
  const TTextSlice empty{entryStart, 0};
  const auto runs = document.Runs();
  const int red = document.NearestColour(255, 0, 0);
  std::size_t i = RunIndex(document, entryStart);
  while (i < runs.size() && Before(runs[i], entryEnd) && !IsColour(runs[i], red)) ++i;
  if (i >= runs.size() || !Before(runs[i], entryEnd)) return empty;
  while (i < runs.size() && Before(runs[i], entryEnd) && IsColour(runs[i], red)) ++i;
  const std::uint32_t end = i < runs.size() && runs[i].start != document::kSentinel
                                ? std::min(runs[i].start, entryEnd)
                                : entryEnd;
  return {entryStart, end > entryStart ? end - entryStart : 0};
}

TTextSlice PronunciationSlice(const document::TTMZFile& document, std::uint32_t entryStart,
                              std::uint32_t entryEnd, int pronunciationColour,
                              const document::TLinkState& link) {
  const auto runs = document.Runs();
  std::size_t i = runs.size();
  std::uint32_t start = entryStart;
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
    : app::T3DWindow(parent),
      m_player(player),
      m_dataDirectory(std::move(dataDirectory)),
      m_spots(KeySpots()),
      m_pointer(resources::LoadBitmap(kPointerBitmap)),
      m_pointerMask(resources::LoadBitmap(kPointerMaskBitmap)),
      m_rowMarker(resources::LoadBitmap(kRowMarkerBitmap)) {
  setObjectName(QStringLiteral("pronunciationChart"));
  borderStyle = 2;
  resize(kWidth, kHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_pointerWidth = m_pointer.isNull() ? 53 : m_pointer.width();
  m_pointerOffset = ((m_pointer.isNull() ? 24 : m_pointer.height()) - kSpotHeight) / 2;
  select(kFirstKeySpot);
  m_flags |= kHasSelection;
  if (const THotSpot* first = spot(kFirstKeySpot)) HitTest(QPoint(first->left, first->top));
}

TPronunciationWindow::~TPronunciationWindow() {
  Stop();
}

const THotSpot* TPronunciationWindow::spot(int id) const {
  for (const THotSpot& s : m_spots)
    if (s.id == id) return &s;
  return nullptr;
}

void TPronunciationWindow::invalidateSelection() {
  const THotSpot* s = spot(m_selected);
  if (s == nullptr) return;
  update(QRect(QPoint(s->left, s->top - m_pointerOffset),
               QPoint(s->left + m_pointerWidth, s->bottom + m_pointerOffset + 1)));
  update(QRect(QPoint(kSelectionBandLeft, s->top), QPoint(kSelectionBandRight, s->bottom)));
}

void TPronunciationWindow::select(int id) {
  invalidateSelection();
  m_selected = id;
  invalidateSelection();
}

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
        m_background = resources::LoadBitmap(kBackgroundBase + m_column);
        update();
      }
      if (hit->id != m_selected || (m_flags & kHasSelection) == 0) {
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

void TPronunciationWindow::Play(int id) {
  const int number = KeySoundNumber(id);
  if (number == 0) return;
  Stop();
  if (!m_player.OpenSound(m_dataDirectory + storage::files::KeySoundBase(number))) {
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
    app::T3DWindow::timerEvent(event);
    return;
  }
  if (!playing() || m_player.IsPlaying()) return;
  // A finished recording leaves the chart idle; the spot under a pointer
  // that moved meanwhile is taken up again.
  const bool moved = (m_flags & kMoved) != 0;
  Stop();
  if (moved) m_hovered = HitTest(mapFromGlobal(QCursor::pos()));
  updateCursor();
}

void TPronunciationWindow::mouseMoveEvent(QMouseEvent* event) {
  m_hovered = HitTest(event->position().toPoint());
  m_flags |= kMoved;
  updateCursor();
}

void TPronunciationWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    app::T3DWindow::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  int stopped = 0;
  if (playing()) {
    stopped = m_selected;
    Stop();
    HitTest(point);
  }
  m_hovered = HitTest(point);
  if (m_hovered != 0 && m_hovered != stopped) Play(m_hovered);
  updateCursor();
}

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

bool TPronunciationWindow::event(QEvent* event) {
  // The chart takes every key: Tab steps through its symbols first.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) return tab(true);
    if (key->key() == Qt::Key_Backtab ||
        (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
      return tab(false);
  }
  return app::T3DWindow::event(event);
}

void TPronunciationWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if ((m_flags & kHasSelection) != 0 && m_selected != 0) Play(m_selected);
      event->accept();
      return;
    default:
      app::T3DWindow::keyPressEvent(event);
  }
}

void TPronunciationWindow::focusInEvent(QFocusEvent* event) {
  if (event->reason() != Qt::MouseFocusReason || m_selected == 0) {
    select(kFirstKeySpot);
    m_flags |= kHasSelection;
    if (const THotSpot* first = spot(kFirstKeySpot)) HitTest(QPoint(first->left, first->top));
  }
  app::T3DWindow::focusInEvent(event);
}

void TPronunciationWindow::focusOutEvent(QFocusEvent* event) {
  invalidateSelection();
  m_selected = 0;
  m_flags &= ~kHasSelection;
  m_hovered = 0;
  app::T3DWindow::focusOutEvent(event);
}

void TPronunciationWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (m_background.isNull())
    painter.fillRect(rect(), QColor(192, 192, 192));
  else
    painter.drawPixmap(0, 0, m_background);
  const THotSpot* s = (m_flags & kHasSelection) != 0 ? spot(m_selected) : nullptr;
  if (s == nullptr) return;
  painter.drawPixmap(kRowMarkerX, s->top, m_rowMarker);
  // The pointer over the background: white of the mask keeps the
  // background, black clears it for the pointer's colours.
  const QPoint at(s->left, s->top - m_pointerOffset);
  painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
  painter.drawPixmap(at, m_pointerMask);
  painter.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
  painter.drawPixmap(at, m_pointer);
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.fillRect(QRect(QPoint(kSampleLeft, s->top), QPoint(kSampleRight - 1, s->bottom - 1)),
                   Qt::black);
}

// --- The dialog ---------------------------------------------------------------

bool HasKeyRecordings(const std::string& dataDirectory) {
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
  ok->move(width() - ok->width() - 8, height() - ok->height() - 6);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (!HasKeyRecordings(dataDirectory)) {
    auto* silent = new TGrayStatic(this, -1, QString::fromLatin1(kNoKeyRecordingsText), 6,
                                   ok->y(), ok->x() - 12, ok->height());
    silent->setFont(labelFont);
    silent->setObjectName(QStringLiteral("noRecordings"));
  }
  m_chart->setNextControl(ok);
  setTabOrder(m_chart, ok);
}

TPronunciationKeyDialog::~TPronunciationKeyDialog() {
  if (m_chart) m_chart->Stop();
}

void TPronunciationKeyDialog::done(int result) {
  m_chart->Stop();
  QDialog::done(result);
}

}  // namespace veltrix::page
