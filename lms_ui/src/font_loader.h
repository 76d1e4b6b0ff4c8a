#pragma once

#include <QList>

#include <functional>

class QQmlApplicationEngine;

namespace lms {

// Registers the embedded Vazirmatn faces and makes the family the application
// default. The weights no page uses at start wait: with `firstWindowFrom`, for
// the first frame of the first window that engine makes (each registration
// resets the font caches, which the window's compile and the start's requests
// must not pay for); without, for the first frame of a window already shown,
// or the next turn of the event loop. Returns the number of faces registered
// or scheduled.
int installAppFonts(QQmlApplicationEngine* firstWindowFrom = nullptr);

// A pixel size and weight of the application font.
struct FontFace {
    int pixelSize;
    int weight;
};

// Makes the application font's engines and shaping data for these faces, one
// face per turn of the event loop (what the sockets and the QML loader thread
// bring meanwhile is served between two faces), for as long as `wanted` says
// so (it is asked before each face). A page made afterwards lays out its first texts
// without making them: each costs a font-configuration match and a shaper
// setup, several milliseconds over a first screen. Returns at once.
void prepareFontFaces(QList<FontFace> faces, std::function<bool()> wanted);

} // namespace lms
