// The text input of the message and notice windows: clickable addresses found in the
// text, optional plain-text clipboard, copy and paste events other parts hook (smiley
// pictures copy as their codes), the keyboard-layout repair key Ctrl+R, and paste and
// copy keys routed through the same paths as the menu.
#pragma once

#include <QTextEdit>
#include <functional>

class QSyntaxHighlighter;

class TWTRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  using THandledEvent = std::function<void(QObject *Sender, bool &Handled)>;

  explicit TWTRichEdit(QWidget *parent = nullptr);
  ~TWTRichEdit() override;

  bool PlainTextClipboard() const { return plainTextClipboard_; }
  void SetPlainTextClipboard(bool on) { plainTextClipboard_ = on; }
  bool AutoUrlDetect() const { return highlighter_ != nullptr; }
  void SetAutoUrlDetect(bool on);

  // The link clicked last and its character range.
  const QString &LinkText() const { return linkText_; }
  int LinkStart() const { return linkStart_; }
  int LinkEnd() const { return linkEnd_; }
  void OpenLinkText();

  // The copy and paste of the menu and the keys.
  void Copy();
  void Paste();

  // The selection with codes in place of smiley pictures, lines ended by "\n".
  QString SelectedPlainText() const;

  THandledEvent OnCopy;
  THandledEvent OnPaste;
  THandledEvent OnLinkClick;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  QMimeData *createMimeDataFromSelection() const override;
  void insertFromMimeData(const QMimeData *source) override;

 private:
  bool RepairLayout();
  void ReplaceSelection(const QString &text);
  // The detected address at a character position: [start, end) of the document.
  bool LinkAt(int position, int &start, int &end) const;

  bool plainTextClipboard_ = false;
  QSyntaxHighlighter *highlighter_ = nullptr;  // a child of the document
  QString linkText_;
  int linkStart_ = 0;
  int linkEnd_ = 0;
};
