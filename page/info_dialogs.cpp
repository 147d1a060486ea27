#include "page/info_dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

#include "document/entry_view.h"
#include "platform/dialog_units.h"
#include "platform/reader_colours.h"
#include "resources/images.h"
#include "storage/data_files.h"

namespace veltrix::page {

namespace {

// Pixels between the abbreviation key's page and the dialog's edge or button.
constexpr int kPageMargin = 6;

// The about box's counter: 0, 2 and 4 wait for a qualifying double-click,
// 1 and 3 for the box to close.
int g_hiddenBoxCounter = 0;

platform::DialogUnits SetUpDialog(QDialog& dialog, int id, const QString& caption, int width,
                                  int height) {
  dialog.setObjectName(QString::number(id));
  dialog.setWindowTitle(caption);
  dialog.setFont(platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8));
  // The units are measured from the dialog's font, so the font has to be set before this line.
  const platform::DialogUnits du(dialog.font());
  dialog.setFixedSize(du.size(width, height));
  return du;
}

QPushButton* AddOk(QDialog& dialog, const platform::DialogUnits& du, int left, int top,
                   int width = 50) {
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  du.place(ok, left, top, width, 14);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  return ok;
}

QLabel* AddText(QWidget* parent, const platform::DialogUnits& du, const QString& text, int left,
                int top, int width, int height) {
  auto* label = new QLabel(text, parent);
  du.place(label, left, top, width, height);
  return label;
}

}  // namespace

TAbbreviationListDialog::TAbbreviationListDialog(QWidget* parent,
                                                 platform::MessageService& messages,
                                                 const std::string& dataDirectory,
                                                 storage::TDataBase* archive)
    : QDialog(parent) {
  const platform::DialogUnits du =
      SetUpDialog(*this, kAbbreviationDialogId, QStringLiteral("Abbreviation Key"), 227, 159);
  m_page = new document::TDictionaryPage(this, messages, dataDirectory);
  QPushButton* ok = AddOk(*this, du, 172, 140);
  // The page's pixels fit the template's units in the template's font; in a
  // font of smaller units it ends inside the dialog and above its button.
  QRect page(8, 8, 383, 213);
  // QRect's right edge is its last pixel, so the rectangle starts with right 390 and bottom 220.
  // In a dialog 340 pixels wide the right edge becomes 340 - 1 - 6 = 333, which leaves six pixels
  // free, 334 to 339.
  page.setRight(std::min(page.right(), width() - 1 - kPageMargin));
  page.setBottom(std::min(page.bottom(), ok->geometry().top() - 1 - kPageMargin));
  m_page->setGeometry(page);
  m_page->SetBorderStyle(platform::Border3D::kSunkenFrame);
  m_page->setBordered(true);
  m_page->ShowDocumentEntry(storage::files::kAbbreviationsDocument, 1, archive);
}

TCopyrightDialog::TCopyrightDialog(QWidget* parent, platform::MessageService& messages,
                                   const std::string& dataDirectory, storage::TDataBase* archive)
    : QDialog(parent) {
  const platform::DialogUnits du =
      SetUpDialog(*this, kCopyrightDialogId, QStringLiteral("Copyright Information"), 170, 170);
  // Created before the page, so that the page, a later sibling, is stacked above it and not hidden
  // behind it.
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  du.place(frame, 5, 8, 159, 132);
  m_page = new document::TDictionaryPage(this, messages, dataDirectory);
  // Inside the frame whatever the dialog font's units: the template's pixels
  // fit the frame in the template's font only.
  const QRect inside = frame->geometry().adjusted(2, 2, -2, -2);
  QRect page(10, 14, 276, 213);
  page.setLeft(std::max(page.left(), inside.left()));
  page.setTop(std::max(page.top(), inside.top()));
  page.setRight(std::min(page.right(), inside.right()));
  // Unlike the other edges, the bottom is the frame's in either direction, so the page also grows
  // when the frame reaches below the template's 226.
  page.setBottom(inside.bottom());
  m_page->setGeometry(page);
  m_page->SetBackground(platform::Colours().face);
  AddOk(*this, du, 109, 148);
  m_page->ShowDocumentEntry(storage::files::kCopyrightDocument, 2, archive);
}

TAboutDialog::TAboutDialog(QWidget* parent, ModalRunner runner)
    : QDialog(parent), m_runner(std::move(runner)) {
  const platform::DialogUnits du =
      SetUpDialog(*this, kAboutDialogId, QStringLiteral("About ..."), 214, 63);
  m_icon = new QLabel(this);
  m_icon->setObjectName(QString::number(kAboutIconId));
  m_icon->setPixmap(resources::LoadIconPixmap(resources::kIconAbout));
  du.place(m_icon, 2, 2, 18, 20);
  m_icon->installEventFilter(this);
  AddText(this, du, QString::fromUtf8("Orvandel's Tervane Dictionary\u00AE on Veltrix\u00AE"), 26,
          4, 180, 10);
  AddText(this, du, QStringLiteral("Version 2.1"), 26, 18, 181, 9)
      ->setObjectName(QStringLiteral("22001"));
  AddText(this, du, QString::fromUtf8("Copyright \u00A9 2026 Orvandel Press"), 26, 30, 181, 10);
  AddOk(*this, du, 89, 45, 40);
}

// Runs when the box is destroyed, not when it is hidden, so one box must be gone before the next
// opens for the count to hold.
TAboutDialog::~TAboutDialog() {
  // Closing the box moves a started sequence on; anything else starts it again.
  if (g_hiddenBoxCounter == 1 || g_hiddenBoxCounter == 3) {
    ++g_hiddenBoxCounter;
  } else {
    g_hiddenBoxCounter = 0;
  }
}

int TAboutDialog::hiddenBoxCounter() {
  return g_hiddenBoxCounter;
}

void TAboutDialog::resetHiddenBoxCounter() {
  g_hiddenBoxCounter = 0;
}

void TAboutDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_icon->geometry().contains(event->position().toPoint())) {
    IconDoubleClicked(event->modifiers());
    return;
  }
  QDialog::mouseDoubleClickEvent(event);
}

bool TAboutDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_icon && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      IconDoubleClicked(mouse->modifiers());
      // Consumed here, so that the same double-click cannot go on to the box's own handler and be
      // counted twice.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// In a full sequence the first click takes 0 to 1 and closing makes it 2, the second opening makes
// it 3 and then 4, and the third click finds 4 and opens the team box. A second qualifying click
// in one opening finds 1 or 3 and ends the sequence. A click without Shift or Ctrl leaves the
// counter alone.
void TAboutDialog::IconDoubleClicked(Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) return;
  if (g_hiddenBoxCounter == 1 || g_hiddenBoxCounter == 3) {
    g_hiddenBoxCounter = 0;
    return;
  }
  if (g_hiddenBoxCounter != 4) {
    ++g_hiddenBoxCounter;
    return;
  }
  // Cleared before the team box runs, so closing the about box afterwards finds 0 and the sequence
  // has to start anew.
  g_hiddenBoxCounter = 0;
  QDialog team(this);
  const platform::DialogUnits du = SetUpDialog(team, kDevelopmentTeamDialogId,
                                               QStringLiteral("About Development Team"), 195, 106);
  auto* group = new QGroupBox(&team);
  du.place(group, 5, 3, 184, 78);
  AddText(&team, du, QStringLiteral("Programming:"), 12, 13, 60, 8);
  AddText(&team, du, QStringLiteral("The Veltrix reader team"), 22, 25, 136, 8);
  AddText(&team, du, QStringLiteral("Design:"), 12, 39, 60, 8);
  AddText(&team, du, QStringLiteral("Orvandel Press, editorial"), 22, 52, 136, 8);
  AddText(&team, du, QStringLiteral("Orvandel Press, pictures and sound"), 22, 65, 136, 8);
  AddOk(team, du, 72, 87);
  // The team box lives on this call's stack, so a runner must be done with it when it returns.
  if (m_runner) {
    m_runner(team);
  } else {
    team.exec();
  }
}

}  // namespace veltrix::page
