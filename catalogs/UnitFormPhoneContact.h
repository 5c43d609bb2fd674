// TFormPhoneContact, the editor of one personal phone-book contact: its name, numbers by
// kind, e-mail, link and the user's comment. Editors are independent windows, several at
// a time and at most one per contact; each frees itself when closed. What it saves goes
// through the current phone book (catalogs/UnitPhoneBook.h).
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;
class QPlainTextEdit;
class QRadioButton;
class TBaseElement;
class TFSEdit;
class TPhoneCntElement;
class TWTButton;

class TFormPhoneContact : public QWidget {
 public:
  // The kinds that have a row, in the order of the rows.
  static constexpr int kKindRowCount = 5;
  static const std::array<int, kKindRowCount> &KindRows();
  static constexpr int kMaxCommentLength = 2000;

  explicit TFormPhoneContact(QWidget *owner = nullptr);
  ~TFormPhoneContact() override;

  TPhoneCntElement *Element() const { return element_; }
  void SetElement(TPhoneCntElement *element) { element_ = element; }
  bool AddToFavourites() const { return addToFavourites_; }
  void SetAddToFavourites(bool on) { addToFavourites_ = on; }
  bool Decided() const { return decided_; }

  void LoadContact();
  // The saved element; nullptr without the phone book.
  TPhoneCntElement *SaveContact();

  void FormCreate();
  void FormCloseQuery(bool &canClose);
  // True when the key was the editor's (Esc closes it).
  bool FormKeyDown(int key);
  // True when Enter pressed a button: the focused one, else OK (the comment keeps its Enter).
  bool PressOnEnter(QObject *target, int key);
  void FormResize();
  void bOkClick();
  void OnEvent(QObject *sender);

  TFSEdit *eName() const { return eName_; }
  TFSEdit *eEmail() const { return eEmail_; }
  TFSEdit *eUrl() const { return eUrl_; }
  QPlainTextEdit *mComment() const { return mComment_; }
  TWTButton *bOk() const { return bOk_; }
  TWTButton *bCancel() const { return bCancel_; }
  // Rows by kind; nullptr for a kind without a row.
  TFSEdit *KindEdit(int kind) const;
  QRadioButton *KindRadio(int kind) const;
  // The kind of the checked radio button, -1 when none is.
  int CheckedKind() const;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct TKindRow {
    int Kind = 0;
    QRadioButton *Radio = nullptr;  // owned by PanelPhones
    TFSEdit *Edit = nullptr;        // owned by PanelPhones
  };

  bool HasSomethingToSave() const;
  void SaveAndNotify();
  const TKindRow *RowOf(int kind) const;

  // Children, owned through the widget tree.
  QWidget *Panel7_ = nullptr;
  QWidget *PanelPhones_ = nullptr;
  QWidget *PanelComment_ = nullptr;
  QWidget *Panel2_ = nullptr;
  QLabel *lName_ = nullptr;
  QLabel *lEmail_ = nullptr;
  QLabel *lUrl_ = nullptr;
  QLabel *lComment_ = nullptr;
  TFSEdit *eName_ = nullptr;
  TFSEdit *eEmail_ = nullptr;
  TFSEdit *eUrl_ = nullptr;
  QPlainTextEdit *mComment_ = nullptr;
  TWTButton *bOk_ = nullptr;
  TWTButton *bCancel_ = nullptr;
  std::array<TKindRow, kKindRowCount> rows_;
  int editLeft_ = 0;

  TPhoneCntElement *element_ = nullptr;  // not owned; nullptr for a new contact
  bool decided_ = false;                 // OK or Cancel settled the closing
  bool addToFavourites_ = false;
  bool centred_ = false;
};

// Entry points of the directory and the soft-phone. Each gives the editor shown, or
// nullptr when the element is not a phone contact.
TFormPhoneContact *EditPhoneContact(TBaseElement *element);
TFormPhoneContact *NewPhoneContact(bool addToFavourites);
TFormPhoneContact *AddNumberToPhoneContact(TBaseElement *element, const QString &number, int kind);

// The window that owns the editors (the main form); none: they stand alone.
void SetPhoneContactEditorOwner(QWidget *owner);
