// The device library's calls and the exact bytes each one writes: one write
// per command, refusal of what the terminal would not take, black ink, the
// size query parser and the strip chart.
#include "kestrix64.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The writer is called once per write and each call becomes one string, so a test checks both the
// bytes and how they were split into writes.
struct Wire {
    std::vector<std::string> writes;
};

// This is the writer given to k64_init. user is the Board's Wire, and the string is built from the
// given length, not from a terminator.
void Record(void* user, const char* bytes, unsigned length)
{
    static_cast<Wire*>(user)->writes.emplace_back(bytes, length);
}

// A fresh k64_t wired to its own Wire. Each case builds one, so ink, pen, cell size and any
// pending size query never carry over from one case to the next.
struct Board {
    Wire wire;
    k64_t k;
    Board() { k64_init(&k, Record, &wire); }
};

// call returns the library's result. writes lists every write expected, in order, and must match
// exactly.
struct Case {
    const char* name;
    std::function<int(k64_t*)> call;
    std::vector<std::string> writes;
};

// DLE opens a graphics command and CR closes it. ESC opens the text sequences.
const std::string DLE = "\x10", CR = "\r", ESC = "\x1b";

// Wraps a command body into a whole graphics write. For example, Gfx("P 0 0") gives DLE, "P 0 0",
// CR: 7 bytes.
std::string Gfx(const std::string& body)
{
    return DLE + body + CR;
}

TEST(DeviceLibrary, EachCallWritesExactlyTheseCommandsOneWriteEach)
{
    // Three x,y pairs. polyline sends M to the first point and a D to each later point, one write
    // each.
    const int32_t zigzag[] = {0, 0, 10, 20, -5, 7};
    // Black ink comes out as 1 1 1, and so does 0xFF000000, since only the low 24 bits count;
    // 0x000001 stays as it is. A circle is sent as an arc over its bounding box: centre 100,50
    // with radius 30 gives 70 20 130 80 with angles 0 0, and the ellipse with radii 40 and 10
    // gives 60 40 140 60.
    const std::vector<Case> cases = {
        {"clear", [](k64_t* k) { return k64_clear(k, 1, 2, 3, 4); }, {Gfx("C 1 2 3 4")}},
        {"clear all", [](k64_t* k) { return k64_clear_all(k); }, {Gfx("C 0 0 32767 32767")}},
        {"ink", [](k64_t* k) { return k64_ink(k, K64_RGB(255, 128, 0), 3); }, {Gfx("I 255 128 0 3")}},
        {"ink black is drawn as 0x010101", [](k64_t* k) { return k64_ink(k, 0x000000, 1); }, {Gfx("I 1 1 1 1")}},
        {"ink: the top byte is ignored", [](k64_t* k) { return k64_ink(k, 0xFF000000u, 2); }, {Gfx("I 1 1 1 2")}},
        {"near-black stays", [](k64_t* k) { return k64_ink(k, 0x000001, 1); }, {Gfx("I 0 0 1 1")}},
        {"erase ink", [](k64_t* k) { return k64_ink_erase(k, 4); }, {Gfx("I 0 0 0 4")}},
        {"line", [](k64_t* k) { return k64_line(k, 10, 20, -300, 200); }, {Gfx("L 10 20 -300 200")}},
        {"moveto", [](k64_t* k) { return k64_moveto(k, -5, -7); }, {Gfx("M -5 -7")}},
        {"drawto", [](k64_t* k) { return k64_drawto(k, 639, 383); }, {Gfx("D 639 383")}},
        {"plot", [](k64_t* k) { return k64_plot(k, 0, 0); }, {Gfx("P 0 0")}},
        {"fill", [](k64_t* k) { return k64_fill(k, 250, 150); }, {Gfx("F 250 150")}},
        {"scroll", [](k64_t* k) { return k64_scroll(k, 0, 0, 639, 383, 0, -16); }, {Gfx("S 0 0 639 383 0 -16")}},
        {"arc", [](k64_t* k) { return k64_arc(k, 0, 0, 200, 100, 270, 90); }, {Gfx("A 0 0 200 100 270 90")}},
        {"circle", [](k64_t* k) { return k64_circle(k, 100, 50, 30); }, {Gfx("A 70 20 130 80 0 0")}},
        {"ellipse", [](k64_t* k) { return k64_ellipse(k, 100, 50, 40, 10); }, {Gfx("A 60 40 140 60 0 0")}},
        {"polyline", [&](k64_t* k) { return k64_polyline(k, zigzag, 3); },
         {Gfx("M 0 0"), Gfx("D 10 20"), Gfx("D -5 7")}},
        {"extreme numbers", [](k64_t* k) { return k64_line(k, INT32_MIN, INT32_MAX, 0, -1); },
         {Gfx("L -2147483648 2147483647 0 -1")}},
        {"size query", [](k64_t* k) { return k64_size_request(k, 0, 100); }, {Gfx("?")}},
        {"cursor", [](k64_t* k) { return k64_cursor(k, 12, 40); }, {ESC + "[12;40H"}},
        {"text at", [](k64_t* k) { return k64_text_at(k, 1, 2, "hi"); }, {ESC + "[1;2Hhi"}},
        {"text", [](k64_t* k) { return k64_text(k, "plain"); }, {"plain"}},
        {"home", [](k64_t* k) { return k64_home(k); }, {ESC + "[H"}},
        {"erase screen", [](k64_t* k) { return k64_erase_screen(k); }, {ESC + "[2J"}},
        {"erase below", [](k64_t* k) { return k64_erase_below(k); }, {ESC + "[J"}},
        {"erase line", [](k64_t* k) { return k64_erase_line(k); }, {ESC + "[2K"}},
        {"erase line end", [](k64_t* k) { return k64_erase_line_end(k); }, {ESC + "[K"}},
        {"colours", [](k64_t* k) { return k64_colour(k, K64_COLOUR_YELLOW, K64_COLOUR_BLUE); }, {ESC + "[0;33;44m"}},
        {"default colours", [](k64_t* k) { return k64_colour(k, K64_COLOUR_DEFAULT, K64_COLOUR_DEFAULT); },
         {ESC + "[0;39;49m"}},
        {"every style",
         [](k64_t* k) {
             // After the leading 0 the styles come in the order 1, 2, 4, 7, then foreground 31 and
             // background 40.
             return k64_attributes(k, K64_STYLE_BOLD | K64_STYLE_DIM | K64_STYLE_UNDERLINE | K64_STYLE_REVERSE,
                                   K64_COLOUR_RED, K64_COLOUR_BLACK);
         },
         {ESC + "[0;1;2;4;7;31;40m"}},
        {"reset attributes", [](k64_t* k) { return k64_reset_attributes(k); }, {ESC + "[0m"}},
        {"scroll region", [](k64_t* k) { return k64_scroll_region(k, 2, 20); }, {ESC + "[2;20r"}},
        {"whole screen scrolls", [](k64_t* k) { return k64_scroll_region_reset(k); }, {ESC + "[r"}},
        {"save cursor", [](k64_t* k) { return k64_save_cursor(k); }, {ESC + "7"}},
        {"restore cursor", [](k64_t* k) { return k64_restore_cursor(k); }, {ESC + "8"}},
        {"hide cursor", [](k64_t* k) { return k64_cursor_visible(k, 0); }, {ESC + "[?25l"}},
        {"show cursor", [](k64_t* k) { return k64_cursor_visible(k, 1); }, {ESC + "[?25h"}},
    };
    for (const Case& c : cases) {
        Board b;
        EXPECT_EQ(c.call(&b.k), K64_OK) << c.name;
        EXPECT_EQ(b.wire.writes, c.writes) << c.name;
    }
}

TEST(DeviceLibrary, FilledRectangleClearsOutlinesWithAThinPenFillsAndRestoresThePen)
{
    Board b;
    // An ink is set first because fill_rect is refused before any ink. Clearing the writes after
    // it leaves only fill_rect's commands.
    ASSERT_EQ(k64_ink(&b.k, K64_RGB(0, 0, 255), 3), K64_OK);
    b.wire.writes.clear();
    // The corners are given in reverse. The expected writes order them to 10,20 and 50,40, then:
    // clear, pen 1 in the current ink, the four sides, a flood fill from 11,21 one pixel inside,
    // and pen 3 again.
    ASSERT_EQ(k64_fill_rect(&b.k, 50, 40, 10, 20), K64_OK);
    const std::vector<std::string> expected = {Gfx("C 10 20 50 40"), Gfx("I 0 0 255 1"), Gfx("M 10 20"),
                                               Gfx("D 50 20"),       Gfx("D 50 40"),     Gfx("D 10 40"),
                                               Gfx("D 10 20"),       Gfx("F 11 21"),     Gfx("I 0 0 255 3")};
    EXPECT_EQ(b.wire.writes, expected);
    EXPECT_EQ(b.k.pen, 3);

    // Too thin to have an inside: the outline is all of it.
    b.wire.writes.clear();
    ASSERT_EQ(k64_fill_rect(&b.k, 0, 0, 5, 1), K64_OK);
    EXPECT_EQ(b.wire.writes.size(), 8u);
    EXPECT_EQ(b.wire.writes[6], Gfx("D 0 0"));

    // With the transparent ink the clear is the whole of it.
    ASSERT_EQ(k64_ink_erase(&b.k, 1), K64_OK);
    b.wire.writes.clear();
    ASSERT_EQ(k64_fill_rect(&b.k, 0, 0, 9, 9), K64_OK);
    // With the erase ink no outline or fill follows the clear.
    EXPECT_EQ(b.wire.writes, std::vector<std::string>{Gfx("C 0 0 9 9")});
}

TEST(DeviceLibrary, RefusedCallsWriteNothing)
{
    const std::string keyword246(246, 'Z'); // DLE, 246, " 1", CR: 250 bytes, the longest accepted
    const std::string keyword249(249, 'Z'); // DLE, 249, CR: 251 bytes
    // text250 alone is accepted, but text_at with the same 250 bytes is refused because ESC
    // "[1;1H" adds 6 bytes.
    const std::string text250(250, 'x'), text251(251, 'x');
    const int32_t one = 1, ten = 10;
    const int32_t many[125] = {}; // DLE L, 125 times " 0", CR: 253 bytes
    const int32_t point[] = {1, 1};
    struct Refusal {
        const char* name;
        std::function<int(k64_t*)> call;
        int result;
    };
    // Each entry names the call and the error it must return. The loop below also requires that
    // nothing was written.
    const std::vector<Refusal> refusals = {
        {"251-byte command", [&](k64_t* k) { return k64_command(k, keyword249.c_str(), nullptr, 0); },
         K64_ERR_TOO_LONG},
        {"too many parameters", [&](k64_t* k) { return k64_command(k, "L", many, 125); }, K64_ERR_TOO_LONG},
        {"parameter pushes past 250", [&](k64_t* k) { return k64_command(k, keyword246.c_str(), &ten, 1); },
         K64_ERR_TOO_LONG},
        {"251-byte text", [&](k64_t* k) { return k64_text(k, text251.c_str()); }, K64_ERR_TOO_LONG},
        {"text at, too long", [&](k64_t* k) { return k64_text_at(k, 1, 1, text250.c_str()); }, K64_ERR_TOO_LONG},
        {"pen width 0", [](k64_t* k) { return k64_ink(k, 0xFFFFFF, 0); }, K64_ERR_ARGUMENT},
        {"erase pen width -1", [](k64_t* k) { return k64_ink_erase(k, -1); }, K64_ERR_ARGUMENT},
        {"negative radius", [](k64_t* k) { return k64_circle(k, 5, 5, -1); }, K64_ERR_ARGUMENT},
        {"polyline of one point", [&](k64_t* k) { return k64_polyline(k, point, 1); }, K64_ERR_ARGUMENT},
        {"row 0", [](k64_t* k) { return k64_cursor(k, 0, 5); }, K64_ERR_ARGUMENT},
        {"colour 8", [](k64_t* k) { return k64_colour(k, 8, 0); }, K64_ERR_ARGUMENT},
        {"unknown style", [](k64_t* k) { return k64_attributes(k, 0x10, 0, 0); }, K64_ERR_ARGUMENT},
        {"region upside down", [](k64_t* k) { return k64_scroll_region(k, 20, 2); }, K64_ERR_ARGUMENT},
        {"region past row 24", [](k64_t* k) { return k64_scroll_region(k, 1, 25); }, K64_ERR_ARGUMENT},
        {"fill before any ink", [](k64_t* k) { return k64_fill_rect(k, 0, 0, 9, 9); }, K64_ERR_ARGUMENT},
    };
    // A fresh Board each time. An empty Wire afterwards shows that the refusal comes before any
    // byte reaches the writer.
    for (const Refusal& r : refusals) {
        Board b;
        EXPECT_EQ(r.call(&b.k), r.result) << r.name;
        EXPECT_TRUE(b.wire.writes.empty()) << r.name;
    }
    // The longest accepted command and text go out whole.
    Board b;
    // With 1, the parameter " 1" makes exactly 250 bytes. The same keyword with 10 was refused
    // above at 251.
    EXPECT_EQ(k64_command(&b.k, keyword246.c_str(), &one, 1), K64_OK);
    EXPECT_EQ(k64_text(&b.k, text250.c_str()), K64_OK);
    ASSERT_EQ(b.wire.writes.size(), 2u);
    EXPECT_EQ(b.wire.writes[0], DLE + keyword246 + " 1" + CR);
    EXPECT_EQ(b.wire.writes[0].size(), 250u);
    EXPECT_EQ(b.wire.writes[1], text250);
    // Without a write function nothing can be sent.
    k64_t k;
    // A null writer is refused with its own error. This k is not a Board, so nothing records.
    k64_init(&k, nullptr, nullptr);
    EXPECT_EQ(k64_line(&k, 0, 0, 1, 1), K64_ERR_NO_WRITER);
}

TEST(DeviceLibrary, ARefusedInkLeavesTheRememberedInkAlone)
{
    Board b;
    ASSERT_EQ(k64_ink(&b.k, 0x00FF00, 2), K64_OK);
    // The ink refused for pen 0 must not replace 0x00FF00 or pen 2.
    EXPECT_EQ(k64_ink(&b.k, 0xFF0000, 0), K64_ERR_ARGUMENT);
    EXPECT_EQ(b.k.ink, 0x00FF00u);
    EXPECT_EQ(b.k.pen, 2);
}

TEST(DeviceLibrary, CellsToPixels)
{
    Board b;
    // Default cells are 10 by 22: column 1 starts at pixel 0, row 24 at 23 × 22 = 506, and 80
    // columns give 800. After 8 by 16, column 80 starts at 79 × 8 = 632, and 24 rows give 384.
    EXPECT_EQ(k64_cell_x(&b.k, 1), 0);
    EXPECT_EQ(k64_cell_y(&b.k, 24), 23 * 22);
    EXPECT_EQ(k64_layer_width(&b.k), 800);
    ASSERT_EQ(k64_set_cell_size(&b.k, 8, 16), K64_OK);
    EXPECT_EQ(k64_cell_x(&b.k, 80), 632);
    EXPECT_EQ(k64_cell_y(&b.k, 2), 16);
    EXPECT_EQ(k64_layer_height(&b.k), 384);
    // A zero width is refused and the 8-pixel cell is kept, so column 2 still starts at 8.
    EXPECT_EQ(k64_set_cell_size(&b.k, 0, 16), K64_ERR_ARGUMENT);
    EXPECT_EQ(k64_cell_x(&b.k, 2), 8);
}

// Feeds the bytes at time `now`; returns the last result and every key the
// parser handed out, in order.
struct Fed {
    int result = -1;
    std::string keys;
};

// Copies k->keys after every byte. Each key is counted once only if the buffer holds just what the
// latest byte released.
Fed Feed(k64_t* k, const std::string& bytes, uint32_t now)
{
    Fed f;
    for (unsigned char c : bytes) {
        f.result = k64_size_feed(k, c, now);
        f.keys.append(reinterpret_cast<const char*>(k->keys), k->key_count);
    }
    return f;
}

TEST(DeviceLibrary, SizeAnswerIsToldApartFromKeys)
{
    struct SizeCase {
        const char* name;
        std::string received;
        int result;
        std::string keys;
        int32_t width, height;
    };
    // An answer is "width, height" then CR. It is taken only if it divides into whole cells at
    // least 8 wide over 80 columns and 24 rows: 800, 528 gives 10 by 22, 641 is no multiple of 80,
    // and 560 gives 7. Rejected look-alikes come back as keys in order. A digit before the answer,
    // such as the first 8 or the 0, goes out as a key.
    const std::vector<SizeCase> cases = {
        {"answer alone", "800, 528\r", K64_SIZE_ANSWER, "", 800, 528},
        {"keys before it", "ab\r800, 528\r", K64_SIZE_ANSWER, "ab\r", 800, 528},
        {"a digit key before it", "8800, 528\r", K64_SIZE_ANSWER, "8", 800, 528},
        {"digits typed and Enter", "12\r", K64_SIZE_PENDING, "12\r", 0, 0},
        {"look-alike that breaks off", "640, x", K64_SIZE_PENDING, "640, x", 0, 0},
        {"not whole cells", "641, 384\r", K64_SIZE_PENDING, "641, 384\r", 0, 0},
        {"cells narrower than 8", "560, 384\r", K64_SIZE_PENDING, "560, 384\r", 0, 0},
        {"leading zero", "0640, 384\r", K64_SIZE_ANSWER, "0", 640, 384},
        {"held part of an answer", "640, 38", K64_SIZE_PENDING, "", 0, 0},
    };
    for (const SizeCase& c : cases) {
        Board b;
        // The request is made at 1000 with 500 to wait, and every byte arrives at 1200, inside the
        // wait.
        ASSERT_EQ(k64_size_request(&b.k, 1000, 500), K64_OK);
        const Fed f = Feed(&b.k, c.received, 1200);
        EXPECT_EQ(f.result, c.result) << c.name;
        EXPECT_EQ(f.keys, c.keys) << c.name;
        EXPECT_EQ(b.k.width, c.width) << c.name;
        EXPECT_EQ(b.k.height, c.height) << c.name;
    }
}

TEST(DeviceLibrary, SizeAnswerSetsTheCellSizeAndEndsTheQuery)
{
    Board b;
    ASSERT_EQ(k64_size_request(&b.k, 0, 100), K64_OK);
    // 640 across 80 columns and 384 down 24 rows give 8 by 16 cells.
    EXPECT_EQ(Feed(&b.k, "640, 384\r", 10).result, K64_SIZE_ANSWER);
    EXPECT_EQ(b.k.cell_w, 8);
    EXPECT_EQ(b.k.cell_h, 16);
    // The query is over: what follows is keys, the same text included.
    const Fed after = Feed(&b.k, "640, 384\r", 20);
    EXPECT_EQ(after.result, K64_SIZE_IDLE);
    EXPECT_EQ(after.keys, "640, 384\r");
    // The width stays 640 from the answer, so the later text was not parsed as one.
    EXPECT_EQ(b.k.width, 640);
}

TEST(DeviceLibrary, SizeQueryGivesUpAfterItsTimeAcrossTheClockWrap)
{
    Board b;
    const uint32_t start = 0xFFFFFFF0u; // the tick wraps during the wait
    ASSERT_EQ(k64_size_request(&b.k, start, 100), K64_OK);
    // The deadline is start + 100, which wraps to 0x54. One tick before it the query is still
    // pending, so elapsed time is counted across the wrap.
    EXPECT_EQ(k64_size_poll(&b.k, start + 99), K64_SIZE_PENDING);
    // Held digits come out as keys when the time is over.
    EXPECT_EQ(Feed(&b.k, "64", start + 50).result, K64_SIZE_PENDING);
    // At the deadline the query times out and the held "64" is released into k.keys.
    EXPECT_EQ(k64_size_poll(&b.k, start + 100), K64_SIZE_TIMEOUT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.k.keys), b.k.key_count), "64");
    // Once the timeout has been reported, polling gives idle, and the cell width keeps its default
    // of 10.
    EXPECT_EQ(k64_size_poll(&b.k, start + 200), K64_SIZE_IDLE);
    EXPECT_EQ(b.k.cell_w, 10);

    // A byte arriving after the time is a key and ends the query.
    ASSERT_EQ(k64_size_request(&b.k, 0, 100), K64_OK);
    // The deadline of 100 has passed at 150, so this first byte ends the query as a timeout and is
    // itself a key.
    const Fed late = Feed(&b.k, "8", 150);
    EXPECT_EQ(late.result, K64_SIZE_TIMEOUT);
    EXPECT_EQ(late.keys, "8");
}

TEST(DeviceLibrary, StripChartScrollsAndDrawsTheNewSegment)
{
    Board b;
    k64_chart_t c;
    // The area runs from x 100 to 199 and y 10 to 60, for values -50 to 50, with a step of 4. Each
    // push scrolls the area left by 4 and draws at x 199. Value 0 lands midway on row 35, 50 and
    // the clamped 1000 land on row 10, and -50 on row 60. Only the first push sets the ink and
    // plots a point; later pushes draw a line from the previous row at x 195.
    ASSERT_EQ(k64_chart_init(&c, 100, 10, 199, 60, -50, 50, 4, 0x00FFFF), K64_OK);
    ASSERT_EQ(k64_chart_push(&b.k, &c, 0), K64_OK);
    ASSERT_EQ(k64_chart_push(&b.k, &c, 50), K64_OK);
    ASSERT_EQ(k64_chart_push(&b.k, &c, 1000), K64_OK); // clamped to the top
    ASSERT_EQ(k64_chart_push(&b.k, &c, -50), K64_OK);  // the bottom row
    const std::string scroll = Gfx("S 100 10 199 60 -4 0");
    const std::vector<std::string> expected = {
        scroll, Gfx("I 0 255 255 1"), Gfx("P 199 35"), scroll, Gfx("L 195 35 199 10"),
        scroll, Gfx("L 195 10 199 10"), scroll, Gfx("L 195 10 199 60"),
    };
    EXPECT_EQ(b.wire.writes, expected);

    // Black is drawn as the nearest drawable colour, as by k64_ink.
    k64_chart_t dark;
    ASSERT_EQ(k64_chart_init(&dark, 0, 0, 10, 10, 0, 1, 1, 0x000000), K64_OK);
    b.wire.writes.clear();
    ASSERT_EQ(k64_chart_push(&b.k, &dark, 1), K64_OK);
    // writes[0] is the scroll, so writes[1] is the chart's ink.
    EXPECT_EQ(b.wire.writes[1], Gfx("I 1 1 1 1"));
}

TEST(DeviceLibrary, StripChartRowsOverAHugeRangeStayInTheArea)
{
    k64_chart_t c;
    ASSERT_EQ(k64_chart_init(&c, 0, 100, 10, 300, INT32_MIN, INT32_MAX, 1, 0xFFFFFF), K64_OK);
    // The span from INT32_MIN to INT32_MAX does not fit in int32_t, yet the ends must still map to
    // 300 and 100, and 0 to 200, midway.
    EXPECT_EQ(k64_chart_y(&c, INT32_MIN), 300);
    EXPECT_EQ(k64_chart_y(&c, INT32_MAX), 100);
    EXPECT_EQ(k64_chart_y(&c, 0), 200);
    // Each row holds x0, y0, x1, y1, lowest, highest and step. The eighth int is unused and zero.
    const int32_t rejected[][8] = {
        {10, 0, 10, 10, 0, 1, 1}, // no width
        {0, 0, 10, 10, 5, 5, 1},  // empty range
        {0, 0, 10, 10, 0, 1, 0},  // no step
        {0, 0, 10, 10, 0, 1, 11}, // a step wider than the area
    };
    for (const auto& r : rejected)
        EXPECT_EQ(k64_chart_init(&c, r[0], r[1], r[2], r[3], r[4], r[5], r[6], 0xFFFFFF), K64_ERR_ARGUMENT);
}

} // namespace
