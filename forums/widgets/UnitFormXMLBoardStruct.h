// The structure window: a text of the board dialect (a market request's content) shown as
// an indented page of captions and values. One such window at a time; showing another
// text replaces it.
#pragma once

#include <QWidget>

class QPushButton;
class TWTBrowser;
class TTagList;

// The page of the text: one line per captioned value, each group's children indented.
// Every caption and value is written as text. Throws on a text that does not parse.
QString MakeXMLBoardStructPage(const QString &text);

class TFormXMLBoardStruct : public QWidget {
  Q_OBJECT
 public:
  explicit TFormXMLBoardStruct(QWidget *owner);
  ~TFormXMLBoardStruct() override;

  // Caption and page; a text that does not parse leaves the page as it was.
  void Fill(const QString &caption, const QString &text);
  TWTBrowser *Browser() const { return browser_; }
  QPushButton *CloseButton() const { return bClose_; }
  // What was loaded into the browser last.
  const QString &PageHtml() const { return html_; }

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  TWTBrowser *browser_;
  QPushButton *bClose_;
  QString html_;
};

// The open window is freed and a new one, owned by the owner (the main form), shows the
// text under the caption.
TFormXMLBoardStruct *ShowXMLBoardStruct(QWidget *owner, const QString &caption,
                                        const QString &text);
// The window now open; none when closed.
TFormXMLBoardStruct *OpenXMLBoardStruct();
