// The audio of one call as RTP over the call's media socket: capture, encoding and one
// packet per codec frame out; packet checks, decoding and playback in; the two levels of
// the phone's meters. The windows it drives (incoming-call popup, phone window, the
// controller's mode) live above this layer and are reached through its events.
//
//   Idle --Start--> Running (capture thread sends, receive thread plays) --Stop--> Idle
#pragma once

#include "phone/UnitSipCalls.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TACMInThread;
class TACMOut;
class TCodecs;
struct TWaveFormatEx;
struct TRtpReceiveGate;

class TVisualInOut : public TSipVisualInOut {
 public:
  static constexpr int kRtpHeaderSize = 12;
  // Numbers at most this far behind the last accepted one are late or repeated packets.
  static constexpr int kLateWindow = 256;
  // Received sound waits at most this long to play; a far end that sends faster than
  // real time loses its oldest sound instead of making the call late and memory grow.
  static constexpr int kMaxPlayDelayMs = 300;
  // The status of a call whose sound devices would not open.
  static inline const QString kNoDeviceNote =
      QStringLiteral("Разговор без звука: звуковое устройство не открылось");

  explicit TVisualInOut(TSipJobCallBase *job);
  ~TVisualInOut() override;

  void Start() override;
  void Stop() override;
  void ShowIncoming() override;

  // The capture thread's data handler: one captured frame becomes one packet.
  void SendPacket(const char *data, int size);
  // The media socket's receive handler; true when the packet went to the decoder.
  bool ReceivePacket(const unsigned char *data, int length);

  int PayloadType() const { return payloadType_; }
  // Packets handed to the decoder, and received sound dropped for coming too fast.
  int DecodedPackets() const { return decodedPackets_.load(); }
  std::int64_t DroppedPlayBytes() const;
  int InputLevel() const { return inputLevel_.load(); }
  int OutputLevel() const { return outputLevel_.load(); }
  bool TalkingShown() const { return talkingShown_; }
  // The open codec's name and nominal rate for the status line; empty/0 when none.
  QString CodecName() const;
  double CodecBitrate() const;

  // For the windows above: the incoming-call popup to show and to close, the talk state
  // (on once the call is connected), and the session's start and end (the controller's
  // talking and idle modes). All on the GUI thread.
  std::function<void(TVisualInOut *sender)> OnShowIncoming;
  std::function<void(TVisualInOut *sender)> OnClosePopup;
  std::function<void(TVisualInOut *sender, bool talking)> OnTalkStateChanged;
  std::function<void(TVisualInOut *sender)> OnSessionStarted;
  std::function<void(TVisualInOut *sender)> OnSessionStopped;

 private:
  void SetTalking(bool talking);
  void Play(const std::int16_t *samples, int byteCount);
  void CloseAll() noexcept;
  void CloseGate() noexcept;

  std::unique_ptr<TCodecs> codecs_;
  std::unique_ptr<TWaveFormatEx> format_;
  std::unique_ptr<TACMOut> player_;
  std::unique_ptr<TACMInThread> capture_;
  int payloadType_ = -1;
  QString remoteAddress_;
  std::uint16_t remotePort_ = 0;
  // Capture thread only while it runs.
  std::uint16_t sequence_ = 0;
  std::uint32_t timestamp_ = 0;
  std::uint32_t ssrc_ = 0;
  std::uint32_t samplesPerPacket_ = 0;
  QByteArray packet_;
  std::vector<std::int16_t> mutePattern_;
  // Receive thread only; the lock is held through each packet so that Stop can wait for
  // one still being handled after the socket closed.
  mutable std::mutex receiveLock_;
  // The receive handler reaches us only through here: a datagram already past the socket
  // when it closed finds the gate shut instead of a freed companion.
  std::shared_ptr<TRtpReceiveGate> gate_;
  std::uint16_t lastReceived_ = 0;
  std::atomic<int> decodedPackets_{0};
  std::atomic<int> inputLevel_{0};
  std::atomic<int> outputLevel_{0};
  bool talkingShown_ = false;
};
