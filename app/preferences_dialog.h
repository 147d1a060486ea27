#pragma once
// Preferences (dialog 9500): what the reader remembers at close.

#include <QDialog>

#include "app/settings.h"

class QCheckBox;
class QComboBox;

namespace veltrix::app {

inline constexpr int kPreferencesDialog = 9500;
// The box ids also serve as object names, in decimal, so a box can be found by number.
inline constexpr int kSaveWindowPosBox = 9501;
inline constexpr int kSaveHistoryBox = 9502;

class TPreferencesDialog final : public QDialog {
  Q_OBJECT

 public:
  TPreferencesDialog(QWidget* parent, Settings& settings);

  QCheckBox* windowPositionBox() const { return m_windowPosition; }
  QCheckBox* historyBox() const { return m_history; }
  // The page's colours: "Follow the desktop", "Light", "Dark" (the
  // settings' PageColours numbers, in that order).
  QComboBox* pageColoursBox() const { return m_pageColours; }

  void accept() override;
  void reject() override;

 private:
  Settings& m_settings;
  QCheckBox* m_windowPosition;
  QCheckBox* m_history;
  QComboBox* m_pageColours;
  PreferencesChoices choices() const;
};

}  // namespace veltrix::app
