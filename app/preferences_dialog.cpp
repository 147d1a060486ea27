/*
 * Lays out the Preferences dialog and moves its two choices between the check boxes and the
 * settings. The constructor fills the boxes through PreferencesSetup. Closing either way passes
 * their state to PreferencesClose, with a flag that tells OK from Cancel.
 */
#include "app/preferences_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "platform/dialog_units.h"

namespace veltrix::app {

TPreferencesDialog::TPreferencesDialog(QWidget* parent, Settings& settings)
    : QDialog(parent), m_settings(settings) {
  setWindowTitle(QStringLiteral("Preferences"));
  // The font has to be set before the dialog units are made from it, since the sizes and positions
  // below are measured in them.
  setFont(platform::DialogUnits::dialogFont(QStringLiteral("MS Sans Serif"), 8));
  const platform::DialogUnits du(font());
  setFixedSize(du.size(116, 64));

  // The group box is a sibling of the check boxes and is created first, so that they lie above it.
  auto* group = new QGroupBox(QStringLiteral("Save On Exit:"), this);
  du.place(group, 4, 3, 108, 39);
  m_windowPosition = new QCheckBox(QStringLiteral("&Window Size and Position"), this);
  m_windowPosition->setObjectName(QString::number(kSaveWindowPosBox));
  du.place(m_windowPosition, 11, 15, 103, 12);
  m_history = new QCheckBox(QStringLiteral("&History"), this);
  m_history->setObjectName(QString::number(kSaveHistoryBox));
  du.place(m_history, 11, 27, 60, 12);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  du.place(ok, 5, 46, 50, 14);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  du.place(cancel, 62, 46, 50, 14);
  connect(ok, &QPushButton::clicked, this, &TPreferencesDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TPreferencesDialog::reject);

  const PreferencesChoices choices = PreferencesSetup(m_settings);
  m_windowPosition->setChecked(choices.SaveWindowPos);
  m_history->setChecked(choices.SaveHistory);
}

void TPreferencesDialog::accept() {
  PreferencesClose(m_settings, true, {m_windowPosition->isChecked(), m_history->isChecked()});
  QDialog::accept();
}

// QDialog also calls this for the Escape key and the window's close button, so those count as
// Cancel.
void TPreferencesDialog::reject() {
  PreferencesClose(m_settings, false, {m_windowPosition->isChecked(), m_history->isChecked()});
  QDialog::reject();
}

}  // namespace veltrix::app
