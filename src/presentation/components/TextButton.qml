import QtQuick
import Vantor

// A small text button for what is repeated under every message and on every code block ("Copy",
// "Regenerate"): made of plain items, since a control's button costs more to make than a short
// message, and a long chat makes hundreds. It takes the focus from the keyboard, presses with
// Space or Enter, and reads as a button to screen readers.
Rectangle {
    id: root

    property string text
    /// A fuller name for screen readers, when the text alone is not enough ("Copy message").
    property string accessibleName: text

    signal clicked()

    implicitWidth: label.implicitWidth + 20
    implicitHeight: 28
    radius: 6
    color: tap.pressed ? Theme.outlineVariant : hover.hovered ? Theme.hairline : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: true
    Accessible.onPressAction: clicked()
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Text {
        id: label

        anchors.centerIn: parent
        text: root.text
        font.family: Theme.fontFamily
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.onSurface
        Accessible.ignored: true
    }

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        id: tap

        onTapped: root.clicked()
    }

    FocusRing {}
}
