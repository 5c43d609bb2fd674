// The small text helpers with which the user agent forms and takes apart SIP addresses,
// and the fresh tags, branches and Call-IDs it stamps on its dialogs. Their random parts
// come from the kernel's generator, so two agents started in the same tick never share
// a dialog identifier.
#pragma once

#include <QString>

// 32 upper-case hexadecimal digits of 16 fresh random bytes (a GUID without its braces).
QString NewGuidDigits();
// The first 10 of those digits.
QString NewTag();
// The cookie that marks a branch as unique to its transaction, which proxies and phones
// rely on to match responses and retransmissions.
inline constexpr char kBranchCookie[] = "z9hG4bK";
// The cookie, fresh digits, "-", and the milliseconds since system start.
QString NewBranch();
// NewTag, "@" and the suffix (the registrar's address or the local host).
QString NewCallID(const QString &suffix);

inline QString IfThenStr(bool flag, const QString &a, const QString &b) { return flag ? a : b; }
// After removing leading blanks, the n-th word (from 1) of words separated by one or more
// blanks; empty when there are fewer.
QString GetWord(int n, const QString &text);
// The bare address of a header value: "Bob <sip:bob@host;transport=udp>;tag=1" gives
// "sip:bob@host"; a value without "<" is returned as it is.
QString ExtractUri(const QString &value);
// The user part of an address: after "sip:" when present, before "@" when present.
QString ExtractUserPart(const QString &address);
// The text after the first "@"; empty without one.
QString ExtractHostPart(const QString &address);
// The branch parameter of a Via value; empty when it has none.
QString ExtractBranch(const QString &viaValue);
// "sip:" + number + "@" + host, leaving out whatever the number already has.
QString MakeSipUri(const QString &number, const QString &host);
