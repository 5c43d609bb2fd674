// TUserElement and TCatalogUsers: the people of the service (cidUsers). Beside the
// directory data (names, position, e-mail, fire date) a user carries the live state the
// messenger feeds in: presence, the contact-list name, the live message, attention and
// reminder. Presence changes reach the windows as one application event, batched while
// a presence update runs.
#pragma once

#include "catalogs/UnitBaseCatalog.h"
#include "catalogs/UnitCatalogElement.h"
#include "core/UnitLayeredPicture.h"

#include <QString>

#include <cstdint>
#include <memory>

class TCatalogUsers;
class TElementList;

inline constexpr std::uint8_t usUnknown = 0;
inline constexpr std::uint8_t usOnline = 1;
inline constexpr std::uint8_t usOffline = 2;
inline constexpr std::uint8_t usAway = 3;
inline constexpr std::uint8_t usNotAvailable = 4;
inline constexpr std::uint8_t usDoNotDisturb = 5;

// Contact flags: bits 1 and 8 are the contact list's; these two come with the presence.
inline constexpr std::uint8_t kContactFlagSipVoip = 2;
inline constexpr std::uint8_t kContactFlagLineBusy = 4;

class TUserElement : public TBaseElement {
 public:
  TUserElement(TBaseCatalog *catalog, std::int32_t id);

  void SetContent(const QString &text) override;
  void SetDeleted(int state) override;
  void MarkDeleted() override;
  void AddParent(TBaseElement *parent, bool asFirst) override;
  void RemoveParent(TBaseElement *parent) override;
  QString GetCaption() const override;
  QString GetDebugText() const override;

  void GetDisplayName(bool catalogForm, QString &text) const;
  void GetCaptionMarked(QString &text) const;
  void GetAliasMarked(QString &text) const;
  void GetFullName(QString &text) const;
  void GetNameWithInitials(QString &text) const;
  TBaseElement *GetOrganization() const;
  bool HasOrganization() const;
  void GetOrganizationName(QString &text) const;
  TBaseElement *GetSection() const;
  void GetHintText(QString &text) const;
  // The presence strip and the marks drawn over it (live message, attention, left the
  // company); the views compose the picture.
  void GetImageName(TLayeredPicture &picture) const;

  void SetPresence(const QString &presence);
  void SetStatus(int status);
  void SetContactFlags(std::uint8_t flags);
  void SetAttention(bool on);
  void SetReminderTime(std::int64_t time);
  bool SetLiveMessage(const QString &record);
  void SetContactName(const QString &name);

  int Status() const { return status_; }
  std::uint8_t ContactFlags() const { return contactFlags_; }
  bool Attention() const { return attention_; }
  bool ReminderSet() const { return reminderSet_; }
  std::int64_t ReminderTime() const { return reminderTime_; }
  std::int64_t LiveMessageTime() const { return liveMessageTime_; }
  const QString &LiveMessage() const { return liveMessage_; }
  const QString &Position() const { return position_; }
  const QString &Alias() const { return alias_; }
  const QString &Email() const { return email_; }
  const QString &ContactName() const { return contactName_; }
  const QString &LastName() const { return lastName_; }
  const QString &FirstName() const { return firstName_; }
  const QString &Patronymic() const { return patronymic_; }
  std::int64_t FireDate() const { return fireDate_; }
  int DefaultPhoneKind() const { return defaultPhoneKind_; }

  // The name mode changed: the next caption is built anew.
  bool ClearDisplayName();

 private:
  friend class TCatalogUsers;

  TCatalogUsers *Users() const;
  void NotifyPresence();
  QString MarkedIfRemoved(const QString &text) const;
  QString BuildCatalogName() const;
  void ReplaceAliasWhenRemoved();

  bool attention_ = false;
  bool reminderSet_ = false;
  std::int64_t liveMessageTime_ = 0;  // UTC seconds
  std::int64_t reminderTime_ = 0;     // UTC seconds
  std::uint8_t status_ = usUnknown;
  QString position_;
  QString alias_;
  mutable QString displayName_;  // cache of the catalog name; empty until built
  QString email_;
  QString contactName_;
  QString liveMessage_;
  QString lastName_;
  QString firstName_;
  QString patronymic_;
  std::int64_t fireDate_ = 0;
  std::uint8_t contactFlags_ = 0;
  std::uint8_t defaultPhoneKind_ = 1;
};

class TCatalogUsers : public TBaseCatalog {
 public:
  static constexpr std::int32_t kSystemUserID = 101;
  static constexpr std::int32_t kDemoUserID = 10000;

  TCatalogUsers(TBaseCatalogClient *client, std::int32_t catalogID);
  ~TCatalogUsers() override;

  TUserElement *GetUser(std::int32_t id);
  TUserElement *GetCurrentUser() const;
  std::int32_t GetCurrentUserID() const;
  void GetCurrentUserCaption(QString &text) const;
  bool IsDemoMode() const;

  int NameMode() const { return nameMode_; }
  void SetNameMode(int mode);
  void ClearContactNames();

  void BeginPresenceUpdate() { ++presenceUpdateCounter_; }
  void EndPresenceUpdate();
  void PresenceChanged(TBaseElement *element);
  void ResetAllPresence();

  TBaseElement *NoOrganization() const { return noOrganization_.get(); }

 private:
  std::unique_ptr<TBaseElement> noOrganization_;
  int nameMode_ = 2;
  int presenceUpdateCounter_ = 0;
  std::unique_ptr<TElementList> changedUsers_;
};

int ParsePresenceText(const QString &text, std::uint8_t &flags);
bool ParseLiveMessage(const QString &record, std::int64_t &time, QString &text);
void FormatLiveMessage(std::int64_t time, const QString &text, const QString &separator,
                       QString &result);
void GetElementEmail(const TBaseElement *element, QString &text);
void GetElementInfoLine(const TBaseElement *element, bool describeParent, QString &text);
