// The text layer against a plain model of its pixels: random runs of every
// drawing operation, in several colours, on the layer and on one QImage in
// display order drawn the obvious way; after each step the layer's picture,
// its pixels and its painting equal the model's. The layer puts off blanking
// cells to the end of a row and keeps rows as bands in a row map, so a fault
// in either shows here as a wrong pixel.
#include "colour/colourvalue.h"
#include "screen/screen.h"
#include "screen/textlayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

namespace {

constexpr int CellW = 6;
constexpr int CellH = 9;

// The layer's operations done the obvious way on one picture in display
// order; glyphs are taken from a layer of their own.
class Model {
public:
    Model() : image_(CellW * ScreenCols, CellH * ScreenRows, QImage::Format_RGB32)
    {
        image_.fill(ColourToQRgb(clBlack));
        probe_.Resize(CellW, CellH);
        probe_.SetFont(DesignScreenFont());
    }

    const QImage& Image() const { return image_; }

    void DrawGlyph(int col, int row, uint8_t ch, uint32_t fg, uint32_t bg)
    {
        const auto key = std::make_tuple(ch, fg, bg);
        auto it = glyphs_.find(key);
        if (it == glyphs_.end()) {
            probe_.DrawGlyph(1, 1, ch, fg, bg, 0);
            it = glyphs_.emplace(key, probe_.Compose().copy(0, 0, CellW, CellH)).first;
        }
        QPainter(&image_).drawImage(Cell(col, row).topLeft(), it->second);
    }

    void FillCells(int left, int top, int right, int bottom, uint32_t colour)
    {
        QPainter(&image_).fillRect(Cell(left, top).united(Cell(right, bottom)), QColor::fromRgb(ColourToQRgb(colour)));
    }

    void ScrollRows(int left, int top, int right, int bottom, int dir, uint32_t fill)
    {
        if (top < bottom) {
            const QImage before = image_.copy();
            const QRect moved = Cell(left, top).united(Cell(right, bottom - 1));
            QPainter(&image_).drawImage(moved.translated(0, dir > 0 ? 0 : CellH), before,
                                        moved.translated(0, dir > 0 ? CellH : 0));
        }
        const int blank = dir > 0 ? bottom : top;
        FillCells(left, blank, right, blank, fill);
    }

    void ShiftCells(int left, int right, int row, int dir, uint32_t fill)
    {
        if (left < right) {
            const QImage before = image_.copy();
            const QRect moved = Cell(left, row).united(Cell(right - 1, row));
            QPainter(&image_).drawImage(moved.translated(dir > 0 ? CellW : 0, 0), before,
                                        moved.translated(dir > 0 ? 0 : CellW, 0));
        }
        const int blank = dir > 0 ? left : right;
        FillCells(blank, row, blank, row, fill);
    }

private:
    static QRect Cell(int col, int row) { return QRect((col - 1) * CellW, (row - 1) * CellH, CellW, CellH); }

    QImage image_;
    TextLayer probe_;
    std::map<std::tuple<uint8_t, uint32_t, uint32_t>, QImage> glyphs_;
};

QImage Painted(const TextLayer& layer)
{
    QImage out(CellW * ScreenCols, CellH * ScreenRows, QImage::Format_RGB32);
    out.fill(Qt::magenta);
    QPainter p(&out);
    layer.Paint(p);
    return out;
}

TEST(TextLayerModel, RandomRunsEqualThePlainModel)
{
    const uint32_t colours[] = {clBlack, clMaroon, 0x123456, clWhite};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        TextLayer layer;
        layer.Resize(CellW, CellH);
        layer.SetFont(DesignScreenFont());
        Model model;
        // A cursor that writes runs of text, as a device does, between the
        // other operations.
        int col = 1, row = 1;
        for (int step = 0; step < 1000; ++step) {
            const uint32_t a = colours[pick(0, 3)];
            const uint32_t b = colours[pick(0, 3)];
            switch (pick(0, 9)) {
            case 0:
            case 1:
                for (int n = pick(1, 30); n > 0 && col <= ScreenCols; --n, ++col) {
                    const uint8_t ch = uint8_t(pick(0x21, 0x7E));
                    layer.DrawGlyph(col, row, ch, a, b, 0);
                    model.DrawGlyph(col, row, ch, a, b);
                }
                break;
            case 2: // text in colours of its own: the layer's glyph sets overflow
                for (int n = pick(1, 30); n > 0 && col <= ScreenCols; --n, ++col) {
                    const uint32_t fg = uint32_t(pick(0, 0xFFFFFF)), bg = uint32_t(pick(0, 0xFFFFFF));
                    layer.DrawGlyph(col, row, 'W', fg, bg, 0);
                    model.DrawGlyph(col, row, 'W', fg, bg);
                }
                break;
            case 3: // a line feed at the bottom: the whole screen scrolls
                layer.ScrollRows(1, 1, ScreenCols, ScreenRows, 1, a);
                model.ScrollRows(1, 1, ScreenCols, ScreenRows, 1, a);
                col = 1;
                row = ScreenRows;
                break;
            case 4: { // a scroll region, whole rows or a band of columns
                const int top = pick(1, ScreenRows), bottom = pick(top, ScreenRows);
                const int left = pick(0, 1) ? 1 : pick(1, ScreenCols), right = pick(0, 1) ? ScreenCols : pick(left, ScreenCols);
                const int dir = pick(0, 1) ? 1 : -1;
                layer.ScrollRows(left, top, right, bottom, dir, a);
                model.ScrollRows(left, top, right, bottom, dir, a);
                break;
            }
            case 5: { // erase to the end of the line, or of cells between
                const int left = pick(1, ScreenCols), right = pick(0, 1) ? ScreenCols : pick(left, ScreenCols);
                const int top = pick(1, ScreenRows), bottom = pick(top, std::min(top + 2, ScreenRows));
                layer.FillCells(left, top, right, bottom, a);
                model.FillCells(left, top, right, bottom, a);
                break;
            }
            case 6: { // insert or delete a character
                const int left = pick(1, ScreenCols), right = pick(left, ScreenCols);
                const int r = pick(1, ScreenRows), dir = pick(0, 1) ? 1 : -1;
                layer.ShiftCells(left, right, r, dir, a);
                model.ShiftCells(left, right, r, dir, a);
                break;
            }
            case 7: // the whole screen cleared
                layer.FillCells(1, 1, ScreenCols, ScreenRows, a);
                model.FillCells(1, 1, ScreenCols, ScreenRows, a);
                break;
            default: // the cursor moves
                col = pick(1, ScreenCols);
                row = pick(1, ScreenRows);
                break;
            }
            // Reading a pixel settles its band, showing the layer all of
            // them: both only now and then, so that put-off work piles up.
            if (pick(0, 2) == 0) {
                const int x = pick(0, CellW * ScreenCols - 1), y = pick(0, CellH * ScreenRows - 1);
                ASSERT_EQ(layer.Pixel(x, y), QRgbToColour(model.Image().pixel(x, y))) << "step " << step;
            }
            if (step % 20 == 19) {
                ASSERT_EQ(Painted(layer), model.Image()) << "step " << step;
            } else if (step % 10 == 9) {
                ASSERT_EQ(layer.Compose(), model.Image()) << "step " << step;
            }
        }
    }
}

} // namespace
