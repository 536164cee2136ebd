// A first program: a window with a picture and a line of text, a gunshot, and
// its end after three seconds, at Escape or when its window is closed. It
// borrows Velmora's picture and sound: run it from a copy of game/data.
#include "korvo.h"

using namespace Korvo;

int main()
{
    SetAppWindowTitle("First program");
    ChangeWindowMode(1); // a window (without it the library asks for the full screen)
    SetScreenResolutionAndDepth(640, 480, 32, 60);
    if (StartLibrary() != 0) {
        return 1;
    }
    SelectDrawTarget(-2); // draw on the back screen, shown by PresentBackScreen

    const int map = CreateGraphFromImageFile("img/map/map1.png", 0);
    const int soldier = CreateGraphFromImageFile("img/chara/soldier01.png", 0);
    const int gunshot = LoadSoundFileAsHandle("se/gun30.wav", 1, -1);
    if (map == -1 || soldier == -1 || gunshot == -1) {
        ShutdownLibrary();
        return 1;
    }
    StartSoundHandlePlayback(gunshot, PlayBackground, 1);

    const int white = PackScreenColor(255, 255, 255);
    const int start = GetMillisecondClock();
    while (GetMillisecondClock() - start < 3000 && IsKeyCodeDown(1) == 0) { // 1: Escape
        ClearDrawScreen();
        DrawGraphAtPoint(0, 0, map, 0);
        DrawGraphAtPoint(284, 176, soldier, 1); // 1: its black lets the map through
        DrawTextWithStandardFont(20, 20, "こんにちは、Korvo", white, 0);
        PresentBackScreen();
        if (ServiceMessageQueue() != 0) { // the window was closed
            break;
        }
        WaitMillisecondsPumping(16);
    }
    return ShutdownLibrary();
}
