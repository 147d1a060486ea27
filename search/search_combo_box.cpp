#include "search/search_combo_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QValidator>

#include <algorithm>

#include "platform/ansi_text.h"
#include "platform/dropdown_hook.h"
#include "platform/reader_colours.h"
#include "resources/images.h"

namespace veltrix::search {

namespace {

constexpr int kEditGap = 5;
constexpr int kMaxEditRead = 99;

constexpr int kDropBitmap = 4005;

// Alt with a key the word box does not use itself (Alt with the arrows and
// the page keys moves in or opens the list; Alt alone waits for the key).
bool IsWindowCommandKey(const QKeyEvent& key) {
  if (!(key.modifiers() & Qt::AltModifier)) return false;
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
      return false;
    default:
      return true;
  }
}

}  // namespace

// The field's limit holds for what the user types or pastes: an edit that
// would make the text longer than kEditLimit, and longer than it was, is
// refused. Texts the control writes itself (a completion, a chosen headword)
// are taken whole, however long the headword.
class TSearchComboBox::TypingLimit final : public QValidator {
 public:
  explicit TypingLimit(QObject* parent) : QValidator(parent) {}

  State validate(QString& input, int&) const override {
    if (m_writing || input.size() <= kEditLimit || input.size() <= m_length) return Acceptable;
    return Invalid;
  }
  // The length of the text in the field after each change.
  void setLength(qsizetype length) { m_length = length; }
  void setWriting(bool writing) { m_writing = writing; }

 private:
  qsizetype m_length = 0;
  bool m_writing = false;
};

TSearchComboBox::TSearchComboBox(QWidget* parent, int id, int x, int y, int width, int listHeight)
    : QWidget(parent),
      m_id(id),
      m_listHeight(listHeight),
      m_edit(new QLineEdit(this)),
      m_typingLimit(new TypingLimit(m_edit)),
      m_wordList(new TFastHugeListBox(this, 1707, true)),
      m_hook(std::make_unique<platform::DropDownHook>()) {
  setObjectName(QStringLiteral("TSearchComboBox"));
  setGeometry(x, y, width, kButtonHeight);
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(m_edit);

  m_edit->setObjectName(QStringLiteral("edit"));
  m_edit->setValidator(m_typingLimit);
  m_edit->setGeometry(0, 0, std::max(0, width - kButtonWidth - kEditGap), kButtonHeight);
  m_edit->installEventFilter(this);
  connect(m_edit, &QLineEdit::textChanged, this, &TSearchComboBox::editChanged);

  // The list is a window of its own, so that it can reach beyond the owner;
  // like any drop-down it bypasses the window manager, which would otherwise
  // give it a caption and may move it.
  m_wordList->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::BypassWindowManagerHint);
  m_wordList->setAttribute(Qt::WA_ShowWithoutActivating);
  m_wordList->setFocusPolicy(Qt::NoFocus);
  m_wordList->resize(std::max(1, width - kButtonWidth), listHeight);
  m_wordList->hide();
  connect(m_wordList, &TFastHugeListBox::selectionChanged, this, &TSearchComboBox::chooseSelection);
  // The arrow as a monochrome bitmap, black on white, for the AND copy.
  const QPixmap arrow = resources::LoadBitmap(kDropBitmap);
  if (!arrow.isNull()) {
    m_dropBitmap = QImage(arrow.size(), QImage::Format_RGB32);
    m_dropBitmap.fill(Qt::white);
    QPainter(&m_dropBitmap).drawPixmap(0, 0, arrow);
  }
  if (parent) {
    m_edit->setFont(parent->font());
    m_wordList->setFont(parent->font());
  }
}

TSearchComboBox::~TSearchComboBox() {
  if (m_hook->isHooked()) m_hook->unhook();
}

QRect TSearchComboBox::buttonRect() const {
  return QRect(width() - kButtonWidth, 0, kButtonWidth, kButtonHeight);
}

bool TSearchComboBox::utf8() const {
  return m_wordList->wordList().Coding() == HeadwordCoding::kUtf8;
}

std::string TSearchComboBox::Text() const {
  return platform::ToListText(m_edit->text(), utf8());
}

void TSearchComboBox::writeEdit(const QString& text) {
  m_typingLimit->setWriting(true);
  m_edit->setText(text);
  m_typingLimit->setWriting(false);
  m_typingLimit->setLength(m_edit->text().size());
}

void TSearchComboBox::setEditText(const std::string& text) {
  const bool was = m_settingText;
  m_settingText = true;
  writeEdit(platform::FromListText(text, utf8()));
  m_settingText = was;
}

void TSearchComboBox::editChanged() {
  m_typingLimit->setLength(m_edit->text().size());
  if (m_settingText) return;
  m_settingText = true;
  // What was typed, in characters of the field (UTF-16 units: a UTF-8 list's
  // bytes are not the field's characters).
  QString typed = m_edit->text();
  if (typed.size() > static_cast<qsizetype>(kMaxEditRead)) typed.truncate(kMaxEditRead);
  const std::string text = platform::ToListText(typed, utf8());
  const std::size_t n = static_cast<std::size_t>(typed.size());
  if (n == 0) {
    m_wordList->SetCaret(0, TFastHugeListBox::kSelectionCentred);
    m_settingText = false;
    return;
  }
  if (!m_wordListOpen) openWordList();
  const std::uint32_t p = m_wordList->FindString(text, false);
  if (p != kNoWordPosition) {
    m_wordList->SetCaret(p, TFastHugeListBox::kSelectionCentred);
    if (m_suppressCompletion) {
      m_suppressCompletion = false;
    } else if (const std::optional<std::string> headword = m_wordList->GetText(p)) {
      const QString shown = platform::FromListText(*headword, utf8());
      const auto length = static_cast<std::size_t>(shown.size());
      if (length > n) {
        writeEdit(shown);
        m_edit->setSelection(static_cast<int>(n), static_cast<int>(length - n));
      } else if (length == n && shown != typed) {
        // The headword itself, typed: the field takes its spelling, so no
        // letters keep the case of a longer headword completed on the way.
        const int cursor = m_edit->cursorPosition();
        writeEdit(shown);
        m_edit->setCursorPosition(cursor);
      }
    }
  }
  m_settingText = false;
}

void TSearchComboBox::chooseSelection() {
  const bool was = m_settingText;
  m_settingText = true;
  const std::uint32_t p = m_wordList->GetCurSel();
  if (p != kNoWordPosition) {
    if (const std::optional<std::string> text = m_wordList->GetText(p)) {
      writeEdit(platform::FromListText(*text, utf8()));
      if (m_edit->hasFocus()) m_edit->selectAll();
    }
  }
  m_settingText = was;
  if (m_notifyParent) emit selectionChanged();
  closeWordList();
}

std::uint32_t TSearchComboBox::SetCurSel(std::uint32_t position) {
  const std::optional<std::string> text = m_wordList->GetText(position);
  if (!text) return kNoWordPosition;
  setEditText(*text);
  if (m_edit->hasFocus()) m_edit->selectAll();
  m_wordList->SetCurSel(position, TFastHugeListBox::kScrollMinimal);
  return position;
}

void TSearchComboBox::SetText(std::string_view text) {
  const bool wasOpen = m_wordListOpen;
  m_wordListOpen = true;
  const QString shown = platform::FromListText(text, utf8());
  // The lookup runs on every call, also when the field already holds the text.
  if (m_edit->text() == shown) {
    editChanged();
  } else {
    writeEdit(shown);
  }
  m_wordList->handleKey(Qt::Key_Return);
  // The choosing step has closed the list; a list that was showing before
  // is not marked open once hidden, or the next open would do nothing.
  m_wordListOpen = wasOpen && m_wordList->isVisible();
}

void TSearchComboBox::ShowDropDown(bool show) {
  if (show) {
    openWordList();
  } else {
    closeWordList();
  }
}

void TSearchComboBox::openWordList() {
  if (m_wordListOpen) return;
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const int h = m_wordList->height();
  int y = origin.y() + kButtonHeight;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen && y + h > screen->geometry().bottom() + 1) y = origin.y() - h;
  m_wordList->move(origin.x() + kButtonWidth, y);
  m_wordList->show();
  m_wordListOpen = true;
  m_hook->hook(m_wordList, this, [this] { closeWordList(); });
  // The window the control sits in now (the control may have been moved
  // into another since it was made).
  m_watchedWindow = window();
  if (m_watchedWindow != this) m_watchedWindow->installEventFilter(this);
}

void TSearchComboBox::closeWordList() {
  m_wordList->hide();
  m_wordListOpen = false;
  m_hook->unhook();
  if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
  m_watchedWindow = nullptr;
}

void TSearchComboBox::handleKey(int key, bool alt) {
  if (!m_wordList->wordList().IsOpen()) return;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_wordList->handleKey(Qt::Key_Return);
      return;
    case Qt::Key_Escape:
      if (m_wordListOpen) {
        closeWordList();
        m_notifyParent = false;
        m_wordList->SetCurSel(m_wordList->GetCurSel());
        chooseSelection();
        m_notifyParent = true;
      }
      return;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (alt && !m_wordListOpen) {
        openWordList();
        return;
      }
      [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
      if (m_wordListOpen) {
        m_wordList->handleKey(key);
        // The edit field shows the headword the keys have moved to, ready
        // to be replaced by typing; nothing is chosen until Enter.
        if (const std::optional<std::string> caretText = m_wordList->GetText(m_wordList->caret())) {
          setEditText(*caretText);
          if (m_edit->hasFocus()) m_edit->selectAll();
        }
      } else {
        emit ownerKey(key);
      }
      return;
    default:
      return;
  }
}

bool TSearchComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_watchedWindow) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
      case QEvent::Hide:
      case QEvent::Close:
        // The window is being moved, sized, minimised or closed: the list,
        // a window of its own, would stay behind.
        closeWordList();
        break;
      default:
        break;
    }
    return false;
  }
  if (watched != m_edit) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
          // Sent on to the control, where the owner's keyboard routing sees Tab.
          QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
          QCoreApplication::sendEvent(this, &copy);
          return true;
        }
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
          m_suppressCompletion = true;
          return false;
        default:
          // Such a key types nothing into the field.
          if (!IsWindowCommandKey(*key)) return false;
          closeWordList();
          return true;
      }
    }
    case QEvent::ShortcutOverride:
      // A key with Alt that the field does not use is a command to the
      // window (its menu, a menu of the menu bar, closing it); a shortcut
      // takes it before it arrives as a key.
      if (IsWindowCommandKey(*static_cast<QKeyEvent*>(event))) closeWordList();
      return false;
    case QEvent::FocusIn:
      m_edit->selectAll();
      return false;
    case QEvent::FocusOut:
      // Losing the focus to the list itself (a window manager whose focus
      // follows the pointer does that when the pointer enters it) keeps it open.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
          !platform::PointerOver(m_wordList)) {
        closeWordList();
        m_edit->deselect();
      }
      return false;
    default:
      return false;
  }
}

void TSearchComboBox::keyPressEvent(QKeyEvent* event) {
  handleKey(event->key(), (event->modifiers() & Qt::AltModifier) != 0);
}

void TSearchComboBox::focusInEvent(QFocusEvent* event) {
  m_edit->setFocus(event->reason());
}

void TSearchComboBox::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    m_edit->setFont(font());
    m_wordList->setFont(font());
  }
  QWidget::changeEvent(event);
}

void TSearchComboBox::buttonPress(QPoint point) {
  bool movedNow = false;
  if (!m_edit->hasFocus()) {
    m_edit->setFocus(Qt::MouseFocusReason);
    movedNow = true;
  }
  if (!buttonRect().contains(point)) return;
  if (m_wordListOpen && !movedNow) {
    closeWordList();
    return;
  }
  m_trackingDropButton = true;
  m_buttonPressed = true;
  update(buttonRect());
  openWordList();
  m_edit->selectAll();
}

void TSearchComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) buttonPress(event->position().toPoint());
}

void TSearchComboBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) buttonPress(event->position().toPoint());
}

void TSearchComboBox::mouseMoveEvent(QMouseEvent* event) {
  if (!m_trackingDropButton) return;
  const QPoint global = event->globalPosition().toPoint();
  if (m_wordListOpen && m_wordList->isVisible() && m_wordList->frameGeometry().contains(global)) {
    // Dragged from the button into the open list: the list takes the press over.
    m_trackingDropButton = false;
    m_buttonPressed = false;
    update(buttonRect());
    m_wordList->takeOverPress(global);
    return;
  }
  const bool inside = buttonRect().contains(event->position().toPoint());
  if (inside == m_buttonPressed) return;
  m_buttonPressed = inside;
  update(buttonRect());
}

void TSearchComboBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_trackingDropButton) return;
  m_buttonPressed = false;
  m_trackingDropButton = false;
  update(buttonRect());
}

void TSearchComboBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = buttonRect();
  const platform::ReaderColours& colours = platform::Colours();
  painter.fillRect(r, colours.face);
  painter.setPen(colours.frame);
  painter.drawRect(r.adjusted(0, 0, -1, -1));
  const int left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
  painter.setPen(m_buttonPressed ? colours.shadow : colours.light);
  painter.drawLine(right - 3, top + 1, left + 1, top + 1);
  painter.drawLine(left + 1, top + 1, left + 1, bottom - 2);
  if (!m_buttonPressed) {
    painter.drawLine(right - 4, top + 2, left + 2, top + 2);
    painter.drawLine(left + 2, top + 2, left + 2, bottom - 3);
    painter.setPen(colours.shadow);
    painter.drawLine(left + 1, bottom - 2, right - 2, bottom - 2);
    painter.drawLine(left + 2, bottom - 3, right - 3, bottom - 3);
    painter.drawLine(right - 2, top + 1, right - 2, bottom - 2);
    painter.drawLine(right - 3, top + 2, right - 3, bottom - 3);
  }
  if (m_dropBitmap.isNull()) return;
  const int offset = m_buttonPressed ? 1 : 0;
  const QPoint at(left + (kButtonWidth - m_dropBitmap.width()) / 2 + offset,
                  top + (kButtonHeight - m_dropBitmap.height()) / 2 + offset);
  if (!platform::DarkColoursInUse()) {
    painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    painter.drawImage(at, m_dropBitmap);
    return;
  }
  // A black arrow would vanish on the dark face: it is drawn in the text colour.
  QImage arrow(m_dropBitmap.size(), QImage::Format_ARGB32);
  arrow.fill(Qt::transparent);
  for (int y = 0; y < arrow.height(); ++y)
    for (int x = 0; x < arrow.width(); ++x)
      if (qGray(m_dropBitmap.pixel(x, y)) < 128) arrow.setPixelColor(x, y, colours.text);
  painter.drawImage(at, arrow);
}

}  // namespace veltrix::search
