import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// One summary figure of the usage page, with its label and icon.
Panel {
    id: card

    required property string label
    required property string value
    required property string iconName
    required property color iconColour

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 6

    Icon {
        name: card.iconName
        color: card.iconColour
    }
    Label {
        text: card.label
        font.pixelSize: 12
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    Label {
        objectName: "value"
        text: card.value
        font.pixelSize: 24
        font.bold: true
    }
}
