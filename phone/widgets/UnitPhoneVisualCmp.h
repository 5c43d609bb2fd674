// The phone window's own small controls: the skinned key TWTKeyButton with the skin all
// keys share (TWTOvantPhoneKeyTheme), and the status line TStatusLabel that shows the
// registration or the call on the left and the rate, codec and device on the right.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include "controls/UnitWTButtons.h"

// The two key bitmaps, each two frames side by side: up and pressed.
class TWTOvantPhoneKeyTheme {
 public:
  TWTOvantPhoneKeyTheme();
  const QImage &Normal() const { return normal_; }
  const QImage &Small() const { return small_; }
  QSize NormalFrame() const { return normalFrame_; }
  QSize SmallFrame() const { return smallFrame_; }

 private:
  QImage normal_, small_;
  QSize normalFrame_, smallFrame_;
};

TWTOvantPhoneKeyTheme *AcquireKeyTheme();
void ReleaseKeyTheme();

class TWTKeyButton : public TWTButton {
 public:
  // The key's own key code.
  explicit TWTKeyButton(QWidget *parent = nullptr, int code = 0);
  ~TWTKeyButton() override;

  bool SmallStyle() const { return smallStyle_; }
  void SetSmallStyle(bool on);
  int Code() const { return code_; }

  void DrawButtonFace(QPainter &canvas, QStyle *theme, const QRect &rect, QRect &contentRect, TColor color,
                      bool enabled, bool defaulted, bool hot, bool pressed) override;

 private:
  TWTOvantPhoneKeyTheme *theme_;  // shared, one reference
  bool smallStyle_ = false;
  int code_;
};

// The content rectangle of a key: the caption and image go there.
QRect KeyContentRect(const QRect &rect, bool smallStyle, bool pressed);

class TTransparentGraphicControl : public QWidget {
 public:
  explicit TTransparentGraphicControl(QWidget *parent = nullptr) : QWidget(parent) {}
};

class TStatusLabel : public TTransparentGraphicControl {
 public:
  explicit TStatusLabel(QWidget *parent = nullptr);

  const QString &RegistrationText() const { return registrationText_; }
  const QString &DeviceText() const { return deviceText_; }
  const QString &CodecText() const { return codecText_; }
  const QString &CallText() const { return callText_; }
  double BitRate() const { return bitRate_; }
  bool Transparent() const { return transparent_; }
  void SetRegistrationText(const QString &text);
  void SetDeviceText(const QString &text);
  void SetCodecText(const QString &text);
  void SetCallText(const QString &text);
  void SetBitRate(double rate);
  void ClearCodecInfo();
  void SetTransparent(bool on);

  // What the line shows on its left and on its right.
  QString LeftText() const;
  QString RightText() const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void Store(QString &field, const QString &text);

  QString registrationText_, deviceText_, codecText_, callText_;
  double bitRate_ = -2;
  bool transparent_ = false;
};
