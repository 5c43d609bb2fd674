// The two texts of a phone contact: the card XML it is stored and synchronised as, and
// the HTML card the directory shows. Values in the XML travel verbatim, as the other
// installations read them; every value put into the HTML is escaped.
#pragma once

#include <QString>

class TPhoneNumbers;

void BuildPhoneCardXml(const QString &name, const QString &email, const QString &link,
                       QString &text, const TPhoneNumbers &numbers, int defaultKind);
// The numbers of the default kind come first, so a contact's first number is of it.
void ParsePhoneCardXml(QString &name, QString &email, QString &link, const QString &text,
                       TPhoneNumbers &numbers);

// The template once per trimmed non-empty value, every "[DATA]" replaced, joined by ", ".
void FormatPhoneTemplate(const QString &pattern, const QString &values, QString &text);
void BuildPhoneCardHtml(const QString &name, const QString &emails, const QString &link,
                        const QString &comment, const TPhoneNumbers *numbers, bool withCallLinks,
                        bool withName, bool withComment, QString &text);

// Program-made HTML put after each e-mail link of the card; empty until the directory
// window sets it.
const QString &GetPhoneEmailLinkSuffix();
void SetPhoneEmailLinkSuffix(const QString &suffix);
