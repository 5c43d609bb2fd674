// The classic three-dimensional edges and push-button frames of the desktop, drawn in
// the system colours: what the buttons' non-themed faces are made of.
#pragma once

class QPainter;
class QRect;

// Edge kinds: one-pixel raised or sunken rings, inner or outer.
inline constexpr unsigned BDR_RAISEDOUTER = 0x1;
inline constexpr unsigned BDR_SUNKENOUTER = 0x2;
inline constexpr unsigned BDR_RAISEDINNER = 0x4;
inline constexpr unsigned BDR_SUNKENINNER = 0x8;
inline constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
// Edge flags: all four sides, and the inside filled with the button face colour.
inline constexpr unsigned BF_LEFT = 0x1;
inline constexpr unsigned BF_TOP = 0x2;
inline constexpr unsigned BF_RIGHT = 0x4;
inline constexpr unsigned BF_BOTTOM = 0x8;
inline constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
inline constexpr unsigned BF_MIDDLE = 0x800;

// Draws the rings of Edge on the sides of Flags; with BF_MIDDLE the inside is filled.
void DrawEdge(QPainter &Canvas, const QRect &Rect, unsigned Edge, unsigned Flags);

// A classic push-button frame, raised or pushed, filled with the button face colour;
// Rect shrinks to the face inside the frame.
void DrawPushButtonFrame(QPainter &Canvas, QRect &Rect, bool Pushed);
