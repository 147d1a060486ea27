/*
 * Draws formatted dictionary text in widgets and turns mouse, keyboard and scroll bar input into
 * scrolling, selection and link commands. Showing an entry finds or opens its document, locates
 * the entry's byte range in it and builds a line table, which scrolling, hit testing and painting
 * then read. Text positions are byte offsets into the document; boxes and distances are in logical
 * units and become pixels through a mapping made from the current size and zoom. A followed link
 * or a double-clicked word is stored first and announced by a signal after that, so the owner can
 * ask for its text.
 */
#include "document/entry_view.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

#include "document/page_colours.h"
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

// Margin in device pixels on each side of the text. Mouse points have it subtracted before they
// are mapped to logical units, and boxes computed from the text have it added back.
constexpr int kInset = 2;

// The first "%d" of a format replaced by the number.
std::string FormatNumber(std::string_view format, unsigned number) {
  // "vurel%d.tmz" with 3 gives "vurel3.tmz"; a format without "%d" comes back unchanged.
  std::string result(format);
  const std::size_t at = result.find("%d");
  if (at != std::string::npos) result.replace(at, 2, std::to_string(number));
  return result;
}

// The application's hand cursor; Qt's own hand when the images are not loaded.
QCursor HandCursor() {
  const QCursor hand = resources::LoadCursor(resources::kCursorHotSpot);
  // A default QCursor has the arrow shape, while one made from an image does not, so the arrow
  // tells that there was no image.
  return hand.shape() == Qt::ArrowCursor ? QCursor(Qt::PointingHandCursor) : hand;
}

TColour Colour(const QColor& c) {
  return TColour{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                 static_cast<std::uint8_t>(c.blue())};
}

// The plain text colour of the light or the dark page: the focus marks.
QColor PageInk(bool dark) {
  return (dark ? platform::DarkColours() : platform::LightColours()).baseText;
}

std::string FileNamePart(const std::string& path) {
  // Both separators count, so "data/vurel1.tmz" and "data\vurel1.tmz" give "vurel1.tmz"; a path
  // without either is returned whole.
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TWYSIWYGWindow::TWYSIWYGWindow(QWidget* parent, double zoom)
    : platform::T3DWindow(parent), m_zoom(zoom) {}

TWYSIWYGMapping TWYSIWYGWindow::mappingFor(int width, int height) const {
  // Size, screen resolution and zoom all enter the mapping, so a logical box computed before one
  // of them changed no longer matches the screen.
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
      m_scrollBar(new QScrollBar(Qt::Vertical, this)),
      m_dragTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("TVeltrixViewerPage"));
  setAutoFillBackground(false);
  // With this attribute Qt does not erase the widget before a paint, so paintEvent has to fill the
  // exposed client area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Move events are needed without a button held, to change the cursor over links.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  m_scrollBar->setRange(0, 0);
  m_scrollBar->setSingleStep(1);
  m_scrollBar->setPageStep(1);
  m_scrollBar->hide();
  // This signal comes after the slider has moved but before the bar's value follows, which lets
  // scrollBarAction replace Qt's choice with the line that Scroll chose.
  connect(m_scrollBar, &QScrollBar::actionTriggered, this, &TDictionaryPage::scrollBarAction);
  m_wordBuffer.reserve(kWordBufferSize);
  // As the lists auto-scroll while the mouse is captured.
  m_dragTimer->setInterval(100);
  connect(m_dragTimer, &QTimer::timeout, this, &TDictionaryPage::autoScroll);
}

TDictionaryPage::~TDictionaryPage() = default;

bool TDictionaryPage::scrollBarShown() const {
  // Not isVisible(), which is false until the parents are shown: a layout made before that must
  // already allow for the bar.
  return !m_scrollBar->isHidden();
}

int TDictionaryPage::verticalScrollBarWidth() const {
  return scrollBarShown() ? m_scrollBar->sizeHint().width() : 0;
}

QRect TDictionaryPage::clientRect() const {
  // A shown bar takes its width from the client area: a 300-pixel widget with a 16-pixel bar has
  // 284 left. Showing or hiding the bar therefore changes the mapping and the line breaks.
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
  // Without an entry the caller gets an empty, zero-terminated text instead of a null pointer.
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
  // A view of the current state for hit testing, link finding and selection. It points into
  // m_document and m_text, so it has to be built again after either is replaced; without an entry
  // it stays empty.
  TPageText page;
  if (!m_document || !m_text) return page;
  page.document = m_document.get();
  page.text = m_text->text();
  page.textStart = m_entryStart;
  page.entryEnd = m_entryEnd;
  page.lines = m_lines;
  page.topLine = m_topLine;
  const TBox area = textArea();
  page.width = std::int64_t{area.right} - area.left;
  if (!m_picture.isNull()) {
    // The bottom is measured from the top of the text area, as line tops are, and gets smaller as
    // the picture scrolls up with the text.
    page.pictureWidth = std::int64_t{m_pictureBox.right} - m_pictureBox.left;
    page.pictureBottom = std::int64_t{m_pictureBox.bottom} - area.top;
  }
  return page;
}

void TDictionaryPage::clearLinkState() {
  // LayoutEntry does not do this reset, so a resize or a zoom, which keeps the entry, also keeps
  // the selection and the focused link. Code that changes the entry has to call it, because
  // positions and link indexes mean nothing in another entry.
  m_link = TLinkState{};
  m_wordBuffer.clear();
  unsetCursor();
  // The selection, the drag and the links belong to the entry that was shown.
  m_links.clear();
  m_linksFound = false;
  m_focusLink = -1;
  SetSelection(TTextRange{});
  m_anchor = kSentinel;
  m_dragging = false;
  m_dragTimer->stop();
}

void TDictionaryPage::SetDarkPage(bool dark) {
  if (dark == m_dark) return;
  m_dark = dark;
  m_background = (dark ? platform::DarkColours() : platform::LightColours()).page;
  // Being empty makes the next dark paint compute the colours again.
  m_darkColours.clear();
  update();
}

void TDictionaryPage::SetSelection(TTextRange range) {
  // All empty ranges become one value, so clearing twice or moving a collapsed drag does not
  // repaint.
  if (range.empty()) range = TTextRange{};
  if (range == m_selection) return;
  m_selection = range;
  update();
}

std::uint32_t TDictionaryPage::caretAt(QPoint point) {
  const QRect client = clientRect();
  // Holds y inside the text area, so that a drag above or below it still meets a visible line; x
  // is left as it is. In a client 200 pixels high the limits are 2 and 197. The inner max keeps
  // the upper limit from falling below the lower one in a tiny client, which std::clamp does not
  // allow.
  const int y = std::clamp(point.y(), kInset, std::max(kInset, client.height() - kInset - 1));
  const TWYSIWYGMapping mapping = currentMapping();
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  return CaretAt(fonts, m_fontCache, pageText(), mapping.toLogicalX(point.x() - kInset),
                 mapping.toLogicalY(y - kInset));
}

void TDictionaryPage::dragTo(QPoint point) {
  // Remembered for autoScroll, which repeats the drag at this point while the mouse rests.
  m_dragPoint = point;
  if (m_anchor == kSentinel || !m_text) return;
  // The range is computed from the fixed anchor each time and not grown from the last one, so
  // moving back shrinks it.
  SetSelection(DragSelection(pageText(), m_anchor, caretAt(point), m_wordMode));
}

void TDictionaryPage::autoScroll() {
  // Runs on each timer tick during a drag, because a mouse resting outside the text sends no move
  // events. A tick scrolls one line and then extends the selection to the same point, which by now
  // lies over other text. Once the point is back inside, the timer stops.
  if (!m_dragging) {
    m_dragTimer->stop();
    return;
  }
  const QRect client = clientRect();
  if (m_dragPoint.y() < kInset) {
    Scroll(kScrollLineUp);
  } else if (m_dragPoint.y() >= client.height() - kInset) {
    Scroll(kScrollLineDown);
  } else {
    m_dragTimer->stop();
  }
  dragTo(m_dragPoint);
}

const std::vector<TLinkSpan>& TDictionaryPage::Links() {
  // Found on first use and kept until clearLinkState. The link colours must be set before that
  // first use, since links are recognised by them. Until then m_links is empty, which is why code
  // that reads it directly checks the index against its size.
  if (!m_linksFound) {
    m_links = LinksOf(pageText(), m_pronunciationColour, m_crossReferenceColour);
    m_linksFound = true;
  }
  return m_links;
}

void TDictionaryPage::MoveLinkFocus(bool forward) {
  const std::vector<TLinkSpan>& links = Links();
  if (links.empty()) return;
  const int count = static_cast<int>(links.size());
  if (m_focusLink < 0) {
    // From the top of the view: the first link on it or after it (the last
    // before it going back).
    const std::uint32_t top = m_topLine < m_lines.size() ? m_lines[m_topLine].start : m_entryStart;
    int k = 0;
    while (k < count && links[static_cast<std::size_t>(k)].range.end <= top) ++k;
    // k is the first link that ends beyond the top position, or count when there is none. With 5
    // links and k = 2, forward takes 2 and backward 1; k = 5 wraps forward to 0, and k = 0 wraps
    // backward to 4.
    m_focusLink = forward ? (k < count ? k : 0) : (k > 0 ? k - 1 : count - 1);
  } else {
    // Wraps at both ends: with 5 links, forward from 4 gives 0 and backward from 0 gives 4. Adding
    // count first keeps the remainder from going negative.
    m_focusLink = forward ? (m_focusLink + 1) % count : (m_focusLink + count - 1) % count;
  }
  scrollIntoView(links[static_cast<std::size_t>(m_focusLink)].range.start);
  update();
  if (QAccessible::isActive()) {
    QAccessibleEvent focus(this, QAccessible::Focus);
    // The child number sent is the index into Links().
    focus.setChild(m_focusLink);
    QAccessible::updateAccessibility(&focus);
  }
}

void TDictionaryPage::FollowLink(std::size_t index) {
  const std::vector<TLinkSpan>& links = Links();
  if (index >= links.size()) return;
  m_focusLink = static_cast<int>(index);
  // Leaves the same state behind as a press on the link, so the owner handles keyboard and mouse
  // alike. It has to be set before the signal, and links must not be used after it: the owner may
  // show another entry, which empties the list.
  m_link = links[index].state;
  emit commandSent(m_id);
}

void TDictionaryPage::scrollIntoView(std::uint32_t position) {
  // Finds the last line that starts at or before the position. The view moves only when that line
  // is above the top or not wholly above the bottom edge, and the line then becomes the top one.
  std::uint32_t line = 0;
  while (line + 1 < m_lines.size() && m_lines[line + 1].start <= position) ++line;
  const TBox area = textArea();
  const bool above = line < m_topLine;
  // The distance to line + 1 reaches down to the bottom edge of the line, so a line cut off at the
  // bottom counts as below.
  const bool below = line >= m_topLine && ScrollDistance(m_lines, m_topLine, line + 1) >
                                              std::int64_t{area.bottom} - area.top;
  if (above || below) Scroll(kScrollThumbPosition, line);
}

QRegion TDictionaryPage::rangeRegion(TTextRange range) {
  // Walks down the lines from the top of the view, adding up their heights, and boxes the bytes of
  // the range on each line it meets. Lines out of view give nothing, so the region is good only
  // for the current scroll position.
  QRegion region;
  if (range.empty() || !m_text) return region;
  const TWYSIWYGMapping mapping = currentMapping();
  const TBox area = textArea();
  const std::int64_t height = std::int64_t{area.bottom} - area.top;
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  const TPageText page = pageText();
  std::int64_t top = 0;
  for (std::uint32_t line = m_topLine; line < m_lines.size() && top < height; ++line) {
    const std::int64_t bottom = top + m_lines[line].height;
    const std::uint32_t end = line + 1 < m_lines.size() ? m_lines[line + 1].start : m_entryEnd;
    // Both ranges are half-open: 10 to 20 meets a line of 15 to 30, but not one that starts at 20.
    if (range.start < end && range.end > m_lines[line].start) {
      // The line is named by the middle of its height, so the result does not depend on which line
      // owns a shared edge.
      if (const auto walk = WalkLineAt(fonts, m_fontCache, page, (top + bottom) / 2)) {
        // The selected bytes where they are drawn: in mixed-direction text a
        // range of the text may be drawn in pieces apart, each boxed alone.
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        for (const TPlacedByte& b : walk->bytes)
          if (range.contains(b.position) && b.left < b.right) spans.emplace_back(b.left, b.right);
        std::sort(spans.begin(), spans.end());
        // Joins sorted spans that touch or overlap: 0 to 10, 10 to 18 and 30 to 40 become 0 to 18
        // and 30 to 40. A gap starts a new box.
        for (std::size_t k = 0; k < spans.size();) {
          const std::int64_t left = spans[k].first;
          std::int64_t right = spans[k].second;
          for (++k; k < spans.size() && spans[k].first <= right; ++k)
            right = std::max(right, spans[k].second);
          const int x0 = mapping.toDeviceX(left) + kInset;
          const int x1 = mapping.toDeviceX(right) + kInset;
          const int y0 = mapping.toDeviceY(top) + kInset;
          const int y1 = mapping.toDeviceY(bottom) + kInset;
          // This QRect constructor includes its bottom right corner, hence the 1 taken off: edges
          // at 12 and 20 cover the pixels 12 to 19.
          region += QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
        }
      }
    }
    top = bottom;
  }
  return region;
}

void TDictionaryPage::setDataDirectory(std::string dataDirectory) {
  m_dataDirectory = std::move(dataDirectory);
  clearLinkState();
  m_highlights.clear();
  m_document.reset();
  // The negative index lays out an empty page. With no document held, the next ShowEntry cannot
  // take its early return and looks the document up again, now in the new directory.
  LayoutEntry(-1);
}

void TDictionaryPage::ShowEntry(std::uint8_t fileNumber, std::int16_t entryIndex,
                                std::string_view itemFormat, storage::TDataBase* archive) {
  // The marks belong to the query that set them, so they go even when the same entry is shown
  // again.
  if (!m_highlights.empty()) {
    m_highlights.clear();
    update();
  }
  if (m_document && fileNumber == m_fileNumber && entryIndex == m_entryIndex) {
    Scroll(kScrollTop);
    return;
  }
  clearLinkState();
  // A document held whole serves every entry; one entry held alone only itself.
  const std::optional<std::uint32_t> entry =
      entryIndex >= 0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(entryIndex))
                      : std::nullopt;
  if (m_document && (fileNumber != m_fileNumber || (entry && !m_document->HoldsEntry(*entry)) ||
                     (!entry && m_document->IsSlice())))
    m_document.reset();
  m_fileNumber = fileNumber;
  m_entryIndex = entryIndex;
  if (!m_document) {
    const std::string path = m_dataDirectory + FormatNumber(itemFormat, fileNumber);
    // Archive and item name together are the cache key, so without an open archive the cache is
    // passed by.
    if (m_documents && archive) m_document = m_documents->Find(archive, FileNamePart(path), entry);
    if (!m_document) {
      // Items "vurel%d.tmz" live in "vurel.qvn": the archive to name when it is not open.
      const std::size_t stem = itemFormat.find('%');
      std::string archivePath = archive ? archive->Path() : std::string();
      if (!archive && stem != std::string_view::npos && stem > 0)
        archivePath = m_dataDirectory + std::string(itemFormat.substr(0, stem)) + ".qvn";
      std::shared_ptr<const TTMZFile> opened = openItem(path, archive, archivePath, entry);
      // A copy of the pointer goes to the cache before it is moved into m_document. A failed open
      // comes through here too: the cache refuses it, but the page keeps the empty document, so
      // there is an object to ask for colours below.
      if (m_documents && archive) m_documents->Insert(archive, FileNamePart(path), opened);
      m_document = std::move(opened);
    }
    // Links are told from other text by their colour, taken here as the document's nearest matches
    // to green and blue. Each document has its own colours, so both are looked up again whenever
    // it is replaced.
    m_pronunciationColour = m_document->NearestColour(0, 128, 0);
    m_crossReferenceColour = m_document->NearestColour(0, 0, 255);
    m_darkColours.clear();
  }
  LayoutEntry(entryIndex);
}

void TDictionaryPage::ShowDocumentEntry(const std::string& itemName, std::int16_t entryIndex,
                                        storage::TDataBase* archive) {
  clearLinkState();
  m_highlights.clear();
  // Opens the item whole and without the cache, so each call decodes it again.
  m_document = OpenDocument(m_dataDirectory + itemName, archive);
  m_darkColours.clear();
  // No colour is a link colour.
  m_pronunciationColour = 0;
  m_crossReferenceColour = 0;
  m_entryIndex = entryIndex;
  LayoutEntry(entryIndex);
}

std::unique_ptr<TTMZFile> TDictionaryPage::OpenDocument(const std::string& path,
                                                        storage::TDataBase* archive) {
  return openItem(path, archive, archive ? archive->Path() : std::string(), std::nullopt);
}

std::unique_ptr<TTMZFile> TDictionaryPage::openItem(const std::string& path,
                                                    storage::TDataBase* archive,
                                                    const std::string& archivePath,
                                                    std::optional<std::uint32_t> entry) {
  // Returns a document in every case, an empty one after a failure, so callers need no null check.
  // Naming an entry decodes that entry alone, otherwise the whole item is opened.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto document = std::make_unique<TTMZFile>();
  const std::string itemName = FileNamePart(path);
  // Both start as not found, so a missing archive takes the failure path below without a case of
  // its own.
  std::uint16_t found = storage::kNotFound;
  std::uint16_t opened = storage::kNotFound;
  if (archive) {
    opened = entry ? document->OpenEntry(*archive, itemName, *entry, &found)
                   : document->OpenItem(*archive, itemName, &found);
  }
  // Restored before a failure is reported, so the message does not appear under the wait cursor.
  QApplication::restoreOverrideCursor();
  if (opened == storage::kOk) return document;

  // Without an archive path only the item can be named, as a file.
  std::string text(kCouldNotOpenFile);
  // The message texts must contain "%s": without it find returns npos and replace throws.
  text.replace(text.find("%s"), 2, archivePath.empty() ? path : archivePath);
  // The key decides what counts as the same failure. An archive that is not open is keyed by its
  // path alone and so reported once for all its items; with an open archive the item name is
  // added, and each bad item gets one report.
  std::string key = archivePath.empty() ? path : archivePath;
  if (!archive && !archivePath.empty()) {
    text += kArchiveUnreadable;
  } else if (archive) {
    key += '\n' + itemName;
    std::string detail(found == storage::kNotFound ? kItemMissing : kItemDamaged);
    detail.replace(detail.find("%s"), 2, itemName);
    text += detail;
  }
  // A failure already reported returns the empty document silently, so paging through entries does
  // not repeat the message.
  if (!m_reportedFailures.insert(key).second) return document;
  if (text.size() >= kWordBufferSize) text.resize(kWordBufferSize - 1);
  m_messages.ShowMessage(text, std::string(kFileOpenErrorCaption), platform::MessageIcon::kError);
  return document;
}

void TDictionaryPage::LayoutEntry(std::int16_t entryIndex) {
  // Starts again at the top of the entry: clears the positions, finds the entry's byte range and
  // builds the line table. A negative index, or a document that is unloaded or without text,
  // leaves the page empty. A caller that wants to keep its place must save m_topPosition first, as
  // SetZoomPercent does.
  m_scrollMax = 0;
  m_topLine = 0;
  m_topPosition = 0;
  m_lines.clear();
  m_text.reset();
  m_entryStart = 0;
  m_entryEnd = 0;
  // The picture scrolls with the text, so returning to the top puts it back where SetPicture
  // placed it.
  if (!m_picture.isNull()) m_pictureBox = m_pictureHome;
  if (m_document && m_document->IsLoaded() && m_document->TextLength() > 0 && entryIndex >= 0) {
    const EntryLocation where = LocateEntry(*m_document, static_cast<std::uint32_t>(entryIndex));
    m_entryStart = where.position;
    m_entryEnd = where.position + where.length;
    m_topPosition = m_entryStart;
    m_text = std::make_unique<TTerminatedText>(*m_document, m_entryStart, m_entryEnd);
  }

  // While this is set, a resize event places the scroll bar but does not start a second layout
  // inside this one.
  m_busy = true;
  setUpdatesEnabled(false);
  m_scrollBar->setRange(0, 1);
  // Shown before the lines are built, because clientRect subtracts the bar's width only while it
  // is shown. The first layout thus assumes that a bar is needed.
  m_scrollBar->show();
  buildLineTable();
  // The scroll range is unsigned and QScrollBar takes an int, so a larger value is cut to the
  // largest int instead of turning negative.
  m_scrollBar->setRange(
      0, static_cast<int>(std::min<std::uint32_t>(
             m_scrollMax, static_cast<std::uint32_t>(std::numeric_limits<int>::max()))));
  m_scrollBar->setValue(0);
  setUpdatesEnabled(true);
  m_busy = false;

  if (m_scrollMax == 0) {
    // Everything fits, so the bar goes. That widens the client area, and the lines have to be
    // broken again for the new width.
    m_scrollBar->hide();
    buildLineTable();
  } else {
    m_scrollBar->setEnabled(true);
  }
  update();
  // Screen readers read the text and its links again.
  if (QAccessible::isActive()) {
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
  }
}

void TDictionaryPage::buildLineTable() {
  m_lines.clear();
  m_scrollMax = 0;
  if (!m_text || !m_document) return;
  const QRect client = clientRect();
  // The two margins must leave something between them: a client 4 pixels wide has 4 - 2 - 2 = 0
  // for text.
  if (client.width() <= 2 * kInset || client.height() <= 2 * kInset) return;
  const TWYSIWYGMapping mapping = currentMapping();
  const TBox area = insetArea(mapping, client.width(), client.height());
  QtFontSource fonts(this, mapping.scaleX(), mapping.scaleY());
  const TTextRun* run = RunAt(*m_document, m_topPosition);
  const TParagraphFormat* paragraph = ParagraphAt(*m_document, m_topPosition);
  if (!run || !paragraph) return;
  TTypesetOptions options = DocumentOptions(*m_document);
  options.pictureBox = m_picture.isNull() ? nullptr : &m_pictureBox;
  // m_text begins at the entry, while positions count from the start of the document, so the
  // entry's start is subtracted: with an entry at 1000 and a top at 1040 the text pointer moves on
  // by 40.
  TLineTable table = document::buildLineTable(
      TTypesetContext{fonts, m_document->Fonts(), m_fontCache}, area,
      TTextStart{m_text->text() + (m_topPosition - m_entryStart), m_topPosition, run, paragraph},
      options);
  m_lines = std::move(table.lines);
  m_scrollMax = table.scrollMax;
}

void TDictionaryPage::Scroll(int code, std::int64_t thumb) {
  // Moves the top of the view to another line and keeps the top line, top position, scroll bar and
  // picture box in step. A target that is already the top, or lies outside the table, changes
  // nothing; an empty table falls under the second case.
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
  // At a scale of 0.25, 40 logical units are exactly 10 pixels and can be moved, while 42 are 10.5
  // and force a full repaint. A distance of a whole text area or more leaves no old pixels to
  // reuse.
  if (distance >= areaHeight || std::abs(exact - pixels) > 1e-6) {
    update();
  } else {
    const QRect strip = client.adjusted(kInset, kInset, -kInset, -kInset);
    // The distance has no sign, so the direction comes from comparing the lines: going down the
    // text moves the pixels up. Qt then asks for a paint of the uncovered part.
    scroll(0, target > m_topLine ? -pixels : pixels, strip);
  }
  // Taken before m_topLine and the box change, so that the place the picture leaves is known as
  // well.
  const QRect pictureBefore = pictureDeviceRect();
  m_topLine = target;
  // setValue does not emit actionTriggered, so this does not come back into Scroll.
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
      // During a drag the slider position already has the new line, while value() still has the
      // old one.
      Scroll(kScrollThumbTrack, m_scrollBar->sliderPosition());
      break;
    default:
      break;
  }
  // Qt has moved the slider by its own reckoning. This sets it to the real top line, also when
  // Scroll did not move, before the bar takes the slider position as its value.
  m_scrollBar->setSliderPosition(static_cast<int>(m_topLine));
}

QSize TDictionaryPage::pictureSize() const {
  if (m_picture.isNull()) return QSize();
  // A picture 200 pixels wide at 67 percent becomes 134. The lower limit of 1 keeps a very small
  // picture from rounding away.
  return QSize(std::max(1, static_cast<int>(std::lround(m_picture.width() * zoom()))),
               std::max(1, static_cast<int>(std::lround(m_picture.height() * zoom()))));
}

int TDictionaryPage::ZoomStep(int percent, int direction) {
  static constexpr int kSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
  // Takes the next step strictly beyond the given percentage, so a value between steps lands on
  // one: from 105, up gives 110 and down gives 100. At the ends the last or first step is
  // returned, so 400 stays 400. A direction of 0 counts as down.
  if (direction > 0) {
    for (const int step : kSteps)
      if (step > percent) return step;
    return kSteps[std::size(kSteps) - 1];
  }
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
    if (*it < percent) return *it;
  return kSteps[0];
}

void TDictionaryPage::SetZoomPercent(int percent) {
  percent = std::clamp(percent, 50, 400);
  if (percent == m_zoomPercent) return;
  // The line at the top stays at the top: after the new layout, the line
  // that holds its first byte.
  const std::uint32_t top = m_topPosition;
  m_zoomPercent = percent;
  setZoomFactor(percent / 100.0);
  // Fonts cached for the old zoom do not fit the new scale.
  m_fontCache.clear();
  if (!m_picture.isNull()) {
    // SetPicture scales the box for the new zoom and lays the entry out as well, so no separate
    // layout is needed.
    SetPicture(QImage(m_picture));
  } else {
    LayoutEntry(m_entryIndex);
  }
  std::uint32_t line = 0;
  while (line + 1 < m_lines.size() && m_lines[line + 1].start <= top) ++line;
  if (line > 0) Scroll(kScrollThumbPosition, line);
  update();
}

void TDictionaryPage::SetPicture(const QImage& picture) {
  m_picture = picture;
  if (!m_picture.isNull()) {
    const QRect client = clientRect();
    const TWYSIWYGMapping mapping = currentMapping();
    const QSize size = pictureSize();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. In a client 500
    // pixels wide a picture of 120 spans 380 to 500.
    m_pictureBox = TBox{mapping.toLogicalX(client.right() + 1 - size.width()),
                        mapping.toLogicalY(kInset), mapping.toLogicalX(client.right() + 1),
                        mapping.toLogicalY(kInset + size.height())};
    m_pictureWidth = m_pictureBox.right - m_pictureBox.left;
    m_pictureHeight = m_pictureBox.bottom - m_pictureBox.top;
    // The place at the top of the entry, from which Scroll and LayoutEntry derive the current box.
    // It must be set before the layout below, which copies it back.
    m_pictureHome = m_pictureBox;
    LayoutEntry(m_entryIndex);
  } else {
    // Removing the picture does not lay out the entry: the lines keep their breaks until the next
    // layout.
    m_pictureBox = TBox{};
    m_pictureWidth = 0;
    m_pictureHeight = 0;
    m_pictureHome = m_pictureBox;
  }
}

void TDictionaryPage::HighlightQuery(std::string_view query, search::MarkMode mode,
                                     search::HeadwordCoding coding) {
  const bool had = !m_highlights.empty();
  m_highlights.clear();
  if (coding == search::HeadwordCoding::kUtf8 && !query.empty() && m_document && m_text &&
      m_entryEnd > m_entryStart) {
    std::vector<std::uint32_t> positions;
    // This call fills positions, which the matcher takes along with the decoded text so that its
    // ranges come back as document positions and not as offsets into that text.
    const std::string entry = MarkableUnicodeText(*m_document, m_entryStart, m_entryEnd, positions);
    for (const search::HighlightRange& range :
         search::MarkQueryUnicode(entry, positions, query, mode))
      if (range.start != search::kHighlightEnd)
        m_highlights.push_back(THighlight{range.start, range.end});
  } else if (!query.empty() && m_document && m_text && m_entryEnd > m_entryStart) {
    const std::vector<std::uint8_t> entry = MarkableText(*m_document, m_entryStart, m_entryEnd);
    for (const search::HighlightRange& range : search::MarkQuery(entry, m_entryStart, query, mode))
      m_highlights.push_back(THighlight{range.start, range.end});
  }
  // The drawing code gets a bare pointer without a count, so the list must end in a sentinel pair.
  // It is added unless the matcher's own result already ends with one.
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
  // Marks that were only removed need a repaint too.
  if (had || !m_highlights.empty()) update();
}

void TDictionaryPage::MarkMatches(const std::vector<TTextRange>& matches, std::size_t current) {
  m_highlights.clear();
  for (const TTextRange& match : matches) m_highlights.push_back(THighlight{match.start, match.end});
  if (!m_highlights.empty()) m_highlights.push_back(THighlight{kSentinel, kSentinel});
  // An index past the last match marks them all but selects none and leaves the scroll position
  // alone.
  if (current >= matches.size()) {
    SetSelection(TTextRange{});
    update();
    return;
  }
  SetSelection(matches[current]);
  scrollIntoView(matches[current].start);
  update();
}

std::string TDictionaryPage::LinkText() {
  // The text of a cross reference is read only when asked for, from the run and start kept in the
  // link state. For other kinds the buffer is returned as it is, such as the word of a double
  // click. Showing another entry clears both, so the owner has to ask before that.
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
  // The x position comes from the client's edge and the size in pixels, not from the logical box,
  // so rounding cannot open a gap at the right edge.
  const int width = pictureSize().width();
  return QRect(client.right() + 1 - width, top, width, bottom - top);
}

bool TDictionaryPage::updateLinkState(QPoint point) {
  const TLinkState before = m_link;
  TLinkState now;
  // The picture is tried before the text, so a point that lies on both counts as the picture. The
  // result says whether the link differs from the last one, and callers signal the owner only
  // then.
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
  // The reverse of a hit test: finds the line that holds the position and returns the middle of
  // its byte in widget pixels. The search starts at the top line, so a position scrolled off above
  // gives nothing, as does one outside the entry.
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
  // Fills the exposed part of the client area; the rest of the widget lies under the scroll bar.
  painter.fillRect(event->rect().intersected(client), m_background);
  // Under the picture, which reaches the client's right edge.
  paintFocusFrame(painter);
  // The box moves up with the text; once its bottom passes the home top, nothing of the picture is
  // left to draw.
  if (!m_picture.isNull() && m_pictureBox.bottom > m_pictureHome.top) {
    const TWYSIWYGMapping mapping = currentMapping();
    const QSize size = pictureSize();
    const QRect target(client.right() + 1 - size.width(), mapping.toDeviceY(m_pictureBox.top),
                       size.width(), size.height());
    painter.drawImage(target, m_picture);
  }
  paintText(painter, client);
}

void TDictionaryPage::paintText(QPainter& painter, const QRect& client) {
  if (!m_text || !m_document || m_lines.empty()) return;
  // Drawing starts from the top position with the text area and picture box used for the line
  // table, so the drawn lines agree with those that scrolling and hit testing use. Text comes
  // first, then the frame of the focused link, then the selection over both.
  const TTextRun* run = RunAt(*m_document, m_topPosition);
  const TParagraphFormat* paragraph = ParagraphAt(*m_document, m_topPosition);
  if (!run || !paragraph) return;
  const TWYSIWYGMapping mapping = currentMapping();
  QtTextDevice device(painter, mapping);
  TTypesetOptions options = DocumentOptions(*m_document);
  options.pictureBox = m_picture.isNull() ? nullptr : &m_pictureBox;
  options.highlights = m_highlights.empty() ? nullptr : m_highlights.data();
  if (m_dark) {
    // The size is the only change noticed here. Whatever replaces the document or the page colour
    // has to empty m_darkColours, or a document with equally many colours would be drawn in the
    // last one's.
    if (m_darkColours.size() != options.colours.size())
      m_darkColours = DarkPageColours(options.colours, Colour(platform::DarkColours().page),
                                      Colour(platform::DarkColours().baseText));
    options.colours = m_darkColours;
  }
  // The top line may lie in the middle of a paragraph, so the direction is judged with the text
  // from the entry's start at hand and not from the top line alone.
  const TTextStart start{
      m_text->text() + (m_topPosition - m_entryStart), m_topPosition, run, paragraph,
      IsRightToLeftParagraphAt(*m_document, m_text->text(), m_entryStart, m_topPosition)};
  const TBox area = insetArea(mapping, client.width(), client.height());
  Draw(TDrawContext(device, m_document->Fonts(), m_fontCache), area, start, options);

  // The selection: its boxes in the highlight colour, the text in them drawn
  // again in the highlighted-text colour.
  // The link with the keyboard focus: a dotted frame around each of its boxes.
  if (hasFocus() && m_focusLink >= 0 && static_cast<std::size_t>(m_focusLink) < m_links.size()) {
    const QRegion link = rangeRegion(m_links[static_cast<std::size_t>(m_focusLink)].range);
    painter.save();
    painter.setPen(QPen(PageInk(m_dark), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so the right and
    // bottom are drawn in by 1; the left edge moves out by 1.
    for (const QRect& box : link) painter.drawRect(box.adjusted(-1, 0, 0, -1));
    painter.restore();
  }
  const QRegion selected = rangeRegion(m_selection);
  if (selected.isEmpty()) return;
  painter.save();
  // The clip confines the fill and the second drawing to the selected boxes. The whole text can
  // then be drawn again while letters outside the selection keep their colours, and filling the
  // bounding box does not touch the gaps between pieces.
  painter.setClipRegion(selected, Qt::IntersectClip);
  painter.fillRect(selected.boundingRect(), palette().color(QPalette::Highlight));
  const QColor ink = palette().color(QPalette::HighlightedText);
  // Every entry is the same ink, so the runs' own colours do not show in the selection.
  const std::vector<TColour> inks(256, TColour{static_cast<std::uint8_t>(ink.red()),
                                               static_cast<std::uint8_t>(ink.green()),
                                               static_cast<std::uint8_t>(ink.blue())});
  options.colours = inks;
  // Without this the search marks would be drawn again on top of the selection's background.
  options.highlights = nullptr;
  QtTextDevice selectedDevice(painter, mapping);
  Draw(TDrawContext(selectedDevice, m_document->Fonts(), m_fontCache), area, start, options);
  painter.restore();
}

void TDictionaryPage::paintFocusFrame(QPainter& painter) {
  if (!hasFocus()) return;
  // A dotted frame on the outermost pixels of the client area: inside the
  // margin that text and scrolling never touch.
  QPen pen(PageInk(m_dark), 1, Qt::DotLine);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  const QRect client = clientRect();
  painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void TDictionaryPage::resizeEvent(QResizeEvent* event) {
  // Done before the test below, so the bar follows the widget even when no layout is started.
  placeScrollBar();
  if (m_busy) return;
  // The mapping depends on the widget's size, so fonts cached for the old size may have the wrong
  // scale.
  m_fontCache.clear();
  m_busy = true;
  QWidget::resizeEvent(event);
  if (!m_picture.isNull()) {
    // Moves the picture to the new right edge and lays out the entry too. Either way the layout
    // starts at the top, so a resize returns the view to the first line.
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
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Left:
      // Only with the focus here: the owner also sends the arrows of
      // controls that did not take them.
      if (!control || !hasFocus()) {
        event->ignore();
        return;
      }
      MoveLinkFocus(event->key() == Qt::Key_Right);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // m_links is read directly here: a focused link exists only after Links() has filled it.
      // Without one, the key goes on to the owner.
      if (m_focusLink < 0 || static_cast<std::size_t>(m_focusLink) >= m_links.size()) {
        event->ignore();
        return;
      }
      FollowLink(static_cast<std::size_t>(m_focusLink));
      break;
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
  if (event->modifiers() & Qt::ControlModifier) {
    // Ctrl+wheel zooms, a step per notch (120 eighths of a degree).
    m_zoomWheel += event->angleDelta().y();
    // What is less than a notch is carried over, so fine wheel movements add up: two events of 80
    // make 160, which gives one step and leaves 40.
    while (std::abs(m_zoomWheel) >= 120) {
      const int direction = m_zoomWheel > 0 ? 1 : -1;
      m_zoomWheel -= direction * 120;
      const int before = m_zoomPercent;
      SetZoomPercent(ZoomStep(m_zoomPercent, direction));
      // At the smallest or largest zoom the step changes nothing, and no signal is sent.
      if (m_zoomPercent != before) emit zoomChanged(m_zoomPercent);
    }
    event->accept();
    return;
  }
  const int lines = m_wheel.linesFor(*event, QApplication::wheelScrollLines());
  if (lines != 0) {
    const std::int64_t target =
        std::clamp<std::int64_t>(std::int64_t{m_topLine} + lines, 0, m_scrollMax);
    Scroll(kScrollThumbPosition, target);
  }
  event->accept();
}

void TDictionaryPage::focusInEvent(QFocusEvent* event) {
  // The focused link's frame comes and goes with the focus and may be anywhere in the text, so the
  // whole page is repainted. Without such a link the outer ring is enough.
  if (m_focusLink >= 0) {
    update();
  } else {
    update(focusFrame());
  }
  QWidget::focusInEvent(event);
}

void TDictionaryPage::focusOutEvent(QFocusEvent* event) {
  if (m_focusLink >= 0) {
    update();
  } else {
    update(focusFrame());
  }
  QWidget::focusOutEvent(event);
}

QRegion TDictionaryPage::focusFrame() const {
  const QRect client = clientRect();
  // The client area less itself shrunk by one pixel leaves a ring one pixel wide, just what
  // paintFocusFrame draws on.
  return QRegion(client).subtracted(QRegion(client.adjusted(1, 1, -1, -1)));
}

void TDictionaryPage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // During a drag the link state and the cursor stay as they are, even when the pointer crosses a
  // link.
  if (m_dragging && (event->buttons() & Qt::LeftButton)) {
    dragTo(point);
    const QRect client = clientRect();
    const bool beyond = point.y() < kInset || point.y() >= client.height() - kInset;
    // A running timer is not started again, since that would put off its next tick with every
    // move.
    if (beyond && !m_dragTimer->isActive()) m_dragTimer->start();
    if (!beyond) m_dragTimer->stop();
    event->accept();
    return;
  }
  if (updateLinkState(point)) emit linkStateChanged();
  QWidget::mouseMoveEvent(event);
}

void TDictionaryPage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_dragging) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  m_dragging = false;
  m_dragTimer->stop();
  // A plain click ends with an empty selection and sends no signal.
  if (!m_selection.empty()) emit selectionMade();
}

void TDictionaryPage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (updateLinkState(event->position().toPoint())) emit linkStateChanged();
  // Noted before the signal, because the owner may show another entry while handling it, which
  // resets m_link. mouseDoubleClickEvent reads this flag.
  m_pressSentCommand = m_link.overLink;
  if (m_link.overLink) {
    emit commandSent(m_id);
    return;
  }
  // Off a link the press starts a selection, or with Shift extends the one
  // begun by the last press.
  if (!m_text) return;
  const std::uint32_t caret = caretAt(event->position().toPoint());
  m_dragging = true;
  m_dragPoint = event->position().toPoint();
  if ((event->modifiers() & Qt::ShiftModifier) && m_anchor != kSentinel) {
    SetSelection(DragSelection(pageText(), m_anchor, caret, m_wordMode));
    return;
  }
  // The anchor outlives the release of the button, so that a later press with Shift can extend
  // from it; clearLinkState sets it back to the sentinel.
  m_anchor = caret;
  m_wordMode = false;
  SetSelection(TTextRange{});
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
  // The kind must not stay that of a cross reference, or LinkText would overwrite the word with
  // the text of that reference.
  m_link.linkKind = kWordLink;
  emit commandSent(m_id);
}

// --- TFormatedStatic --------------------------------------------------------

TFormatedStatic::TFormatedStatic(QWidget* parent, int id, const QRect& geometry,
                                 std::uint32_t slicePosition, const TTMZFile& document,
                                 std::uint32_t sliceLength, double zoom, platform::Border3D border)
    : TWYSIWYGWindow(parent, zoom),
      m_id(id),
      m_document(document),
      m_slicePosition(std::min(slicePosition, document.TextLength())),
      m_sliceLength(sliceLength),
      m_sliceRun(RunAt(document, m_slicePosition)),
      m_paragraphs{TParagraphFormat{0, 0, 0, 0}, TParagraphFormat{kSentinel, 0, 0, 0}} {
  // The slice gets paragraph formats of its own in place of the document's: one with all values
  // zero, and a sentinel that closes the list.
  setGeometry(geometry);
  SetBorderStyle(border);
  setBordered(border != platform::Border3D::kNone);
}

void TFormatedStatic::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!m_document.IsLoaded() || !m_sliceRun) return;
  const std::uint8_t* start = m_document.Text() + m_slicePosition;
  std::uint32_t end = m_slicePosition + EntryLength(start);
  // The slice ends after its given length or at the entry's end, whichever comes first: position
  // 100 with length 50 in an entry that ends at 120 stops at 120. The sum is made in 64 bits so
  // that a large length cannot wrap. A sentinel length means up to the entry's end.
  if (m_sliceLength != kSentinel)
    end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{m_slicePosition} + m_sliceLength, end));
  // The document's bytes run on past the slice, so drawing gets a text that is terminated at its
  // end.
  const TTerminatedText text(m_document, m_slicePosition, end);
  const TWYSIWYGMapping mapping = mappingFor(width(), height());
  QtTextDevice device(painter, mapping);
  TTypesetOptions options = DocumentOptions(m_document);
  // The slice lies on its parent's face: with the dark colours its text
  // colours are mapped to ones that read on that face, as the dark page maps
  // the entry's.
  std::vector<TColour> dark;
  if (platform::DarkColoursInUse()) {
    dark = DarkPageColours(options.colours, Colour(platform::Colours().face),
                           Colour(platform::Colours().text));
    options.colours = dark;
  }
  // A slice is a paragraph of its own: its own letters say its direction.
  const bool rightToLeft = IsRightToLeftParagraph(text.text(), text.position(), m_sliceRun);
  Draw(TDrawContext(device, m_document.Fonts(), m_fontCache), insetArea(mapping, width(), height()),
       TTextStart{text.text(), text.position(), m_sliceRun, m_paragraphs, rightToLeft}, options);
}

void TFormatedStatic::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // There is no hit test: a double click anywhere on the slice sends the command.
    emit commandSent(m_id);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void TFormatedStatic::resizeEvent(QResizeEvent* event) {
  // As on the page, the scale depends on the widget's size, so cached fonts go with the old size.
  m_fontCache.clear();
  QWidget::resizeEvent(event);
}

}  // namespace veltrix::document
