// TProgressCallBack, the stepped volume bar of the phone window: samples that grow from
// left to right, filled up to the position, and a drag that sets the position.
#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class TProgressCallBack : public QWidget {
 public:
  explicit TProgressCallBack(QWidget *parent = nullptr);

  int SampleCount() const { return sampleCount_; }
  void SetSampleCount(int count);
  int Maximum() const { return maximum_; }
  void SetMaximum(int maximum);
  int Position() const { return position_; }
  void SetPosition(int position);
  int Space() const { return space_; }
  void SetSpace(int space);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  QColor SampleBColor() const { return sampleBColor_; }
  void SetSampleBColor(const QColor &color);
  QColor SampleEColor() const { return sampleEColor_; }
  void SetSampleEColor(const QColor &color);
  QColor MarkColor() const { return markColor_; }
  bool ShowMark() const { return showMark_; }
  void SetShowMark(bool on);

  // The x where the filled part ends.
  int FillEdge() const;
  // How sample d is painted: 1 filled, 0 empty, 2 crossed by the edge.
  int SampleFill(int sample) const;

  std::function<void(QObject *sender)> OnChanged;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  void Track(int x);

  int sampleCount_ = 8;
  int maximum_ = 100;
  int position_ = 0;
  int space_ = 2;
  bool transparent_ = false;
  bool showMark_ = true;
  bool tracking_ = false;
  QColor sampleBColor_{16, 51, 132};
  QColor sampleEColor_{221, 221, 225};
  QColor markColor_{255, 0, 0};
};
