#pragma once

/**
 * @brief Makes a screen reader's "Press" press Qt Quick Controls buttons.
 *
 * Qt 6.4 offers the Press action on every button (AT-SPI's "Press", the activate command of a
 * screen reader and of voice control) and reports it done, but carries it out only where the
 * item handles `Accessible.onPressAction` itself. Each button that assistive technology first
 * asks about is given that handler here: a press does what a click does (the button's action
 * triggered, or a checkable button toggled, then `clicked`), and nothing while it is disabled.
 * Buttons made of plain items keep their own `Accessible.onPressAction`.
 */
class ButtonPressAction
{
public:
    /// Installs the accessibility hook for the running application; once is enough.
    static void install();
};
