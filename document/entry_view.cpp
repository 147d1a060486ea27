#include "document/entry_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/page_scroll.h"
#include "document/qt_font_source.h"
#include "document/qt_text_device.h"
#include "platform/messages.h"
#include "resources/images.h"
#include "search/query_marking.h"
#include "storage/archive.h"
#include "storage/streams.h"

namespace veltrix::document {

namespace {

constexpr int kInset = 2;

// The first "%d" of a format replaced by the number.
std::string FormatNumber(std::string_view format, unsigned number) {
  std::string result(format);
  const std::size_t at = result.find("%d");
  if (at != std::string::npos) result.replace(at, 2, std::to_string(number));
  return result;
}

// The application's hand cursor; Qt's own hand when the images are not loaded.
QCursor HandCursor() {
  const QCursor hand = resources::LoadCursor(resources::kCursorHotSpot);
  return hand.shape() == Qt::ArrowCursor ? QCursor(Qt::PointingHandCursor) : hand;
}

std::string FileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TWYSIWYGWindow::TWYSIWYGWindow(QWidget* parent, double zoom)
    : platform::T3DWindow(parent), m_zoom(zoom) {}

TWYSIWYGMapping TWYSIWYGWindow::mappingFor(int width, int height) const {
  return wysiwygMapping(width, height, logicalDpiX(), logicalDpiY(), m_zoom);
}

TBox TWYSIWYGWindow::insetArea(const TWYSIWYGMapping& m, int width, int height) {
  return TBox{m.toLogicalX(kInset), m.toLogicalY(kInset), m.toLogicalX(width - kInset),
              m.toLogicalY(height - kInset)};
}

// --- TDictionaryPage --------------------------------------------------------

TDictionaryPage::TDictionaryPage(QWidget* parent, platform::MessageService& messages,
                                 std::string dataDirectory, int id)
    : TWYSIWYGWindow(parent),
      m_messages(messages),
      m_dataDirectory(std::move(dataDirectory)),
      m_id(id),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
  setObjectName(QStringLiteral("TVeltrixViewerPage"));
  setAutoFillBackground(false);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_scrollBar->setRange(0, 0);
  m_scrollBar->setSingleStep(1);
  m_scrollBar->setPageStep(1);
  m_scrollBar->hide();
  connect(m_scrollBar, &QScrollBar::actionTriggered, this, &TDictionaryPage::scrollBarAction);
  m_wordBuffer.reserve(kWordBufferSize);
}

TDictionaryPage::~TDictionaryPage() = default;

bool TDictionaryPage::scrollBarShown() const {
  return !m_scrollBar->isHidden();
}

int TDictionaryPage::verticalScrollBarWidth() const {
  return scrollBarShown() ? m_scrollBar->sizeHint().width() : 0;
}

QRect TDictionaryPage::clientRect() const {
  const int bar = scrollBarShown() ? m_scrollBar->sizeHint().width() : 0;
  return QRect(0, 0, std::max(0, width() - bar), height());
}

TWYSIWYGMapping TDictionaryPage::currentMapping() const {
  const QRect client = clientRect();
  return mappingFor(client.width(), client.height());
}

TBox TDictionaryPage::textArea() const {
  const QRect client = clientRect();
  return insetArea(currentMapping(), client.width(), client.height());
}

void TDictionaryPage::placeScrollBar() {
  const int bar = m_scrollBar->sizeHint().width();
  m_scrollBar->setGeometry(width() - bar, 0, bar, height());
}

const std::uint8_t* TDictionaryPage::EntryText() const {
  static const std::uint8_t kEmpty = 0;
  return m_text ? m_text->text() : &kEmpty;
}

const TTextRun* TDictionaryPage::EntryRun() const {
  return m_document ? RunAt(*m_document, m_entryStart) : nullptr;
}

const TParagraphFormat* TDictionaryPage::EntryParagraph() const {
  return m_document ? ParagraphAt(*m_document, m_entryStart) : nullptr;
}

TPageText TDictionaryPage::pageText() const {
  TPageText page;
  if (!m_document || !m_text) return page;
  page.document = m_document.get();
  page.text = m_text->text();
  page.textStart = m_entryStart;
  page.entryEnd = m_entryEnd;
  page.lines = m_lines;
  page.topLine = m_topLine;
  return page;
}

void TDictionaryPage::clearLinkState() {
  m_link = TLinkState{};
  m_wordBuffer.clear();
  unsetCursor();
}

void TDictionaryPage::ShowEntry(std::uint8_t fileNumber, std::int16_t entryIndex,
                                std::string_view itemFormat, storage::TDataBase* archive) {
  if (!m_highlights.empty()) {
    m_highlights.clear();
    update();
  }
  if (m_document && fileNumber == m_fileNumber && entryIndex == m_entryIndex) {
    Scroll(kScrollTop);
    return;
  }
  clearLinkState();
  if (m_document && fileNumber != m_fileNumber) m_document.reset();
  m_fileNumber = fileNumber;
  m_entryIndex = entryIndex;
  if (!m_document) {
    const std::string path = m_dataDirectory + FormatNumber(itemFormat, fileNumber);
    if (m_documents && archive) m_document = m_documents->Find(archive, FileNamePart(path));
    if (!m_document) {
      // Items "vurel%d.tmz" live in "vurel.qvn": the archive to name when it is not open.
      const std::size_t stem = itemFormat.find('%');
      std::string archivePath = archive ? archive->Path() : std::string();
      if (!archive && stem != std::string_view::npos && stem > 0)
        archivePath = m_dataDirectory + std::string(itemFormat.substr(0, stem)) + ".qvn";
      std::shared_ptr<const TTMZFile> opened = openItem(path, archive, archivePath);
      if (m_documents && archive) m_documents->Insert(archive, FileNamePart(path), opened);
      m_document = std::move(opened);
    }
    m_pronunciationColour = m_document->NearestColour(0, 128, 0);
    m_crossReferenceColour = m_document->NearestColour(0, 0, 255);
  }
  LayoutEntry(entryIndex);
}

void TDictionaryPage::ShowDocumentEntry(const std::string& itemName, std::int16_t entryIndex,
                                        storage::TDataBase* archive) {
  clearLinkState();
  m_highlights.clear();
  m_document = OpenDocument(m_dataDirectory + itemName, archive);
  // No colour is a link colour.
  m_pronunciationColour = 0;
  m_crossReferenceColour = 0;
  m_entryIndex = entryIndex;
  LayoutEntry(entryIndex);
}

std::unique_ptr<TTMZFile> TDictionaryPage::OpenDocument(const std::string& path,
                                                        storage::TDataBase* archive) {
  return openItem(path, archive, archive ? archive->Path() : std::string());
}

std::unique_ptr<TTMZFile> TDictionaryPage::openItem(const std::string& path,
                                                    storage::TDataBase* archive,
                                                    const std::string& archivePath) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto document = std::make_unique<TTMZFile>();
  const std::string itemName = FileNamePart(path);
  std::uint16_t found = storage::kNotFound;
  std::uint16_t opened = storage::kNotFound;
  if (archive) opened = document->OpenItem(*archive, itemName, &found);
  QApplication::restoreOverrideCursor();
  if (opened == storage::kOk) return document;

  // Without an archive path only the item can be named, as a file.
  std::string text(kCouldNotOpenFile);
  text.replace(text.find("%s"), 2, archivePath.empty() ? path : archivePath);
  std::string key = archivePath.empty() ? path : archivePath;
  if (!archive && !archivePath.empty()) {
    text += kArchiveUnreadable;
  } else if (archive) {
    key += '\n' + itemName;
    std::string detail(found == storage::kNotFound ? kItemMissing : kItemDamaged);
    detail.replace(detail.find("%s"), 2, itemName);
    text += detail;
  }
  if (!m_reportedFailures.insert(key).second) return document;
  if (text.size() >= kWordBufferSize) text.resize(kWordBufferSize - 1);
  m_messages.ShowMessage(text, std::string(kFileOpenErrorCaption), platform::MessageIcon::kError);
  return document;
}

void TDictionaryPage::LayoutEntry(std::int16_t entryIndex) {
  m_scrollMax = 0;
  m_topLine = 0;
  m_topPosition = 0;
  m_lines.clear();
  m_text.reset();
  m_entryStart = 0;
  m_entryEnd = 0;
  if (!m_picture.isNull()) m_pictureBox = m_pictureHome;
  if (m_document && m_document->IsLoaded() && m_document->TextLength() > 0 && entryIndex >= 0) {
    const EntryLocation where = LocateEntry(*m_document, static_cast<std::uint32_t>(entryIndex));
    m_entryStart = where.position;
    m_entryEnd = where.position + where.length;
    m_topPosition = m_entryStart;
    m_text = std::make_unique<TTerminatedText>(*m_document, m_entryStart, m_entryEnd);
  }

  m_busy = true;
  setUpdatesEnabled(false);
  m_scrollBar->setRange(0, 1);
  m_scrollBar->show();
  buildLineTable();
  m_scrollBar->setRange(
      0, static_cast<int>(std::min<std::uint32_t>(
             m_scrollMax, static_cast<std::uint32_t>(std::numeric_limits<int>::max()))));
  m_scrollBar->setValue(0);
  setUpdatesEnabled(true);
  m_busy = false;

  if (m_scrollMax == 0) {
    m_scrollBar->hide();
    buildLineTable();
  } else {
    m_scrollBar->setEnabled(true);
  }
  update();
}

void TDictionaryPage::buildLineTable() {
  m_lines.clear();
  m_scrollMax = 0;
  if (!m_text || !m_document) return;
  const QRect client = clientRect();
  if (client.width() <= 2 * kInset || client.height() <= 2 * kInset) return;
  const TWYSIWYGMapping mapping = currentMapping();
  const TBox area = insetArea(mapping, client.width(), client.height());
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  const TTextRun* run = RunAt(*m_document, m_topPosition);
  const TParagraphFormat* paragraph = ParagraphAt(*m_document, m_topPosition);
  if (!run || !paragraph) return;
  TTypesetOptions options = DocumentOptions(*m_document);
  options.pictureBox = m_picture.isNull() ? nullptr : &m_pictureBox;
  TLineTable table = document::buildLineTable(
      TTypesetContext{fonts, m_document->Fonts(), m_fontCache}, area,
      TTextStart{m_text->text() + (m_topPosition - m_entryStart), m_topPosition, run, paragraph},
      options);
  m_lines = std::move(table.lines);
  m_scrollMax = table.scrollMax;
}

void TDictionaryPage::Scroll(int code, std::int64_t thumb) {
  const TBox area = textArea();
  const std::int64_t areaHeight = std::int64_t{area.bottom} - area.top;
  const std::uint32_t target =
      ScrollTarget(m_lines, m_scrollMax, m_topLine, code, thumb, areaHeight);
  if (target == m_topLine || target >= m_lines.size()) return;
  const std::int64_t distance = ScrollDistance(m_lines, m_topLine, target);
  const TWYSIWYGMapping mapping = currentMapping();
  const QRect client = clientRect();
  // Moving pixels shows what a paint at the new top shows only when the
  // distance is a whole number of pixels; otherwise everything is repainted.
  const double exact = double(distance) * mapping.scaleY();
  const int pixels = mapping.toDeviceY(distance);
  if (distance >= areaHeight || std::abs(exact - pixels) > 1e-6) {
    update();
  } else {
    const QRect strip = client.adjusted(kInset, kInset, -kInset, -kInset);
    scroll(0, target > m_topLine ? -pixels : pixels, strip);
  }
  const QRect pictureBefore = pictureDeviceRect();
  m_topLine = target;
  m_scrollBar->setValue(static_cast<int>(target));
  m_topPosition = m_lines[target].start;
  if (!m_picture.isNull()) {
    const std::int64_t up = ScrollDistance(m_lines, 0, target);
    m_pictureBox = m_pictureHome;
    m_pictureBox.top = static_cast<std::int32_t>(m_pictureHome.top - up);
    m_pictureBox.bottom = static_cast<std::int32_t>(m_pictureHome.bottom - up);
    // The picture reaches the client's edges, beyond the strip that moved:
    // its column is painted afresh while any of it is on screen before or after.
    const QRect pictureAfter = pictureDeviceRect();
    if (pictureBefore.bottom() >= 0 || pictureAfter.bottom() >= 0)
      update(QRect(pictureAfter.left(), 0, pictureAfter.width(), client.height()));
  }
}

void TDictionaryPage::scrollBarAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
      Scroll(kScrollLineUp);
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      Scroll(kScrollLineDown);
      break;
    case QAbstractSlider::SliderPageStepSub:
      Scroll(kScrollPageUp);
      break;
    case QAbstractSlider::SliderPageStepAdd:
      Scroll(kScrollPageDown);
      break;
    case QAbstractSlider::SliderToMinimum:
      Scroll(kScrollTop);
      break;
    case QAbstractSlider::SliderToMaximum:
      Scroll(kScrollBottom);
      break;
    case QAbstractSlider::SliderMove:
      Scroll(kScrollThumbTrack, m_scrollBar->sliderPosition());
      break;
    default:
      break;
  }
  m_scrollBar->setSliderPosition(static_cast<int>(m_topLine));
}

void TDictionaryPage::SetPicture(const QImage& picture) {
  m_picture = picture;
  if (!m_picture.isNull()) {
    const QRect client = clientRect();
    const TWYSIWYGMapping mapping = currentMapping();
    m_pictureBox = TBox{mapping.toLogicalX(client.right() + 1 - m_picture.width()),
                        mapping.toLogicalY(kInset), mapping.toLogicalX(client.right() + 1),
                        mapping.toLogicalY(kInset + m_picture.height())};
    m_pictureWidth = m_pictureBox.right - m_pictureBox.left;
    m_pictureHeight = m_pictureBox.bottom - m_pictureBox.top;
    m_pictureHome = m_pictureBox;
    LayoutEntry(m_entryIndex);
  } else {
    m_pictureBox = TBox{};
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    m_pictureHome = m_pictureBox;
  }
}

void TDictionaryPage::HighlightQuery(std::string_view query, int mode) {
  const bool had = !m_highlights.empty();
  m_highlights.clear();
  if (!query.empty() && m_document && m_text && m_entryEnd > m_entryStart) {
    const std::vector<std::uint8_t> entry = MarkableText(*m_document, m_entryStart, m_entryEnd);
    for (const search::HighlightRange& range : search::MarkQuery(entry, m_entryStart, query, mode))
      m_highlights.push_back(THighlight{range.start, range.end});
  }
  if (!m_highlights.empty() && m_highlights.back().start != kSentinel)
    m_highlights.push_back(THighlight{kSentinel, kSentinel});
  if (!m_highlights.empty()) {
    const std::uint32_t first = m_highlights.front().start;
    std::uint32_t line = 0;
    while (line + 1 < m_lines.size() && m_lines[line + 1].start <= first) ++line;
    const TBox area = textArea();
    const std::int64_t bottom = ScrollDistance(m_lines, m_topLine, line + 1);
    if (line >= m_topLine && bottom > std::int64_t{area.bottom} - area.top)
      Scroll(kScrollThumbPosition, line);
  }
  if (had || !m_highlights.empty()) update();
}

std::string TDictionaryPage::LinkText() {
  if (m_link.linkKind == kCrossReferenceLink)
    m_wordBuffer = CrossReferenceText(pageText(), m_link.linkRun, m_link.linkStart,
                                      m_crossReferenceColour, kWordBufferSize);
  return m_wordBuffer;
}

QRect TDictionaryPage::pictureDeviceRect() const {
  if (m_picture.isNull()) return QRect();
  const TWYSIWYGMapping mapping = currentMapping();
  const QRect client = clientRect();
  const int top = mapping.toDeviceY(m_pictureBox.top);
  const int bottom = mapping.toDeviceY(m_pictureBox.bottom);
  return QRect(client.right() + 1 - m_picture.width(), top, m_picture.width(), bottom - top);
}

bool TDictionaryPage::updateLinkState(QPoint point) {
  const TLinkState before = m_link;
  TLinkState now;
  const QRect picture = pictureDeviceRect();
  if (!picture.isEmpty() && picture.contains(point)) {
    now.overLink = true;
    now.linkKind = kPictureLink;
  } else if (point.x() >= kInset && point.y() >= kInset) {
    const TWYSIWYGMapping mapping = currentMapping();
    QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
    now = LinkAt(fonts, m_fontCache, pageText(), mapping.toLogicalX(point.x() - kInset),
                 mapping.toLogicalY(point.y() - kInset), m_pronunciationColour,
                 m_crossReferenceColour);
  }
  // Off a link the kind of the last one stays, as the owner may still ask for it.
  if (!now.overLink) now.linkKind = before.linkKind;
  m_link = now;
  if (m_link.overLink) {
    setCursor(HandCursor());
  } else {
    unsetCursor();
  }
  return before.overLink != now.overLink || before.linkKind != now.linkKind ||
         before.linkStart != now.linkStart || before.linkRun != now.linkRun;
}

std::optional<QPoint> TDictionaryPage::pointOfPosition(std::uint32_t position) {
  if (!m_text || position < m_entryStart || position >= m_entryEnd) return {};
  const TWYSIWYGMapping mapping = currentMapping();
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  std::int64_t top = 0;
  for (std::uint32_t line = m_topLine; line < m_lines.size(); ++line) {
    const std::int64_t middle = top + m_lines[line].height / 2;
    top += m_lines[line].height;
    const std::uint32_t end = line + 1 < m_lines.size() ? m_lines[line + 1].start : m_entryEnd;
    if (position < m_lines[line].start || position >= end) continue;
    const auto walk = WalkLineAt(fonts, m_fontCache, pageText(), middle);
    if (!walk) return {};
    for (const TPlacedByte& b : walk->bytes) {
      if (b.position == position)
        return QPoint(mapping.toDeviceX((b.left + b.right) / 2) + kInset,
                      mapping.toDeviceY(middle) + kInset);
    }
    return {};
  }
  return {};
}

void TDictionaryPage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect client = clientRect();
  painter.fillRect(event->rect().intersected(client), m_background);
  // Under the picture, which reaches the client's right edge.
  paintFocusFrame(painter);
  if (!m_picture.isNull() && m_pictureBox.bottom > m_pictureHome.top) {
    const TWYSIWYGMapping mapping = currentMapping();
    const QRect target(client.right() + 1 - m_picture.width(), mapping.toDeviceY(m_pictureBox.top),
                       m_picture.width(), m_picture.height());
    painter.drawImage(target, m_picture);
  }
  paintText(painter, client);
}

void TDictionaryPage::paintText(QPainter& painter, const QRect& client) {
  if (!m_text || !m_document || m_lines.empty()) return;
  const TTextRun* run = RunAt(*m_document, m_topPosition);
  const TParagraphFormat* paragraph = ParagraphAt(*m_document, m_topPosition);
  if (!run || !paragraph) return;
  const TWYSIWYGMapping mapping = currentMapping();
  QtTextDevice device(painter, mapping);
  TTypesetOptions options = DocumentOptions(*m_document);
  options.pictureBox = m_picture.isNull() ? nullptr : &m_pictureBox;
  options.highlights = m_highlights.empty() ? nullptr : m_highlights.data();
  Draw(TDrawContext(device, m_document->Fonts(), m_fontCache),
       insetArea(mapping, client.width(), client.height()),
       TTextStart{m_text->text() + (m_topPosition - m_entryStart), m_topPosition, run, paragraph},
       options);
}

void TDictionaryPage::paintFocusFrame(QPainter& painter) {
  if (!hasFocus()) return;
  // A dotted frame on the outermost pixels of the client area: inside the
  // margin that text and scrolling never touch.
  QPen pen(Qt::black, 1, Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRect client = clientRect();
  painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void TDictionaryPage::resizeEvent(QResizeEvent* event) {
  placeScrollBar();
  if (m_busy) return;
  m_fontCache.clear();
  m_busy = true;
  QWidget::resizeEvent(event);
  if (!m_picture.isNull()) {
    SetPicture(QImage(m_picture));
  } else {
    LayoutEntry(m_entryIndex);
  }
  m_busy = false;
}

void TDictionaryPage::keyPressEvent(QKeyEvent* event) {
  // With Alt held these are system keys, not the view's scroll keys. Keys the
  // view does not take are ignored and so go on to the owner.
  if (event->modifiers() & Qt::AltModifier) {
    event->ignore();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      Scroll(kScrollLineUp);
      break;
    case Qt::Key_Down:
      Scroll(kScrollLineDown);
      break;
    case Qt::Key_PageUp:
      Scroll(kScrollPageUp);
      break;
    case Qt::Key_PageDown:
      Scroll(kScrollPageDown);
      break;
    case Qt::Key_Home:
      Scroll(kScrollTop);
      break;
    case Qt::Key_End:
      Scroll(kScrollBottom);
      break;
    default:
      event->ignore();
      return;
  }
  event->accept();
}

void TDictionaryPage::wheelEvent(QWheelEvent* event) {
  const int lines = m_wheel.linesFor(*event, QApplication::wheelScrollLines());
  if (lines != 0) {
    const std::int64_t target =
        std::clamp<std::int64_t>(std::int64_t{m_topLine} + lines, 0, m_scrollMax);
    Scroll(kScrollThumbPosition, target);
  }
  event->accept();
}

void TDictionaryPage::focusInEvent(QFocusEvent* event) {
  update(focusFrame());
  QWidget::focusInEvent(event);
}

void TDictionaryPage::focusOutEvent(QFocusEvent* event) {
  update(focusFrame());
  QWidget::focusOutEvent(event);
}

QRegion TDictionaryPage::focusFrame() const {
  const QRect client = clientRect();
  return QRegion(client).subtracted(QRegion(client.adjusted(1, 1, -1, -1)));
}

void TDictionaryPage::mouseMoveEvent(QMouseEvent* event) {
  if (updateLinkState(event->position().toPoint())) emit linkStateChanged();
  QWidget::mouseMoveEvent(event);
}

void TDictionaryPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (updateLinkState(event->position().toPoint())) emit linkStateChanged();
  m_pressSentCommand = m_link.overLink;
  if (m_link.overLink) emit commandSent(m_id);
}

void TDictionaryPage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // The first press of this double click has already followed a link: the
  // owner may have shown another entry under the pointer since, and the
  // double click must not act on that one.
  if (m_pressSentCommand) {
    m_pressSentCommand = false;
    return;
  }
  const QPoint point = event->position().toPoint();
  if (updateLinkState(point)) emit linkStateChanged();
  if (m_link.overLink) {
    emit commandSent(m_id);
    return;
  }
  if (point.x() < kInset || point.y() < kInset) return;
  const TWYSIWYGMapping mapping = currentMapping();
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  const std::optional<std::string> word =
      WordAt(fonts, m_fontCache, pageText(), mapping.toLogicalX(point.x() - kInset),
             mapping.toLogicalY(point.y() - kInset), kWordBufferSize);
  if (!word) return;
  m_wordBuffer = *word;
  m_link.linkKind = kWordLink;
  emit commandSent(m_id);
}

// --- TFormatedStatic --------------------------------------------------------

TFormatedStatic::TFormatedStatic(QWidget* parent, int id, const QRect& geometry,
                                 std::uint32_t slicePosition, const TTMZFile& document,
                                 std::uint32_t sliceLength, double zoom, int border)
    : TWYSIWYGWindow(parent, zoom),
      m_id(id),
      m_document(document),
      m_slicePosition(std::min(slicePosition, document.TextLength())),
      m_sliceLength(sliceLength),
      m_sliceRun(RunAt(document, m_slicePosition)),
      m_paragraphs{TParagraphFormat{0, 0, 0, 0}, TParagraphFormat{kSentinel, 0, 0, 0}} {
  setGeometry(geometry);
  SetBorderStyle(border);
  setBordered(border != 0);
}

void TFormatedStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_document.IsLoaded() || !m_sliceRun) return;
  const std::uint8_t* start = m_document.Text() + m_slicePosition;
  std::uint32_t end = m_slicePosition + EntryLength(start);
  if (m_sliceLength != kSentinel)
    end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{m_slicePosition} + m_sliceLength, end));
  const TTerminatedText text(m_document, m_slicePosition, end);
  const TWYSIWYGMapping mapping = mappingFor(width(), height());
  QtTextDevice device(painter, mapping);
  Draw(TDrawContext(device, m_document.Fonts(), m_fontCache), insetArea(mapping, width(), height()),
       TTextStart{text.text(), text.position(), m_sliceRun, m_paragraphs},
       DocumentOptions(m_document));
}

void TFormatedStatic::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    emit commandSent(m_id);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void TFormatedStatic::resizeEvent(QResizeEvent* event) {
  m_fontCache.clear();
  QWidget::resizeEvent(event);
}

}  // namespace veltrix::document
