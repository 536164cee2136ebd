// A cut-scene: a movie (and its soundtrack, if it has one) played once over the
// window, then a gunshot over its last frame. No call tells that a movie has
// ended, so a program times its cut-scenes by their known length; Escape skips
// this one. Run it from a copy of game/data, whose gunshot it borrows:
//   cut_scene.exe MOVIE LENGTH-MS      (an Ogg Theora, AVI, WMV or MPEG file)
#include "korvo.h"

#include <cstdlib>

using namespace Korvo;

// Draws the movie's frame over the whole screen and shows it; false once the
// window has been closed.
static bool ShowFrame(int movieGraph)
{
    ClearDrawScreen();
    DrawGraphStretched(0, 0, 640, 480, movieGraph, 0);
    PresentBackScreen();
    if (ServiceMessageQueue() != 0) {
        return false;
    }
    WaitMillisecondsPumping(16);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        return 2;
    }
    const int lengthMs = std::atoi(argv[2]);
    SetAppWindowTitle("Cut scene");
    ChangeWindowMode(1);
    SetScreenResolutionAndDepth(640, 480, 32, 60);
    if (StartLibrary() != 0) {
        return 1;
    }
    SelectDrawTarget(-2);

    const int movieGraph = CreateGraphFromImageFile(argv[1], 0); // a movie loads as a graph
    const int movie = GetGraphMovieHandle(movieGraph);
    const int gunshot = LoadSoundFileAsHandle("se/gun30.wav", 1, -1);
    if (movie == -1 || gunshot == -1) {
        ShutdownLibrary();
        return 1;
    }

    StartMoviePlayback(movie, 1, 0); // 1: once; it stops on its last frame
    // While the window is inactive the library waits inside its calls and the
    // movie is paused: a frame that took longer than 100 ms counts as 100 ms.
    int played = 0;
    int last = GetMillisecondClock();
    bool open = true;
    while (open && played < lengthMs && IsKeyCodeDown(1) == 0) { // 1: Escape
        open = ShowFrame(movieGraph);
        const int now = GetMillisecondClock();
        played += now - last < 100 ? now - last : 100;
        last = now;
    }
    PauseMoviePlayback(movie, 0); // skipped: its picture and soundtrack stop

    // A sound the library paused as the window lost the front answers 0 too, in
    // the frame the pump took that: the next frame waits until the window is
    // back, and the sound goes on. Silent two frames running, it is over.
    StartSoundHandlePlayback(gunshot, PlayBackground, 1);
    int silentFrames = 0;
    while (open && silentFrames < 2) {
        open = ShowFrame(movieGraph);
        silentFrames = IsSoundHandlePlaying(gunshot) == 1 ? 0 : silentFrames + 1;
    }
    return ShutdownLibrary();
}
