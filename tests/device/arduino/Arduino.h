// The part of the Arduino core's interface that the example sketch uses,
// declared only: the sketch is compiled against it (never linked or run)
// to check that it follows the device library's header.
#pragma once
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>

struct HardwareSerialInterface {
    void begin(unsigned long baud);
    int available();
    int read();
    size_t write(uint8_t byte);
    size_t write(const uint8_t* bytes, size_t length);
    size_t print(const char* text);
    size_t print(long value);
};
extern HardwareSerialInterface Serial;
unsigned long millis();
void delay(unsigned long ms);
