/*
 * Translates Qt key codes into virtual-key numbers. Digits, letters and F1..F12 map by their
 * offset within a range, the remaining keys through a small table, and anything else gives 0.
 */
#include "base/keys.h"

#include <qnamespace.h>

namespace {

struct QtKeyMap {
    int qt;
    int vk;
};

constexpr QtKeyMap QtKeys[] = {
    {Qt::Key_Backspace, VkBackspace},
    {Qt::Key_Tab, VkTab},
    {Qt::Key_Backtab, VkTab}, // Shift+Tab; Shift makes no difference to Tab
    {Qt::Key_Return, VkEnter},
    {Qt::Key_Enter, VkEnter},
    {Qt::Key_Shift, VkShift},
    {Qt::Key_Control, VkControl},
    {Qt::Key_Alt, VkAlt},
    {Qt::Key_Escape, VkEscape},
    {Qt::Key_Space, VkSpace},
    {Qt::Key_PageUp, VkPageUp},
    {Qt::Key_PageDown, VkPageDown},
    {Qt::Key_End, VkEnd},
    {Qt::Key_Home, VkHome},
    {Qt::Key_Left, VkLeft},
    {Qt::Key_Up, VkUp},
    {Qt::Key_Right, VkRight},
    {Qt::Key_Down, VkDown},
    {Qt::Key_Insert, VkInsert},
    {Qt::Key_Delete, VkDelete},
    {Qt::Key_ScrollLock, VkScrollLock},
    {Qt::Key_Comma, VkComma},
    {Qt::Key_Period, VkFullStop},
};

} // namespace

int VirtualKeyFromQt(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return Vk0 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return VkA + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return VkF1 + (qtKey - Qt::Key_F1);
    // A linear scan of the table, reached only after all three ranges miss.
    for (const QtKeyMap& k : QtKeys)
        if (k.qt == qtKey)
            return k.vk;
    return 0;
}
