// Whether the screen can show the program's 800 x 600 window.
#pragma once

// At least 800 x 600 and 15 bits per pixel.
bool ScreenIsSufficient(int width, int height, int depth);
// The primary screen of the running application; false when there is none.
bool CheckScreen(int* width, int* height);
