import QtQuick
import QtQuick.Controls
import Vantor

// A rounded filter button of the usage page.
Button {
    id: chip

    required property string label

    flat: true
    text: label
    leftPadding: 14
    rightPadding: 14
    background: Rectangle {
        implicitHeight: 32
        radius: 8
        color: chip.hovered ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(1, 1, 1, 0.04)
        border.color: Qt.rgba(1, 1, 1, 0.2)
    }
    contentItem: Label {
        text: chip.label
        font.pixelSize: 13
    }
}
