#pragma once
// Keys as the key tables number them (Windows-style virtual-key numbers): the
// keyboard, the connect dialog and the window all speak these.
constexpr int VkBackspace = 8;
constexpr int VkTab = 9;
constexpr int VkEnter = 13;
constexpr int VkShift = 16;
constexpr int VkControl = 17;
constexpr int VkAlt = 18;
constexpr int VkEscape = 27;
constexpr int VkSpace = 32;
constexpr int VkPageUp = 33;
constexpr int VkPageDown = 34;
constexpr int VkEnd = 35;
constexpr int VkHome = 36;
constexpr int VkLeft = 37;
constexpr int VkUp = 38;
constexpr int VkRight = 39;
constexpr int VkDown = 40;
constexpr int VkInsert = 45;
constexpr int VkDelete = 46;
constexpr int Vk0 = 48; // '0'..'9' are 48..57
constexpr int VkA = 65; // 'A'..'Z' are 65..90
constexpr int VkF1 = 112; // F1..F12 are 112..123
constexpr int VkF10 = 121;
constexpr int VkF12 = 123;
constexpr int VkScrollLock = 145;
constexpr int VkComma = 188;
constexpr int VkFullStop = 190;

// The one place where Qt::Key values become virtual-key numbers; 0 for a key
// the terminal has no use for.
int VirtualKeyFromQt(int qtKey);
