import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// A flat button with an icon for one of the About panel's links.
Button {
    id: root

    required property string address
    required property string iconName

    flat: true
    leftPadding: 16
    rightPadding: 16
    background: Rectangle {
        implicitHeight: 36
        radius: 18
        color: root.hovered ? Theme.linkFillHovered : Theme.linkFill
        border.color: Theme.linkBorder
    }
    FocusRing {}

    contentItem: RowLayout {
        spacing: 8

        Icon {
            name: root.iconName
            size: 18
        }
        Label {
            text: root.text
            font.pixelSize: 13
        }
    }
}
