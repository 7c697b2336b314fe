#pragma once
#include "base/flags.h"
// The palette editor dialog: edits copies of the 16 palette colours as red,
// green and blue, resets one or all of them to the built-in colours (random
// ones with Ctrl held), and hands them back only on "Save".
#include <QDialog>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <random>

class QFrame;
class QPushButton;
class QSpinBox;
class QWidget;

struct TColours;

// Whether Ctrl is held when a reset button is pressed.
using CtrlHeldQuery = bool (*)();

// A palette swatch: an opaque label whose background is its working colour.
class TColourSwatch : public QLabel {
    Q_OBJECT
public:
    explicit TColourSwatch(const QString& caption, QWidget* parent);
    uint32_t Colour() const { return colour_; }
    // Paints the background and picks the caption colour by the luma rule.
    void SetColour(uint32_t colour);
    void SetSelectedLook(bool selected);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    uint32_t colour_ = 0;
};

class TPaletteEditor : public QDialog {
    Q_OBJECT
public:
    // Shows the true colours given (without the black/white swap).
    explicit TPaletteEditor(const uint32_t (&truePalette)[16], QWidget* parent = nullptr);

    // Tests put their own query here; nullptr restores the keyboard's.
    void SetCtrlHeldQuery(CtrlHeldQuery query) { ctrlHeld_ = query; }
    // The swatch being edited, 0..15.
    int32_t SelectedEntry() const { return selected_; }
    // The true colours as opened, and as edited once "Save" was pressed.
    const uint32_t (&EditedPalette() const)[16] { return palette_; }

    QWidget* ContentPanel;
    QFrame* SwatchFrame;
    TColourSwatch* Swatches[16];
    QLabel* Legends[13];
    QSpinBox* RedSpin;
    QSpinBox* GreenSpin;
    QSpinBox* BlueSpin;
    QPushButton* ResetOneButton;
    QPushButton* ResetAllButton;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

public slots:
    void OnSpinChange();
    void OnSwatchClick();
    void OnResetOneClick();
    void OnResetAllClick();
    void OnSaveClick();
    void OnCancelClick();

private:
    void OnCreate();
    void BuildComponents();
    void ShowInSpinEdits(uint32_t colour);
    void ResetEntry(bool random);
    bool CtrlHeld() const;
    int RandomComponent();

    // Copy of DefaultPalette; the source of the resets.
    uint32_t defaults_[16];
    uint32_t palette_[16];
    // -1 while the dialog itself sets the spin edits, so that their change
    // events leave the swatches alone.
    int32_t selected_ = -1;
    CtrlHeldQuery ctrlHeld_ = nullptr;
    std::mt19937 random_{std::random_device{}()};
};

// Shows the dialog modally and returns its result (QDialog::Accepted on
// "Save"). Tests pass their own to drive the dialog.
using EditorRunner = std::function<int(TPaletteEditor&)>;

// The "palette editor" menu entry: opens the editor on the true colours of
// the palette, shows the dialog with Flags.DialogOpen set, and on "Save" puts
// the edited colours into the palette (with the black/white swap
// re-applied). Returns true when the palette was saved; the caller then
// repaints the border frame in palette entry 0.
bool RunPaletteEditor(TColours& colours, const EditorRunner& run = {});
