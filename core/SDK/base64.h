// Base64 of RFC 4648 with "=" padding and no line breaks; the decoder is lenient
// about foreign characters because encoded blocks arrive wrapped by other programs.
#pragma once

#include <QByteArray>

QByteArray Base64Encode(const QByteArray &bytes);

// Skips characters outside the alphabet, stops at the first padding, drops an
// incomplete final group.
QByteArray Base64Decode(const QByteArray &text);
