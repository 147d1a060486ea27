/*
 * Provides small tool windows that float beside the reader's main window, the list and history
 * panels shown in them, and the dialog that asks for search text. A palette is frameless: it
 * paints its own caption and turns mouse presses into moving, sizing, rolling up and closing.
 * Whether it is on the screen is worked out in one place from what was asked for, whether the
 * application is active and whether the owner is minimised. Its last place on the screen is noted
 * as it moves, so that it can be shown again or saved from there while hidden.
 */
#include "page/palettes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include "platform/ansi_text.h"
#include "platform/dialog_units.h"
#include "platform/help.h"
#include "platform/keyboard_grab_watch.h"
#include "platform/reader_colours.h"
#include "search/boolean_search.h"
#include "search/list_frame.h"

namespace veltrix::page {

namespace {


platform::DialogUnits TemplateUnits() {
  return platform::DialogUnits(
      platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8));
}

// True when some screen shows at least margin pixels of the width and of the height. A rectangle
// lower than the margin must show its full height instead: with a margin of 20, a strip 13 high
// needs 13.
bool OnSomeScreen(const QRect& rect, int margin) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->geometry().intersected(rect);
    if (common.width() >= margin && common.height() >= std::min(margin, rect.height())) return true;
  }
  return false;
}

// The palettes' contents on the face of the reader's colours in use. The
// face is the one colour set on the widget itself; the others follow the
// application's palette, and a change of them (Preferences choose the dark
// page while the palettes are shown) sets the face of the new set.
void UseFaceColour(QWidget& widget) {
  const QColor& face = platform::Colours().face;
  // Setting the palette sends another PaletteChange, whose handler calls this function again; the
  // comparison ends that round.
  if (widget.palette().color(QPalette::Window) == face) return;
  QPalette colours = widget.palette();
  colours.setColor(QPalette::Window, face);
  widget.setPalette(colours);
}

// A centre that lies on no screen falls back to the primary one, and without any screen a 640 by
// 480 area stands in.
QRect ScreenOf(const QRect& rect) {
  const QScreen* screen = QGuiApplication::screenAt(rect.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 640, 480);
}

}  // namespace

// --- The palette window ---------------------------------------------------------

TFoundInPalette::TFoundInPalette(QWidget* owner, const app::Placement& placement,
                                 const QString& caption, QWidget* client, int defaultTopOffset,
                                 int minHeightReduction, int minWidthReduction)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint),
      m_client(client),
      m_caption(caption),
      m_systemMenu(new QMenu(this)),
      m_savedRect(QPoint(placement.left, placement.top),
                  QSize(placement.right - placement.left, placement.bottom - placement.top)),
      m_defaultTopOffset(defaultTopOffset),
      m_minHeightReduction(minHeightReduction),
      m_minWidthReduction(minWidthReduction) {
  setObjectName(caption);
  setWindowTitle(caption);
  // Shown beside the main window, it leaves the keyboard where it is.
  setAttribute(Qt::WA_ShowWithoutActivating);
  // The reader ends with its main window, whatever palettes are shown.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Without tracking, move events come only while a button is held, and the cursor could not
  // change over the edges.
  setMouseTracking(true);
  const int normal = std::max(12, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  m_captionHeight = std::max(8, normal * kCaptionPercent / 100);

  const auto add = [this](const QString& text, SystemCommand command) {
    m_systemMenu->addAction(text, this, [this, command] { SystemCommandChosen(command); });
  };
  add(tr("&Restore"), SystemCommand::kRestore);
  add(tr("&Move"), SystemCommand::kMove);
  add(tr("&Size"), SystemCommand::kSize);
  add(tr("Mi&nimize"), SystemCommand::kMinimize);
  m_systemMenu->addSeparator();
  add(tr("&Close"), SystemCommand::kClose);

  // A press on the menu box waits out the double-click interval before the menu opens, so that a
  // double click can stop the timer and close the palette instead.
  m_menuTimer.setSingleShot(true);
  m_menuTimer.setInterval(QApplication::doubleClickInterval());
  connect(&m_menuTimer, &QTimer::timeout, this,
          [this] { m_systemMenu->popup(mapToGlobal(QPoint(0, m_captionHeight))); });

  // The client becomes a child of the palette, which then owns it and deletes it.
  if (m_client) m_client->setParent(this);
  // The minimum must be set before the next lines, which widen the saved size to it.
  applyMinimumSize();
  // The saved right and bottom lie one past the window, so left 100 and right 300 mean 200 pixels.
  // A size smaller than the minimum, such as that of an empty placement, grows to it.
  const QSize size = m_savedRect.size().expandedTo(minimumSize());
  resize(size.boundedTo(QSize(4000, 4000)));
  connect(
      qApp, &QGuiApplication::applicationStateChanged, this,
      [this](Qt::ApplicationState state) { ApplicationActive(state == Qt::ApplicationActive); });
  connect(&platform::KeyboardGrabWatch::instance(), &platform::KeyboardGrabWatch::ended, this,
          &TFoundInPalette::grabEnded);
  // The filter tells the palette when its owner is minimised or restored.
  if (owner) owner->installEventFilter(this);
}

TFoundInPalette::~TFoundInPalette() = default;

// Rolled up, the height is pinned to the caption and one more pixel. In both branches the limits
// are set in the order that keeps the minimum from passing the maximum: lowered first here, with
// the maximum raised first below.
void TFoundInPalette::applyMinimumSize() {
  const int width = kMinTrackWidth - m_minWidthReduction;
  if (m_rolledUp) {
    setMinimumSize(width, m_captionHeight + 1);
    setMaximumHeight(m_captionHeight + 1);
  } else {
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumSize(width, kMinTrackHeight - m_minHeightReduction);
  }
}

void TFoundInPalette::Place(const QRect& mainWindow) {
  // The saved corner is tested with the present size, as the constructor may have changed the
  // saved one.
  const QRect saved(m_savedRect.topLeft(), size());
  if (OnSomeScreen(saved, kOnScreenMargin)) {
    move(saved.topLeft());
    m_onScreenRect = geometry();
    return;
  }
  // Never placed, or placed on a screen that is gone: beside the main window.
  const QRect screen = ScreenOf(mainWindow);
  // QRect::right() is the last column inside, so one more is the first column free. On a screen
  // 1920 wide, a main window reaching column 1919 gives left 1920, and a palette 200 wide is
  // pulled back to 1720.
  int left = mainWindow.right() + 1;
  int top = mainWindow.top() + m_defaultTopOffset;
  if (left >= screen.right() + 1) left = screen.right() + 1 - width();
  if (top >= screen.bottom() + 1) top = screen.bottom() + 1 - height();
  move(left, top);
  m_onScreenRect = geometry();
}

// Like Place, but the caller supplies the rectangle to use when the saved corner is not on a
// screen; a size below the minimum is enlarged.
void TFoundInPalette::PlaceOr(const QRect& unsaved) {
  if (OnSomeScreen(QRect(m_savedRect.topLeft(), size()), kOnScreenMargin)) {
    move(m_savedRect.topLeft());
    return;
  }
  resize(unsaved.size().expandedTo(minimumSize()));
  move(unsaved.topLeft());
}

void TFoundInPalette::SystemCommandChosen(SystemCommand command) {
  switch (command) {
    // Minimising a palette means rolling it up to its caption, so both commands end in the same
    // toggle.
    case SystemCommand::kRestore:
    case SystemCommand::kMinimize:
      ToggleRollUp();
      break;
    case SystemCommand::kMove:
      if (windowHandle()) windowHandle()->startSystemMove();
      break;
    case SystemCommand::kSize:
      // Rolled up, the height is fixed, so sizing is refused.
      if (!m_rolledUp && windowHandle())
        windowHandle()->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
      break;
    case SystemCommand::kClose:
      close();
      break;
  }
}

void TFoundInPalette::ToggleRollUp() {
  if (!m_rolledUp) {
    // Taken before the window shrinks. Only the size is used for unrolling, so a palette moved
    // while rolled up opens where it now stands.
    m_restoreRect = geometry();
    m_rolledUp = true;
    if (m_client) m_client->hide();
    applyMinimumSize();
    resize(m_restoreRect.width(), m_captionHeight + 1);
  } else {
    // applyMinimumSize reads the flag, and its limits must be lifted before the resize, or the
    // height would stay that of the caption.
    m_rolledUp = false;
    applyMinimumSize();
    resize(m_restoreRect.size());
    if (m_client) m_client->show();
    layoutClient();
  }
  update();
}

// Hides the palette while the application is inactive and brings it back afterwards. m_wanted is
// left alone, so a palette the user had closed does not come back with the others.
void TFoundInPalette::ApplicationActive(bool active) {
  if (!active) {
    // A window manager moving or sizing one of our windows holds the
    // keyboard meanwhile; hiding now would end its move.
    if (platform::KeyboardGrabWatch::instance().active()) {
      // grabEnded takes this up when the keyboard is released; an activation before then cancels
      // it.
      m_deactivationDeferred = true;
      return;
    }
    m_deactivationDeferred = false;
    if (m_hiddenWhileInactive) return;
    m_hiddenWhileInactive = true;
    applyVisibility();
    return;
  }
  m_deactivationDeferred = false;
  if (!m_hiddenWhileInactive) return;
  m_hiddenWhileInactive = false;
  applyVisibility();
}

void TFoundInPalette::grabEnded(bool focusReturned) {
  // With the focus returned there is nothing to settle here: an activation clears the deferral.
  if (!m_deactivationDeferred || focusReturned) return;
  // The focus went to another window: once Qt has seen it too, the
  // application is inactive after all, or active again.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The flag is read again because an activation may have cleared it while the call was
        // queued.
        if (m_deactivationDeferred)
          ApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
      },
      Qt::QueuedConnection);
}

bool TFoundInPalette::ownerMinimised() const {
  const QWidget* owner = parentWidget();
  return owner != nullptr && (owner->windowState() & Qt::WindowMinimized) != 0;
}

// show(), hide() and outside callers arrive here and state a wish, which applyVisibility weighs
// against the other conditions. Calls made while applyVisibility is at work go straight to QWidget
// and leave the wish as it was.
void TFoundInPalette::setVisible(bool visible) {
  if (m_changingVisibility) {
    QWidget::setVisible(visible);
    return;
  }
  m_wanted = visible;
  applyVisibility();
}

void TFoundInPalette::applyVisibility() {
  // All three must agree. A palette asked for while the owner is minimised stays hidden, and
  // appears when the owner's state changes.
  const bool show = m_wanted && !m_hiddenWhileInactive && !ownerMinimised();
  if (show == isVisible()) return;
  m_changingVisibility = true;
  if (show) {
    // A window manager that minimised the palette with its owner left it
    // marked minimised; mapped so, it would take the owner down again.
    if (windowState() & Qt::WindowMinimized) setWindowState(windowState() & ~Qt::WindowMinimized);
    if (m_onScreenRect.isValid()) move(m_onScreenRect.topLeft());
    QWidget::setVisible(true);
  } else {
    // The place must be noted before hiding, since noteOnScreenRect ignores a hidden window.
    noteOnScreenRect();
    QWidget::setVisible(false);
  }
  m_changingVisibility = false;
}

// Records a place only while the user can see the palette there. Rolled up, the position is joined
// with the unrolled size: a palette of 200 by 300 rolled up at (100, 50) is noted as 200 by 300 at
// that point.
void TFoundInPalette::noteOnScreenRect() {
  if (!isVisible() || (windowState() & Qt::WindowMinimized) || ownerMinimised()) return;
  m_onScreenRect = m_rolledUp ? QRect(pos(), m_restoreRect.size()) : geometry();
}

void TFoundInPalette::moveEvent(QMoveEvent* event) {
  noteOnScreenRect();
  QWidget::moveEvent(event);
}

bool TFoundInPalette::eventFilter(QObject* watched, QEvent* event) {
  // The owner was minimised or restored: the palette follows it.
  if (watched == parentWidget() && event->type() == QEvent::WindowStateChange) applyVisibility();
  return QWidget::eventFilter(watched, event);
}

app::Placement TFoundInPalette::SavedPlacement() const {
  QRect rect = m_rolledUp ? QRect(pos(), m_restoreRect.size()) : geometry();
  // Hidden, the palette is saved where it last was on the screen.
  if (!isVisible() && m_onScreenRect.isValid()) rect = m_onScreenRect;
  // The wish, not isVisible(): a palette hidden only because the application is inactive is saved
  // as shown.
  const bool shown = m_wanted;
  // The placement stores signed 16-bit coordinates, so values outside that range stop at its ends
  // instead of wrapping.
  const auto clamp = [](int value) {
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
  };
  app::Placement placement;
  placement.left = clamp(rect.left());
  placement.top = clamp(rect.top());
  placement.right = clamp(rect.left() + rect.width());
  placement.bottom = clamp(rect.top() + rect.height());
  // Bit 1 means rolled up, 2 unrolled, and 4 is added when hidden: unrolled and shown gives 2,
  // rolled up and hidden gives 1 | 4 = 5.
  placement.state = static_cast<std::uint16_t>((m_rolledUp ? 1 : 2) | (shown ? 0 : 4));
  return placement;
}

QRect TFoundInPalette::captionRect() const {
  return QRect(0, 0, width(), m_captionHeight);
}

QRect TFoundInPalette::menuBoxRect() const {
  return QRect(0, 0, m_captionHeight, m_captionHeight);
}

// The top has no sizing edge, as the caption is there, and a rolled-up palette has none at all. A
// corner sets two edges at once.
Qt::Edges TFoundInPalette::edgesAt(QPoint point) const {
  Qt::Edges edges;
  if (m_rolledUp) return edges;
  if (point.x() < kFrameWidth) edges |= Qt::LeftEdge;
  if (point.x() >= width() - kFrameWidth) edges |= Qt::RightEdge;
  if (point.y() >= height() - kFrameWidth) edges |= Qt::BottomEdge;
  return edges;
}

void TFoundInPalette::layoutClient() {
  if (!m_client || m_rolledUp) return;
  // The client fills what the caption and the frame at the left, right and bottom leave; a window
  // smaller than those gives it size 0, not a negative one.
  m_client->setGeometry(kFrameWidth, m_captionHeight, std::max(0, width() - 2 * kFrameWidth),
                        std::max(0, height() - m_captionHeight - kFrameWidth));
}

void TFoundInPalette::resizeEvent(QResizeEvent* event) {
  layoutClient();
  noteOnScreenRect();
  QWidget::resizeEvent(event);
}

void TFoundInPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), platform::Colours().face);
  painter.setPen(platform::Colours().frame);
  // drawRect paints its right and bottom lines one pixel beyond the rectangle's size, so it is
  // shrunk by one to stay inside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect caption = captionRect();
  painter.fillRect(caption.adjusted(1, 1, -1, 0), platform::Colours().caption);
  painter.drawLine(caption.bottomLeft(), caption.bottomRight());
  // The system menu box: a bar across a grey square.
  const QRect box = menuBoxRect().adjusted(1, 1, 0, 0);
  painter.fillRect(box, platform::Colours().face);
  painter.drawLine(box.topRight() + QPoint(1, 0), box.bottomRight() + QPoint(1, 0));
  // The bar scales with the box. A caption 16 high leaves a box of 15 by 15, and so a bar 3 high
  // and 9 wide that starts 3 pixels into the box.
  const int barHeight = std::max(2, box.height() / 5);
  const QRect bar(box.left() + box.width() / 5, box.center().y() - barHeight / 2,
                  box.width() * 3 / 5, barHeight);
  painter.fillRect(bar, platform::Colours().light);
  painter.drawRect(bar);
  QFont font = this->font();
  // The letters follow the caption height, 12 pixels for a caption of 16, but never go below 7.
  font.setPixelSize(std::max(7, m_captionHeight - 4));
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(platform::Colours().captionText);
  painter.drawText(caption.adjusted(box.width() + 3, 0, -2, 0),
                   Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, m_caption);
}

void TFoundInPalette::closeEvent(QCloseEvent* event) {
  // Closing a palette only hides it; its command shows it again.
  hide();
  // hide() went through setVisible and cleared m_wanted, so the palette is saved as hidden;
  // ignoring the event keeps Qt from closing the window itself.
  event->ignore();
}

void TFoundInPalette::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint point = event->position().toPoint();
  // The areas overlap, so the order decides: the menu box wins over the left edge, and the edges
  // win over the ends of the caption.
  if (menuBoxRect().contains(point)) {
    m_menuTimer.start();
    return;
  }
  if (const Qt::Edges edges = edgesAt(point); edges) {
    if (windowHandle()) windowHandle()->startSystemResize(edges);
    return;
  }
  if (captionRect().contains(point)) {
    // The move starts once the pointer moves, so that a double click still
    // reaches the caption.
    m_captionPressed = true;
    // Where the window was grabbed, relative to its corner; both the drag threshold and the
    // fallback move count from it.
    m_dragOffset = event->globalPosition().toPoint() - pos();
  }
}

void TFoundInPalette::mouseMoveEvent(QMouseEvent* event) {
  if (m_captionPressed && (event->buttons() & Qt::LeftButton)) {
    // The window has not moved yet, so this is the pointer's way since the press. Grabbed at (10,
    // 10) in a window at (100, 50), a pointer at (115, 63) has moved (5, 3), length 8, which does
    // not start a move when the drag distance is 10.
    const QPoint moved = event->globalPosition().toPoint() - pos() - m_dragOffset;
    if (moved.manhattanLength() >= QApplication::startDragDistance()) {
      m_captionPressed = false;
      // Where the platform does not take over the move, the palette follows the pointer itself
      // through m_dragging.
      if (!windowHandle() || !windowHandle()->startSystemMove()) m_dragging = true;
    }
  }
  if (m_dragging) {
    move(event->globalPosition().toPoint() - m_dragOffset);
    return;
  }
  const Qt::Edges edges = edgesAt(event->position().toPoint());
  // Corners are tested before single edges, because a corner would match those tests too.
  if (edges == (Qt::LeftEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeBDiagCursor);
  } else if (edges == (Qt::RightEdge | Qt::BottomEdge)) {
    setCursor(Qt::SizeFDiagCursor);
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    setCursor(Qt::SizeHorCursor);
  } else if (edges & Qt::BottomEdge) {
    setCursor(Qt::SizeVerCursor);
  } else {
    unsetCursor();
  }
}

void TFoundInPalette::mouseReleaseEvent(QMouseEvent* event) {
  m_dragging = false;
  m_captionPressed = false;
  QWidget::mouseReleaseEvent(event);
}

void TFoundInPalette::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // The box lies inside the caption, so it is tested first. Stopping the timer keeps the menu from
  // opening over the palette being closed.
  if (event->button() == Qt::LeftButton && menuBoxRect().contains(point)) {
    m_menuTimer.stop();
    close();
  } else if (event->button() == Qt::LeftButton && captionRect().contains(point)) {
    ToggleRollUp();
  }
}

// --- The Auto Search and Search Results lists --------------------------------------

TFoundInDialog::TFoundInDialog(QWidget* parent, int notifyId)
    : QWidget(parent),
      m_notifyId(notifyId),
      m_frame(new QFrame(this)),
      m_caption(new QLabel(this)),
      m_list(new search::TIndexedListBox(this, 5014)) {
  setAutoFillBackground(true);
  UseFaceColour(*this);
  m_frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_frame->setForegroundRole(QPalette::Mid);
  m_caption->setWordWrap(false);
  m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text, so that a caption with angle brackets is not taken for markup.
  m_caption->setTextFormat(Qt::PlainText);
  const platform::DialogUnits units = TemplateUnits();
  resize(units.size(66, 222));
  connect(m_list, &search::TIndexedListBox::selectionChanged, this,
          &TFoundInDialog::selectionChanged);
  connect(m_list, &search::TIndexedListBox::doubleClicked, this, &TFoundInDialog::doubleClicked);
}

void TFoundInDialog::SetCaption(const std::string& text) {
  QString caption = platform::LeftToRightLine(platform::FromListText(text, m_utf8));
  // The same caption again is laid out and shown already.
  if (caption == m_captionText) return;
  // The full text is kept, since each resize or font change breaks it into lines anew and the tool
  // tip may need it.
  m_captionText = std::move(caption);
  showCaption();
}

void TFoundInDialog::showCaption() {
  // A tool tip from an earlier, longer caption would otherwise stay on one that fits.
  m_caption->setToolTip(QString());
  // The caption line holds 100 characters; a longer caption ends in "…" there.
  QString caption = m_captionText;
  if (caption.size() > kCaptionLimit) caption = caption.left(kCaptionLimit - 1) + QChar(0x2026);
  const QFontMetrics metrics(m_caption->font());
  const int width = std::max(1, m_caption->width());
  // Every line whose letters fit in the caption's height.
  const int lines =
      1 + std::max(0, m_caption->height() - metrics.height()) / std::max(1, metrics.lineSpacing());
  QTextLayout layout(caption, m_caption->font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList shown;
  bool cut = false;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    const bool more = line.textStart() + line.textLength() < caption.size();
    // A label 38 high with a font of height and line spacing 13 has room for 1 + 25 / 13 = 2
    // lines, so the second is cut if text remains after it. At least one line is always allowed.
    if (shown.size() + 1 == lines && more) {
      // The last line that fits takes the rest, cut with an ellipsis.
      shown << metrics.elidedText(caption.mid(line.textStart()), Qt::ElideRight, width);
      cut = true;
      break;
    }
    shown << caption.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  // A caption that fits is shown as it is; one cut short tells the rest in
  // its tool tip.
  m_caption->setText(cut ? shown.join(QLatin1Char('\n')) : caption);
  // A cut caption carries its own line breaks, and wrapping it again could push lines out of the
  // label.
  m_caption->setWordWrap(!cut);
  // The tool tip is also needed when the text fits only because it was shortened to the character
  // limit.
  if (cut || caption != m_captionText) m_caption->setToolTip(m_captionText);
}

void TFoundInDialog::SetListFont(const QFont& font) {
  m_list->setFont(font);
  m_caption->setFont(font);
  // Row height and line breaks both depend on the font, so the list and the caption are laid out
  // again after it is set.
  layoutList();
  showCaption();
}

void TFoundInDialog::layoutList() {
  // The list shows whole rows: its height is rounded down to them.
  const int room = std::max(0, height() - 66);
  const int row = std::max(1, m_list->rowHeight());
  const int frame = 2 * search::kListBorder;
  // With a room of 234, borders of 2 in all and rows of 13, this gives 232 / 13 = 17 rows and a
  // height of 223. If not even one row fits, the list takes the whole room.
  const int rows = (room - frame) / row;
  m_list->setGeometry(5, 58, std::max(0, width() - 10), rows >= 1 ? rows * row + frame : room);
}

void TFoundInDialog::resizeEvent(QResizeEvent* event) {
  const int w = width();
  m_frame->setGeometry(4, 4, std::max(0, w - 8), 50);
  m_caption->setGeometry(8, 8, std::max(0, w - 16), 38);
  layoutList();
  showCaption();
  update();
  QWidget::resizeEvent(event);
}

void TFoundInDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) UseFaceColour(*this);
  QWidget::changeEvent(event);
}

void TFoundInDialog::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc end nothing here: the palette stays.
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// --- The History List --------------------------------------------------------------

THistoryDialog::THistoryDialog(QWidget* parent) : QWidget(parent), m_list(new QListWidget(this)) {
  setAutoFillBackground(true);
  UseFaceColour(*this);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The filter sees the list's focus and key events before the list does.
  m_list->installEventFilter(this);
  const platform::DialogUnits units = TemplateUnits();
  resize(units.size(68, 217));
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { emit doubleClicked(); });
}

int THistoryDialog::count() const {
  return m_list->count();
}

std::string THistoryDialog::lineText(int line) const {
  const QListWidgetItem* item = m_list->item(line);
  return item ? platform::ToListText(item->text(), m_utf8) : std::string();
}

// The position is kept in the item's user data. It was stored from an unsigned value, so -1 cannot
// be mistaken for one and marks a line out of range.
std::int64_t THistoryDialog::linePosition(int line) const {
  const QListWidgetItem* item = m_list->item(line);
  return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

// The current item need not be selected, so both are required; -1 means no line.
std::int32_t THistoryDialog::selectedLine() const {
  const QListWidgetItem* item = m_list->currentItem();
  return item && item->isSelected() ? m_list->row(item) : -1;
}

void THistoryDialog::SetListFont(const QFont& font) {
  m_list->setFont(font);
}

// Puts an entry at the top. One with the same position is taken out first, so a place visited
// again moves up instead of appearing twice. The designated line is read before the list changes,
// because taking items out can shift the current row.
void THistoryDialog::AddHistory(const std::string& text, std::uint32_t position) {
  const bool focused = m_list->hasFocus();
  // The line the user's choice designates: the selection while the list has
  // the focus, the remembered line otherwise.
  const std::int32_t designated = focused ? selectedLine() : m_savedLine;
  std::int32_t removed = -1;
  for (int line = 0; line < m_list->count(); ++line) {
    if (linePosition(line) == std::int64_t{position}) {
      removed = line;
      delete m_list->takeItem(line);
      break;
    }
  }
  auto* item = new QListWidgetItem(platform::FromListText(text, m_utf8));
  item->setData(Qt::UserRole, static_cast<qlonglong>(position));
  m_list->insertItem(0, item);
  m_savedLine = 0;
  if (removed < 0) {
    // The new top line pushes the others down, so a selection on row 3 is followed to row 4.
    if (focused && designated >= 0) m_list->setCurrentRow(designated + 1);
    return;
  }
  // The choice stays on the same entry. With row 3 designated, removing row 1 and inserting at the
  // top cancel out and leave 3; removing row 5 leaves only the insertion and gives 4; removing row
  // 3 itself follows it to 0.
  std::int32_t next = 0;
  if (removed != designated && designated >= 0)
    next = removed < designated ? designated : designated + 1;
  if (focused) {
    m_list->setCurrentRow(next);
  } else {
    // Without the focus the list shows no selection, so the row is only remembered until the focus
    // returns.
    m_savedLine = next;
  }
}

// New entries go in at the top, so cutting from the end drops the oldest. A remembered line past
// the new end moves to the last one, or to -1 when the list is empty.
void THistoryDialog::Truncate(std::size_t size) {
  while (static_cast<std::size_t>(m_list->count()) > size)
    delete m_list->takeItem(m_list->count() - 1);
  if (m_savedLine >= m_list->count()) m_savedLine = m_list->count() - 1;
}

void THistoryDialog::resizeEvent(QResizeEvent* event) {
  m_list->setGeometry(5, 5, std::max(0, width() - 10), std::max(0, height() - 12));
  QWidget::resizeEvent(event);
}

void THistoryDialog::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) UseFaceColour(*this);
  QWidget::changeEvent(event);
}

bool THistoryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list) {
    switch (event->type()) {
      case QEvent::FocusOut:
        // Without the focus the list shows no selection but remembers it.
        m_savedLine = selectedLine();
        m_list->clearSelection();
        m_list->setCurrentRow(-1);
        break;
      case QEvent::FocusIn:
        if (m_savedLine >= 0 && m_savedLine < m_list->count()) {
          // The remembered line comes back unless the press that brought the
          // focus has chosen a line of its own in the meantime.
          QMetaObject::invokeMethod(
              this,
              [this] {
                // The range is tested again, as the list may have been shortened before the queued
                // call ran.
                if (m_savedLine >= 0 && m_savedLine < m_list->count() &&
                    m_list->selectedItems().isEmpty())
                  m_list->setCurrentRow(m_savedLine);
              },
              Qt::QueuedConnection);
        }
        break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          // Enter acts as a double click on the selected line; returning true keeps the key from
          // the list.
          emit doubleClicked();
          return true;
        }
        // Esc does not close the palette's list.
        if (key == Qt::Key_Escape) return true;
        break;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- The Search dialog ---------------------------------------------------------------

TSearchDialog::TSearchDialog(QWidget* parent, const std::string& query, platform::HelpService* help,
                             bool utf8)
    : QDialog(parent),
      m_edit(new QLineEdit(this)),
      m_find(new QPushButton(tr("&Find"), this)),
      m_help(new QPushButton(tr("&Help"), this)),
      m_utf8(utf8) {
  setWindowTitle(tr("Search"));
  const QFont font = platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8);
  setFont(font);
  const platform::DialogUnits units(font);
  setFixedSize(units.size(170, 59));
  auto* group = new QGroupBox(tr("Enter Text to Find:"), this);
  units.place(group, 4, 2, 161, 33);
  // The group box is created after the edit line and would lie over it, so it goes to the back.
  group->lower();
  units.place(m_edit, 10, 16, 149, 12);
  m_edit->setMaxLength(static_cast<int>(search::kMaxQueryLength));
  m_edit->setText(platform::FromListText(query.substr(0, search::kMaxQueryLength), m_utf8));
  // With the old query selected and the focus set below, typing replaces it at once.
  m_edit->selectAll();
  auto* cancel = new QPushButton(tr("Cancel"), this);
  units.place(m_find, 4, 41, 50, 14);
  units.place(cancel, 60, 41, 50, 14);
  units.place(m_help, 116, 41, 50, 14);
  m_find->setDefault(true);
  // Buttons with auto default take over Enter when focused; with it off here and on Cancel, Find
  // remains the default.
  m_help->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(m_find, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_help, &QPushButton::clicked, this, [help] {
    // Without a help service the button does nothing.
    if (help) help->ShowContext(platform::kHelpContextSearch);
  });
  m_edit->setFocus();
}

std::string TSearchDialog::query() const {
  // The edit line limits characters, but one character can become several bytes in the list text,
  // so the result is cut to the limit again.
  return platform::ToListText(m_edit->text(), m_utf8).substr(0, search::kMaxQueryLength);
}

}  // namespace veltrix::page
