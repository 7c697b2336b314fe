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
#include <memory>

namespace {

// Stands in for the real Ctrl query so each test decides whether Ctrl is held; SetUp clears it.
bool CtrlDown = false;
bool FakeCtrlHeld()
{
    return CtrlDown;
}

// The caption colour is the swatch's WindowText palette role, converted back to the program's
// colour order.
uint32_t CaptionOf(const TColourSwatch* swatch)
{
    return QRgbToColour(swatch->palette().color(QPalette::WindowText).rgb());
}

uint32_t BackgroundOf(const TColourSwatch* swatch)
{
    return QRgbToColour(swatch->palette().color(QPalette::Window).rgb());
}

void SetSpins(TPaletteEditor& form, int red, int green, int blue)
{
    form.RedSpin->setValue(red);
    form.GreenSpin->setValue(green);
    form.BlueSpin->setValue(blue);
}

// Red is the low byte, green the middle and blue the high, so spins 1, 2, 3 give 0x030201.
uint32_t SpinColour(const TPaletteEditor& form)
{
    return form.RedSpin->value() + 256u * form.GreenSpin->value() + 65536u * form.BlueSpin->value();
}

void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

class PaletteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resets the program flags so DialogOpen starts false in each test.
        ResetProgramFlags();
        CtrlDown = false;
    }

    // A dialog on the built-in colours, Ctrl as the test sets it.
    std::unique_ptr<TPaletteEditor> Open()
    {
        // The dialog is built from DefaultPalette directly, not from a TColours.
        auto form = std::make_unique<TPaletteEditor>(DefaultPalette);
        form->SetCtrlHeldQuery(FakeCtrlHeld);
        return form;
    }

    // Default-constructed, so its palette begins as DefaultPalette; the RunPaletteEditor tests
    // read and change it.
    TColours colours;
};

TEST_F(PaletteEditorTest, DialogLayout)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    EXPECT_EQ(form.windowTitle(), "Palette Editor");
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "not resizable";
    const char* captions[16] = { "BLACK", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
        "Gray", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE" };
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(form.Swatches[i]->text(), captions[i]);
        EXPECT_EQ(BackgroundOf(form.Swatches[i]), DefaultPalette[i]);
    }
    // Two columns of eight, top to bottom: each dim colour left of its
    // normal form.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const QRect dim = form.Swatches[i]->geometry();
        const QRect normal = form.Swatches[i + 8]->geometry();
        EXPECT_EQ(dim.top(), normal.top());
        EXPECT_LT(dim.right(), normal.left());
        if (i > 0) {
            EXPECT_GT(dim.top(), form.Swatches[i - 1]->geometry().bottom());
        }
    }
    const std::pair<QPushButton*, const char*> buttons[] = {
        { form.ResetOneButton, "Reset ONE" }, { form.ResetAllButton, "Reset ALL" }, { form.CancelButton, "Cancel" }, { form.SaveButton, "Save" }
    };
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(button->text(), text);
        // The buttons must not take focus through Tab.
        EXPECT_FALSE(button->focusPolicy() & Qt::TabFocus) << text;
    }
    for (QSpinBox* spin : { form.RedSpin, form.GreenSpin, form.BlueSpin }) {
        EXPECT_EQ(spin->minimum(), 0);
        EXPECT_EQ(spin->maximum(), 255);
    }
    // Entry 0 starts selected, in bold at 12 points.
    EXPECT_EQ(form.SelectedEntry(), 0);
    EXPECT_TRUE(form.Swatches[0]->font().bold());
    EXPECT_EQ(form.Swatches[0]->font().pointSize(), 12);
}

TEST_F(PaletteEditorTest, SpinEditsRecolourTheSwatchWithTheLumaCaption)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    form.show();
    // Entry 0 of the built-in palette is black, so all three spins read zero.
    EXPECT_EQ(SpinColour(form), 0u);
    form.RedSpin->setValue(255);
    EXPECT_EQ(form.Swatches[0]->Colour(), 0x0000FFu);
    EXPECT_EQ(BackgroundOf(form.Swatches[0]), 0x0000FFu);
    // Luma is below 128, so the caption is white.
    EXPECT_EQ(CaptionOf(form.Swatches[0]), 0xFFFFFFu); // luma 54
    form.GreenSpin->setValue(255);
    EXPECT_EQ(form.Swatches[0]->Colour(), 0x00FFFFu);
    EXPECT_EQ(CaptionOf(form.Swatches[0]), 0x000000u); // luma 236
    EXPECT_EQ(form.Swatches[1]->Colour(), DefaultPalette[1]);
}

TEST_F(PaletteEditorTest, ClickingASwatchSelectsItWithoutRecolouringAnother)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    form.show();
    // Clicking loads the spins from entry 9; swatch 0 staying unchanged shows that those spin
    // changes were not applied to the previous selection.
    Click(form.Swatches[9]);
    EXPECT_EQ(form.SelectedEntry(), 9);
    EXPECT_EQ(SpinColour(form), DefaultPalette[9]);
    EXPECT_EQ(form.Swatches[0]->Colour(), DefaultPalette[0]);
    for (int i = 0; i < 16; ++i) {
        // Only the selected swatch is bold at 12 points; the rest are 10.
        EXPECT_EQ(form.Swatches[i]->font().bold(), i == 9) << i;
        EXPECT_EQ(form.Swatches[i]->font().pointSize(), i == 9 ? 12 : 10) << i;
    }
    form.BlueSpin->setValue(0x12);
    EXPECT_EQ(form.Swatches[9]->Colour(), 0x1200FFu);
}

TEST_F(PaletteEditorTest, ResetOneRestoresTheBuiltInColourOrARandomOneWithCtrl)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    form.show();
    Click(form.Swatches[3]);
    SetSpins(form, 1, 2, 3);
    EXPECT_EQ(form.Swatches[3]->Colour(), 0x030201u);
    Click(form.ResetOneButton);
    EXPECT_EQ(form.Swatches[3]->Colour(), DefaultPalette[3]);

    // With Ctrl held, Reset ONE picks a random colour; at least one of three presses must differ
    // from the built-in one, and the spins follow each new colour.
    CtrlDown = true;
    int differing = 0;
    for (int press = 0; press < 3; ++press) {
        Click(form.ResetOneButton);
        EXPECT_EQ(form.Swatches[3]->Colour(), SpinColour(form));
        differing += form.Swatches[3]->Colour() != DefaultPalette[3];
    }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(form.SelectedEntry(), 3);
    for (int i = 0; i < 16; ++i) {
        if (i != 3) {
            EXPECT_EQ(form.Swatches[i]->Colour(), DefaultPalette[i]) << i;
        }
    }
}

TEST_F(PaletteEditorTest, ResetAllRestoresEverySwatch)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    form.show();
    // Going from 15 down to 0 leaves entry 0 selected at the end.
    for (int i = 15; i >= 0; --i) {
        Click(form.Swatches[i]);
        SetSpins(form, 10 + i, 20, 30);
    }
    // Entry 0 now shows entry 1's built-in colour: resetting entry 1 changes
    // no spin edit, and the swatch must be reset all the same.
    SetSpins(form, 0x80, 0, 0);
    Click(form.ResetAllButton);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(form.Swatches[i]->Colour(), DefaultPalette[i]) << i;
    // Reset ALL without Ctrl selects entry 0 and shows its colour in the spins.
    EXPECT_EQ(form.SelectedEntry(), 0);
    EXPECT_EQ(SpinColour(form), DefaultPalette[0]);
}

TEST_F(PaletteEditorTest, ResetAllWithCtrlRandomisesAllAndKeepsTheSelection)
{
    const auto opened = Open();
    TPaletteEditor& form = *opened;
    form.show();
    Click(form.Swatches[5]);
    CtrlDown = true;
    Click(form.ResetAllButton);
    int differing = 0;
    for (int i = 0; i < 16; ++i)
        differing += form.Swatches[i]->Colour() != DefaultPalette[i];
    // Allowing one match leaves room for a random colour that happens to equal the built-in one.
    EXPECT_GE(differing, 15);
    EXPECT_EQ(form.SelectedEntry(), 5);
    EXPECT_TRUE(form.Swatches[5]->font().bold());
    EXPECT_EQ(SpinColour(form), form.Swatches[5]->Colour());
}

TEST_F(PaletteEditorTest, CancelLeavesThePaletteUnchangedAfterEditsAndResets)
{
    bool openWhileShown = false;
    // The callback drives the dialog in place of a modal run, and its return value decides the
    // outcome RunPaletteEditor reports.
    const bool saved = RunPaletteEditor(colours, [&](TPaletteEditor& form) {
        form.SetCtrlHeldQuery(FakeCtrlHeld);
        // DialogOpen must be set while the dialog exists and cleared once RunPaletteEditor
        // returns.
        openWhileShown = Flags.DialogOpen;
        form.show();
        SetSpins(form, 1, 2, 3);
        CtrlDown = true;
        Click(form.ResetAllButton);
        Click(form.CancelButton);
        return form.result();
    });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(openWhileShown);
    EXPECT_FALSE(Flags.DialogOpen);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colours.Palette[i], DefaultPalette[i]) << i;
}

TEST_F(PaletteEditorTest, SaveThroughTheModalLoop)
{
    // The real modal loop: the button is pressed while exec() runs.
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TPaletteEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(Flags.DialogOpen);
        form->GreenSpin->setValue(0x40);
        Click(form->SaveButton);
    });
    EXPECT_TRUE(RunPaletteEditor(colours));
    EXPECT_FALSE(Flags.DialogOpen);
    // A green of 0x40 lands in the middle byte; the other entries are saved unchanged.
    EXPECT_EQ(colours.Palette[0], 0x004000u);
    EXPECT_EQ(colours.Palette[1], DefaultPalette[1]);
}

TEST_F(PaletteEditorTest, ClosingThroughTheFrameCancels)
{
    QTimer::singleShot(0, [] {
        auto* form = qobject_cast<TPaletteEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        form->RedSpin->setValue(0x40);
        // Closing through the frame counts as a cancel, so entry 0 stays black despite the edit.
        form->close();
    });
    EXPECT_FALSE(RunPaletteEditor(colours));
    EXPECT_FALSE(Flags.DialogOpen);
    EXPECT_EQ(colours.Palette[0], 0u);
}

TEST_F(PaletteEditorTest, SaveWithTheSwapInForceShowsTrueColoursAndKeepsTheSwap)
{
    // The palette holds swapped values. The dialog must show the true colours, with 0 black and 15
    // white. On save the swap is applied again, so 0xF0F0F0 typed for entry 15 is stored as
    // 0x0F0F0F and the untouched black entry 0 as 0xFFFFFF. Entry 2 is not affected by the swap.
    InvertBlackWhite(colours.Palette);
    colours.SwapBlackWhite = true;
    // Starting at 1 makes a swatch colour that was never read fail the black and white checks.
    uint32_t shown0 = 1, shown15 = 1;
    const bool saved = RunPaletteEditor(colours, [&](TPaletteEditor& form) {
        form.SetCtrlHeldQuery(FakeCtrlHeld);
        form.show();
        shown0 = form.Swatches[0]->Colour();
        shown15 = form.Swatches[15]->Colour();
        Click(form.Swatches[15]);
        SetSpins(form, 0xF0, 0xF0, 0xF0);
        Click(form.Swatches[2]);
        SetSpins(form, 0, 0x90, 0);
        Click(form.SaveButton);
        return form.result();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(shown0, 0x000000u);
    EXPECT_EQ(shown15, 0xFFFFFFu);
    EXPECT_TRUE(colours.SwapBlackWhite);
    EXPECT_EQ(colours.Palette[0], 0xFFFFFFu);
    EXPECT_EQ(colours.Palette[15], 0x0F0F0Fu);
    EXPECT_EQ(colours.Palette[2], 0x009000u);
    EXPECT_EQ(colours.Palette[7], DefaultPalette[7]);
}

TEST_F(PaletteEditorTest, EachOpeningStartsFromThePaletteAndTheBuiltInDefaults)
{
    // The swatch opens with this palette value, but Reset ONE goes back to the built-in colour,
    // not to the value the dialog opened with.
    colours.Palette[4] = 0x445566;
    uint32_t shown = 0;
    RunPaletteEditor(colours, [&](TPaletteEditor& form) {
        form.SetCtrlHeldQuery(FakeCtrlHeld);
        form.show();
        shown = form.Swatches[4]->Colour();
        Click(form.Swatches[4]);
        Click(form.ResetOneButton);
        Click(form.SaveButton);
        return form.result();
    });
    EXPECT_EQ(shown, 0x445566u);
    EXPECT_EQ(colours.Palette[4], DefaultPalette[4]);
}

} // namespace
