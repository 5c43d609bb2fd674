// Row layouts with the numbers forms rely on, the work area of a form, and the link
// label's two looks and what a click may open.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "controls/UnitPosControls.h"

namespace {

// Stands in for the program that would open an address. QDesktopServices calls the slot by its
// name through the meta-object, hence Q_OBJECT here and the .moc include at the end of the file.
class UrlSink : public QObject {
  Q_OBJECT
 public slots:
  void Open(const QUrl &url) { opened.push_back(url.toString()); }

 public:
  QStringList opened;
};

TEST(PosControls, CenterControlsInRowSkipsHiddenOnes) {
  QWidget parent;
  parent.resize(300, 50);
  auto *a = new QPushButton(&parent), *b = new QPushButton(&parent), *c = new QPushButton(&parent);
  for (QPushButton *x : {a, b, c}) x->resize(75, 23);
  c->move(5, 0);
  c->hide();
  EXPECT_TRUE(CenterControlsInRow(8, {a, b, c}));
  // The two visible buttons and one gap take 75 + 8 + 75 = 158, so the row starts at (300 - 158) /
  // 2 = 71 and b follows at 71 + 75 + 8 = 154. The hidden button takes no room and is not moved.
  EXPECT_EQ(a->x(), 71);
  EXPECT_EQ(b->x(), 154);
  EXPECT_EQ(c->x(), 5);
}

TEST(PosControls, ArrangeRightToLeftReturnsTheNextX) {
  QWidget parent;
  auto *a = new QPushButton(&parent), *b = new QPushButton(&parent);
  a->resize(75, 23);
  b->resize(75, 23);
  // The last control is placed first: b at 400 - 75 = 325, then a at 325 - 6 - 75 = 244. The
  // result, 244 - 6 = 238, is where the right edge of a further control would go.
  EXPECT_EQ(ArrangeControlsRightToLeft(400, 6, {a, b}), 238);
  EXPECT_EQ(b->x(), 325);
  EXPECT_EQ(a->x(), 244);
  EXPECT_TRUE(ArrangeControlsLeftToRight(4, 10, {a, b}));
  // From the left the start is 4 and the gap 10: 4 + 75 + 10 = 89.
  EXPECT_EQ(b->x(), 89);
}

TEST(PosControls, LayoutInPanelSetsTheOuterPanelHeight) {
  QWidget form;
  auto *bottom = new QFrame(&form);
  SetWidgetAlign(bottom, alBottom);
  bottom->resize(300, 80);
  auto *buttons = new QFrame(bottom);
  SetWidgetAlign(buttons, alLeft);
  buttons->resize(200, 80);
  auto *a = new QPushButton(buttons), *b = new QPushButton(buttons);
  a->resize(75, 25);
  b->resize(60, 25);
  LayoutControlsInPanel(4, {a, b});
  EXPECT_EQ(a->pos(), QPoint(0, 4));
  EXPECT_EQ(b->pos(), QPoint(79, 4));
  // The height goes to the outer, bottom-aligned panel, not to the buttons' own parent: 4 above
  // plus a button height of 25 gives 29.
  EXPECT_EQ(bottom->height(), 29);
}

TEST(PosControls, WorkAreaOfAFormOffEveryMonitorIsEmpty) {
  const std::vector<QRect> areas{QRect(0, 0, 1000, 700), QRect(1000, 0, 800, 600)};
  EXPECT_EQ(WorkAreaForForm(QRect(1100, 100, 200, 200), areas), areas[1]);
  // The form spans x 900 to 1199. Its middle, 1050, falls in the second area, although the left
  // part lies over the first and the top is above both.
  EXPECT_EQ(WorkAreaForForm(QRect(900, -50, 300, 200), areas), areas[1]) << "top middle";
  // There is no fallback to the nearest monitor, so a caller has to be ready for an empty
  // rectangle.
  EXPECT_EQ(WorkAreaForForm(QRect(5000, 5000, 100, 100), areas), QRect(0, 0, 0, 0));
}

TEST(LinkLabel, LooksAndOpensOnlyWebAndMailAddresses) {
  UrlSink sink;
  // Both schemes are caught here, so no outside program starts and an attempt to open the file
  // address would be recorded too.
  QDesktopServices::setUrlHandler("https", &sink, "Open");
  QDesktopServices::setUrlHandler("file", &sink, "Open");
  TLinkLabel label;
  label.setText("Сайт");
  label.SetUrl("https://example.org/a");
  EXPECT_TRUE(label.LinkState());
  EXPECT_TRUE(label.font().underline());
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  label.Click();
  label.SetUrl("file:///etc/passwd");
  label.Click();
  label.SetUrl("");
  EXPECT_FALSE(label.LinkState());
  EXPECT_FALSE(label.font().underline());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 0));
  label.Click();
  // The handlers apply to the whole application, so they are taken out again before other tests
  // run.
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("file");
  // Of the three clicks only the https address was opened; the file address and the empty one did
  // nothing.
  EXPECT_EQ(sink.opened, QStringList{"https://example.org/a"});
}

}  // namespace

#include "PosControlsTest.moc"
