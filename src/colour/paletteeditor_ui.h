#pragma once
#include "base/flags.h"
// The palette editor dialog: edits copies of the 16 palette colours as red,
// green and blue, resets one or all of them to the built-in colours (random
// ones with Ctrl held), and hands them back only on "Save".
#include <QDialog>
#include <QLabel>

#include <cstdint>
#include <functional>

class QFrame;
class QPushButton;
class QSpinBox;
class QWidget;

// Copy of DefaultPalette made at each opening; the source of the resets.
extern uint32_t EditorDefaults[16];
// The true palette when the dialog opens; the edited colours after "Save".
extern uint32_t EditorPalette[16];
// The swatch being edited, 0..15; -1 while the dialog itself sets the spin
// edits, so that their change events leave the swatches alone.
extern int32_t SelectedEntry;

// Whether Ctrl is held when a reset button is pressed. Tests put their own
// query here; nullptr restores the keyboard's.
using CtrlHeldQuery = bool (*)();
void SetCtrlHeldQuery(CtrlHeldQuery query);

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
    explicit TPaletteEditor(QWidget* parent = nullptr);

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
};

// Shows the dialog modally and returns its result (QDialog::Accepted on
// "Save"). Tests pass their own to drive the dialog.
using EditorRunner = std::function<int(TPaletteEditor&)>;

// The "palette editor" menu entry: fills the editor's copies (the true
// colours), shows the dialog with Flags.DialogOpen set, and on "Save" puts the
// edited colours into Palette (with the black/white swap re-applied).
// Returns true when the palette was saved; the caller then repaints the
// border frame in Palette[0].
bool RunPaletteEditor(const EditorRunner& run = {});
