// A loading screen: pictures and a sound load in the background while a bar
// counts the loads down; then the pictures show for two seconds with the sound.
// It borrows Velmora's pictures and sound: run it from a copy of game/data.
#include "korvo.h"

using namespace Korvo;

int main()
{
    SetAppWindowTitle("Loading screen");
    ChangeWindowMode(1);
    SetScreenResolutionAndDepth(640, 480, 32, 60);
    if (StartLibrary() != 0) {
        return 1;
    }
    SelectDrawTarget(-2);

    // With the flag on, each load hands back its handle at once and goes to the
    // load workers; the handle is refused until its load has ended.
    SetLoadInBackgroundFlag(1);
    const char *const files[] = {"img/map/map1.png", "img/chara/soldier01.png", "img/chara/soldier02.png",
                                 "img/chara/soldier03.png", "img/chara/e_soldier01.png"};
    const int count = sizeof files / sizeof files[0];
    int graphs[count];
    for (int i = 0; i < count; ++i) {
        graphs[i] = CreateGraphFromImageFile(files[i], 0);
    }
    const int gunshot = LoadSoundFileAsHandle("se/gun30.wav", 1, -1);
    SetLoadInBackgroundFlag(0);

    // The loads need the main thread's message pump for their device calls.
    const int white = PackScreenColor(255, 255, 255);
    const int queued = GetQueuedAsyncJobCount();
    for (int left = queued; left > 0; left = GetQueuedAsyncJobCount()) {
        ClearDrawScreen();
        DrawTextWithStandardFont(20, 200, "Loading...", white, 0);
        FillColorBox(20, 230, 20 + 600 * (queued - left) / queued, 250, white);
        PresentBackScreen();
        if (ServiceMessageQueue() != 0) {
            return ShutdownLibrary();
        }
    }

    // A graph whose load failed is no longer ready; a sound's length answers -1.
    for (int i = 0; i < count; ++i) {
        if (IsGraphHandleReady(graphs[i]) != 1) {
            ShutdownLibrary();
            return 1;
        }
    }
    if (GetSoundHandleLengthSamples(gunshot) == -1) {
        ShutdownLibrary();
        return 1;
    }

    StartSoundHandlePlayback(gunshot, PlayBackground, 1);
    const int start = GetMillisecondClock();
    while (GetMillisecondClock() - start < 2000) {
        ClearDrawScreen();
        DrawGraphAtPoint(0, 0, graphs[0], 0);
        for (int i = 1; i < count; ++i) {
            DrawGraphAtPoint(40 + 120 * i, 176, graphs[i], 1);
        }
        PresentBackScreen();
        if (ServiceMessageQueue() != 0) {
            break;
        }
        WaitMillisecondsPumping(16);
    }
    return ShutdownLibrary();
}
