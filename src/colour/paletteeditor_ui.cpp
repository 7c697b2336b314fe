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

uint32_t EditorDefaults[16];
uint32_t EditorPalette[16];
int32_t SelectedEntry = -1;

namespace {

bool KeyboardCtrlHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

CtrlHeldQuery CtrlHeld = KeyboardCtrlHeld;

int RandomComponent()
{
    static std::mt19937 generator { std::random_device {}() };
    static std::uniform_int_distribution<int> component(0, 255);
    return component(generator);
}

const char* const SwatchCaptions[16] = {
    "BLACK", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
    "Gray", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "WHITE",
};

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

QSpinBox* MakeSpinEdit(QWidget* parent, int top)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(0, 255);
    spin->setGeometry(336, top, 72, 28);
    return spin;
}

} // namespace

void SetCtrlHeldQuery(CtrlHeldQuery query)
{
    CtrlHeld = query ? query : KeyboardCtrlHeld;
}

TColourSwatch::TColourSwatch(const QString& caption, QWidget* parent)
    : QLabel(caption, parent)
{
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
}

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

void TColourSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

TPaletteEditor::TPaletteEditor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    BuildComponents();
    OnCreate();
}

void TPaletteEditor::BuildComponents()
{
    setWindowTitle("Palette Editor");
    setFixedSize(420, 348);
    ContentPanel = new QWidget(this);
    ContentPanel->setGeometry(0, 0, 420, 348);

    SwatchFrame = new QFrame(ContentPanel);
    SwatchFrame->setGeometry(29, 34, 228, 260);
    SwatchFrame->setStyleSheet("QFrame { border: 1px solid gray; background: transparent; }");
    SwatchFrame->setEnabled(false);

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

void TPaletteEditor::OnCreate()
{
    for (int i = 0; i < 16; ++i)
        Swatches[i]->SetColour(EditorPalette[i]);
    SelectedEntry = -1;
    ShowInSpinEdits(Swatches[0]->Colour());
    Swatches[0]->SetSelectedLook(true);
    SelectedEntry = 0;
}

void TPaletteEditor::ShowInSpinEdits(uint32_t colour)
{
    RedSpin->setValue(colour & 0xFF);
    GreenSpin->setValue((colour >> 8) & 0xFF);
    BlueSpin->setValue((colour >> 16) & 0xFF);
}

void TPaletteEditor::OnSpinChange()
{
    if (SelectedEntry < 0 || SelectedEntry > 15)
        return;
    const uint32_t colour = static_cast<uint32_t>(RedSpin->value()) + 256u * GreenSpin->value()
        + 65536u * BlueSpin->value();
    Swatches[SelectedEntry]->SetColour(colour);
}

void TPaletteEditor::OnSwatchClick()
{
    for (int i = 0; i < 16; ++i) {
        if (Swatches[i] != sender()) {
            Swatches[i]->SetSelectedLook(false);
            continue;
        }
        Swatches[i]->SetSelectedLook(true);
        SelectedEntry = -1;
        ShowInSpinEdits(Swatches[i]->Colour());
        SelectedEntry = i;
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
        ShowInSpinEdits(EditorDefaults[SelectedEntry]);
    }
    OnSpinChange();
}

void TPaletteEditor::OnResetOneClick()
{
    const bool random = CtrlHeld();
    if (SelectedEntry < 0 || SelectedEntry > 15)
        return;
    ResetEntry(random);
}

void TPaletteEditor::OnResetAllClick()
{
    const bool random = CtrlHeld();
    if (SelectedEntry < 0 || SelectedEntry > 15)
        return;
    const int32_t selected = SelectedEntry;
    for (int32_t j = 1; j <= 16; ++j) {
        SelectedEntry = (selected + j) % 16;
        ResetEntry(random);
    }
    SelectedEntry = selected;
}

void TPaletteEditor::OnSaveClick()
{
    for (int i = 0; i < 16; ++i)
        EditorPalette[i] = Swatches[i]->Colour();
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

bool RunPaletteEditor(const EditorRunner& run)
{
    std::memcpy(EditorDefaults, DefaultPalette, sizeof EditorDefaults);
    std::memcpy(EditorPalette, Palette, sizeof EditorPalette);
    if (SwapBlackWhite)
        InvertBlackWhite(EditorPalette);

    auto form = std::make_unique<TPaletteEditor>();
    int result = QDialog::Rejected;
    {
        DialogOpenScope open;
        result = run ? run(*form) : ShowModal(*form);
    }
    if (result != QDialog::Accepted)
        return false;
    if (SwapBlackWhite)
        InvertBlackWhite(EditorPalette);
    std::memcpy(Palette, EditorPalette, sizeof Palette);
    return true;
}
