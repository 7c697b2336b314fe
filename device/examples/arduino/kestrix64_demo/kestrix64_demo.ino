// kestrix64_demo.ino - the device library on an Arduino board: the line
// editor of the Cortex-M3 example (HELP, DEMO, PLOT, CLEAR, SIZE, RECV) on
// the board's Serial port. Copy device/kestrix64.h and
// device/examples/demo_scene.h into this sketch's folder first (the IDE
// builds a sketch from its own folder). Not run here: it is compiled
// against a small stand-in of Arduino.h only, so keep it in step with the
// C firmware by hand.
#include "demo_scene.h"

static k64_t term;
static char line[81];
static unsigned lineLength;

static void serialWrite(void *, const char *bytes, unsigned length)
{
    Serial.write(reinterpret_cast<const uint8_t *>(bytes), length);
}

static int nextByte()
{
    while (Serial.available() <= 0) {
    }
    return Serial.read();
}

static bool sameWord(const char *text, const char *word)
{
    for (; *text && *word; ++text, ++word)
        if (toupper(*text) != *word)
            return false;
    return *text == 0 && *word == 0;
}

static void typeKey(uint8_t c);

static void plot()
{
    k64_chart_t chart;
    k64_demo_chart_init(&chart);
    k64_clear(&term, chart.x1, chart.y1, chart.x2, chart.y2);
    for (unsigned n = 0; n < 120; ++n) {
        k64_chart_push(&term, &chart, k64_demo_chart_value(n));
        delay(25);
    }
    Serial.print("\r\nPlotted 120 values.\r\n");
}

static void size()
{
    int r;
    if (k64_size_request(&term, millis(), 2000) != K64_OK)
        return;
    do {
        int c = Serial.available() > 0 ? Serial.read() : -1;
        r = c < 0 ? k64_size_poll(&term, millis()) : k64_size_feed(&term, uint8_t(c), millis());
        for (unsigned i = 0; i < term.key_count; ++i)
            typeKey(term.keys[i]);
    } while (r != K64_SIZE_ANSWER && r != K64_SIZE_TIMEOUT);
    if (r == K64_SIZE_TIMEOUT) {
        Serial.print("\r\nNo size answer from the terminal within 2 s.\r\n");
        return;
    }
    Serial.print("\r\nGraphics ");
    Serial.print(long(term.width));
    Serial.print(" x ");
    Serial.print(long(term.height));
    Serial.print(" pixels, cells ");
    Serial.print(long(term.cell_w));
    Serial.print(" x ");
    Serial.print(long(term.cell_h));
    Serial.print("\r\n");
}

// FNV-1a of the received lines joined with CR, up to a line holding only ".".
static void receive()
{
    uint32_t hash = 0x811C9DC5u, lines = 0, bytes = 0, length = 0;
    uint8_t first = 0;
    auto add = [&](uint8_t b) {
        hash = (hash ^ b) * 0x01000193u;
        ++bytes;
    };
    Serial.print("Paste now; end with a line holding only \".\"\r\n");
    for (;;) {
        uint8_t b = uint8_t(nextByte());
        if (b == '\n')
            continue;
        if (b != '\r') {
            if (length == 0) {
                first = b;
            } else {
                if (length == 1) {
                    if (lines > 0)
                        add('\r');
                    add(first);
                }
                add(b);
            }
            ++length;
            continue;
        }
        if (length == 1 && first == '.')
            break;
        if (length <= 1 && lines > 0)
            add('\r');
        if (length == 1)
            add(first);
        ++lines;
        length = 0;
        Serial.write(uint8_t('\n'));
    }
    char text[80];
    snprintf(text, sizeof text, "Received %lu lines, %lu bytes, FNV-1a %08lX\r\n", (unsigned long)lines,
             (unsigned long)bytes, (unsigned long)hash);
    Serial.print(text);
}

static void run(const char *command)
{
    if (!*command) {
    } else if (sameWord(command, "HELP")) {
        Serial.print("Commands: HELP DEMO PLOT CLEAR SIZE RECV\r\n");
    } else if (sameWord(command, "DEMO")) {
        k64_demo_scene(&term, 100);
    } else if (sameWord(command, "PLOT")) {
        plot();
    } else if (sameWord(command, "CLEAR")) {
        k64_demo_clean(&term);
    } else if (sameWord(command, "SIZE")) {
        size();
    } else if (sameWord(command, "RECV")) {
        receive();
    } else {
        Serial.print("Unknown command: ");
        Serial.print(command);
        Serial.print(" (type HELP)\r\n");
    }
}

static void typeKey(uint8_t c)
{
    if (c == '\r') {
        Serial.print("\r\n");
        line[lineLength] = 0;
        lineLength = 0;
        run(line);
        Serial.print("ar> ");
        Serial.write(reinterpret_cast<const uint8_t *>(line), lineLength);
    } else if ((c == 8 || c == 127) && lineLength > 0) {
        --lineLength;
        Serial.print("\b \b");
    } else if (c >= 32 && c < 127 && lineLength < sizeof line - 1) {
        line[lineLength++] = char(c);
        Serial.write(c);
    }
}

void setup()
{
    Serial.begin(115200);
    k64_init(&term, serialWrite, nullptr);
    Serial.print("\r\nKestrix64 device library on an Arduino.\r\nType HELP for the commands.\r\nar> ");
}

void loop()
{
    typeKey(uint8_t(nextByte()));
}
