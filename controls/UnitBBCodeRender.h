// Rendering BBCode into a rich view's document: styles from style tags, links from
// "url" tags and from addresses found in the text, smiley pictures, and code blocks
// with syntax colouring. Style numbers come from the shared rich-text manager.
#pragma once

#include <QString>

class TCustomRVData;

// Renders text at the end of target from its text style textStyle. A paraNo below 0
// means the paragraph style of the last item; newParagraph makes the first piece start
// a paragraph; smileys lets smiley codes become pictures. An empty option set is plain
// text with links. Nothing happens without a target.
void AddBBCodeToRichView(TCustomRVData *target, const QString &text, int textStyle, int paraNo,
                         bool newParagraph, unsigned options, bool smileys);

// Plain text in one style; every line after the first starts a paragraph.
void AddRichText(TCustomRVData *target, const QString &text, int textStyle, bool newParagraph,
                 int paraNo);
// As AddRichText, with smiley codes as pictures while smileys are shown.
void AddTextWithSmileys(TCustomRVData *target, const QString &text, int textStyle, bool smileys,
                        bool newParagraph, int paraNo);
// As AddTextWithSmileys, with web and mail addresses as links.
void AddTextWithLinks(TCustomRVData *target, const QString &text, int textStyle, bool smileys,
                      bool newParagraph, int paraNo);
// One text item in a link style whose target is url.
void AddLinkText(TCustomRVData *target, const QString &text, const QString &url,
                 bool newParagraph, int paraNo, int linkStyle);
// The link (underlined, blue) or plain form of a text style.
int GetLinkStyle(TCustomRVData *target, int textStyle, bool link);
