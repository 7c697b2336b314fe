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

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    BuildComponents();
    FormCreate();
}

void TForm2::BuildComponents()
{
    setWindowTitle("Palette Editor");
    setFixedSize(420, 348);
    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 420, 348);

    Shape1 = new QFrame(Panel1);
    Shape1->setGeometry(29, 34, 228, 260);
    Shape1->setStyleSheet("QFrame { border: 1px solid gray; background: transparent; }");
    Shape1->setEnabled(false);

    for (int i = 0; i < 16; ++i) {
        Colour[i] = new TColourSwatch(SwatchCaptions[i], Panel1);
        Colour[i]->setGeometry(i < 8 ? 32 : 144, SwatchTop(i % 8), 110, 30);
        connect(Colour[i], &TColourSwatch::clicked, this, &TForm2::PALnClick);
    }
    for (int i = 0; i < 8; ++i)
        Label[i] = MakeLabel(QString::number(i), Panel1, QRect(7, SwatchTop(i), 20, 30));
    Label[8] = MakeLabel("dimmed", Panel1, QRect(32, 10, 110, 20));
    Label[9] = MakeLabel("normal", Panel1, QRect(144, 10, 110, 20));
    Label[10] = MakeLabel("Red:", Panel1, QRect(280, 37, 56, 28));
    Label[11] = MakeLabel("Green:", Panel1, QRect(280, 86, 56, 28));
    Label[12] = MakeLabel("Blue:", Panel1, QRect(280, 135, 56, 28));

    SpinEdit1 = MakeSpinEdit(Panel1, 37);
    SpinEdit2 = MakeSpinEdit(Panel1, 86);
    SpinEdit3 = MakeSpinEdit(Panel1, 135);
    for (QSpinBox* spin : { SpinEdit1, SpinEdit2, SpinEdit3 })
        connect(spin, &QSpinBox::valueChanged, this, &TForm2::SpinEditChange);

    Button1 = MakeButton("Reset ONE", Panel1, 29);
    Button2 = MakeButton("Reset ALL", Panel1, 120);
    Button4 = MakeButton("Cancel", Panel1, 232);
    Button3 = MakeButton("Save", Panel1, 323);
    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm2::FormCreate()
{
    for (int i = 0; i < 16; ++i)
        Colour[i]->SetColour(EditorPalette[i]);
    SelectedEntry = -1;
    ShowInSpinEdits(Colour[0]->Colour());
    Colour[0]->SetSelectedLook(true);
    SelectedEntry = 0;
}

void TForm2::ShowInSpinEdits(uint32_t colour)
{
    SpinEdit1->setValue(colour & 0xFF);
    SpinEdit2->setValue((colour >> 8) & 0xFF);
    SpinEdit3->setValue((colour >> 16) & 0xFF);
}

void TForm2::SpinEditChange()
{
    if (SelectedEntry < 0 || SelectedEntry > 15)
        return;
    const uint32_t colour = static_cast<uint32_t>(SpinEdit1->value()) + 256u * SpinEdit2->value()
        + 65536u * SpinEdit3->value();
    Colour[SelectedEntry]->SetColour(colour);
}

void TForm2::PALnClick()
{
    for (int i = 0; i < 16; ++i) {
        if (Colour[i] != sender()) {
            Colour[i]->SetSelectedLook(false);
            continue;
        }
        Colour[i]->SetSelectedLook(true);
        SelectedEntry = -1;
        ShowInSpinEdits(Colour[i]->Colour());
        SelectedEntry = i;
    }
}

// Sets the spin edits for the selected entry and recolours its swatch. The
// spin edits only report values that changed, so the swatch is recoloured
// here as well: otherwise an entry whose new colour equals what the spin
// edits already show would keep its old colour.
void TForm2::ResetEntry(bool random)
{
    if (random) {
        const int red = RandomComponent();
        const int green = RandomComponent();
        const int blue = RandomComponent();
        ShowInSpinEdits(static_cast<uint32_t>(red + 256 * green + 65536 * blue));
    } else {
        ShowInSpinEdits(EditorDefaults[SelectedEntry]);
    }
    SpinEditChange();
}

void TForm2::Button1Click()
{
    const bool random = CtrlHeld();
    if (SelectedEntry < 0 || SelectedEntry > 15)
        return;
    ResetEntry(random);
}

void TForm2::Button2Click()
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

void TForm2::Button3Click()
{
    for (int i = 0; i < 16; ++i)
        EditorPalette[i] = Colour[i]->Colour();
    accept();
}

void TForm2::Button4Click()
{
    reject();
}

namespace {

int ShowModal(TForm2& form)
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

    auto form = std::make_unique<TForm2>();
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
