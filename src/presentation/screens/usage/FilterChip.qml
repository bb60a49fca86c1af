import QtQuick
import QtQuick.Controls
import Vantor

// A rounded filter button of the usage page.
Button {
    id: root

    required property string label

    flat: true
    text: root.label
    leftPadding: 14
    rightPadding: 14
    background: Rectangle {
        implicitHeight: 32
        radius: 8
        color: root.hovered ? Theme.chipFillHovered : Theme.chipFill
        border.color: Theme.chipBorder
    }
    contentItem: Label {
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 13
    }

    FocusRing {}
}
