/*
 * Runs a fixed-size modal dialog of sixteen clickable colour swatches, three 0..255 spin edits and
 * four buttons on a copy of the terminal's palette. Each swatch keeps its own working colour.
 * Clicking a swatch selects it and loads its red, green and blue into the spin edits, and any spin
 * edit change recolours the selected swatch. selected_ is held at -1 while the dialog itself sets
 * the spin edits, so those change signals leave the swatches alone. Save copies the swatches into
 * palette_ before accepting, and RunPaletteEditor removes the black/white swap before opening and
 * re-applies it when writing back.
 */
#include "colour/paletteeditor_ui.h"

#include "base/flags.h"
#include "colour/colourvalue.h"
#include "colour/palette.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <cstring>
#include <memory>
#include <random>
#include <utility>

namespace {

// Queries the live modifier state rather than an event's, so it reports whether Ctrl is down at
// the moment a reset button's click is handled.
bool KeyboardCtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

// Indexed like the swatches: entries 0..7 fill the dimmed column and 8..15 the normal column.
const char* const SwatchCaptions[16] = {
    "BLACK", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
    "Gray", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
};

// Rows are 32 pixels apart, which leaves a 2 pixel gap between 30-pixel-high swatches; for
// example, row 7 starts at 37 + 224 = 261.
constexpr int SwatchTop(int row) { return 37 + 32 * row; }

QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

QPushButton* MakeButton(const QString& text, QWidget* parent, int left)
{
    auto* button = new QPushButton(text, parent);
    button->setGeometry(left, 306, 85, 30);
    // Not tab stops, and Enter must not press "Reset ONE".
    button->setFocusPolicy(Qt::ClickFocus);
    button->setAutoDefault(false);
    return button;
}

// The range 0..255 matches one byte of a colour value, so no component can spill into the
// neighbouring byte when OnSpinChange combines them.
QSpinBox* MakeSpinEdit(QWidget* parent, int top)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, 255);
    spin->setGeometry(336, top, 72, 28);
    return spin;
}

} // namespace

// setAutoFillBackground makes the label paint its Window colour; without it the background set in
// SetColour would not show.
TColourSwatch::TColourSwatch(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

// Pure red 0x0000FF has luma 2126 * 255 / 10000 = 54, which is below 128, so it gets a white
// caption.
void TColourSwatch::SetColour(uint32_t colour)
{
    colour_ = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::WindowText, ToQColor(CaptionColourFor(colour)));
    setPalette(pal);
}

void TColourSwatch::SetSelectedLook(bool selected)
{
    QFont f = font();
    f.setBold(selected);
    f.setPointSize(selected ? 12 : 10);
    setFont(f);
}

// Only the left button emits clicked, and the base handler still runs for every press.
void TColourSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

// defaults_ comes from DefaultPalette, not from the caller, so resets always go back to the
// built-in colours. BuildComponents must run before OnCreate, because OnCreate colours the
// swatches that BuildComponents creates.
TPaletteEditor::TPaletteEditor(const uint32_t (&truePalette)[16], QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    std::memcpy(defaults_, DefaultPalette, sizeof defaults_);
    std::memcpy(palette_, truePalette, sizeof palette_);
    BuildComponents();
    OnCreate();
}

void TPaletteEditor::BuildComponents()
{
    setWindowTitle("Palette Editor");
    setFixedSize(420, 348);
    ContentPanel = new QWidget(this);
    ContentPanel->setGeometry(0, 0, 420, 348);

    // Created before the swatches, so the swatches, as later siblings, are drawn on top of this
    // disabled border.
    SwatchFrame = new QFrame(ContentPanel);
    SwatchFrame->setGeometry(29, 34, 228, 260);
    SwatchFrame->setStyleSheet("QFrame { border: 1px solid gray; background: transparent; }");
    SwatchFrame->setEnabled(false);

    // Entry i goes in column x=32 for i < 8 and x=144 otherwise, at row i % 8, so entries i and i
    // + 8 sit side by side.
    for (int i = 0; i < 16; ++i) {
        Swatches[i] = new TColourSwatch(SwatchCaptions[i], ContentPanel);
        Swatches[i]->setGeometry(i < 8 ? 32 : 144, SwatchTop(i % 8), 110, 30);
        connect(Swatches[i], &TColourSwatch::clicked, this, &TPaletteEditor::OnSwatchClick);
    }
    for (int i = 0; i < 8; ++i)
        Legends[i] = MakeLabel(QString::number(i), ContentPanel, QRect(7, SwatchTop(i), 20, 30));
    Legends[8] = MakeLabel("dimmed", ContentPanel, QRect(32, 10, 110, 20));
    Legends[9] = MakeLabel("normal", ContentPanel, QRect(144, 10, 110, 20));
    Legends[10] = MakeLabel("Red:", ContentPanel, QRect(280, 37, 56, 28));
    Legends[11] = MakeLabel("Green:", ContentPanel, QRect(280, 86, 56, 28));
    Legends[12] = MakeLabel("Blue:", ContentPanel, QRect(280, 135, 56, 28));

    RedSpin = MakeSpinEdit(ContentPanel, 37);
    GreenSpin = MakeSpinEdit(ContentPanel, 86);
    BlueSpin = MakeSpinEdit(ContentPanel, 135);
    // valueChanged fires for programmatic changes as well as user edits; OnSpinChange tells them
    // apart through selected_.
    for (QSpinBox* spin : { RedSpin, GreenSpin, BlueSpin })
        connect(spin, &QSpinBox::valueChanged, this, &TPaletteEditor::OnSpinChange);

    ResetOneButton = MakeButton("Reset ONE", ContentPanel, 29);
    ResetAllButton = MakeButton("Reset ALL", ContentPanel, 120);
    CancelButton = MakeButton("Cancel", ContentPanel, 232);
    SaveButton = MakeButton("Save", ContentPanel, 323);
    connect(ResetOneButton, &QPushButton::clicked, this, &TPaletteEditor::OnResetOneClick);
    connect(ResetAllButton, &QPushButton::clicked, this, &TPaletteEditor::OnResetAllClick);
    connect(SaveButton, &QPushButton::clicked, this, &TPaletteEditor::OnSaveClick);
    connect(CancelButton, &QPushButton::clicked, this, &TPaletteEditor::OnCancelClick);

    // The controls' objectNames name their role, for tests and inspection
    // tools; a swatch's names the palette entry it shows.
    setObjectName(QStringLiteral("PaletteEditor"));
    for (const auto& [control, name] : {std::pair<QObject*, const char*>{ContentPanel, "ContentPanel"},
                                        {SwatchFrame, "SwatchFrame"}, {RedSpin, "RedSpin"},
                                        {GreenSpin, "GreenSpin"}, {BlueSpin, "BlueSpin"},
                                        {ResetOneButton, "ResetOneButton"}, {ResetAllButton, "ResetAllButton"},
                                        {SaveButton, "SaveButton"}, {CancelButton, "CancelButton"}})
        control->setObjectName(QString::fromLatin1(name));
    for (int i = 0; i < 16; ++i)
        Swatches[i]->setObjectName(QStringLiteral("Swatch%1").arg(i));

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// The spin edits are set one at a time, and each set fires OnSpinChange. With selected_ at -1,
// swatch 0 is not repainted with a mix of new red and old green and blue.
void TPaletteEditor::OnCreate()
{
    for (int i = 0; i < 16; ++i)
        Swatches[i]->SetColour(palette_[i]);
    selected_ = -1;
    ShowInSpinEdits(Swatches[0]->Colour());
    Swatches[0]->SetSelectedLook(true);
    selected_ = 0;
}

bool TPaletteEditor::CtrlHeld() const
{
    return ctrlHeld_ ? ctrlHeld_() : KeyboardCtrlHeld();
}

int TPaletteEditor::RandomComponent()
{
    std::uniform_int_distribution<int> component(0, 255);
    return component(random_);
}

// For example, 0x808000 shows as red 0, green 128, blue 128.
void TPaletteEditor::ShowInSpinEdits(uint32_t colour)
{
    RedSpin->setValue(colour & 0xFF);
    GreenSpin->setValue((colour >> 8) & 0xFF);
    BlueSpin->setValue((colour >> 16) & 0xFF);
}

// For example, red 255, green 0 and blue 128 give 255 + 128 * 65536 = 0x8000FF.
void TPaletteEditor::OnSpinChange()
{
    if (selected_ < 0 || selected_ > 15)
        return;
    const uint32_t colour = static_cast<uint32_t>(RedSpin->value()) + 256u * GreenSpin->value()
        + 65536u * BlueSpin->value();
    Swatches[selected_]->SetColour(colour);
}

// The sender is the swatch that was clicked; every other swatch loses its bold look.
void TPaletteEditor::OnSwatchClick()
{
    for (int i = 0; i < 16; ++i) {
        if (Swatches[i] != sender()) {
            Swatches[i]->SetSelectedLook(false);
            continue;
        }
        Swatches[i]->SetSelectedLook(true);
        selected_ = -1;
        ShowInSpinEdits(Swatches[i]->Colour());
        selected_ = i;
    }
}

// Sets the spin edits for the selected entry and recolours its swatch. The
// spin edits only report values that changed, so the swatch is recoloured
// here as well: otherwise an entry whose new colour equals what the spin
// edits already show would keep its old colour.
void TPaletteEditor::ResetEntry(bool random)
{
    if (random) {
        const int red = RandomComponent();
        const int green = RandomComponent();
        const int blue = RandomComponent();
        ShowInSpinEdits(static_cast<uint32_t>(red + 256 * green + 65536 * blue));
    } else {
        ShowInSpinEdits(defaults_[selected_]);
    }
    OnSpinChange();
}

// The range check keeps the later index into defaults_ in bounds; it fails while selected_ is -1.
void TPaletteEditor::OnResetOneClick()
{
    const bool random = CtrlHeld();
    if (selected_ < 0 || selected_ > 15)
        return;
    ResetEntry(random);
}

// Walks 16 steps starting one past the selection, so the selected entry is reset last and the spin
// edits end up showing its new colour. For example, with entry 5 selected, entries 6..15 and then
// 0..5 are reset. With Ctrl held, each entry draws its own random colour.
void TPaletteEditor::OnResetAllClick()
{
    const bool random = CtrlHeld();
    if (selected_ < 0 || selected_ > 15)
        return;
    const int32_t selected = selected_;
    for (int32_t j = 1; j <= 16; ++j) {
        selected_ = (selected + j) % 16;
        ResetEntry(random);
    }
    selected_ = selected;
}

// Only this path writes palette_; Cancel and the close button leave it as opened.
void TPaletteEditor::OnSaveClick()
{
    for (int i = 0; i < 16; ++i)
        palette_[i] = Swatches[i]->Colour();
    accept();
}

void TPaletteEditor::OnCancelClick()
{
    reject();
}

namespace {

int ShowModal(TPaletteEditor& form)
{
    return form.exec();
}

} // namespace

// The editor gets a copy with the swap removed, so entries 0 and 15 show their true colours. run
// replaces the modal exec when a test supplies one.
bool RunPaletteEditor(TColours& colours, const EditorRunner& run)
{
    uint32_t truePalette[16];
    std::memcpy(truePalette, colours.Palette, sizeof truePalette);
    if (colours.SwapBlackWhite)
        InvertBlackWhite(truePalette);

    auto form = std::make_unique<TPaletteEditor>(truePalette);
    int result = QDialog::Rejected;
    {
        DialogOpenScope open;
        result = run ? run(*form) : ShowModal(*form);
    }
    // For any result other than Accepted, colours is left untouched.
    if (result != QDialog::Accepted)
        return false;
    std::memcpy(colours.Palette, form->EditedPalette(), sizeof colours.Palette);
    // Re-applying the swap keeps the rule that entries 0 and 15 are stored inverted while
    // SwapBlackWhite is set.
    if (colours.SwapBlackWhite)
        InvertBlackWhite(colours.Palette);
    return true;
}
