#pragma once
// Cursor motion and scrolling of the text layer and ScreenText.
#include <cstdint>

// dir +1 moves the contents up, -1 down; corners in any order, inclusive.
void ScrollArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dir);
// dir +1 moves the cells right (a blank is inserted at the left end), -1 left.
void ScrollLine(int32_t col1, int32_t col2, int32_t row, int32_t dir);

// The three motion steps of PutChar.
void LineFeedStep();
void WrapStep();
void TabStep();
