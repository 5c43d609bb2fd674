// Readers of tagged text: element contents, server-side settings and several server
// replies are pieces "<name>value</name>". The first occurrence wins; nothing nests or
// is unescaped. Safe on any thread: they touch only their arguments.
#pragma once

#include <QString>

QString ExtractBetweenExact(const QString &startMark, const QString &endMark, const QString &text);
QString GetTagValue(const QString &name, const QString &text);
bool HasTag(const QString &name, const QString &text);
int GetTagInt(const QString &name, const QString &text, int defaultValue);
int GetTagIntOrZero(const QString &name, const QString &text);
