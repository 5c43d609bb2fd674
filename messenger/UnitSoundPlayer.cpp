#include "messenger/UnitSoundPlayer.h"

#include <atomic>

#include "core/UnitLog.h"
#include "messenger/UnitPortAudioPlayer.h"

void TNullSoundPlayer::PlayFileAsync(const QString &fileName) {
  played_.append(fileName);
  current_ = fileName;
}

void TNullSoundPlayer::Stop() {
  ++stopCount_;
  current_.clear();
}

std::unique_ptr<TSoundPlayer> CreateSoundPlayer() {
  QString reason;
  if (std::unique_ptr<TSoundPlayer> player = TPortAudioPlayer::Create(&reason)) return player;
  // Every window that plays sounds asks for a player; one line says why all are silent.
  static std::atomic_flag logged = ATOMIC_FLAG_INIT;
  if (!logged.test_and_set())
    WriteLog(
        QStringLiteral("Нет устройства вывода звука (%1): звуки не воспроизводятся").arg(reason));
  return std::make_unique<TNullSoundPlayer>();
}
