/*
 * Joins the word box, the entry view, the buttons, the find bar and the palettes in one window and
 * connects them to the reader model. Control runs in a circle: a control's signal reaches
 * HandleCommand or one of the Show methods, the window asks m_reader, and the reader answers
 * through the listener methods, such as ShowEntry and SelectHeadword, which update the controls.
 * The constructor only makes the controls; SetUp then gives them the word list, creates the
 * palettes, sets the listener and restores the saved entry. ShowDictionary later exchanges the
 * dictionary beneath the same controls. The remainder is layout, a background picture cached per
 * size, status hints and keyboard routing.
 */
#include "page/dictionary_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

#include "app/preferences_dialog.h"
#include "document/entry_view.h"
#include "document/hot_spots.h"
#include "document/page_colours.h"
#include "document/picture_image.h"
#include "media/frame_layout.h"
#include "media/metafile.h"
#include "page/accessibility.h"
#include "page/bitmap_button.h"
#include "export/clipboard_forms.h"
#include "page/entry_export.h"
#include "page/entry_timing.h"
#include "page/find_bar.h"
#include "page/info_dialogs.h"
#include "page/lookup.h"
#include "page/media.h"
#include "page/metafile_player.h"
#include "page/palettes.h"
#include "page/pronunciation_key.h"
#include "platform/ansi_text.h"
#include "platform/messages.h"
#include "platform/reader_colours.h"
#include "platform/timing_log.h"
#include "resources/images.h"
#include "resources/string_table.h"
#include "search/query_marking.h"
#include "search/search_combo_box.h"
#include "storage/ascii.h"
#include "storage/data_files.h"
#include "storage/file.h"

namespace veltrix::page {

namespace {

// Property under which a control carries its id; ShowHint adds a variant to that id to find the
// hint's string.
constexpr const char* kControlIdProperty = "veltrixControlId";
constexpr int kWordBoxListHeight = 223;
constexpr int kNormalWidth = 576;
constexpr int kNormalHeight = 432;
// A background picture is a few kilobytes; anything past this is not one.
constexpr std::size_t kMaxBackgroundFileSize = 4 * 1024 * 1024;

// Bitmaps of the buttons: normal, pressed and disabled.
constexpr int kBackNormalBitmap = 4008;
constexpr int kBackPressedBitmap = 4013;
constexpr int kSoundNormalBitmap = 4036;
constexpr int kSoundPressedBitmap = 4037;
constexpr int kSoundDisabledBitmap = 4038;

// 0 stands for a widget without the property.
int ControlIdOf(const QWidget* widget) {
  const QVariant id = widget->property(kControlIdProperty);
  return id.isValid() ? id.toInt() : 0;
}

// The id is kept twice: as the object name, set by the button's constructor, and as the property
// that the hints read. A disabled id of 0 gives a null pixmap, which makes the button grey its
// normal picture itself.
QPushButton* MakeBitmapButton(QWidget* parent, int id, int normal, int pressed, int disabled,
                              QSize size) {
  auto* button = new TBitmapButton(parent, id);
  button->setProperty(kControlIdProperty, id);
  button->setGeometry(QRect(QPoint(0, 0), size));
  button->SetBitmaps(resources::LoadBitmap(normal), resources::LoadBitmap(pressed),
                     disabled != 0 ? resources::LoadBitmap(disabled) : QPixmap());
  return button;
}

}  // namespace

// --- Construction -----------------------------------------------------------

TDictionaryWindow::TDictionaryWindow(app::Settings& settings, platform::MessageService& messages,
                                     std::string dataDirectory, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_messages(messages),
      m_dataDirectory(std::move(dataDirectory)),
      m_reader(Reader::Open(m_dataDirectory, settings).reader),
      m_sounds(std::make_unique<ReaderSounds>(m_dataDirectory, messages)) {
  setObjectName(QStringLiteral("TDictionaryWindow"));
  resize(kNormalWidth, kNormalHeight);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  // Settled before anything is laid out, since both the choice of frames and the presence of the
  // sound button depend on it. ShowDictionary refuses a dictionary of the other kind for the same
  // reason.
  m_children = m_reader->children();

  m_boldFont = QFont(QStringLiteral("MS Sans Serif"));
  // Set in pixels and not in points, so that the text keeps its size relative to the frames, which
  // are in pixels too.
  m_boldFont.setPixelSize(10);
  m_boldFont.setBold(true);
  m_normalFont = m_boldFont;
  m_normalFont.setBold(false);

  // The children start in their frames of the design; LayoutChildren moves
  // them with the window's size.
  const media::FrameTable& frames = media::DesignFrames(m_children);
  m_wordBox = new search::TSearchComboBox(this, kWordBoxId, frames.wordBox.left, frames.wordBox.top,
                                          frames.wordBox.width, kWordBoxListHeight);
  m_wordBox->setProperty(kControlIdProperty, kWordBoxId);
  if (m_children) m_wordBox->wordList()->setIconsShown(true);

  // Without this block there is no sound button, which is why later uses test the pointer first.
  if (m_children) {
    m_soundButton = MakeBitmapButton(this, kSoundButtonId, kSoundNormalBitmap, kSoundPressedBitmap,
                                     kSoundDisabledBitmap,
                                     QSize(frames.soundButton.width, frames.soundButton.height));
    static_cast<TBitmapButton*>(m_soundButton)->SetBevel(false);
    m_soundButton->move(frames.soundButton.left, frames.soundButton.top);
    // Stays disabled until ShowEntry gets an entry with a recording.
    m_soundButton->setEnabled(false);
    connect(m_soundButton, &QPushButton::clicked, this, [this] { HandleCommand(kSoundButtonId); });
  }
  m_backButton = MakeBitmapButton(this, kBackButtonId, kBackNormalBitmap, kBackPressedBitmap, 0,
                                  QSize(frames.backButton.width, frames.backButton.height));
  m_backButton->move(frames.backButton.left, frames.backButton.top);
  m_backButton->setEnabled(false);
  connect(m_backButton, &QPushButton::clicked, this, [this] { HandleCommand(app::kCmdBack); });

  // The factory has to be in place before a screen reader first asks for the entry view's
  // interface.
  InstallAccessibility();
  m_page = new document::TDictionaryPage(this, m_messages, m_dataDirectory, kEntryViewId);
  m_page->setProperty(kControlIdProperty, kEntryViewId);
  m_page->setGeometry(frames.entryView.left, frames.entryView.top, frames.entryView.width,
                      frames.entryView.height);
  // The number sent with the signal is not used: HotSpotAction asks the page for the link's kind
  // and text.
  connect(m_page, &document::TDictionaryPage::commandSent, this,
          [this](int) { HandleCommand(app::kCmdLinkFollowed); });
  // The link under the mouse can change while the mouse stands still, so the hint is worked out
  // again from the cursor's present position.
  connect(m_page, &document::TDictionaryPage::linkStateChanged, this,
          [this] { UpdateHint(m_page, m_page->mapFromGlobal(QCursor::pos())); });
  // The dialog runner is looked up at each call, so one that is set after construction is used as
  // well.
  m_export = std::make_unique<EntryExport>(
      *this, *m_page, *m_reader, m_messages,
      [this](QDialog& dialog) { return m_modalRunner ? m_modalRunner(dialog) : dialog.exec(); },
      [this](bool enable) { EnablePalettes(enable); });
  m_findBar = new TFindBar(this);
  m_findBar->hide();
  connect(m_findBar, &TFindBar::textChanged, this, [this] { FindTextChanged(); });
  connect(m_findBar, &TFindBar::findRequested, this, [this](bool forward) { FindInEntry(forward); });
  connect(m_findBar, &TFindBar::closeRequested, this, [this] { CloseFindBar(); });
  ApplyPageColours();
  // The zoom of the settings, for every dictionary; Ctrl+wheel changes it.
  m_page->SetZoomPercent(m_settings.Zoom);
  // Connected after the saved zoom is applied, so that only later changes are reported to
  // KeepZoom.
  connect(m_page, &document::TDictionaryPage::zoomChanged, this,
          [this](int percent) { KeepZoom(percent); });
  // What is selected in the entry is at once the X primary selection.
  connect(m_page, &document::TDictionaryPage::selectionMade, this,
          [this] { m_export->CopySelection(QClipboard::Selection); });
  connect(m_wordBox, &search::TSearchComboBox::selectionChanged, this,
          &TDictionaryWindow::ShowSelection);
  connect(m_wordBox, &search::TSearchComboBox::ownerKey, this,
          [this](int key) { RouteKeyToEntryView(key, Qt::NoModifier); });
  LoadBackgroundPicture();
  LayoutChildren();
}

TDictionaryWindow::~TDictionaryWindow() {
  m_sounds->Stop();
  // The children and the palettes read the model's archives and word list:
  // they go first.
  m_export.reset();
  delete m_resultsPalette;
  delete m_historyPalette;
  delete m_foundInPalette;
  // The exporter, which holds a reference to the page, has already gone. Deleting a child also
  // takes it out of its parent, so QWidget's destructor does not delete it a second time.
  delete m_page;
  m_page = nullptr;
  delete m_wordBox;
  m_wordBox = nullptr;
}

// The order counts. The word list and the document cache must be in place, the palettes made and
// the listener set before Restore, because the restored entry is shown through all of them. The
// frame is optional here and is tested before use.
void TDictionaryWindow::SetUp(const std::string& settingsFile) {
  m_settingsFile = settingsFile;
  m_wordBox->wordList()->SetWordList(&m_reader->wordList());
  m_page->setDocumentCache(&m_reader->documents());
  // A damaged index gets a message box; one that is just missing, with a word list open, gets a
  // hint in the frame further down.
  if (m_reader->indexDamaged()) {
    const auto title = resources::FindResourceString(resources::kStringTitle);
    m_messages.ShowMessage(FormatText(kDamagedIndexMessage, m_reader->indexPath()),
                           title ? std::string(*title) : std::string(),
                           platform::MessageIcon::kWarning);
  }
  CreatePalettes();
  if (!m_reader->indexAvailable() && !m_reader->indexDamaged() && m_reader->wordListOpen() &&
      m_frame)
    m_frame->SetHintText(FormatText(kMissingIndexMessage, m_reader->indexPath()));
  m_wordBox->SetCurSel(0);
  m_wordBox->ShowDropDown(false);
  m_wordBox->setFont(m_boldFont);

  // The reader talks to the window through this wrapper, which also gets the page. It is set
  // before Restore, so that the first entry takes the same path as later ones.
  ReaderListener& shows = *this;
  m_timedListener = std::make_unique<EntryTimingListener>(shows, *m_page);
  m_reader->setListener(m_timedListener.get());
  // Without a saved entry (or one that names no headword of this word list)
  // the first entry is the one for "dictionary", as on a fresh installation;
  // the word box finds it as it finds typed text. Without a word list the
  // word box stays empty.
  const bool restored = m_reader->Restore(settingsFile);
  // The History List shows the saved lines, newest first; the model's own
  // additions follow.
  m_history->Truncate(0);
  const app::HistoryLines& lines = m_reader->history();
  for (int i = lines.count().value_or(0); i-- > 0;)
    m_history->AddHistory(lines.text(i), lines.itemData(i));
  if (!restored && m_wordBox->wordList()->GetCount() > 0)
    m_wordBox->SetText(std::string(Reader::kFirstHeadword));

  // The filter lets eventFilter see the keys, focus and mouse of these controls before they do.
  // The word box's edit is listed by itself because key and focus events go to it and not to the
  // box around it.
  for (QWidget* child : {static_cast<QWidget*>(m_wordBox), static_cast<QWidget*>(m_wordBox->edit()),
                         static_cast<QWidget*>(m_soundButton), static_cast<QWidget*>(m_backButton),
                         static_cast<QWidget*>(m_page)}) {
    if (child == nullptr) continue;
    child->installEventFilter(this);
    child->setMouseTracking(true);
  }
  m_wordBox->edit()->setFocus();
}

// Refusals come first and leave the window as it was. After them each view is pointed at the new
// dictionary while the old one still exists. Returns true once the new dictionary is shown.
bool TDictionaryWindow::ShowDictionary(std::unique_ptr<OpenedDictionary> dictionary) {
  if (!dictionary) return false;
  if (dictionary->children() != m_children) {
    const auto title = resources::FindResourceString(resources::kStringTitle);
    m_messages.ShowMessage(
        "'" + dictionary->names().title + "' is a " +
            (dictionary->children() ? "children's" : "main") +
            " dictionary; start the reader with it to read it.",
        title ? std::string(*title) : std::string(), platform::MessageIcon::kInformation);
    return false;
  }
  m_sounds->Stop();
  // The key was built from the archive of the dictionary that is about to go.
  if (m_abbreviations) m_abbreviations->close();
  // Hidden by the user, the Auto Search palette stays hidden; hidden for want
  // of an index, it comes back with a dictionary that has one.
  if (m_foundInPalette && !m_firstPaint && m_reader->indexAvailable())
    m_autoSearchWanted = m_foundInPalette->shown();
  m_dataDirectory = dictionary->dataDirectory();
  // The frame's picture is the data directory's.
  LoadBackgroundPicture();
  // Loading the picture has emptied the cached background, so this renders the new one even though
  // the size is unchanged.
  BuildBackground();
  update();
  // What the views took from the dictionary shown is let go of before it goes.
  std::unique_ptr<OpenedDictionary> old = m_reader->SwitchDictionary(std::move(dictionary));
  // The old dictionary is still held by the local pointer above, so the views may keep their old
  // pointers until each has been given its new one.
  m_page->setDataDirectory(m_dataDirectory);
  m_page->setDocumentCache(&m_reader->documents());
  m_wordBox->wordList()->SetWordList(&m_reader->wordList());
  m_foundIn->SetWordList(&m_reader->wordList());
  // Results are positions in the old word list and would name other headwords in the new one.
  m_foundIn->SetResults({});
  if (m_results) {
    m_results->SetWordList(&m_reader->wordList());
    m_results->SetResults({});
    m_results->SetCaption("");
  }
  // Emptied before the coding changes, since the lines in it are in the old dictionary's coding.
  m_history->Truncate(0);
  m_history->SetTextCoding(utf8());
  if (m_frame) m_frame->SetStatusTextCoding(utf8());
  m_reader->ShowDictionaryStart(m_settingsFile);
  // Released only now, when the start entry of the new dictionary has been requested and the views
  // have let go of the old documents.
  old.reset();
  // The History List shows the dictionary's own lines, newest first.
  m_history->Truncate(0);
  const app::HistoryLines& lines = m_reader->history();
  for (int i = lines.count().value_or(0); i-- > 0;)
    m_history->AddHistory(lines.text(i), lines.itemData(i));
  // With no headword to select, the word box would keep the previous dictionary's text.
  if (m_reader->wordList().Count() == 0) m_wordBox->SetText("");
  // Before the first paint nothing is shown here; ShowPalettesAsSaved makes the same decision when
  // its time comes.
  if (m_foundInPalette && !m_firstPaint)
    m_foundInPalette->setVisible(m_autoSearchWanted && m_reader->indexAvailable());
  return true;
}

// Only the first name is offered, and with m_showIn set the list must have at least one. Without
// m_showIn there is nothing that could open the other dictionary, and the text is shown as a plain
// message.
void TDictionaryWindow::OfferOtherDictionaries(const std::string& text, const std::string& caption,
                                               const std::string& word,
                                               const std::vector<std::string>& others) {
  if (!m_showIn) {
    ShowMessage(text, caption, MessageKind::kInformation);
    return;
  }
  const std::string question = text + "\n\nShow it in " + others.front() + "?";
  if (utf8() ? m_messages.AskYesNoUtf8(question, caption) : m_messages.AskYesNo(question, caption))
    m_showIn(others.front(), word);
}

// --- FrameClient ------------------------------------------------------------

std::vector<app::DictionarySession> TDictionaryWindow::OtherDictionarySessions() const {
  // The sessions are handed out as pointers into the reader's own, so the result has to be used
  // before the reader changes or drops them. An owner with an empty key is given as null.
  std::vector<app::DictionarySession> sessions;
  for (const std::string& name : m_reader->LeftDictionaries()) {
    const Reader::Session* left = m_reader->LeftSession(name);
    sessions.push_back({name, &left->history, left->backList.get(),
                        left->owner.key.empty() ? nullptr : &left->owner});
  }
  return sessions;
}

// A status text that came before there was a frame was dropped by StatusTextChanged, so the
// current one is sent now. The coding goes first because the text is read by it.
void TDictionaryWindow::AttachFrame(app::FrameServices& frame) {
  m_frame = &frame;
  m_frame->SetStatusTextCoding(utf8());
  if (!m_reader->statusText().empty()) m_frame->SetStatusText(m_reader->statusText());
}

// Returns true for each command that belongs to this window, even when it can do nothing at the
// moment, such as a search without an index. False means that the id is not one of its own. Menus,
// buttons and links all end here, so CommandEnabled must keep to the same conditions.
bool TDictionaryWindow::HandleCommand(int id) {
  switch (id) {
    case app::kCmdLinkFollowed:
      HotSpotAction();
      return true;
    case app::kCmdBack:
      GoBack();
      return true;
    case app::kCmdForward:
      m_reader->GoForward();
      return true;
    case app::kCmdPreferences:
      CmPreferences();
      return true;
    case app::kCmdCopyEntry:
      m_export->CopyEntry();
      return true;
    case app::kCmdFindInEntry:
      OpenFindBar();
      return true;
    case app::kCmdFindNext:
    case app::kCmdFindPrevious:
      FindInEntry(id == app::kCmdFindNext);
      return true;
    case app::kCmdZoomIn:
    case app::kCmdZoomOut:
    case app::kCmdZoomNormal:
      m_page->SetZoomPercent(
          id == app::kCmdZoomNormal
              ? 100
              : document::TDictionaryPage::ZoomStep(m_page->ZoomPercent(),
                                                    id == app::kCmdZoomIn ? 1 : -1));
      // If zoomChanged has already reported the new value, this call ends at once, because
      // KeepZoom ignores a percentage it already holds.
      KeepZoom(m_page->ZoomPercent());
      return true;
    case app::kCmdCopySelection:
      // The key is the frame's first; in a line edit it copies that edit's text.
      if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        edit->copy();
      } else {
        m_export->CopySelection(QClipboard::Clipboard);
      }
      return true;
    case app::kCmdSaveEntry:
      m_export->SaveEntryAs();
      return true;
    case app::kCmdPrintEntry:
      m_export->PrintEntry();
      return true;
    case app::kCmdPrintPreview:
      m_export->PrintPreview();
      return true;
    case kSoundButtonId:
      // An entry without a recording has its headword spoken instead; the
      // button pressed while it speaks stops it.
      if (m_sounds->Speaking()) {
        m_sounds->StopSpeaking();
        return true;
      }
      // Speech is the fallback: CmSpeak runs when there is a recording to play but playing it
      // fails.
      if (!m_shownRecording.empty() && !m_sounds->PlayRecording(m_shownRecording)) CmSpeak();
      return true;
    case app::kCmdSpeak:
      CmSpeak();
      return true;
    case app::kCmdCopyPicture:
      // The photograph is not copied: the command stays disabled.
      return true;
    case app::kCmdAbbreviationKey:
      ToggleAbbreviationKey();
      return true;
    case app::kCmdCopyright:
      CmCopyright();
      return true;
    case app::kCmdPronunciationKey:
      CmPronunciationKey();
      return true;
    case app::kCmdAbout:
      CmAbout();
      return true;
    case app::kCmdHistoryPalette:
      TogglePalette(m_historyPalette);
      return true;
    case app::kCmdAutoSearchPalette:
      if (m_reader->indexAvailable() && m_foundInPalette) {
        TogglePalette(m_foundInPalette);
        // Remembers the user's choice, so that changing to a dictionary without an index and back
        // brings the palette back only if it was wanted.
        m_autoSearchWanted = m_foundInPalette->shown();
      }
      return true;
    case app::kCmdSearch:
      if (m_reader->indexAvailable()) CmSearch();
      return true;
    default:
      return false;
  }
}

// No value means that the command is not this window's, as opposed to false, which disables it.
std::optional<bool> TDictionaryWindow::CommandEnabled(int id) const {
  switch (id) {
    case app::kCmdBack:
      return m_reader->backList() != nullptr;
    case app::kCmdForward:
      return m_reader->forwardList() != nullptr;
    case app::kCmdZoomIn:
      return m_page->ZoomPercent() < app::kMaxZoomPercent;
    case app::kCmdZoomOut:
      return m_page->ZoomPercent() > app::kMinZoomPercent;
    case app::kCmdSpeak:
    case app::kCmdZoomNormal:
    case app::kCmdFindInEntry:
    case app::kCmdFindNext:
    case app::kCmdFindPrevious:
      return true;
    case app::kCmdCopySelection:
      // Makes the same choice as the copy command in HandleCommand: a focused line edit comes
      // before the entry's selection.
      if (const auto* edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget()))
        return edit->hasSelectedText();
      return !m_page->Selection().empty();
    case app::kCmdPreferences:
    case app::kCmdCopyEntry:
    case app::kCmdSaveEntry:
    case app::kCmdPrintEntry:
    case app::kCmdPrintPreview:
      return true;
    case app::kCmdCopyPicture:
      return false;
    case app::kCmdAbbreviationKey:
    case app::kCmdCopyright:
    case app::kCmdAbout:
    case app::kCmdPronunciationKey:
      return true;
    case app::kCmdHistoryPalette:
      return m_historyPalette != nullptr;
    case app::kCmdAutoSearchPalette:
      return m_reader->indexAvailable() && m_foundInPalette != nullptr;
    case app::kCmdSearch:
      return m_reader->indexAvailable();
    default:
      return std::nullopt;
  }
}

// Answers for the commands that switch something on and off and gives no value for others.
std::optional<bool> TDictionaryWindow::CommandChecked(int id) const {
  switch (id) {
    case app::kCmdHistoryPalette:
      return m_historyPalette != nullptr && m_historyPalette->shown();
    case app::kCmdAutoSearchPalette:
      return m_reader->indexAvailable() && m_foundInPalette != nullptr &&
             m_foundInPalette->shown();
    case app::kCmdPronunciationKey:
      return false;
    case app::kCmdAbbreviationKey:
      // The pointer becomes null by itself when the dialog is deleted, so closing the key by its
      // own button clears the check mark too.
      return !m_abbreviations.isNull();
    default:
      return std::nullopt;
  }
}

void TDictionaryWindow::CollectPalettePlacement(app::Settings& settings) {
  // A palette that was never made keeps the placement loaded at start.
  if (m_foundInPalette) settings.found = m_foundInPalette->SavedPlacement();
  if (m_historyPalette) settings.history = m_historyPalette->SavedPlacement();
  if (m_resultsPalette) settings.results = m_resultsPalette->SavedPlacement();
}

void TDictionaryWindow::PushCurrentEntry() {
  m_reader->PushBackRecord();
}

void TDictionaryWindow::CmPreferences() {
  EnablePalettes(false);
  app::TPreferencesDialog dialog(this, m_settings);
  const int result = m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
  // Comes before the result is looked at, so that the palettes are usable again after Cancel as
  // well.
  EnablePalettes(true);
  if (result != QDialog::Accepted) return;
  // The history size may have been lowered: the model's lists and the lines on show are both cut
  // to it.
  m_reader->TrimToHistorySize();
  if (m_history) m_history->Truncate(m_settings.HistorySize);
  ApplyPageColours();
}

// Switches the controls' colours only when they differ from the page's, so calling it after each
// visit to the preferences costs little.
void TDictionaryWindow::ApplyPageColours() {
  const bool dark = document::PageIsDark(
      static_cast<document::PageColours>(m_settings.PageColours), platform::DesktopIsDark());
  m_page->SetDarkPage(dark);
  // The controls take the same set of the reader's colours as the page.
  if (dark != platform::DarkColoursInUse()) platform::UseReaderColours(dark);
}

// --- The palettes -----------------------------------------------------------

QRect TDictionaryWindow::mainWindowRect() const {
  return window()->frameGeometry();
}

void TDictionaryWindow::CreatePalettes() {
  QWidget* owner = window();
  m_foundIn = new TFoundInDialog(nullptr, kFoundInListId);
  m_foundIn->SetWordList(&m_reader->wordList());
  m_foundIn->SetListFont(m_normalFont);
  m_foundInPalette =
      new TFoundInPalette(owner, m_settings.found, QStringLiteral("Auto Search"), m_foundIn);
  m_foundInPalette->Place(mainWindowRect());
  // Two bits of the saved state are read in this window: 1 for rolled up and 4 for hidden. A state
  // of 5 is a palette that is both; a state of 1 is shown rolled up.
  m_autoSearchWanted = (m_settings.found.state & 4) == 0;
  // A selected line only shows its entry, while a double click below chooses it; the reader treats
  // the two differently.
  connect(m_foundIn, &TFoundInDialog::selectionChanged, this,
          [this] { m_reader->ShowFoundInLine(m_foundIn->GetSelectedLine()); });
  connect(m_foundIn, &TFoundInDialog::doubleClicked, this,
          [this] { m_reader->ChooseFoundInLine(m_foundIn->GetSelectedLine()); });

  m_history = new THistoryDialog(nullptr);
  m_history->SetTextCoding(utf8());
  m_history->SetListFont(m_normalFont);
  m_historyPalette = new TFoundInPalette(owner, m_settings.history, QStringLiteral("History List"),
                                         m_history, 350, 56);
  m_historyPalette->Place(mainWindowRect());
  connect(m_history, &THistoryDialog::doubleClicked, this, [this] {
    const std::int64_t position = m_history->linePosition(m_history->selectedLine());
    // A negative position means that the line has no entry to go to.
    if (position >= 0) m_reader->ChoosePosition(static_cast<std::uint32_t>(position));
  });
}

// Runs from a zero timer that each paint starts while m_firstPaint is set, so several calls may be
// waiting. The first one that finds the window visible clears the flag, and the rest return here.
void TDictionaryWindow::ShowPalettesAsSaved() {
  // Not before the window is shown, nor after it was closed.
  if (!m_firstPaint || !isVisible()) return;
  m_firstPaint = false;
  if (m_foundInPalette) {
    // Rolled up while still hidden, so that the palette does not appear at full height first.
    if (m_settings.found.state & 1) m_foundInPalette->ToggleRollUp();
    if (m_autoSearchWanted && m_reader->indexAvailable()) {
      m_foundInPalette->show();
    } else {
      m_foundInPalette->hide();
    }
  }
  if (m_historyPalette) {
    if (m_settings.history.state & 1) m_historyPalette->ToggleRollUp();
    if ((m_settings.history.state & 4) == 0) m_historyPalette->show();
  }
  // The palettes are windows of their own and may take the activation when they appear; it is
  // brought back so that typing goes to the word box.
  window()->activateWindow();
  m_wordBox->edit()->setFocus();
}

void TDictionaryWindow::TogglePalette(TFoundInPalette* palette) {
  if (!palette) return;
  if (palette->shown()) {
    palette->hide();
  } else {
    palette->show();
  }
}

// The palettes are disabled for as long as the dialog is open and the search runs. There is no
// early return, so both they and the wait cursor are restored on every path.
void TDictionaryWindow::CmSearch() {
  EnablePalettes(false);
  TSearchDialog dialog(this, m_reader->searchQuery(), m_help, utf8());
  const int result = m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
  if (result == QDialog::Accepted) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto started = platform::TimingLog::Clock::now();
    const bool found = m_reader->RunSearch(dialog.query());
    platform::TimingLog& timing = platform::TimingLog::instance();
    if (timing.enabled() && found && m_results) {
      // Repaints at once, so that the time written includes drawing the results and not just
      // finding them.
      m_results->list()->repaint();
      char line[96];
      std::snprintf(line, sizeof line, "search lines=%u search_ms=%.3f", m_results->list()->count(),
                    platform::TimingLog::millisecondsSince(started));
      timing.write(line);
    }
    QApplication::restoreOverrideCursor();
  }
  EnablePalettes(true);
}

// --- The model's requests ---------------------------------------------------

void TDictionaryWindow::ShowEntry(const EntryToShow& entry) {
  // The old picture is taken away before the new entry is laid out, so it is not shown with the
  // wrong text. The key stays at -1 unless a picture is converted and set, and ShowLargePicture
  // asks the reader with that key.
  m_page->SetPicture(QImage());
  m_page->ShowEntry(entry.document, entry.entry, entry.itemName, entry.archiveName, entry.archive);
  m_pictureKey = -1;
  if (entry.picture) {
    const QImage image = document::DibToQImage(*entry.picture);
    // A picture that cannot be converted leaves the entry without one; the text is shown all the
    // same.
    if (!image.isNull()) {
      m_page->SetPicture(image);
      m_pictureKey = entry.pictureKey;
    }
  }
  m_shownRecording = entry.recording;
  if (m_soundButton && !entry.recording.empty()) {
    // Any recording still playing is cut off; the button plays the entry's
    // recording, or speaks its headword.
    m_sounds->Stop();
    m_soundButton->setEnabled(true);
  }
}

void TDictionaryWindow::SelectHeadword(std::uint32_t position) {
  m_wordBox->SetCurSel(position);
}

void TDictionaryWindow::StatusTextChanged(const std::string& text) {
  if (m_frame) m_frame->SetStatusText(text);
}

void TDictionaryWindow::OpenFindBar() {
  if (!m_findBar->isVisible()) {
    m_findBar->show();
    // Comes after show(), because LayoutChildren makes room for the bar only when it finds it
    // visible.
    LayoutChildren();
  }
  m_findBar->edit()->setFocus(Qt::ShortcutFocusReason);
  m_findBar->edit()->selectAll();
  m_findText.clear();  // the entry may have been laid out again: mark afresh
  FindTextChanged();
}

// Returns false when text, document and entry are those of the last search, and the matches then
// stand. FindInEntry relies on this answer: true starts at an end of the list, false moves one
// place on.
bool TDictionaryWindow::UpdateFindMatches() {
  // The bar's text in the word list's coding: UTF-8 finds any script.
  const std::string text = utf8() ? m_findBar->edit()->text().toStdString() : m_findBar->Text();
  const void* document = m_page->Document();
  const std::uint32_t entry = m_page->EntryPosition();
  if (text == m_findText && document == m_findDocument && entry == m_findEntry) return false;
  m_findText = text;
  m_findDocument = document;
  m_findEntry = entry;
  m_findMatches.clear();
  m_findCurrent = 0;
  const std::uint32_t end = m_page->EntryEndPosition();
  // A UTF-8 dictionary is searched as Unicode text. The positions filled in beside that text lead
  // each match back to its place in the document, which is what the page marks.
  if (!text.empty() && end > entry && m_page->Document() && utf8()) {
    std::vector<std::uint32_t> positions;
    const std::string unicode =
        document::MarkableUnicodeText(*m_page->Document(), entry, end, positions);
    for (const search::HighlightRange& match : search::FindInUnicodeText(unicode, positions, text))
      m_findMatches.push_back(document::TTextRange{match.start, match.end});
  } else if (!text.empty() && end > entry && m_page->Document()) {
    // Code-page text is never found inside the UTF-8 of another script.
    const std::vector<std::uint8_t> bytes = document::MarkableText(*m_page->Document(), entry, end);
    for (const search::HighlightRange& match : search::FindInText(bytes, entry, text))
      m_findMatches.push_back(document::TTextRange{match.start, match.end});
  }
  return true;
}

void TDictionaryWindow::FindTextChanged() {
  if (!UpdateFindMatches()) return;
  // The first place at or after the line at the top of the view.
  const auto& lines = m_page->Lines();
  // With no lines, or a top line past the last one, the search begins at the start of the entry.
  const std::uint32_t top =
      m_page->TopLine() < lines.size() ? lines[m_page->TopLine()].start : m_page->EntryPosition();
  m_findCurrent = 0;
  // With matches at 100, 250 and 400 and the view's top at 200, this stops at index 1. With the
  // top at 500 it runs off the end, and the line below goes back to the first match.
  while (m_findCurrent < m_findMatches.size() && m_findMatches[m_findCurrent].start < top)
    ++m_findCurrent;
  if (m_findCurrent == m_findMatches.size()) m_findCurrent = 0;
  m_page->MarkMatches(m_findMatches, m_findCurrent);
  m_findBar->ShowCount(m_findCurrent, m_findMatches.size());
}

void TDictionaryWindow::FindInEntry(bool forward) {
  if (!m_findBar->isVisible()) {
    OpenFindBar();
    // With an empty bar there is nothing to step through yet, so the command just opens it for
    // typing.
    if (m_findBar->Text().empty()) return;
  }
  if (UpdateFindMatches()) {
    // A new entry or text: start from its first (or last) place.
    m_findCurrent = forward || m_findMatches.empty() ? 0 : m_findMatches.size() - 1;
  } else if (!m_findMatches.empty()) {
    // Past the last place the next is the first again, and the other way round.
    const std::size_t count = m_findMatches.size();
    // With three places, forward from 2 gives 3 % 3 = 0, and backward from 0 gives (0 + 3 - 1) % 3
    // = 2. The count is added before the subtraction because the index is unsigned.
    m_findCurrent = forward ? (m_findCurrent + 1) % count : (m_findCurrent + count - 1) % count;
  }
  m_page->MarkMatches(m_findMatches, m_findCurrent);
  m_findBar->ShowCount(m_findCurrent, m_findMatches.size());
}

void TDictionaryWindow::CloseFindBar() {
  if (!m_findBar->isVisible()) return;
  m_findBar->hide();
  m_page->MarkMatches({}, 0);
  // The remembered search is cleared so that the same text is searched afresh when the bar opens
  // again; its marks have just been removed.
  m_findText.clear();
  m_findDocument = nullptr;
  LayoutChildren();
  m_page->setFocus(Qt::OtherFocusReason);
}

void TDictionaryWindow::CmSpeak() {
  // Pressed again while speaking: stop.
  if (m_sounds->Speaking()) {
    m_sounds->StopSpeaking();
    return;
  }
  std::string text;
  const document::TTextRange selected = m_page->Selection();
  // A selection is read out in place of the headword. It is converted to UTF-8 as the exports do,
  // so the speech gets characters and not the document's bytes.
  if (!selected.empty() && m_page->Document()) {
    text = exports::PartToUtf8(
        exports::ExportPart{m_page->Document(), selected.start, selected.end - selected.start});
  } else {
    text = platform::FromAnsi(m_reader->currentHeadword()).toStdString();
  }
  if (!m_sounds->Speak(text)) m_messages.Beep();
}

void TDictionaryWindow::KeepZoom(int percent) {
  // Stops repeated reports of one zoom level, so that the frame is told of a change once.
  if (m_settings.Zoom == percent) return;
  m_settings.Zoom = static_cast<std::uint16_t>(percent);
  if (m_frame) m_frame->SessionChanged(false);
}

void TDictionaryWindow::BackAvailable(bool available) {
  // The focus is moved before the button is disabled; afterwards Qt would pass it on by its own
  // tab order instead of to the word box.
  if (!available && m_backButton->hasFocus()) m_wordBox->edit()->setFocus();
  m_backButton->setEnabled(available);
}

void TDictionaryWindow::HighlightQuery(const std::string& query, search::MarkMode mode) {
  m_page->HighlightQuery(query, mode, m_reader->wordList().Coding());
}

void TDictionaryWindow::ShowMessage(const std::string& text, const std::string& caption,
                                    MessageKind kind) {
  const platform::MessageIcon icon = kind == MessageKind::kWarning
                                         ? platform::MessageIcon::kWarning
                                         : platform::MessageIcon::kInformation;
  // The model's messages quote words in the word list's coding.
  if (utf8()) {
    m_messages.ShowUtf8Message(text, caption, icon);
  } else {
    m_messages.ShowMessage(text, caption, icon);
  }
}

void TDictionaryWindow::Beep() {
  m_messages.Beep();
}

void TDictionaryWindow::SessionChanged(bool now) {
  if (m_frame) m_frame->SessionChanged(now);
}

void TDictionaryWindow::ShowFoundInList(const std::string& caption,
                                        const std::vector<std::uint32_t>& entries) {
  // Null until SetUp has made the palettes; until then the model's request is dropped.
  if (!m_foundIn) return;
  const auto started = platform::TimingLog::Clock::now();
  m_foundIn->SetCaption(caption);
  m_foundIn->ShowOccurrences(entries);
  platform::TimingLog& timing = platform::TimingLog::instance();
  // Measured only while the palette is on the screen: the repaint that the figure includes does
  // nothing on a hidden widget.
  if (timing.enabled() && m_foundInPalette && m_foundInPalette->isVisible()) {
    m_foundIn->list()->repaint();
    char line[96];
    std::snprintf(line, sizeof line, "found-in lines=%zu fill_ms=%.3f", entries.size(),
                  platform::TimingLog::millisecondsSince(started));
    timing.write(line);
  }
}

void TDictionaryWindow::SelectFoundInLine(std::int32_t line) {
  if (m_foundIn) m_foundIn->SelectLine(line);
}

void TDictionaryWindow::HistoryLineAdded(const std::string& text, std::uint32_t position) {
  if (!m_history) return;
  m_history->AddHistory(text, position);
  // Each addition is followed by a cut to the size in the settings, so the list does not outgrow
  // it.
  m_history->Truncate(m_settings.HistorySize);
}

void TDictionaryWindow::ShowSearchResults(const std::vector<std::uint32_t>& entries,
                                          const std::string& caption) {
  // An empty result makes no palette and does not bring one up. If one exists its old lines are
  // replaced by the caption alone.
  if (entries.empty()) {
    if (m_results) {
      m_results->SetResults({});
      m_results->SetCaption(caption);
    }
    return;
  }
  // The palette is made with the first search that finds something and then reused; until then its
  // pointers stay null.
  if (!m_resultsPalette) {
    m_results = new TFoundInDialog(nullptr, kSearchResultsId);
    m_results->SetWordList(&m_reader->wordList());
    m_results->SetListFont(m_normalFont);
    m_resultsPalette = new TFoundInPalette(window(), m_settings.results,
                                           QStringLiteral("Search Results"), m_results);
    // Never placed: a tall narrow palette over the main window's right part,
    // a little below its top.
    const QRect main = mainWindowRect();
    m_resultsPalette->PlaceOr(QRect(main.x() + main.width() - kResultsFirstRight,
                                    main.y() + kResultsFirstTop, kResultsFirstWidth,
                                    kResultsFirstHeight));
    connect(m_results, &TFoundInDialog::selectionChanged, this, [this] {
      const std::int64_t position = m_results->GetLinePosition(m_results->GetSelectedLine());
      if (position >= 0) m_reader->ShowSearchResult(static_cast<std::uint32_t>(position));
    });
  }
  m_results->SetResults(entries);
  m_results->SetCaption(caption);
  m_resultsPalette->show();
  // A palette that the user has rolled up is opened, so that the new results can be seen.
  if (m_resultsPalette->rolledUp()) m_resultsPalette->ToggleRollUp();
}

// --- Navigation -------------------------------------------------------------

void TDictionaryWindow::ShowSelection() {
  m_reader->ShowSelection(m_wordBox->Text(), m_wordBox->GetCurSel());
}

void TDictionaryWindow::HotSpotAction() {
  // The reader decides from the link's kind and text. It looks words up itself and returns a
  // request only for what needs a window; those requests go through HandleCommand where a command
  // for them exists.
  switch (m_reader->HotSpotAction(m_page->LinkKind(), m_page->LinkText())) {
    case HotSpotRequest::kAbbreviationKey:
      HandleCommand(app::kCmdAbbreviationKey);
      return;
    case HotSpotRequest::kPronunciationKey:
      HandleCommand(app::kCmdPronunciationKey);
      return;
    case HotSpotRequest::kLargePicture:
      ShowLargePicture();
      return;
    case HotSpotRequest::kLookedUp:
    case HotSpotRequest::kNothing:
      return;
  }
}

int TDictionaryWindow::RunModal(QDialog& dialog) {
  // A runner set from outside takes the place of exec(), so that dialogs can be run without
  // blocking on the user.
  return m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
}

void TDictionaryWindow::ToggleAbbreviationKey() {
  if (m_abbreviations) {
    // Closing also deletes the dialog, by the attribute set below, which empties m_abbreviations
    // and lets the next call open a new key.
    m_abbreviations->close();
    return;
  }
  auto* key = new TAbbreviationListDialog(this, m_messages, m_dataDirectory, m_reader->archive());
  key->setAttribute(Qt::WA_DeleteOnClose);
  m_abbreviations = key;
  key->show();
}

void TDictionaryWindow::CmPronunciationKey() {
  // The dialog plays through the same player, so whatever is sounding is stopped first.
  m_sounds->Stop();
  TPronunciationKeyDialog dialog(this, *m_page, m_sounds->player(), m_dataDirectory);
  RunModal(dialog);
}

void TDictionaryWindow::CmCopyright() {
  TCopyrightDialog dialog(this, m_messages, m_dataDirectory, m_reader->archive());
  RunModal(dialog);
}

void TDictionaryWindow::CmAbout() {
  TAboutDialog dialog(this, [this](QDialog& team) { return RunModal(team); });
  RunModal(dialog);
}

void TDictionaryWindow::ShowLargePicture() {
  QImage image;
  if (const std::optional<storage::DibImage> picture = m_reader->LargePicture(m_pictureKey))
    image = document::DibToQImage(*picture);
  // If the reader has no large picture the image is null, and the viewer is opened with it
  // nevertheless.
  TviewerDialog dialog(this, std::move(image));
  RunModal(dialog);
}

void TDictionaryWindow::ViewSection(std::string_view name) {
  if (m_foundInPalette) m_autoSearchWanted = m_foundInPalette->shown();
  // Upper case makes the comparison independent of case. The flag taken further down is a view
  // into this string, which therefore has to live until the end of the method.
  const std::string upper = storage::AsciiUpper(name);
  if (upper == "PRONUNCIATION KEY") {
    HandleCommand(app::kCmdPronunciationKey);
    return;
  }
  // "AUTO SEARCH(0)" hides the Auto Search palette, "AUTO SEARCH(1)" shows
  // it (a blank may come before the flag, and the closing parenthesis may
  // have gone with the command's closing bracket); anything else does nothing.
  constexpr std::string_view kAutoSearch = "AUTO SEARCH";
  if (upper.rfind(kAutoSearch, 0) != 0 || !m_foundInPalette) return;
  // Traced for "Auto Search (1)": what follows the name is " (1)", without the blank "(1)", and
  // without the closing parenthesis "(1". "Auto Search(0" comes out as "(0" in the same way.
  std::string_view flag = std::string_view(upper).substr(kAutoSearch.size());
  if (!flag.empty() && flag.front() == ' ') flag.remove_prefix(1);
  if (flag.ends_with(')')) flag.remove_suffix(1);
  const bool visible = m_foundInPalette->shown();
  // The command toggles, so it is sent only when the palette is not yet in the state asked for;
  // asking twice to show it must not hide it.
  if ((flag == "(0" && visible) || (flag == "(1" && !visible))
    HandleCommand(app::kCmdAutoSearchPalette);
}

// --- Chrome -----------------------------------------------------------------

void TDictionaryWindow::EnablePalettes(bool enable) {
  // Each of the three may be null: the first two until SetUp, the last until a search has found
  // something.
  for (TFoundInPalette* palette : {m_foundInPalette, m_historyPalette, m_resultsPalette}) {
    if (palette) palette->setEnabled(enable);
  }
}

void TDictionaryWindow::LayoutChildren() {
  const media::FrameTable frames = media::LayoutFrames(m_children, width(), height());
  const auto place = [](QWidget* child, const media::FrameRect& r) {
    // In a very small window the computed frames can turn negative; such a child gets the size 0.
    child->setGeometry(r.left, r.top, std::max(0, r.width), std::max(0, r.height));
  };
  if (m_findBar && m_findBar->isVisible()) {
    // The bar takes the bottom of the entry's frame.
    const int bar = std::min(m_findBar->sizeHint().height(), std::max(0, frames.entryView.height));
    // The bar's height is limited to the frame's. A frame 300 high and a bar of 30 leave 270 for
    // the page, with the bar directly below it; a frame 20 high gives all 20 to the bar and none
    // to the page.
    media::FrameRect text = frames.entryView;
    text.height -= bar;
    place(m_page, text);
    m_findBar->setGeometry(frames.entryView.left, frames.entryView.top + text.height,
                           std::max(0, frames.entryView.width), bar);
  } else {
    place(m_page, frames.entryView);
  }
  if (m_soundButton) place(m_soundButton, frames.soundButton);
  // The word box keeps its own height, at the top of its frame.
  m_wordBox->move(frames.wordBox.left, frames.wordBox.top);
  place(m_backButton, frames.backButton);
}

void TDictionaryWindow::LoadBackgroundPicture() {
  // Read once: a resize only renders the records again. The file is outside
  // input: anything but a small regular file (a FIFO, a device, a directory,
  // a huge or sparse file) is left unread, and the window draws without it.
  std::string bytes;
  // Both are emptied first, so that a file that cannot be read or parsed leaves a plain window and
  // not the previous dictionary's picture.
  m_picture.clear();
  m_background = QImage();
  if (!storage::ReadRegularFile(m_dataDirectory + storage::files::kBackgroundFile,
                                kMaxBackgroundFileSize, bytes)
           .ok())
    return;
  media::WmfHeader header;
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size());
  if (!media::ParseMetafile(file, header, m_picture).ok()) m_picture.clear();
}

void TDictionaryWindow::BuildBackground() {
  // Done before the tests below, as the children have to follow the window even when there is no
  // picture or the cached one still fits.
  LayoutChildren();
  if (m_picture.empty()) return;
  // Rendered once per size: a move or a resize back to the same size reuses it.
  const QSize size(std::max(1, width()), std::max(1, height()));
  if (!m_background.isNull() && m_background.size() == size) return;
  QImage image(size, QImage::Format_RGB32);
  // The picture need not cover the whole window, and a new QImage has undefined contents.
  image.fill(platform::Colours().face);
  {
    // The inner block ends the painter before the image is moved into m_background.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The picture's window goes onto the design's client area less 12 pixels
    // at the left and right and 8 at the bottom; the map takes it from there.
    // The playback's work is bounded: a hostile picture is drawn as far as
    // its budget goes, and the window still comes up at once.
    const media::BackgroundMap map(width(), height());
    PlayMetafile(painter, m_picture,
                 QRect(12, 0, media::kDesignWidth - 24, media::kDesignHeight - 8), &map);
  }
  m_background = std::move(image);
}

void TDictionaryWindow::resizeEvent(QResizeEvent* event) {
  BuildBackground();
  QWidget::resizeEvent(event);
  update();
}

void TDictionaryWindow::hideEvent(QHideEvent* event) {
  // The main window closed (not minimised): its palettes go with it.
  if (!event->spontaneous()) {
    for (TFoundInPalette* palette : {m_foundInPalette, m_historyPalette, m_resultsPalette}) {
      if (palette) palette->hide();
    }
  }
  QWidget::hideEvent(event);
}

void TDictionaryWindow::paintEvent(QPaintEvent* event) {
  if (m_firstPaint && m_foundInPalette) {
    // The palettes come up once the main window is on the screen.
    QTimer::singleShot(0, this, &TDictionaryWindow::ShowPalettesAsSaved);
  }
  QPainter painter(this);
  if (m_background.isNull()) {
    painter.fillRect(event->rect(), platform::Colours().face);
    return;
  }
  // Source and target are the same rectangle because the image is as large as the window; only the
  // part that needs painting is copied.
  painter.drawImage(event->rect(), m_background, event->rect());
}

void TDictionaryWindow::ShowHint(QWidget* target, int variant) {
  // Mouse moves arrive in great numbers, so the frame is told only when the target or its variant
  // changes.
  if (m_lastHint == std::make_pair(target, variant)) return;
  m_lastHint = {target, variant};
  if (!m_frame) return;
  QWidget* child = target;
  while (child && child != this && child->parentWidget() != this) child = child->parentWidget();
  if (child && child != this) {
    // A control's hints are numbered from its id: variant 0 is the string with the id itself,
    // variant 2 the one two numbers on. If there is no such string, the hint is cleared below.
    if (const auto hint = resources::FindResourceString(ControlIdOf(child) + variant)) {
      m_frame->SetHintText(std::string(*hint));
      return;
    }
  }
  m_frame->SetHintText(std::string());
}

void TDictionaryWindow::UpdateHint(QWidget* child, QPoint point) {
  if (child == m_wordBox || child == m_wordBox->edit()) {
    // A point in the edit is first expressed in the box's coordinates, so that the 20 pixels at
    // the left, which have a hint of their own, are the same strip for both widgets.
    const QPoint inBox = child->mapTo(m_wordBox, point);
    ShowHint(m_wordBox, inBox.x() < 20 ? 1 : 0);
  } else if (child == m_page) {
    int variant = 0;
    // Away from a link, or over a link of another kind, the entry view's general hint is used.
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
  // childAt gives the innermost widget; the loop climbs to the one directly in this window, which
  // is what UpdateHint compares with its controls.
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
  // A key the view does not take comes back here as its parent: it ends here.
  if (m_routingKey) return;
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
      // A new event is sent, as the original is still being delivered elsewhere. sendEvent returns
      // only after the view has handled it, so a local object will do, and the flag around it
      // covers the whole delivery.
      QKeyEvent copy(QEvent::KeyPress, key, modifiers);
      m_routingKey = true;
      QCoreApplication::sendEvent(m_page, &copy);
      m_routingKey = false;
      break;
    }
    default:
      break;
  }
}

void TDictionaryWindow::MoveFocus(bool forward) {
  // The order is fixed: word box, sound button, back button, entry view. Buttons that are disabled
  // or do not exist are left out, so the focus does not stop on them.
  std::vector<QWidget*> order = {m_wordBox->edit()};
  if (m_soundButton && m_soundButton->isEnabled()) order.push_back(m_soundButton);
  if (m_backButton->isEnabled()) order.push_back(m_backButton);
  order.push_back(m_page);
  QWidget* focused = QApplication::focusWidget();
  auto at = std::find(order.begin(), order.end(), focused);
  // A focus outside the list counts as being on the word box. With three widgets, backward from 0
  // gives (0 + 3 - 1) % 3 = 2, the entry view.
  std::size_t index = at == order.end() ? 0 : static_cast<std::size_t>(at - order.begin());
  index = forward ? (index + 1) % order.size() : (index + order.size() - 1) % order.size();
  order[index]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void TDictionaryWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    // Shift+Tab may come as Backtab or as Tab with the Shift modifier; both go backward.
    MoveFocus(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  // Esc in the entry (which does not take it) closes an open find bar too.
  if (event->key() == Qt::Key_Escape && m_findBar->isVisible()) {
    CloseFindBar();
    return;
  }
  // Keys that the entry view itself did not take are not sent back to it.
  const QWidget* focused = QApplication::focusWidget();
  if (focused != m_page && !m_page->isAncestorOf(focused))
    RouteKeyToEntryView(event->key(), event->modifiers());
  // The key is passed on even after the entry view has had it, so that this window's parent can
  // still act on it.
  event->ignore();
}

bool TDictionaryWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return QWidget::eventFilter(watched, event);
  // Written once, for the first paint that has an entry to show; earlier paints of an empty view
  // do not count.
  if (event->type() == QEvent::Paint && widget == m_page && !m_firstPaintLogged &&
      m_reader->currentPosition() != search::kNoWordPosition &&
      platform::TimingLog::instance().enabled()) {
    // The paint runs after this filter; the zero timer fires once it is done.
    m_firstPaintLogged = true;
    // Where the entry view and the word box are on the screen, for a probe
    // that watches the screen from outside (bench/frame_probe.cpp).
    QTimer::singleShot(0, this, [this] {
      const auto place = [](const QWidget* w) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
               std::to_string(w->width()) + "," + std::to_string(w->height());
      };
      platform::TimingLog::instance().write(
          "first-paint epoch_ms=" + std::to_string(platform::TimingLog::epochMilliseconds()) +
          " page=" + place(m_page) + " wordbox=" + place(m_wordBox));
    });
  }
  switch (event->type()) {
    case QEvent::FocusIn:
      // The point is made up: with x at 100 it lies beyond the word box's left strip, so focus by
      // keyboard gets the general hint.
      UpdateHint(widget, QPoint(100, 0));
      break;
    case QEvent::Enter:
    case QEvent::MouseMove:
      // Moves over the entry view are left to its linkStateChanged signal and to mouseMoveEvent.
      // On entering it no point is needed, because its hint depends on the link and not on the
      // place.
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
      // Taken here, before the control sees it, so that MoveFocus and not Qt's own tab order
      // decides where the focus goes.
      if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
        MoveFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
      }
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        switch (key->key()) {
          case Qt::Key_Return:
          case Qt::Key_Enter:
            // A push button answers to the space bar by itself, but to Return only as a dialog's
            // default button, so the click is made here.
            button->click();
            return true;
          // A button moves neither the focus nor the entry with these keys.
          case Qt::Key_Left:
          case Qt::Key_Right:
          case Qt::Key_Up:
          case Qt::Key_Down:
          case Qt::Key_PageUp:
          case Qt::Key_PageDown:
            return true;
          default:
            break;
        }
      }
      break;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace veltrix::page
