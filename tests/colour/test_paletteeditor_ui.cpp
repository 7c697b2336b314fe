// The palette editor dialog on the offscreen platform.
#include "base/flags.h"
#include "colour/paletteeditor_ui.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"
#include "input/keyboard.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>

namespace {

bool CtrlDown = false;
bool FakeCtrlHeld()
{
    return CtrlDown;
}

uint32_t CaptionOf(const TColourSwatch* swatch)
{
    return QRgbToColour(swatch->palette().color(QPalette::WindowText).rgb());
}

uint32_t BackgroundOf(const TColourSwatch* swatch)
{
    return QRgbToColour(swatch->palette().color(QPalette::Window).rgb());
}

void SetSpins(TForm2& form, int red, int green, int blue)
{
    form.SpinEdit1->setValue(red);
    form.SpinEdit2->setValue(green);
    form.SpinEdit3->setValue(blue);
}

uint32_t SpinColour(const TForm2& form)
{
    return form.SpinEdit1->value() + 256u * form.SpinEdit2->value() + 65536u * form.SpinEdit3->value();
}

void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

class PaletteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetColours();
        ResetProgramFlags();
        // The editor's tables as an opening fills them from these colours,
        // for the tests that build the dialog themselves.
        std::memcpy(EditorPalette, Palette, sizeof EditorPalette);
        std::memcpy(EditorDefaults, DefaultPalette, sizeof EditorDefaults);
        CtrlDown = false;
        SetCtrlHeldQuery(FakeCtrlHeld);
    }
    void TearDown() override { SetCtrlHeldQuery(nullptr); }
};

TEST_F(PaletteEditorTest, DialogLayout)
{
    TForm2 form;
    EXPECT_EQ(form.windowTitle(), "Palette Editor");
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    const char* captions[16] = { "BLACK", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
        "Gray", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE" };
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(form.Colour[i]->text(), captions[i]);
        EXPECT_EQ(BackgroundOf(form.Colour[i]), DefaultPalette[i]);
    }
    // Two columns of eight, top to bottom: each dim colour left of its
    // normal form.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QRect dim = form.Colour[i]->geometry();
        const QRect normal = form.Colour[i + 8]->geometry();
        EXPECT_EQ(dim.top(), normal.top());
        EXPECT_LT(dim.right(), normal.left());
        if (i > 0) {
            EXPECT_GT(dim.top(), form.Colour[i - 1]->geometry().bottom());
        }
    }
    const std::pair<QPushButton*, const char*> buttons[] = {
        { form.Button1, "Reset ONE" }, { form.Button2, "Reset ALL" }, { form.Button4, "Cancel" }, { form.Button3, "Save" }
    };
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(button->text(), text);
        EXPECT_FALSE(button->focusPolicy() & Qt::TabFocus) << text;
    }
    for (QSpinBox* spin : { form.SpinEdit1, form.SpinEdit2, form.SpinEdit3 }) {
        EXPECT_EQ(spin->minimum(), 0);
        EXPECT_EQ(spin->maximum(), 255);
    }
    EXPECT_EQ(SelectedEntry, 0);
    EXPECT_TRUE(form.Colour[0]->font().bold());
    EXPECT_EQ(form.Colour[0]->font().pointSize(), 12);
}

TEST_F(PaletteEditorTest, SpinEditsRecolourTheSwatchWithTheLumaCaption)
{
    TForm2 form;
    form.show();
    EXPECT_EQ(SpinColour(form), 0u);
    form.SpinEdit1->setValue(255);
    EXPECT_EQ(form.Colour[0]->Colour(), 0x0000FFu);
    EXPECT_EQ(BackgroundOf(form.Colour[0]), 0x0000FFu);
    EXPECT_EQ(CaptionOf(form.Colour[0]), 0xFFFFFFu); // luma 54
    form.SpinEdit2->setValue(255);
    EXPECT_EQ(form.Colour[0]->Colour(), 0x00FFFFu);
    EXPECT_EQ(CaptionOf(form.Colour[0]), 0x000000u); // luma 236
    EXPECT_EQ(form.Colour[1]->Colour(), DefaultPalette[1]);
}

TEST_F(PaletteEditorTest, ClickingASwatchSelectsItWithoutRecolouringAnother)
{
    TForm2 form;
    form.show();
    Click(form.Colour[9]);
    EXPECT_EQ(SelectedEntry, 9);
    EXPECT_EQ(SpinColour(form), DefaultPalette[9]);
    EXPECT_EQ(form.Colour[0]->Colour(), DefaultPalette[0]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(form.Colour[i]->font().bold(), i == 9) << i;
        EXPECT_EQ(form.Colour[i]->font().pointSize(), i == 9 ? 12 : 10) << i;
    }
    form.SpinEdit3->setValue(0x12);
    EXPECT_EQ(form.Colour[9]->Colour(), 0x1200FFu);
}

TEST_F(PaletteEditorTest, ResetOneRestoresTheBuiltInColourOrARandomOneWithCtrl)
{
    TForm2 form;
    form.show();
    Click(form.Colour[3]);
    SetSpins(form, 1, 2, 3);
    EXPECT_EQ(form.Colour[3]->Colour(), 0x030201u);
    Click(form.Button1);
    EXPECT_EQ(form.Colour[3]->Colour(), DefaultPalette[3]);

    CtrlDown = true;
    int differing = 0;
    for (int press = 0; press < 3; ++press) {
        Click(form.Button1);
        EXPECT_EQ(form.Colour[3]->Colour(), SpinColour(form));
        differing += form.Colour[3]->Colour() != DefaultPalette[3];
    }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(SelectedEntry, 3);
    for (int i = 0; i < 16; ++i) {
        if (i != 3) {
            EXPECT_EQ(form.Colour[i]->Colour(), DefaultPalette[i]) << i;
        }
    }
}

TEST_F(PaletteEditorTest, ResetAllRestoresEverySwatch)
{
    TForm2 form;
    form.show();
    for (int i = 15; i >= 0; --i) {
        Click(form.Colour[i]);
        SetSpins(form, 10 + i, 20, 30);
    }
    // Entry 0 now shows entry 1's built-in colour: resetting entry 1 changes
    // no spin edit, and the swatch must be reset all the same.
    SetSpins(form, 0x80, 0, 0);
    Click(form.Button2);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(form.Colour[i]->Colour(), DefaultPalette[i]) << i;
    EXPECT_EQ(SelectedEntry, 0);
    EXPECT_EQ(SpinColour(form), DefaultPalette[0]);
}

TEST_F(PaletteEditorTest, ResetAllWithCtrlRandomisesAllAndKeepsTheSelection)
{
    TForm2 form;
    form.show();
    Click(form.Colour[5]);
    CtrlDown = true;
    Click(form.Button2);
    int differing = 0;
    for (int i = 0; i < 16; ++i)
        differing += form.Colour[i]->Colour() != DefaultPalette[i];
    EXPECT_GE(differing, 15);
    EXPECT_EQ(SelectedEntry, 5);
    EXPECT_TRUE(form.Colour[5]->font().bold());
    EXPECT_EQ(SpinColour(form), form.Colour[5]->Colour());
}

TEST_F(PaletteEditorTest, CancelLeavesThePaletteUnchangedAfterEditsAndResets)
{
    bool openWhileShown = false;
    const bool saved = RunPaletteEditor([&](TForm2& form) {
        openWhileShown = Flags.DialogOpen;
        form.show();
        SetSpins(form, 1, 2, 3);
        CtrlDown = true;
        Click(form.Button2);
        Click(form.Button4);
        return form.result();
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(Flags.DialogOpen);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Palette[i], DefaultPalette[i]) << i;
}

TEST_F(PaletteEditorTest, SaveThroughTheModalLoop)
{
    // The real modal loop: the button is pressed while exec() runs.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(Flags.DialogOpen);
        form->SpinEdit2->setValue(0x40);
        Click(form->Button3);
    });
    EXPECT_TRUE(RunPaletteEditor());
    EXPECT_FALSE(Flags.DialogOpen);
    EXPECT_EQ(Palette[0], 0x004000u);
    EXPECT_EQ(Palette[1], DefaultPalette[1]);
}

TEST_F(PaletteEditorTest, ClosingThroughTheFrameCancels)
{
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->SpinEdit1->setValue(0x40);
        form->close();
    });
    EXPECT_FALSE(RunPaletteEditor());
    EXPECT_FALSE(Flags.DialogOpen);
    EXPECT_EQ(Palette[0], 0u);
}

TEST_F(PaletteEditorTest, SaveWithTheSwapInForceShowsTrueColoursAndKeepsTheSwap)
{
    InvertBlackWhite(Palette);
    SwapBlackWhite = true;
    uint32_t shown0 = 1, shown15 = 1;
    const bool saved = RunPaletteEditor([&](TForm2& form) {
        form.show();
        shown0 = form.Colour[0]->Colour();
        shown15 = form.Colour[15]->Colour();
        Click(form.Colour[15]);
        SetSpins(form, 0xF0, 0xF0, 0xF0);
        Click(form.Colour[2]);
        SetSpins(form, 0, 0x90, 0);
        Click(form.Button3);
        return form.result();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(shown0, 0x000000u);
    EXPECT_EQ(shown15, 0xFFFFFFu);
    EXPECT_TRUE(SwapBlackWhite);
    EXPECT_EQ(Palette[0], 0xFFFFFFu);
    EXPECT_EQ(Palette[15], 0x0F0F0Fu);
    EXPECT_EQ(Palette[2], 0x009000u);
    EXPECT_EQ(EditorPalette[15], 0x0F0F0Fu); // re-swapped in place
    EXPECT_EQ(Palette[7], DefaultPalette[7]);
}

TEST_F(PaletteEditorTest, EachOpeningStartsFromThePaletteAndTheBuiltInDefaults)
{
    Palette[4] = 0x445566;
    EditorDefaults[4] = 0; // left over from a previous opening
    uint32_t shown = 0;
    RunPaletteEditor([&](TForm2& form) {
        form.show();
        shown = form.Colour[4]->Colour();
        Click(form.Colour[4]);
        Click(form.Button1);
        Click(form.Button3);
        return form.result();
    });
    EXPECT_EQ(shown, 0x445566u);
    EXPECT_EQ(Palette[4], DefaultPalette[4]);
}

} // namespace
