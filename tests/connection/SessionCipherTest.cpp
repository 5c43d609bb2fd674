/*
 * Checks the client's stream cipher and RSA block against the peer's own implementations. The
 * peer's RC4 is first held to a fixed vector and then serves as the reference; RSA output is
 * judged by decrypting it with the peer's key pair. The stream cipher needs its key set first and
 * ResetStreams after it, which starts both directions at position 0.
 */
#include <gtest/gtest.h>

#include "tests/peers/PeerCrypto.h"
#include "connection/UnitRC4crypt.h"
#include "connection/UnitRSAcrypt.h"

TEST(SessionCipher, PeerRc4MatchesTheKnownVector) {
  PeerRC4 rc4;
  rc4.Key("Key");
  EXPECT_EQ(rc4.Applied("Plaintext").toHex(), "bbf316e8d940af0ad3");
}

TEST(SessionCipher, DirectionsAdvanceApartAndResetRestartsBoth) {
  TRC4crypt cipher;
  const QByteArray key = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
  cipher.SetSessionKey(key);
  cipher.ResetStreams();
  PeerRC4 reference;
  reference.Key(key);
  const QByteArray plain = "command byte and body";

  QByteArray out = plain;
  cipher.EncryptOut(out.constData(), out.data(), out.size());
  EXPECT_EQ(out, reference.Applied(plain));
  // The receive state has not moved: it still starts at position 0.
  QByteArray in = out;
  cipher.DecryptIn(in.constData(), in.data(), in.size());
  EXPECT_EQ(in, plain);

  cipher.ResetStreams();
  // Without the reset the outgoing key stream would go on at position 21, the length of plain, and
  // the bytes would differ.
  QByteArray again = plain;
  cipher.EncryptOut(again.constData(), again.data(), again.size());
  EXPECT_EQ(again, out);
}

TEST(SessionCipher, NewKeyIsRandomWithoutId) {
  TRC4crypt cipher;
  EXPECT_EQ(cipher.SessionKey(), QByteArray(kSessionKeySize, '\0'));
  // A nonzero id is set first so that the 0 below proves NewKey dropped it.
  cipher.SetKeyId(42);
  cipher.NewKey();
  const QByteArray first = cipher.SessionKey();
  EXPECT_EQ(cipher.KeyId(), 0);
  cipher.NewKey();
  EXPECT_NE(cipher.SessionKey(), first);
  EXPECT_NE(first, QByteArray(kSessionKeySize, '\0'));
}

TEST(SessionCipher, RsaBlockDecryptsWithThePeersKeyAndPaddingVaries) {
  PeerRsaKeyPair pair;
  TRSAcrypt rsa;
  QByteArray out;
  EXPECT_EQ(rsa.Encrypt("x", out), 0);
  rsa.SetPublicKey(pair.Modulus().left(100));
  EXPECT_FALSE(rsa.HasKey());

  // Only the leading modulus bytes count and the rest is ignored, while the 100-byte piece above
  // was refused.
  rsa.SetPublicKey(pair.Modulus() + QByteArray("trailing bytes of the block"));
  const QByteArray plain = QByteArray(32, 'p') + QByteArray(16, 'k');
  ASSERT_EQ(rsa.Encrypt(plain, out), kRsaModulusSize);
  EXPECT_EQ(pair.Decrypt(out), plain);
  QByteArray second;
  ASSERT_EQ(rsa.Encrypt(plain, second), kRsaModulusSize);
  EXPECT_NE(second, out);
  // Ten bytes are too few for the padding, so nothing is encrypted and the result is 0.
  EXPECT_EQ(rsa.Encrypt(QByteArray(kRsaModulusSize - 10, 'z'), out), 0);
}
