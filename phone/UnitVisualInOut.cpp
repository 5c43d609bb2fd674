// The call's RTP session: one packet per captured frame out, checked packets in.
#include "phone/UnitVisualInOut.h"

#include "core/UnitErrorGuard.h"
#include "core/UnitLog.h"
#include "phone/UnitCodecs.h"
#include "phone/UnitSDPObj.h"
#include "phone/UnitSipStrings.h"
#include "phone/UnitSoundInOut.h"
#include "phone/UnitTelephonyEvents.h"
#include "phone/UnitUDPClient.h"
#include "phone/UnitWaveFormat.h"

#include <QRandomGenerator>

#include <cmath>

namespace {

// Stands in for the microphone while everything is muted: low enough not to be heard,
// never pure silence, which some exchanges take for a dead line.
constexpr std::int16_t kMuteValues[] = {-1, 3, 9, 1, -10, -1, 15, 12, 9, 1};

// RTP numbers travel high byte first: 0x1234 is stored as 0x12, 0x34 on any host.
void PutBigEndian16(char *at, std::uint16_t value) {
  at[0] = static_cast<char>(value >> 8);
  at[1] = static_cast<char>(value & 0xFF);
}

void PutBigEndian32(char *at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

// Shared by the session and the socket's receive handler. The handler holds its own reference, so
// the gate outlives the session object if a datagram is still on its way.
struct TRtpReceiveGate {
  std::mutex lock;               // guards owner; held while a packet is handled
  TVisualInOut *owner = nullptr;  // null once the session stopped
};

TVisualInOut::TVisualInOut(TSipJobCallBase *job)
    : TSipVisualInOut(job), format_(std::make_unique<TWaveFormatEx>()) {}

TVisualInOut::~TVisualInOut() { CloseAll(); }

// Waits for a packet being handled, since the handler holds the gate's lock throughout. The
// handler takes that lock first and receiveLock_ second, so calling this with receiveLock_ held,
// or from within the handler, would deadlock.
void TVisualInOut::CloseGate() noexcept {
  if (!gate_) return;
  const std::lock_guard<std::mutex> hold(gate_->lock);
  gate_->owner = nullptr;
}

// The gate is shut first so that no new packet comes in, and the capture goes before the codecs
// because its data handler encodes with them. Each step has its own guard, so a failure in one
// does not keep the others from running.
void TVisualInOut::CloseAll() noexcept {
  CloseGate();
  GuardBoundary("TVisualInOut.CloseCapture", [this] { capture_.reset(); });
  GuardBoundary("TVisualInOut.ClosePlayer", [this] {
    const std::lock_guard<std::mutex> hold(receiveLock_);
    player_.reset();
  });
  GuardBoundary("TVisualInOut.ClosePopup", [this] {
    if (OnClosePopup) OnClosePopup(this);
  });
  GuardBoundary("TVisualInOut.CloseCodec", [this] {
    const std::lock_guard<std::mutex> hold(receiveLock_);
    codecs_.reset();
  });
}

// The lock keeps the player from being replaced or freed between the test and the call.
std::int64_t TVisualInOut::DroppedPlayBytes() const {
  const std::lock_guard<std::mutex> hold(receiveLock_);
  return player_ ? player_->DroppedBytes() : 0;
}

QString TVisualInOut::CodecName() const { return codecs_ ? codecs_->CodecName() : QString(); }

double TVisualInOut::CodecBitrate() const {
  return codecs_ && codecs_->Codec() ? codecs_->Codec()->Bitrate() : 0.0;
}

// Builds the session in order of dependence: codec, player, capture, and last the receive handler,
// so that a packet finds everything it needs in place. With the player already open, a further
// call just brings the talk state up to date. An error that leaves the outer guard undoes the
// opening and hangs up.
void TVisualInOut::Start() {
  if (OnClosePopup) OnClosePopup(this);
  TSipJobCallBase *job = Job();
  if (player_ && player_->Opened()) {
    SetTalking(job->Connected);
    return;
  }
  const bool started = GuardBoundary("TVisualInOut.Start", [&] {
    const TSDPObj &own = *job->LocalSDP;
    const TSDPObj &remote = *job->RemoteSDP;
    // An incoming call's own list is already reduced to what both sides have.
    const TSDPObj &chosen = job->Incoming() ? own : remote;
    payloadType_ = chosen.FirstPayloadType();
    const TSDPCodec *codec = chosen.FindCodec(payloadType_);
    ssrc_ = own.SessionID;
    sequence_ = 0;
    {
      const std::lock_guard<std::mutex> hold(receiveLock_);
      // 0 means that nothing was accepted yet, so the first packet of the session passes whatever
      // its number is.
      lastReceived_ = 0;
    }
    remotePort_ = static_cast<std::uint16_t>(remote.Port);
    remoteAddress_ = remote.Address;
    job->MediaClient().SetRemote(remoteAddress_, remotePort_);
    // Copied into the handler below, which can then compare addresses without touching this
    // object.
    const QString remoteIP = job->MediaClient().RemoteIP();

    auto codecs = std::make_unique<TCodecs>();
    // format_ goes to the codec before the player, the packet size and the capture use it, so this
    // has to stay ahead of them.
    codecs->OpenCodec(payloadType_, codec ? codec->Name : QString(), *format_);
    {
      const std::lock_guard<std::mutex> hold(receiveLock_);
      codecs_ = std::move(codecs);
    }

    TTelephonyEvents &telephony = job->CallAgent()->Telephony();
    auto player = std::make_unique<TACMOut>();
    player->SetMaxQueuedMs(kMaxPlayDelayMs);
    // Without a device that opens the call goes on without sound rather than ending.
    bool silent = false;
    if (!GuardBoundary("TVisualInOut.OpenPlayer", [&] {
          player->Open(*format_, FindWaveOutDevice(telephony.GetOutputDeviceName(), 0));
        })) {
      // Runs outside the inner guard: if even the null device does not open, the error reaches the
      // outer guard and the call ends.
      player->Open(*format_, kNullWaveDevice);
      silent = true;
    }
    {
      const std::lock_guard<std::mutex> hold(receiveLock_);
      player_ = std::move(player);
    }

    const int frameMs = codecs_->Codec()->FrameMs();
    // The timestamp step of one packet: 8000 samples per second and 20 ms give 160. Rounding
    // matters for uneven rates: 11025 and 30 ms give 330.75, so 331.
    samplesPerPacket_ = static_cast<std::uint32_t>(
        std::lround(format_->nSamplesPerSec * static_cast<double>(frameMs) / 1000.0));
    timestamp_ = static_cast<std::uint32_t>(QRandomGenerator::global()->bounded(100, 1000));
    capture_ = std::make_unique<TACMInThread>();
    capture_->SetFrameMs(frameMs);
    // Set before Open, as frames may arrive from the capture thread from then on; the numbers
    // SendPacket uses are filled in above for the same reason.
    capture_->OnData = [this](TACMInThread *, const char *data, int size) { SendPacket(data, size); };
    if (!GuardBoundary("TVisualInOut.OpenCapture", [&] {
          capture_->Open(*format_, FindWaveInDevice(telephony.GetInputDeviceName(), 0));
        })) {
      capture_->Open(*format_, kNullWaveDevice);
      silent = true;
    }

    SetTalking(job->Connected);
    if (silent) job->SetStatusText(kNoDeviceNote);
    WriteLog(QStringLiteral("SESSION STARTED %1:%2 codec=%3").arg(remoteAddress_).arg(remotePort_).arg(payloadType_));
    // A handler left from an earlier start keeps the old gate and finds it without an owner.
    CloseGate();
    gate_ = std::make_shared<TRtpReceiveGate>();
    gate_->owner = this;
    job->MediaClient().SetOnReceive([gate = gate_, remoteIP](TUDPClient *, const unsigned char *data, int length,
                                                             const QString &address, std::uint16_t port) {
      // Only the far end the call agreed on may play into it.
      if (address != remoteIP) {
        WriteLog(QStringLiteral("RTP from %1:%2 ignored").arg(address).arg(port));
        return;
      }
      const std::lock_guard<std::mutex> hold(gate->lock);
      if (gate->owner) gate->owner->ReceivePacket(data, length);
    });
  });
  if (!started) {
    // How far the attempt got is not known here, so the player and the codecs may be missing.
    GuardBoundary("TVisualInOut.StartFailed", [this] {
      capture_.reset();
      const std::lock_guard<std::mutex> hold(receiveLock_);
      if (player_) player_->Close();
      if (codecs_) codecs_->CloseCodec();
    });
    job->Hangup();
  }
  if (IsCurrent() && OnSessionStarted) OnSessionStarted(this);
}

// packet_ is reused from frame to frame: cut to the 12 header bytes, handed to the codec for the
// voice, then sent at the size it has by then. size counts bytes of 16-bit samples, so 320 bytes
// are 160 samples.
void TVisualInOut::SendPacket(const char *data, int size) {
  const auto *samples = reinterpret_cast<const std::int16_t *>(data);
  GuardBoundary("TVisualInOut.Encode", [&] {
    packet_.resize(kRtpHeaderSize);
    char *header = packet_.data();
    // RTP version 2 in the top two bits, with no padding, extension or contributing sources.
    header[0] = static_cast<char>(0x80);
    // The mask leaves the top bit, the marker, clear.
    header[1] = static_cast<char>(payloadType_ & 0x7F);
    // 0 is left out: the far end reads it as "nothing received yet".
    sequence_ = sequence_ == 65535 ? 1 : static_cast<std::uint16_t>(sequence_ + 1);
    // Counts samples, not milliseconds, and wraps around at 32 bits.
    timestamp_ += samplesPerPacket_;
    PutBigEndian16(header + 2, sequence_);
    PutBigEndian32(header + 4, timestamp_);
    PutBigEndian32(header + 8, ssrc_);
    // A muted frame is still encoded and sent, so numbering and timing run on for the far end. The
    // pattern is rebuilt when the frame length changes, not for each packet.
    if (MuteAll()) {
      const std::size_t count = static_cast<std::size_t>(size / 2);
      if (mutePattern_.size() != count) {
        mutePattern_.resize(count);
        for (std::size_t i = 0; i < count; ++i) mutePattern_[i] = kMuteValues[i % std::size(kMuteValues)];
      }
      codecs_->Encode(packet_, mutePattern_.data(), static_cast<int>(count * 2));
    } else {
      codecs_->Encode(packet_, samples, size);
    }
    Job()->MediaClient().SendBuffer(packet_.constData(), static_cast<int>(packet_.size()));
  });
  // Measures the microphone's own samples, so the meter keeps moving while muted.
  inputLevel_ = TCodecs::LevelMeter(inputLevel_.load(), samples, size);
}

// Checks the header, works out how many packets were lost, cuts away what is not voice and decodes
// the rest. receiveLock_ is held to the end, Play included, so nothing called from here may take
// it again.
bool TVisualInOut::ReceivePacket(const unsigned char *data, int length) {
  const std::lock_guard<std::mutex> hold(receiveLock_);
  if (length < kRtpHeaderSize) {
    WriteLog(QStringLiteral("Ignore rtpPacket size=") + QString::number(length));
    return false;
  }
  if ((data[0] & 0xC0) != 0x80) {
    WriteLog(QStringLiteral("Version not supported"));
    return false;
  }
  const int type = data[1] & 0x7F;
  if (type != payloadType_) {
    WriteLog(QStringLiteral("Ignore data type (%1 <> %2)").arg(type).arg(payloadType_));
    return false;
  }
  const std::uint16_t received = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
  const std::uint16_t last = lastReceived_;
  int lossCount = 0;
  // A number not above the last is late or repeated if it is close, and a fresh count if it is
  // far. After 500, both 500 and 300 are ignored, while 100 is 400 behind and accepted. A sender
  // going from 65535 to 1 passes the same way, with no loss counted.
  if (last != 0 && last >= received) {
    if (last - received <= kLateWindow) {
      WriteLog(QStringLiteral("IGNORE %1 now %2 порядок пакетов нарушен").arg(received).arg(last));
      return false;
    }
    WriteLog(QStringLiteral("Нумирация пакетов пошла с нуля"));
  } else if (last != 0 && received - last > 1) {
    // 13 after 10 means two packets missing; the decoder is told the count.
    lossCount = received - last - 1;
    WriteLog(QStringLiteral("Missed ") + QString::number(lossCount) + QStringLiteral(" packets"));
  }
  // Noted before the payload is looked at, so a packet without voice does not count as missed when
  // the next one comes.
  lastReceived_ = received;

  int start = kRtpHeaderSize;
  int size = length - kRtpHeaderSize;
  if (const int csrcCount = data[0] & 0x0F; csrcCount > 0) {
    WriteLog(QStringLiteral("CC Count ") + QString::number(csrcCount));
    // Each contributing source takes 4 bytes: with two of them the voice starts at 20 instead of
    // 12.
    start += 4 * csrcCount;
    size -= 4 * csrcCount;
  }
  if (data[0] & 0x20) {
    // The last byte of a padded packet gives the padding's length, itself included; a 4 there
    // turns 164 bytes into 160.
    const int padding = data[length - 1];
    WriteLog(QStringLiteral("Ignore ") + QString::number(padding) + QStringLiteral(" Bytes peddingData"));
    size -= padding;
  }
  if (data[0] & 0x10) {
    WriteLog(QStringLiteral("Extention present"));
    // The extension's own length says how far the voice starts behind it; none that fits
    // leaves no voice.
    if (size >= 4) {
      // The length field counts 4-byte words after the extension's own 4-byte header: 2 words make
      // 12 bytes to skip.
      const int extension = 4 + 4 * ((data[start + 2] << 8) | data[start + 3]);
      start += extension;
      size -= extension;
    } else {
      size = 0;
    }
  }
  if (data[1] & 0x80) WriteLog(QStringLiteral("Marker present"));
  // Serves all the cuts above: sources, padding or an extension claiming more than the packet
  // holds bring size to 0 or below, and the voice is not read.
  if (size <= 0) {
    WriteLog(QStringLiteral("Ignore (size < 0)"));
    return false;
  }
  if (!codecs_) return false;
  // Counted before decoding, so a packet the decoder fails on is included.
  ++decodedPackets_;
  return GuardBoundary("TVisualInOut.Decode", [&] {
    codecs_->Decode(data + start, size, lossCount,
                    [this](const std::int16_t *samples, int byteCount) { Play(samples, byteCount); });
  });
}

// Called by the decoder with receiveLock_ already held, which keeps player_ in place. Muting
// withholds the sound from the player but not from the meter.
void TVisualInOut::Play(const std::int16_t *samples, int byteCount) {
  if (!MuteAll() && player_) player_->Write(reinterpret_cast<const char *>(samples), byteCount);
  outputLevel_ = TCodecs::LevelMeter(outputLevel_.load(), samples, byteCount);
}

// Shuts down from the sources inward: capture, socket, gate, then the player. The player and
// codecs are closed or left as they are, not freed, so the dropped bytes can still be asked for
// afterwards.
void TVisualInOut::Stop() {
  WriteLog(QStringLiteral("SESSION END..."));
  if (GuardBoundary("TVisualInOut.StopCapture", [this] { capture_.reset(); })) WriteLog(QStringLiteral("IN closed"));
  // Follows the end of the capture, because SendPacket looks at the mute state for each frame and
  // would otherwise send microphone sound again.
  SetMuteAll(false);
  if (GuardBoundary("TVisualInOut.StopSocket", [this] { Job()->MediaClient().CloseSocket(); })) {
    WriteLog(QStringLiteral("UDP closed"));
  }
  CloseGate();
  // A packet already being handled when the socket closed finishes before the player goes.
  if (GuardBoundary("TVisualInOut.StopPlayer", [this] {
        const std::lock_guard<std::mutex> hold(receiveLock_);
        if (!player_) return;
        // Turns bytes into time: 3200 dropped at 16000 bytes per second are 200 ms. The rate is
        // tested because it is the divisor.
        if (const std::int64_t dropped = player_->DroppedBytes(); dropped > 0 && format_->nAvgBytesPerSec > 0) {
          WriteLog(QStringLiteral("late audio dropped: %1 ms")
                       .arg(dropped * 1000 / format_->nAvgBytesPerSec));
        }
        player_->Close();
      })) {
    WriteLog(QStringLiteral("OUT closed"));
  }
  GuardBoundary("TVisualInOut.StopTalk", [this] { SetTalking(false); });
  GuardBoundary("TVisualInOut.StopMode", [this] {
    if (IsCurrent() && OnSessionStopped) OnSessionStopped(this);
  });
}

// The number is shown just for the current call, while the popup event is raised for any incoming
// one.
void TVisualInOut::ShowIncoming() {
  TSipJobCallBase *job = Job();
  if (!job->Incoming()) return;
  if (IsCurrent()) job->CallAgent()->Telephony().SetNumber(ExtractUserPart(job->RemoteUri));
  if (OnShowIncoming) OnShowIncoming(this);
}

void TVisualInOut::SetTalking(bool talking) {
  if (talking == talkingShown_) return;
  // Stored before the event, so a handler that sets the same state again returns at once.
  talkingShown_ = talking;
  if (OnTalkStateChanged) OnTalkStateChanged(this, talking);
}
