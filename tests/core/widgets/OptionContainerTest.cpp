/*
 * Ties ini-file values to Qt controls through TOptionContainer and checks the round trip.
 * AddOption links a section, a key and a default to a control, LoadAll fills the controls from the
 * file, edits raise OnChange, and SaveChanged writes back the options that differ from what was
 * loaded. Each test has its own temporary folder, so no values carry over from one to the next.
 * The file helpers convert through code page 1251, and the raw text is checked where its exact
 * form matters.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/base/Exception.h"
#include "core/SDK/IniFiles.h"
#include "core/widgets/UnitOptionContainer.h"
#include "core/base/UnitStrUtils.h"
#include "tests/core/widgets/WidgetTestSupport.h"

namespace {

// A colour control as the bordered panel is one: a colour text and a single event.
class FakeColorPanel : public QWidget, public TColorOptionControl {
 public:
  explicit FakeColorPanel(QWidget *parent = nullptr) : QWidget(parent) {}
  QString GetColorText() const override { return color_; }
  // Refuses text that starts with neither $ nor cl, and stays silent when the text is the same, so
  // each event stands for a real change.
  void SetColorText(const QString &text) override {
    if (!text.startsWith(u'$') && !text.startsWith(QLatin1String("cl")))
      throw Exception(QStringLiteral("'%1' is not a valid color value").arg(text));
    if (text == color_) return;
    color_ = text;
    if (OnColorChanged) OnColorChanged(this);
  }
  // Hands out the handler itself by reference, so a container can hook in. It then has to keep
  // calling the handler it found there, which a test below counts.
  std::function<void(QObject *)> &ColorChangedEvent() override { return OnColorChanged; }
  std::function<void(QObject *)> OnColorChanged;

 private:
  QString color_ = QStringLiteral("clBtnFace");
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
QString ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? AnsiToWide1251(file.readAll()) : QString();
}

void WriteFile(const QString &path, const QString &text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(WideToAnsi1251(text));
}

// One row per kind of binding: the control is built, loaded with storedValue, edited and saved. An
// empty savedValue means that the key must be gone from the file, because the edit brought back
// the default: the check box goes from 1 to its default 0.
struct BindCase {
  const char *name;
  std::function<QWidget *(QWidget *parent)> make;
  QString defaultValue;
  QString storedValue;                  // in the file before loading
  std::function<void(QWidget *)> edit;  // what the user does
  QString savedValue;                   // in the file afterwards
};

class OptionContainer : public ::testing::Test {
 protected:
  // dir must stay declared before ini, whose initialiser uses it.
  QTemporaryDir dir;
  QString ini = dir.filePath("options.ini");
};

TEST_F(OptionContainer, EverySupportedControlLoadsDetectsAChangeAndSavesOnlyThat) {
  const BindCase cases[] = {
      {"check box", [](QWidget *p) { return new QCheckBox(p); }, "0", "1",
       [](QWidget *w) { static_cast<QCheckBox *>(w)->click(); }, ""},
      {"line edit", [](QWidget *p) { return new QLineEdit(p); }, "", "Иванов",
       [](QWidget *w) { static_cast<QLineEdit *>(w)->insert("ич"); }, "Иванович"},
      {"text edit", [](QWidget *p) { return new QTextEdit(p); }, "", "один",
       [](QWidget *w) { static_cast<QTextEdit *>(w)->setPlainText("два"); }, "два"},
      {"spin box", [](QWidget *p) { return new QSpinBox(p); }, "5", "7",
       [](QWidget *w) { static_cast<QSpinBox *>(w)->stepUp(); }, "8"},
      {"combo box by text",
       [](QWidget *p) {
         auto *c = new QComboBox(p);
         c->addItems({"alpha", "beta", "gamma"});
         // With this tag the combo box is stored by its text, without it by its index.
         c->setProperty(kTagProperty, 1);
         return c;
       },
       "alpha", "beta", [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentIndex(2); },
       "gamma"},
      {"combo box by index",
       [](QWidget *p) {
         auto *c = new QComboBox(p);
         c->addItems({"alpha", "beta", "gamma"});
         return c;
       },
       "0", "1", [](QWidget *w) { static_cast<QComboBox *>(w)->setCurrentIndex(2); }, "2"},
      {"slider",
       [](QWidget *p) {
         auto *s = new QSlider(p);
         s->setRange(0, 10);
         return s;
       },
       "3", "4", [](QWidget *w) { static_cast<QSlider *>(w)->setValue(9); }, "9"},
      {"colour panel", [](QWidget *p) { return new FakeColorPanel(p); }, "clBtnFace", "$00FF00",
       [](QWidget *w) { dynamic_cast<FakeColorPanel *>(w)->SetColorText("$0000FF"); }, "$0000FF"},
  };
  for (const BindCase &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(
        ini,
        QStringLiteral("[Main]\r\nValue=%1\r\nOther = kept as written \r\n").arg(c.storedValue));
    QWidget page;
    QWidget *w = c.make(&page);
    TOptionContainer container(ini);
    TOption *option = container.AddOption("Main", "Value", c.defaultValue, w);
    // The odd spacing of this key in the file shows at the end whether an untouched line was
    // rewritten.
    container.AddOption("Main", "Other", "", new QLineEdit(&page));
    int changes = 0;
    // Set before LoadAll, so that a notification caused by loading would be counted.
    container.OnChange = [&](QObject *) { ++changes; };

    container.LoadAll();
    EXPECT_EQ(option->GetControlValue(), c.storedValue);
    EXPECT_FALSE(container.IsChanged());
    EXPECT_EQ(changes, 0);

    c.edit(w);
    EXPECT_TRUE(option->IsChanged());
    EXPECT_GT(changes, 0);

    QString error;
    EXPECT_TRUE(container.SaveChanged(error)) << error.toStdString();
    EXPECT_FALSE(container.IsChanged());
    const QString text = ReadFile(ini);
    if (c.savedValue.isEmpty()) {
      EXPECT_FALSE(text.contains("Value=")) << "a default value leaves the file";
    } else {
      EXPECT_EQ(TIniFile(ini).ReadString("Main", "Value", "?"), c.savedValue);
    }
    EXPECT_TRUE(text.contains("Other = kept as written \r\n")) << "an unchanged key is not written";
  }
}

TEST_F(OptionContainer, AFailedWriteKeepsTheOptionChangedSoThatApplyRetries) {
  // The folder does not exist yet, so the first save cannot create the file. The option stays
  // changed, and the second save succeeds once the folder is there.
  const QString folder = dir.filePath("user");
  TOptionContainer container(folder + "/profile.ini");
  QCheckBox box;
  container.AddOption("", "Sound", "0", &box);
  container.LoadAll();
  box.click();
  QString error;
  EXPECT_FALSE(container.SaveChanged(error));
  // The option is named as section@key, here with an empty section, followed by the value that was
  // not saved.
  EXPECT_TRUE(
      error.startsWith(QStringLiteral("Не удалось сохранить опцию \"@Sound\"=\"1\". Ошибка: ")))
      << error.toStdString();
  EXPECT_TRUE(container.IsChanged());

  ASSERT_TRUE(QDir().mkpath(folder));
  error.clear();
  EXPECT_TRUE(container.SaveChanged(error));
  EXPECT_FALSE(container.IsChanged());
  EXPECT_EQ(TIniFile(folder + "/profile.ini").ReadString("", "Sound", ""), QStringLiteral("1"));
}

TEST_F(OptionContainer, FailingOptionsDoNotStopTheOthersAndTheLastFailureIsNamed) {
  TOptionContainer container(ini);
  QTextEdit first, second;
  QLineEdit fine;
  container.AddOption("Notes", "First", "", &first);
  container.AddOption("Notes", "Fine", "", &fine);
  container.AddOption("Notes", "Second", "", &second);
  container.LoadAll();
  first.setPlainText("line one\nline two");  // a line break cannot go into an ini line
  fine.setText("ok");
  second.setPlainText("a\nb");
  QString error;
  EXPECT_FALSE(container.SaveChanged(error));
  // First fails too, but error names the last failure. Fine lies between the two and is still
  // written; the container stays changed because of the two unsaved options.
  EXPECT_TRUE(error.contains("\"Notes@Second\"")) << error.toStdString();
  EXPECT_EQ(TIniFile(ini).ReadString("Notes", "Fine", ""), QStringLiteral("ok"));
  EXPECT_TRUE(container.IsChanged());
}

TEST_F(OptionContainer, LoadingDoesNotNotifyButTheControlsOwnHandlerStillRuns) {
  WriteFile(ini, "[Colors]\r\nBack=$00FFFF\r\n");
  TOptionContainer container(ini);
  FakeColorPanel panel;
  int formHandler = 0;
  panel.OnColorChanged = [&](QObject *) { ++formHandler; };
  container.AddOption("Colors", "Back", "clBtnFace", &panel);
  int changes = 0;
  container.OnChange = [&](QObject *) { ++changes; };
  // Loading turns clBtnFace into $00FFFF: the form's own handler runs once while OnChange stays
  // silent. A later change reaches both.
  container.LoadAll();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(formHandler, 1);
  panel.SetColorText("$000000");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(formHandler, 2);

  // Despite its name the call handles a colour panel too: it goes back to its default, and
  // OnChange counts that as a change.
  container.ResetCheckBoxes({&panel});
  EXPECT_EQ(panel.GetColorText(), QStringLiteral("clBtnFace"));
  EXPECT_EQ(changes, 2);
}

TEST_F(OptionContainer, CheckBoxCheckedAndUncheckedAgainIsNotChanged) {
  TOptionContainer container(ini);
  QCheckBox box;
  container.AddOption("", "Flag", "1", &box);
  container.LoadAll();
  EXPECT_TRUE(box.isChecked());
  box.click();
  EXPECT_TRUE(container.IsChanged());
  // The state is compared with the loaded value, not merely marked as touched: 1 to 0 is a change,
  // back to 1 is none.
  box.click();
  EXPECT_FALSE(container.IsChanged());
}

TEST_F(OptionContainer, QuotedValuesKeepTheirBlanksAndHandEditedOnesLoadAsTheyStand) {
  TOptionContainer container(ini);
  QLineEdit device;
  TOption *option = container.AddOption("Sound", "Device", "", &device);
  option->QuoteValues = true;
  container.LoadAll();
  device.setText("  USB Audio  ");
  QString error;
  ASSERT_TRUE(container.SaveChanged(error));
  EXPECT_TRUE(ReadFile(ini).contains("Device=\"  USB Audio  \""));
  device.clear();
  container.LoadAll();
  EXPECT_EQ(device.text(), QStringLiteral("  USB Audio  "));

  // Inner quotes are doubled in the file and single again when loaded.
  device.setText(QStringLiteral("He said \"x\""));
  ASSERT_TRUE(container.SaveChanged(error));
  EXPECT_TRUE(ReadFile(ini).contains("Device=\"He said \"\"x\"\"\"\r\n"));
  device.clear();
  container.LoadAll();
  EXPECT_EQ(device.text(), QStringLiteral("He said \"x\""));
  EXPECT_FALSE(container.IsChanged());

  // Values typed into the file by hand may have no quotes or single ones: the first kind is taken
  // as it stands, the second loses its quotes.
  WriteFile(ini, "[Sound]\r\nDevice=Speakers (HD)\r\n");
  container.LoadAll();
  EXPECT_EQ(device.text(), QStringLiteral("Speakers (HD)"));
  WriteFile(ini, "[Sound]\r\nDevice='Line In'\r\n");
  container.LoadAll();
  EXPECT_EQ(device.text(), QStringLiteral("Line In"));
}

TEST_F(OptionContainer, ComboBoxIndexThatIsNoNumberSelectsTheFirstItem) {
  WriteFile(ini, "[Main]\r\nMode=abc\r\n");
  TOptionContainer container(ini);
  QComboBox combo;
  combo.addItems({"a", "b"});
  container.AddOption("Main", "Mode", "1", &combo);
  container.LoadAll();
  // The result is item 0, not the default 1: the default fills in for a missing key, not for an
  // unreadable value.
  EXPECT_EQ(combo.currentIndex(), 0);
}

TEST_F(OptionContainer, AnUnsupportedControlIsAProgrammingError) {
  TOptionContainer container(ini);
  QWidget plain;
  try {
    container.AddOption("", "X", "", &plain);
    // FAIL returns from the test when AddOption does not throw. An exception of an unrelated type
    // would escape the catch below and fail the test as well.
    FAIL() << "no error";
  } catch (const std::logic_error &e) {
    EXPECT_STREQ(e.what(), "Control QWidget not linked.");
  }
}

TEST_F(OptionContainer, NoChangeEventReachesAnOptionAfterItsContainerWentAway) {
  QLineEdit edit;
  int changes = 0;
  {
    TOptionContainer container(ini);
    container.AddOption("", "Name", "", &edit);
    container.OnChange = [&](QObject *) { ++changes; };
    edit.setText("a");
  }
  // The edit outlives the container and still emits its signal here. A connection left behind
  // would call into a destroyed object; the count stays at 1, from the first setText.
  edit.setText("b");
  EXPECT_EQ(changes, 1);
}

}  // namespace
