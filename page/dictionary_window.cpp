#include "page/dictionary_window.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cctype>

#include "app/preferences_dialog.h"
#include "document/entry_view.h"
#include "document/hot_spots.h"
#include "page/lookup.h"
#include "page/metafile_player.h"
#include "platform/messages.h"
#include "platform/timing_log.h"
#include "resources/images.h"
#include "resources/string_table.h"
#include "search/search_combo_box.h"
#include "storage/archive.h"

namespace veltrix::page {

namespace {

constexpr const char* kControlIdProperty = "veltrixControlId";
constexpr int kWordBoxListHeight = 223;
constexpr int kWordBoxWidth = 180;
constexpr int kNormalWidth = 576;
constexpr int kNormalHeight = 432;
const QColor kBackgroundColour(192, 192, 192);

// Bitmaps of the buttons.
constexpr int kBackNormalBitmap = 4008;
constexpr int kSoundNormalBitmap = 4036;

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::unique_ptr<storage::TDataBase> OpenArchive(const std::string& path) {
  auto archive = std::make_unique<storage::TDataBase>();
  if (archive->Open(path, 1) != storage::kOk) return nullptr;
  return archive;
}

bool HoldsDocumentZero(storage::TDataBase& archive, const char* itemName) {
  std::unique_ptr<storage::TDataBaseItem> item;
  return archive.FindItem(itemName, item) == storage::kOk && item;
}

int ControlIdOf(const QWidget* widget) {
  const QVariant id = widget->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

// Commands whose windows and services (palettes, pictures, keys, export,
// search) are not part of this window yet: taken, so that they go no further,
// and answered disabled.
bool IsCommandOfLaterPart(int id) {
  static constexpr int kLater[] = {app::kCmdHistoryPalette,  app::kCmdAutoSearchPalette,
                                   app::kCmdCopyPicture,     app::kCmdPronunciationKey,
                                   app::kCmdAbbreviationKey, app::kCmdSaveEntry,
                                   app::kCmdCopyright,       app::kCmdAbout,
                                   app::kCmdCopyEntry,       app::kCmdPrintEntry,
                                   app::kCmdSearch};
  return std::find(std::begin(kLater), std::end(kLater), id) != std::end(kLater);
}

QPushButton* MakeBitmapButton(QWidget* parent, int id, int bitmap, QSize size) {
  auto* button = new QPushButton(parent);
  button->setProperty(kControlIdProperty, id);
  button->setGeometry(QRect(QPoint(0, 0), size));
  button->setFocusPolicy(Qt::StrongFocus);
  const QPixmap pixmap = app::LoadBitmap(bitmap);
  if (!pixmap.isNull()) {
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
  }
  return button;
}

}  // namespace

// --- THistoryList -----------------------------------------------------------

std::string THistoryList::text(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_lines.size()
             ? m_lines[static_cast<std::size_t>(index)].first
             : std::string();
}

std::uint32_t THistoryList::itemData(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < m_lines.size()
             ? m_lines[static_cast<std::size_t>(index)].second
             : search::kNoWordPosition;
}

int THistoryList::append(const std::string& text) {
  m_lines.emplace_back(text, search::kNoWordPosition);
  return static_cast<int>(m_lines.size()) - 1;
}

bool THistoryList::setItemData(int index, std::uint32_t data) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_lines.size()) return false;
  m_lines[static_cast<std::size_t>(index)].second = data;
  return true;
}

void THistoryList::addNewest(const std::string& text, std::uint32_t position) {
  std::erase_if(m_lines, [position](const auto& line) { return line.second == position; });
  m_lines.insert(m_lines.begin(), {text, position});
}

void THistoryList::truncate(std::size_t size) {
  if (m_lines.size() > size) m_lines.resize(size);
}

// --- Construction -----------------------------------------------------------

TDictionaryWindow::TDictionaryWindow(app::Settings& settings, platform::MessageService& messages,
                                     std::string dataDirectory, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_messages(messages),
      m_dataDirectory(std::move(dataDirectory)) {
  setObjectName(QStringLiteral("TDictionaryWindow"));
  resize(kNormalWidth, kNormalHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);

  // The main dictionary wins whenever its archive holds document 0.
  m_childArchive = OpenArchive(m_dataDirectory + "child.qvn");
  if (m_childArchive && HoldsDocumentZero(*m_childArchive, "child0.tmz")) m_children = true;
  m_mainArchive = OpenArchive(m_dataDirectory + "vurel.qvn");
  if (m_mainArchive && HoldsDocumentZero(*m_mainArchive, "vurel0.tmz")) m_children = false;
  m_backFlag = m_children ? 1 : 0;

  m_boldFont = QFont(QStringLiteral("MS Sans Serif"));
  m_boldFont.setPixelSize(10);
  m_boldFont.setBold(true);
  m_normalFont = m_boldFont;
  m_normalFont.setBold(false);

  m_wordBox = new search::TSearchComboBox(this, kWordBoxId, m_children ? 78 : 50, 28, kWordBoxWidth,
                                          kWordBoxListHeight);
  m_wordBox->setProperty(kControlIdProperty, kWordBoxId);
  if (m_children) m_wordBox->wordList()->setIconsShown(true);

  m_imagesArchive = OpenArchive(m_dataDirectory + "images.qvn");

  if (m_children) {
    m_soundButton = MakeBitmapButton(this, kSoundButtonId, kSoundNormalBitmap, QSize(23, 20));
    m_soundButton->move(50, 24);
    m_soundButton->setEnabled(false);
  }
  m_backButton = MakeBitmapButton(this, kBackButtonId, kBackNormalBitmap, QSize(30, 30));
  m_backButton->move(419, 24);
  m_backButton->setEnabled(false);
  connect(m_backButton, &QPushButton::clicked, this, [this] { HandleCommand(app::kCmdBack); });

  m_page = new document::TDictionaryPage(this, m_messages, m_dataDirectory, kEntryViewId);
  m_page->setProperty(kControlIdProperty, kEntryViewId);
  m_page->setGeometry(29, 59, 420, 294);
  connect(m_page, &document::TDictionaryPage::commandSent, this,
          [this](int) { HandleCommand(app::kCmdLinkFollowed); });
  connect(m_page, &document::TDictionaryPage::linkStateChanged, this,
          [this] { UpdateHint(m_page, m_page->mapFromGlobal(QCursor::pos())); });
  connect(m_wordBox, &search::TSearchComboBox::selectionChanged, this,
          &TDictionaryWindow::ShowSelection);
  connect(m_wordBox, &search::TSearchComboBox::ownerKey, this,
          [this](int key) { RouteKeyToEntryView(key, Qt::NoModifier); });
}

TDictionaryWindow::~TDictionaryWindow() {
  // The children read the archives: they go first.
  delete m_page;
  m_page = nullptr;
  m_source.reset();
}

void TDictionaryWindow::SetUp(const std::string& settingsFile) {
  m_restoring = true;
  const std::string stem = m_children ? "child" : "vurel";
  m_wordBox->wordList()->Open(m_dataDirectory + stem + "wds.lst");
  const std::string indexPath = m_dataDirectory + stem + "wds.ndx";
  m_indexAvailable =
      m_index.Open(indexPath) && m_index.CheckAgainst(m_wordBox->wordList()->wordList());
  if (m_index.Damaged())
    m_messages.ShowMessage(FormatText(kDamagedIndexMessage, indexPath), Caption(),
                           platform::MessageIcon::kWarning);
  m_source = std::make_unique<search::WordListSource>(m_wordBox->wordList()->wordList(),
                                                      m_indexAvailable ? &m_index : nullptr);
  m_wordBox->SetCurSel(0);
  m_wordBox->ShowDropDown(false);
  m_wordBox->setFont(m_boldFont);

  app::LoadHistory(app::kSettingsSection, settingsFile, &m_history, m_backList);
  if (m_backList) {
    GoBack();
    if (m_backList) m_backButton->setEnabled(true);
  }
  // A saved record that names no headword of this word list (another data
  // directory, a damaged file) shows nothing: then the first entry is the one
  // for "dictionary", as on a fresh installation. Without a word list the
  // word box stays empty.
  if (m_currentPosition == search::kNoWordPosition && m_wordBox->wordList()->GetCount() > 0) {
    m_wordBox->SetText("dictionary");
  }

  for (QWidget* child : {static_cast<QWidget*>(m_wordBox), static_cast<QWidget*>(m_wordBox->edit()),
                         static_cast<QWidget*>(m_backButton), static_cast<QWidget*>(m_page)}) {
    child->installEventFilter(this);
    child->setMouseTracking(true);
  }
  m_restoring = false;
  m_wordBox->edit()->setFocus();
}

// --- FrameClient ------------------------------------------------------------

void TDictionaryWindow::AttachFrame(app::FrameServices& frame) {
  m_frame = &frame;
  if (!m_statusText.empty()) m_frame->SetStatusText(m_statusText);
}

bool TDictionaryWindow::HandleCommand(int id) {
  switch (id) {
    case app::kCmdLinkFollowed:
      HotSpotAction();
      return true;
    case app::kCmdBack:
      GoBack();
      return true;
    case app::kCmdPreferences:
      CmPreferences();
      return true;
    case kSoundButtonId:
      return true;
    default:
      return IsCommandOfLaterPart(id);
  }
}

std::optional<bool> TDictionaryWindow::CommandEnabled(int id) const {
  switch (id) {
    case app::kCmdBack:
      return m_backList != nullptr;
    case app::kCmdPreferences:
      return true;
    default:
      if (IsCommandOfLaterPart(id)) return false;
      return std::nullopt;
  }
}

std::optional<bool> TDictionaryWindow::CommandChecked(int id) const {
  switch (id) {
    case app::kCmdHistoryPalette:
    case app::kCmdAutoSearchPalette:
    case app::kCmdPronunciationKey:
    case app::kCmdAbbreviationKey:
      return false;
    default:
      return std::nullopt;
  }
}

void TDictionaryWindow::CollectPalettePlacement(app::Settings&) {
  // No palette windows yet: the placements loaded at start stay as they are.
}

void TDictionaryWindow::PushCurrentEntry() {
  PushBackRecord();
}

void TDictionaryWindow::CmPreferences() {
  EnablePalettes(false);
  app::TPreferencesDialog dialog(this, m_settings);
  const int result = m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
  EnablePalettes(true);
  if (result != QDialog::Accepted) return;
  m_history.truncate(m_settings.HistorySize);
  TrimBackList();
}

// --- Navigation -------------------------------------------------------------

std::string TDictionaryWindow::Caption() const {
  const auto title = app::FindResourceString(app::kStringTitle);
  return title ? std::string(*title) : std::string();
}

std::uint32_t TDictionaryWindow::FindWord(std::string_view text) {
  return m_wordBox->FindString(text, false);
}

std::optional<search::TWordRecord> TDictionaryWindow::GetWordRecord(std::uint32_t position) {
  return m_wordBox->GetItemData(position);
}

std::vector<std::uint32_t> TDictionaryWindow::GetOccurrences(std::uint32_t) {
  // Occurrence lists are read through the Auto Search palette, which this window has not yet.
  return {};
}

void TDictionaryWindow::ShowSelection() {
  const std::string text = m_wordBox->Text();
  const std::uint32_t position = m_wordBox->GetCurSel();
  if (position == search::kNoWordPosition) return;
  const std::optional<search::TWordRecord> record = GetWordRecord(position);
  if (!record) return;
  if (!EditTextNamesHeadword(text, record->text)) {
    m_messages.Beep();
    m_messages.ShowMessage(FormatText(kNoEntryForMessage, text), Caption(),
                           platform::MessageIcon::kWarning);
    return;
  }
  ShowHeadword(record->text, *record, position, -1);
}

void TDictionaryWindow::ShowHeadword(const std::string& text, const search::TWordRecord& record,
                                     std::uint32_t position, std::int32_t foundIn) {
  const std::string shown = TrimHeadword(text);
  m_statusText = EntryStatusText(shown, record.text.size(), record.occurrenceCount);
  if (m_statusText.size() >= kStatusTextSize) m_statusText.resize(kStatusTextSize - 1);
  if (m_frame) m_frame->SetStatusText(m_statusText);
  m_currentHeadword = shown.substr(0, kHeadwordSize - 1);
  m_lastHint = {nullptr, -1};

  platform::TimingLog& timing = platform::TimingLog::instance();
  const auto started = platform::TimingLog::Clock::now();
  const bool loads = m_page->Document() == nullptr || m_page->FileNumber() != record.document;
  m_page->SetPicture(QImage());
  if (m_children) {
    m_page->ShowEntry(record.document, record.entry, "child%d.tmz", m_childArchive.get());
  } else {
    m_page->ShowEntry(record.document, record.entry, "vurel%d.tmz", m_mainArchive.get());
  }
  if (timing.enabled()) {
    const double showMs = platform::TimingLog::millisecondsSince(started);
    const auto paintStarted = platform::TimingLog::Clock::now();
    m_page->repaint();
    const double paintMs = platform::TimingLog::millisecondsSince(paintStarted);
    char line[160];
    std::snprintf(line, sizeof line, " document=%u loaded=%d show_ms=%.3f paint_ms=%.3f lines=%zu",
                  static_cast<unsigned>(record.document), loads ? 1 : 0, showMs, paintMs,
                  m_page->Lines().size());
    timing.write("entry " + shown + line);
  }

  const bool sameAsNewest = m_backList &&
                            static_cast<std::uint32_t>(m_backList->position) == m_currentPosition &&
                            m_backList->foundInIndex == m_foundInIndex;
  // Nothing was on display before the first entry: there is nothing to go back to.
  if (!sameAsNewest && !m_restoring && m_currentPosition != search::kNoWordPosition) {
    PushBackRecord();
    TrimBackList();
    m_backButton->setEnabled(true);
    m_foundInIndex = foundIn;
  }
  if (position != m_currentPosition) {
    m_history.addNewest(shown, position);
    m_history.truncate(m_settings.HistorySize);
    m_currentPosition = position;
  }
  m_backFlag = m_children ? 1 : 0;
}

void TDictionaryWindow::PushBackRecord() {
  if (m_currentPosition == search::kNoWordPosition) return;
  if (m_foundInIndex == -1) {
    app::PushBackRecord(m_backList,
                        std::make_unique<app::TPrevious>(
                            m_backFlag, static_cast<std::int32_t>(m_currentPosition), -1));
    m_searchPosition = m_currentPosition;
  } else {
    app::PushBackRecord(
        m_backList, std::make_unique<app::TPrevious>(
                        m_backFlag, static_cast<std::int32_t>(m_searchPosition), m_foundInIndex));
  }
}

void TDictionaryWindow::TrimBackList() {
  app::TPrevious* record = m_backList.get();
  for (std::size_t kept = 1; record && kept < m_settings.HistorySize; ++kept)
    record = record->next.get();
  if (record) record->next.reset();
}

void TDictionaryWindow::LookUpWord(std::string_view text, bool refine) {
  if (!m_source) return;
  const LookupOutcome outcome = page::LookUpWord(*m_source, text, refine);
  if (outcome.position == kNoPosition) {
    m_messages.ShowMessage(outcome.message, std::string(kWordNotFoundCaption),
                           platform::MessageIcon::kInformation);
    return;
  }
  m_wordBox->SetCurSel(outcome.position);
  ShowSelection();
}

void TDictionaryWindow::HotSpotAction() {
  switch (m_page->LinkKind()) {
    case document::kWordLink:
    case document::kCrossReferenceLink: {
      std::string text = m_page->LinkText();
      if (StartsWithIgnoringCase(text, "see also ")) {
        text.erase(0, 9);
      } else if (StartsWithIgnoringCase(text, "see ")) {
        text.erase(0, 4);
      }
      if (!text.empty() && static_cast<std::uint8_t>(text[0]) == document::kAbbreviationMark) {
        HandleCommand(app::kCmdAbbreviationKey);
        return;
      }
      LookUpWord(text, true);
      return;
    }
    case document::kPronunciationLink:
      HandleCommand(app::kCmdPronunciationKey);
      return;
    default:
      return;
  }
}

void TDictionaryWindow::ShowByPosition(std::string_view text) {
  m_wordBox->SetCurSel(ShowByPositionArgument(text));
  ShowSelection();
}

void TDictionaryWindow::ShowSearchHit(std::string_view text) {
  if (!m_source) return;
  const std::optional<SearchHit> hit = ShowSearchHitArguments(*m_source, text);
  if (!hit) return;
  m_wordBox->SetCurSel(hit->searchPosition);
  m_foundInIndex = hit->foundInIndex;
  m_searchPosition = hit->searchPosition;
  // Without the Auto Search palette the search word's own entry is shown.
  ShowSelection();
}

void TDictionaryWindow::ViewSection(std::string_view name) {
  if (StartsWithIgnoringCase(name, "PRONUNCIATION KEY") && name.size() == 17)
    HandleCommand(app::kCmdPronunciationKey);
}

void TDictionaryWindow::GoBack() {
  if (!m_backList) {
    m_foundInIndex = -1;
    m_searchPosition = search::kNoWordPosition;
  } else {
    std::unique_ptr<app::TPrevious> record = std::move(m_backList);
    m_backList = std::move(record->next);
    const bool wasRestoring = m_restoring;
    m_restoring = true;
    const std::uint32_t position = static_cast<std::uint32_t>(record->position);
    m_foundInIndex = record->foundInIndex;
    m_searchPosition = position;
    // A record that names no headword of the list (a damaged settings file)
    // selects nothing, and nothing is shown for it.
    if (m_wordBox->SetCurSel(position) != search::kNoWordPosition) ShowSelection();
    m_restoring = wasRestoring;
  }
  if (!m_backList) {
    if (m_backButton->hasFocus()) m_wordBox->edit()->setFocus();
    m_backButton->setEnabled(false);
  }
}

// --- Chrome -----------------------------------------------------------------

void TDictionaryWindow::EnablePalettes(bool) {
  // The palettes and the abbreviation key have no windows yet.
}

void TDictionaryWindow::LayoutChildren() {
  const int w = width();
  const int h = height();
  const int cx = static_cast<int>((w - 588) / 272.0 * -19.0);
  const int cy = static_cast<int>((h - 397) / 210.0 * -22.0);
  const int vx = 29 - cx / 2;
  const int vy = 59 - cy / 2;
  const int vw = w - 61 + cx;
  m_page->setGeometry(vx, vy, std::max(0, vw), std::max(0, h - 103 + cy));
  const int y = 28 - cy / 2;
  if (m_children && m_soundButton) {
    m_soundButton->move(vx + 2, y);
    m_wordBox->move(vx + 30, y);
  } else {
    m_wordBox->move(vx + 2, y);
  }
  m_backButton->move(vx + vw - 30, 24 - cy / 2);
}

void TDictionaryWindow::BuildBackground() {
  LayoutChildren();
  QFile file(QString::fromStdString(m_dataDirectory + kBackgroundFile));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = file.readAll();
  QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
  image.fill(kBackgroundColour);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const std::span<const std::uint8_t> fileBytes(
        reinterpret_cast<const std::uint8_t*>(bytes.data()),
        static_cast<std::size_t>(bytes.size()));
    PlayMetafile(painter, fileBytes, QRect(12, 0, width() - 24, height() - 8));
  }
  m_background = std::move(image);
}

void TDictionaryWindow::resizeEvent(QResizeEvent* event) {
  BuildBackground();
  QWidget::resizeEvent(event);
  update();
}

void TDictionaryWindow::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (m_background.isNull()) {
    painter.fillRect(event->rect(), kBackgroundColour);
    return;
  }
  painter.drawImage(event->rect(), m_background, event->rect());
}

void TDictionaryWindow::ShowHint(QWidget* target, int variant) {
  if (m_lastHint == std::make_pair(target, variant)) return;
  m_lastHint = {target, variant};
  if (!m_frame) return;
  QWidget* child = target;
  while (child && child != this && child->parentWidget() != this) child = child->parentWidget();
  if (child && child != this) {
    if (const auto hint = app::FindResourceString(ControlIdOf(child) + variant)) {
      m_frame->SetHintText(std::string(*hint));
      return;
    }
  }
  m_frame->SetHintText(std::string());
}

void TDictionaryWindow::UpdateHint(QWidget* child, QPoint point) {
  if (child == m_wordBox || child == m_wordBox->edit()) {
    const QPoint inBox = child->mapTo(m_wordBox, point);
    ShowHint(m_wordBox, inBox.x() < 20 ? 1 : 0);
  } else if (child == m_page) {
    int variant = 0;
    if (m_page->OverLink()) {
      switch (m_page->LinkKind()) {
        case document::kPronunciationLink:
          variant = 1;
          break;
        case document::kPictureLink:
          variant = 2;
          break;
        case document::kCrossReferenceLink:
          variant = 3;
          break;
        default:
          break;
      }
    }
    ShowHint(m_page, variant);
  } else {
    ShowHint(child, 0);
  }
}

void TDictionaryWindow::mouseMoveEvent(QMouseEvent* event) {
  // Moves that a child leaves unhandled arrive here too: the hint is still
  // the one of the child under the mouse (of its link, in the entry view).
  const QPoint point = event->position().toPoint();
  QWidget* child = childAt(point);
  while (child && child->parentWidget() != this) child = child->parentWidget();
  if (child && child->isVisible()) {
    UpdateHint(child, child->mapFrom(this, point));
  } else {
    ShowHint(this, 0);
  }
  QWidget::mouseMoveEvent(event);
}

void TDictionaryWindow::RouteKeyToEntryView(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
      QKeyEvent copy(QEvent::KeyPress, key, modifiers);
      QCoreApplication::sendEvent(m_page, &copy);
      break;
    }
    default:
      break;
  }
}

void TDictionaryWindow::MoveFocus(bool forward) {
  std::vector<QWidget*> order = {m_wordBox->edit()};
  if (m_soundButton && m_soundButton->isEnabled()) order.push_back(m_soundButton);
  if (m_backButton->isEnabled()) order.push_back(m_backButton);
  order.push_back(m_page);
  QWidget* focused = QApplication::focusWidget();
  auto at = std::find(order.begin(), order.end(), focused);
  std::size_t index = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
  index = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
  order[index]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TDictionaryWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    MoveFocus(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  RouteKeyToEntryView(event->key(), event->modifiers());
}

bool TDictionaryWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Paint && widget == m_page && !m_firstPaintLogged &&
      m_currentPosition != search::kNoWordPosition && platform::TimingLog::instance().enabled()) {
    // The paint runs after this filter; the zero timer fires once it is done.
    m_firstPaintLogged = true;
    QTimer::singleShot(0, this, [] {
      platform::TimingLog::instance().write(
          "first-paint epoch_ms=" + std::to_string(platform::TimingLog::epochMilliseconds()));
    });
  }
  switch (event->type()) {
    case QEvent::FocusIn:
      UpdateHint(widget, QPoint(100, 0));
      break;
    case QEvent::Enter:
    case QEvent::MouseMove:
      if (widget != m_page) {
        const QPoint point = widget->mapFromGlobal(QCursor::pos());
        UpdateHint(widget, event->type() == QEvent::MouseMove
                               ? static_cast<QMouseEvent*>(event)->position().toPoint()
                               : point);
      } else if (event->type() == QEvent::Enter) {
        UpdateHint(m_page, QPoint());
      }
      break;
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        MoveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
      }
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          qobject_cast<QPushButton*>(widget)) {
        static_cast<QPushButton*>(widget)->click();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace veltrix::page
