// A stand-in iLBC library of the reference interface, built for the tests only: its
// decoder's output tells which frames were concealed and which were read, and it touches
// the whole instance blocks so that a short block shows.
#include <cmath>
#include <cstring>

namespace {
constexpr int kFrameSamples = 240;
constexpr int kFrameBytes = 50;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) short initEncode(void *instance, int mode) {
  std::memset(instance, 0xA5, 1376);
  return mode == 30 ? 1 : -1;
}

// The frame's bytes are the low bytes of its first 50 samples.
__attribute__((visibility("default"))) void iLBC_encode(unsigned char *bytes, float *block,
                                                        void * /*instance*/) {
  for (int i = 0; i < kFrameBytes; ++i) bytes[i] = static_cast<unsigned char>(static_cast<int>(block[i]) & 0xFF);
}

__attribute__((visibility("default"))) short initDecode(void *instance, int mode, int enhancer) {
  std::memset(instance, 0x5A, 4028);
  return mode == 30 && enhancer == 1 ? 1 : -1;
}

// A lost frame plays -7 throughout; a read one repeats its bytes, and a frame starting
// with 0xFF gives values outside the 16-bit range, a half and a NaN.
__attribute__((visibility("default"))) void iLBC_decode(float *decoded, unsigned char *bytes,
                                                        void * /*instance*/, int mode) {
  for (int i = 0; i < kFrameSamples; ++i)
    decoded[i] = mode == 0 ? -7.0f : static_cast<float>(bytes[i % kFrameBytes]);
  if (mode == 1 && bytes[0] == 0xFF) {
    decoded[0] = 1.0e6f;
    decoded[1] = -1.0e6f;
    decoded[2] = 2.5f;
    decoded[3] = NAN;
  }
}
}
