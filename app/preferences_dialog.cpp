/*
 * Lets the user choose what is kept at exit and how the page is coloured. The constructor fills
 * the controls from PreferencesSetup. Both ways out read them back through choices() and give the
 * result to PreferencesClose, whose flag tells OK from Cancel, before QDialog ends the dialog.
 */
#include "app/preferences_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/dialog_units.h"

namespace veltrix::app {

TPreferencesDialog::TPreferencesDialog(QWidget* parent, Settings& settings)
    : QDialog(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Preferences"));
  // Set before the units are made, as these are taken from font(); the other way round the layout
  // would follow the default font.
  setFont(platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8));
  const platform::DialogUnits du(font());
  // Beyond the original dialog: a row for the page's colours above the buttons.
  setFixedSize(du.size(116, 82));

  auto* group = new QGroupBox(QStringLiteral("Save On Exit:"), this);
  du.place(group, 4, 3, 108, 39);
  m_windowPosition = new QCheckBox(QStringLiteral("&Window Size and Position"), this);
  m_windowPosition->setObjectName(QString::number(kSaveWindowPosBox));
  du.place(m_windowPosition, 11, 15, 103, 12);
  m_history = new QCheckBox(QStringLiteral("&History"), this);
  m_history->setObjectName(QString::number(kSaveHistoryBox));
  du.place(m_history, 11, 27, 60, 12);
  auto* pageLabel = new QLabel(QStringLiteral("&Page:"), this);
  du.place(pageLabel, 5, 47, 26, 10);
  m_pageColours = new QComboBox(this);
  m_pageColours->addItems(
      {QStringLiteral("Follow the desktop"), QStringLiteral("Light"), QStringLiteral("Dark")});
  pageLabel->setBuddy(m_pageColours);
  du.place(m_pageColours, 32, 45, 80, 13);
  // Where its longest choice needs more room, the box grows to the left (it
  // ends with the group box above it) and the label keeps what is left.
  if (const int needed = m_pageColours->sizeHint().width(); needed > m_pageColours->width()) {
    QRect box = m_pageColours->geometry();
    // QRect::right() is the last pixel inside, hence the 1: right 199 and 120 needed give left 80,
    // a width of exactly 120.
    box.setLeft(box.right() + 1 - needed);
    m_pageColours->setGeometry(box);
    QRect label = pageLabel->geometry();
    label.setRight(std::max(label.left(), box.left() - 3));
    pageLabel->setGeometry(label);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  du.place(ok, 5, 64, 50, 14);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  du.place(cancel, 62, 64, 50, 14);
  connect(ok, &QPushButton::clicked, this, &TPreferencesDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TPreferencesDialog::reject);

  const PreferencesChoices choices = PreferencesSetup(m_settings);
  m_windowPosition->setChecked(choices.SaveWindowPos);
  m_history->setChecked(choices.SaveHistory);
  // A stored number above 2 has no entry in the list and falls back to the first choice.
  m_pageColours->setCurrentIndex(choices.PageColours <= 2 ? choices.PageColours : 0);
}

PreferencesChoices TPreferencesDialog::choices() const {
  // The index is -1 when nothing is selected; without the max the cast would make it 255.
  return {m_windowPosition->isChecked(), m_history->isChecked(),
          static_cast<std::uint8_t>(std::max(0, m_pageColours->currentIndex()))};
}

void TPreferencesDialog::accept() {
  PreferencesClose(m_settings, true, choices());
  QDialog::accept();
}

// Escape and the window's close button end here too, as QDialog turns both into reject().
void TPreferencesDialog::reject() {
  PreferencesClose(m_settings, false, choices());
  QDialog::reject();
}

}  // namespace veltrix::app
