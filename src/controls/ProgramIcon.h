#pragma once

#include <QIcon>
#include <QImage>

namespace quor {

// The program's icon: a camera body with its lens, drawn rather than loaded, so that every
// size (the window's, and the desktop's icon theme at install) comes from one drawing.

// The drawing on a transparent square of `side` pixels. Needs no application object.
QImage DrawProgramIcon(int side);
// The window icon, in the sizes a desktop asks for (16 to 256 pixels).
QIcon ProgramIcon();

}  // namespace quor
