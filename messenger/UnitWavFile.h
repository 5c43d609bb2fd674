// Reading of the sound files the program plays: RIFF/WAVE with PCM samples, 8 or 16 bits,
// mono or stereo, at any rate. The files come from the user's folder or settings, so every
// size read from them is checked against what the file really holds.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A decoded sound: interleaved signed 16-bit samples, whatever the file held.
struct TWavSound {
  int Channels = 0;
  int SampleRate = 0;
  int BitsPerSample = 0;  // as stored in the file (8 or 16)
  std::vector<std::int16_t> Samples;

  std::int64_t Frames() const {
    return Channels > 0 ? static_cast<std::int64_t>(Samples.size()) / Channels : 0;
  }
};

// Larger files are refused before they are read: a message or call sound is seconds long.
inline constexpr std::int64_t MaxWavFileSize = 64 * 1024 * 1024;

// Decodes the bytes of a .wav file; throws Exception with the reason (and the source's
// name, when given) when they are not a sound it can play. A data chunk cut short (an
// interrupted copy) keeps its whole frames.
TWavSound ReadWavData(const QByteArray &bytes, const QString &source = {});
// Reads and decodes the file; throws Exception naming the file on any failure.
TWavSound LoadWavFile(const QString &fileName);
