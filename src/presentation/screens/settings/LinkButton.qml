import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// A flat button with an icon for one of the About panel's links.
Button {
    id: link

    required property string address
    required property string iconName

    flat: true
    leftPadding: 16
    rightPadding: 16
    background: Rectangle {
        implicitHeight: 36
        radius: 18
        color: link.hovered ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.06)
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    contentItem: RowLayout {
        spacing: 8

        Icon {
            name: link.iconName
            size: 18
        }
        Label {
            text: link.text
            font.pixelSize: 13
        }
    }
}
