#include "page/media.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include "app/startup.h"
#include "platform/messages.h"
#include "platform/qt_audio_output.h"
#include "storage/data_files.h"

namespace veltrix::page {

ReaderSounds::ReaderSounds(std::string dataDirectory, platform::MessageService& messages)
    : m_dataDirectory(std::move(dataDirectory)), m_messages(messages) {
  Build(std::make_unique<platform::QtAudioOutput>());
}

ReaderSounds::~ReaderSounds() {
  Stop();
}

void ReaderSounds::setOutput(std::unique_ptr<platform::AudioOutput> output) {
  Stop();
  Build(std::move(output));
}

void ReaderSounds::Build(std::unique_ptr<platform::AudioOutput> output) {
  m_player.reset();
  m_device.reset();
  m_output = std::move(output);
  m_device = std::make_unique<WaveAudioDevice>(*m_output);
  m_player = std::make_unique<SoundPlayer>(*m_device, *m_output, m_messages);
  m_player->setEightBit(app::EightBitSound);
}

void ReaderSounds::Stop() {
  if (!m_player) return;
  m_player->StopSound();
  m_player->CloseSound();
}

bool ReaderSounds::PlayEntrySound(bool play, int document, int entry) {
  Stop();
  // The recordings are data of the data directory, wherever the reader runs.
  const std::string base = m_dataDirectory + storage::files::EntryRecordingBase(document, entry);
  if (!CanOpenForReading(base + ".wav")) return false;
  if (play && m_player->OpenSound(base)) m_player->PlaySound("0");
  return true;
}

TviewerDialog::TviewerDialog(QWidget* parent, QImage picture)
    : QDialog(parent), m_picture(std::move(picture)) {
  setWindowTitle(QStringLiteral("Large View"));
  setFixedSize(kWidth, kHeight);
  if (parent) move(parent->mapToGlobal(QPoint(24, 43)));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setGeometry((kWidth - 75) / 2, kHeight - 33, 75, 23);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

QPoint TviewerDialog::pictureOrigin() const {
  // Signed: a picture larger than the dialog is cut equally on both sides.
  return QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2);
}

void TviewerDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (m_picture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(pictureOrigin(), m_picture);
}

}  // namespace veltrix::page
