#pragma once
// The entry view: the child of the dictionary window that shows one entry,
// formatted, in a column that scrolls by lines, with the entry's picture at
// the top right and the text flowing around it. It owns the open document,
// the line table, the font cache, the picture and the highlights; links and
// words under the mouse are found by document/hot_spots.h and reported to the
// owner as command 5000.
//
// TFormatedStatic shows one slice of a document without scrolling.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "document/document_cache.h"
#include "document/font_cache.h"
#include "document/hot_spots.h"
#include "document/layout.h"
#include "document/tmz_file.h"
#include "platform/reader_colours.h"
#include "platform/t3d_window.h"
#include "platform/wheel_steps.h"
#include "search/query_marking.h"

class QScrollBar;
class QTimer;

namespace veltrix::storage {
class TDataBase;
}
namespace veltrix::platform {
class MessageService;
}

namespace veltrix::document {

// The message that a document which cannot be opened gives, and its caption.
// Documents are archive items: the file named is the archive, and the rest
// of the message says what became of the item.
inline constexpr std::string_view kCouldNotOpenFile = "Could not open file '%s',";
inline constexpr std::string_view kFileOpenErrorCaption = "File Open Error";
inline constexpr std::string_view kArchiveUnreadable = " so none of its entries can be shown.";
inline constexpr std::string_view kItemMissing = " it holds no item '%s'.";
inline constexpr std::string_view kItemDamaged = " its item '%s' is damaged.";

// A window that shows entry text through the twips mapping at a zoom, with
// the 3D border of its style once it is bordered.
class TWYSIWYGWindow : public platform::T3DWindow {
  Q_OBJECT

 public:
  explicit TWYSIWYGWindow(QWidget* parent, double zoom = 1.0);

  double zoom() const { return m_zoom; }
  // The mapping of a client area of that many pixels at this window's resolution.
  TWYSIWYGMapping mappingFor(int width, int height) const;
  // A client rectangle in pixels inset by 2 on every side, in logical units.
  static TBox insetArea(const TWYSIWYGMapping& mapping, int width, int height);

 protected:
  void setZoomFactor(double zoom) { m_zoom = zoom; }

 private:
  double m_zoom;
};

class TDictionaryPage final : public TWYSIWYGWindow {
  Q_OBJECT

 public:
  static constexpr int kDefaultId = 5000;

  // `dataDirectory` ends in '/': the paths of documents (for messages) start with it.
  TDictionaryPage(QWidget* parent, platform::MessageService& messages, std::string dataDirectory,
                  int id = kDefaultId);
  ~TDictionaryPage() override;

  int controlId() const { return m_id; }
  // Another dictionary is shown: the paths of its documents start with
  // `dataDirectory`. The entry shown goes; the next one is read from the new
  // dictionary also when it has the same document and entry number.
  void setDataDirectory(std::string dataDirectory);

  // Shows entry `entryIndex` of document `fileNumber`, whose item name is
  // `itemFormat` ("vurel%d.tmz") with the number in decimal, from `archive`
  // (which may be null: the document then fails to open). Showing the entry
  // already shown scrolls it back to the top.
  void ShowEntry(std::uint8_t fileNumber, std::int16_t entryIndex, std::string_view itemFormat,
                 storage::TDataBase* archive);
  // Documents opened by ShowEntry are kept in, and taken from, `cache` (not
  // owned; null keeps none but the one shown).
  void setDocumentCache(DocumentCache* cache) { m_documents = cache; }
  const DocumentCache* documentCache() const { return m_documents; }
  // Opens the archive item named by the file-name part of `path`. The result
  // always exists; it is empty after a failure, which is reported once per
  // item for the life of the view (once per archive that is not open).
  std::unique_ptr<TTMZFile> OpenDocument(const std::string& path, storage::TDataBase* archive);
  // Lays out an entry of the open document from its first line.
  void LayoutEntry(std::int16_t entryIndex);
  // Shows entry `entryIndex` of the document item `itemName` of `archive`
  // (the key and information documents), with nothing in it a link.
  void ShowDocumentEntry(const std::string& itemName, std::int16_t entryIndex,
                         storage::TDataBase* archive);
  // Installs the entry's picture (a null image removes it) and lays out again.
  void SetPicture(const QImage& picture);
  // Marks what `query` finds in the entry; an empty query removes the marks.
  // `query` in the coding of the word list it came from: a UTF-8 query is
  // marked by the Unicode folding over the entry's text as UTF-8.
  void HighlightQuery(std::string_view query, search::MarkMode mode,
                      search::HeadwordCoding coding = search::HeadwordCoding::kCp1252);
  // The dark page: its background and every text colour of the entries
  // mapped to read on it (document/page_colours.h); pictures keep theirs.
  void SetDarkPage(bool dark);
  bool DarkPage() const { return m_dark; }
  // The colour behind the text: white unless a dialog asks for another.
  void SetBackground(const QColor& colour) {
    m_background = colour;
    update();
  }
  QColor Background() const { return m_background; }
  // Applies a scroll code (document/page_scroll.h); `thumb` for codes 4 and 5.
  void Scroll(int code, std::int64_t thumb = 0);

  // The entry shown, for the exporters: its first byte (NUL-terminated at
  // the entry's end), its text position and the records that cover it.
  const std::uint8_t* EntryText() const;
  std::uint32_t EntryPosition() const { return m_entryStart; }
  const TTextRun* EntryRun() const;
  const TParagraphFormat* EntryParagraph() const;
  const TTMZFile* Document() const { return m_document.get(); }
  std::uint8_t FileNumber() const { return m_fileNumber; }
  std::int16_t EntryIndex() const { return m_entryIndex; }

  // The link state of the last mouse move or click.
  bool OverLink() const { return m_link.overLink; }
  TLinkKind LinkKind() const { return m_link.linkKind; }
  const TLinkState& Link() const { return m_link; }
  // The 1-based colour number of pronunciation links (0: none).
  int PronunciationColour() const { return m_pronunciationColour; }
  // Text position of the shown entry's terminating 0x0C (or of the text's end).
  std::uint32_t EntryEndPosition() const { return m_entryEnd; }
  // For a cross reference its text; for the other kinds the word buffer
  // (the double-clicked word).
  std::string LinkText();

  std::uint32_t TopLine() const { return m_topLine; }
  std::uint32_t ScrollMax() const { return m_scrollMax; }
  const std::vector<TLineRecord>& Lines() const { return m_lines; }
  const std::vector<THighlight>& Highlights() const { return m_highlights; }
  bool scrollBarShown() const;
  // The client area without the scroll bar, in pixels.
  QRect clientRect() const;
  // Where the byte at a text position of the shown entry is drawn (the
  // middle of its box), when it lies on a visible line.
  std::optional<QPoint> pointOfPosition(std::uint32_t position);

  // The text selected with the mouse (empty: none). Dragging selects, word
  // by word once past a word's edge; Shift+click extends from where the last
  // press was; a new entry ends it. It is drawn in the desktop's highlight colours.
  TTextRange Selection() const { return m_selection; }
  void SetSelection(TTextRange range);

  // The links by keyboard: with the focus in the view, Ctrl+Right moves to
  // the next link and Ctrl+Left to the previous one (round past the ends),
  // drawn with a dotted focus mark; Enter follows it as a click does.
  // -1 when no link has the focus.
  int FocusedLink() const { return m_focusLink; }
  const std::vector<TLinkSpan>& Links();
  void MoveLinkFocus(bool forward);
  // Follows link `index` of Links() as a click on it does.
  void FollowLink(std::size_t index);
  // Where a range is drawn on the visible lines (its bounding box, in
  // pixels; empty when none of it is in view), and the caret at a point.
  QRect RangeRect(TTextRange range) { return rangeRegion(range).boundingRect(); }
  std::uint32_t CaretAtPoint(QPoint point) { return caretAt(point); }

  // Marks `matches` (ascending, not overlapping) as query marks are drawn,
  // and match `current` also as the selection, scrolled into view when it
  // is not in view. No matches: the marks and the selection go.
  void MarkMatches(const std::vector<TTextRange>& matches, std::size_t current);

  // The scale of the text and the picture in percent (50..400; print and
  // export are not affected). A change lays the entry out again with the
  // line that was at the top still there.
  int ZoomPercent() const { return m_zoomPercent; }
  void SetZoomPercent(int percent);
  // The next step up (direction > 0) or down from `percent`, within 50..400.
  static int ZoomStep(int percent, int direction);

 signals:
  // A link was clicked or a word double-clicked: the owner's command `id`.
  void commandSent(int id);
  // The mouse moved onto a link, off it, or to another one.
  void linkStateChanged();
  // A drag or a Shift+click has ended with text selected.
  void selectionMade();
  // Ctrl+wheel changed the zoom.
  void zoomChanged(int percent);

 protected:
  int verticalScrollBarWidth() const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void paintText(QPainter& painter, const QRect& client);
  // The boxes of a range's bytes on the visible lines, in pixels.
  QRegion rangeRegion(TTextRange range);
  // Scrolls the line that holds `position` into view when it is not.
  void scrollIntoView(std::uint32_t position);
  // The caret for a point in pixels (held inside the text area).
  std::uint32_t caretAt(QPoint point);
  void dragTo(QPoint point);
  // While a drag is past the top or bottom edge: one line further, and the
  // selection follows.
  void autoScroll();
  // The focus frame: the outermost pixels of the client area, drawn while
  // the view has the keyboard focus.
  void paintFocusFrame(QPainter& painter);
  QRegion focusFrame() const;
  TWYSIWYGMapping currentMapping() const;
  TBox textArea() const;
  TPageText pageText() const;
  void buildLineTable();
  void placeScrollBar();
  void clearLinkState();
  // OpenDocument, with the path of the archive to name when `archive` is null;
  // with an entry, what that entry needs (TTMZFile::OpenEntry).
  std::unique_ptr<TTMZFile> openItem(const std::string& path, storage::TDataBase* archive,
                                     const std::string& archivePath,
                                     std::optional<std::uint32_t> entry);
  // Recomputes the link state for a point in pixels; true when it changed.
  bool updateLinkState(QPoint point);
  QRect pictureDeviceRect() const;
  // The picture's size on screen at the zoom.
  QSize pictureSize() const;
  void scrollBarAction(int action);

  platform::MessageService& m_messages;
  std::string m_dataDirectory;
  std::set<std::string> m_reportedFailures;  // archive, or archive and item, already reported
  int m_id;
  QScrollBar* m_scrollBar = nullptr;

  std::shared_ptr<const TTMZFile> m_document;
  DocumentCache* m_documents = nullptr;
  std::uint8_t m_fileNumber = 0;
  std::int16_t m_entryIndex = -1;
  std::uint32_t m_entryStart = 0;
  std::uint32_t m_entryEnd = 0;
  std::unique_ptr<TTerminatedText> m_text;
  int m_pronunciationColour = 0;
  int m_crossReferenceColour = 0;

  std::vector<TLineRecord> m_lines;
  std::uint32_t m_scrollMax = 0;
  std::uint32_t m_topLine = 0;
  std::uint32_t m_topPosition = 0;
  TSavedFontList m_fontCache;

  QColor m_background = platform::Colours().page;
  QImage m_picture;
  TBox m_pictureBox;
  TBox m_pictureHome;
  std::int32_t m_pictureWidth = 0;
  std::int32_t m_pictureHeight = 0;

  std::vector<THighlight> m_highlights;
  bool m_busy = false;
  // The last left-button press followed a link.
  bool m_pressSentCommand = false;
  TTextRange m_selection;
  std::vector<TLinkSpan> m_links;
  bool m_linksFound = false;
  int m_focusLink = -1;
  std::uint32_t m_anchor = kSentinel;  // the caret of the last press
  bool m_dragging = false;
  bool m_wordMode = false;
  QPoint m_dragPoint;
  QTimer* m_dragTimer = nullptr;
  TLinkState m_link;
  std::string m_wordBuffer;
  platform::WheelSteps m_wheel;
  int m_zoomPercent = 100;
  bool m_dark = false;
  std::vector<TColour> m_darkColours;  // the open document's, for the dark page
  int m_zoomWheel = 0;  // eighths of a degree of Ctrl+wheel not yet a step
};

// One slice of a document, drawn without indents and without scrolling at
// `zoom`; a double click sends the parent command `id`. A border style other
// than 0 borders it with that 3D border.
class TFormatedStatic final : public TWYSIWYGWindow {
  Q_OBJECT

 public:
  // `document` is not owned and must outlive the control; sliceLength
  // 0xFFFFFFFF shows up to the end of the entry that holds slicePosition.
  TFormatedStatic(QWidget* parent, int id, const QRect& geometry, std::uint32_t slicePosition,
                  const TTMZFile& document, std::uint32_t sliceLength = kSentinel,
                  double zoom = 1.0, platform::Border3D border = platform::Border3D::kNone);

  int controlId() const { return m_id; }

 signals:
  void commandSent(int id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int m_id;
  const TTMZFile& m_document;
  std::uint32_t m_slicePosition;
  std::uint32_t m_sliceLength;
  const TTextRun* m_sliceRun;
  TParagraphFormat m_paragraphs[2];
  TSavedFontList m_fontCache;
};

}  // namespace veltrix::document
