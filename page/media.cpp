/*
 * Plays an entry's recordings and spoken text through one shared audio output, and shows an
 * entry's picture in a fixed-size dialog. Recordings go through the sound player and speech goes
 * straight to the output, so either one stops whatever plays before it starts. The dialog derives
 * its size and position from the picture, the window frame and the screen: first with a guessed
 * frame while it is built, then again when it is shown if the real frame differs.
 */
#include "page/media.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

#include "app/startup.h"
#include "platform/messages.h"
#include "page/speech.h"
#include "platform/loaded_audio_output.h"
#include "storage/data_files.h"

namespace veltrix::page {

ReaderSounds::ReaderSounds(std::string dataDirectory, platform::MessageService& messages)
    : m_dataDirectory(std::move(dataDirectory)), m_messages(messages) {
  Build(std::make_unique<platform::LoadedAudioOutput>());
}

ReaderSounds::~ReaderSounds() {
  Stop();
}

void ReaderSounds::setOutput(std::unique_ptr<platform::AudioOutput> output) {
  Stop();
  Build(std::move(output));
}

void ReaderSounds::Build(std::unique_ptr<platform::AudioOutput> output) {
  // The player refers to the device and the output, and the device to the output, so they are
  // released in that order before the output is replaced.
  m_player.reset();
  m_device.reset();
  m_output = std::move(output);
  m_device = std::make_unique<WaveAudioDevice>(*m_output);
  m_player = std::make_unique<SoundPlayer>(*m_device, *m_output, m_messages);
  m_player->setEightBit(app::EightBitSound);
}

void ReaderSounds::Stop() {
  StopSpeaking();
  if (!m_player) return;
  m_player->StopSound();
  m_player->CloseSound();
}

bool ReaderSounds::PlayRecording(const std::string& recording) {
  Stop();
  // The recordings are data of the data directory, wherever the reader runs.
  const std::string base = m_dataDirectory + recording;
  // The check needs the full file name, while the player is given the name without its extension.
  // True means that the file can be read, even when opening or playing it then fails.
  if (!CanOpenForReading(base + ".wav")) return false;
  if (m_player->OpenSound(base)) m_player->PlaySound("0");
  return true;
}

namespace {

// The frame a window manager gives the dialog, until the window knows its own.
QMargins EstimatedFrame(const QWidget& widget) {
  const int border = 4;
  return QMargins(border, widget.style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border,
                  border);
}

QRect AvailableScreen(const QWidget& widget) {
  const QScreen* screen = widget.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
}

}  // namespace

bool ReaderSounds::Speak(std::string_view utf8) {
  Stop();
  std::optional<SpokenSound> sound = page::Speak(utf8, kDictionaryVoice);
  if (!sound || !m_output->Start(sound->format, std::move(sound->frames))) return false;
  // Speech bypasses m_player, so this flag is what tells StopSpeaking that the output itself must
  // be stopped.
  m_speaking = true;
  return true;
}

bool ReaderSounds::Speaking() {
  // Speech that ran to its end is noticed here, when somebody asks; until then the flag stays set.
  if (m_speaking && !m_output->Playing()) m_speaking = false;
  return m_speaking;
}

void ReaderSounds::StopSpeaking() {
  if (!m_speaking) return;
  m_speaking = false;
  if (m_output) m_output->Stop();
}

TviewerDialog::TviewerDialog(QWidget* parent, QImage picture)
    : QDialog(parent), m_picture(std::move(picture)), m_ok(new QPushButton(QStringLiteral("OK"), this)) {
  setWindowTitle(QStringLiteral("Large View"));
  m_ok->setObjectName(QStringLiteral("ok"));
  m_ok->setDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  if (parent) move(parent->mapToGlobal(QPoint(24, 43)));
  fit(EstimatedFrame(*this));
}

QSize TviewerDialog::ClientSizeFor(QSize picture, QMargins frame, QSize available) {
  const QSize outside(frame.left() + frame.right(), frame.top() + frame.bottom());
  // With a frame of 4, 28, 4, 4 the inside starts at 423 x 319. A 600 x 400 picture needs 616 x
  // 447 and gets it if the screen has room.
  QSize client = QSize(kWidth, kHeight) - outside;
  if (!picture.isEmpty())
    client = client.expandedTo(picture + QSize(2 * kMargin, kMargin + kButtonStrip));
  // At least the button fits; at most the screen's free area.
  client = client.boundedTo(available - outside);
  return client.expandedTo(QSize(kButtonWidth + 2 * kMargin, kButtonStrip + kMargin));
}

void TviewerDialog::fit(QMargins frame) {
  const QRect screen = AvailableScreen(*this);
  const QSize client = ClientSizeFor(m_picture.size(), frame, screen.size());
  setFixedSize(client);
  m_ok->setGeometry((client.width() - kButtonWidth) / 2, client.height() - kMargin - kButtonHeight,
                    kButtonWidth, kButtonHeight);
  // The whole window on the screen: moved up or left where it would overhang.
  QPoint at = pos();
  // std::clamp needs a lower bound no greater than the upper one, hence the inner std::max: a
  // window too large for the screen keeps its left edge in view. Qt's right() is the last pixel
  // inside, hence the + 1.
  at.setX(std::clamp(at.x(), screen.left() + frame.left(),
                     std::max(screen.left() + frame.left(),
                              screen.right() + 1 - frame.right() - client.width())));
  at.setY(std::clamp(at.y(), screen.top() + frame.top(),
                     std::max(screen.top() + frame.top(),
                              screen.bottom() + 1 - frame.bottom() - client.height())));
  move(at);
}

void TviewerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Now the window knows the frame it was given.
  if (windowHandle() && windowHandle()->frameMargins() != EstimatedFrame(*this))
    fit(windowHandle()->frameMargins());
}

QRect TviewerDialog::pictureArea() const {
  return QRect(0, 0, width(), std::max(0, height() - kButtonStrip));
}

QPoint TviewerDialog::pictureOrigin() const {
  // Signed: a picture larger than its area is cut equally on both sides.
  const QRect area = pictureArea();
  // The strip's own top margin already separates picture and button. In a 616 x 447 window a 600 x
  // 400 picture starts at (8, 8) and ends where the strip begins, at 408.
  return QPoint((area.width() - m_picture.width()) / 2,
                kMargin / 2 + (area.height() - m_picture.height()) / 2);
}

void TviewerDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (m_picture.isNull()) return;
  QPainter painter(this);
  painter.setClipRect(pictureArea());
  painter.drawImage(pictureOrigin(), m_picture);
}

}  // namespace veltrix::page
