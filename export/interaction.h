#pragma once

namespace tabvance {

// Message-box styles and answers, with the values users of the old program know: the buttons in
// the three low bits, the icon and our own variants above them.
enum class MessageStyle : int {
    OkOnly = 0,
    YesNoCancel = 3,
    YesNo = 4,
    Warning = 48,
    // YesNoCancel whose buttons read Save, Don't Save, Cancel (answers Yes, No, Cancel).
    SaveChanges = 0x100 | YesNoCancel,
};

constexpr MessageStyle operator|(MessageStyle a, MessageStyle b) {
    return static_cast<MessageStyle>(static_cast<int>(a) | static_cast<int>(b));
}

// Whether style holds every bit of part (its buttons, its icon).
constexpr bool hasStyle(MessageStyle style, MessageStyle part) {
    return (static_cast<int>(style) & static_cast<int>(part)) == static_cast<int>(part);
}

// The buttons of style, without its icon and variant.
constexpr MessageStyle buttonsOf(MessageStyle style) {
    return static_cast<MessageStyle>(static_cast<int>(style) & 7);
}

enum class MessageAnswer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// The state of the main window's mouse pointer, which the code tests (not the cursor shown):
// the arrow, the hourglass of a run, the hand over the links.
enum class MousePointerState : int { PointerDefault = 0, PointerHourglass = 11, PointerCustom = 99 };

} // namespace tabvance
