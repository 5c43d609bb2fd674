// The slot a message-server connection encrypts through once a login has switched the
// cipher on: the connection owns one, the login keys it, and the protocol primitives
// run every byte that crosses the socket through it.
#pragma once

#include <QtGlobal>

// Both directions advance independently, each keeping its own stream position.
class TSessionCipher {
 public:
  virtual ~TSessionCipher() = default;
  virtual void EncryptOut(const char *in, char *out, qsizetype length) = 0;
  virtual void DecryptIn(const char *in, char *out, qsizetype length) = 0;
};
