#pragma once
// A fresh terminal for each test (FreshCore), with the ways screen tests
// feed and look at it.
#include "support/core.h"

#include <gtest/gtest.h>

#include <string>

class ScreenFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Feeds bytes through PutChar.
    static void Put(const std::string& bytes);
    // The colour value at the centre / the bottom-left corner of a cell.
    static uint32_t CellCentre(int col, int row);
    static uint32_t CellCorner(int col, int row);
};

// Records message boxes instead of showing them.
struct MessageRecorder {
    MessageRecorder();
    ~MessageRecorder();
    static std::string last;
    static int count;
};
