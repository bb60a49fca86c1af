import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// One summary figure of the usage page, with its label and icon.
Panel {
    id: root

    required property string label
    required property string value
    required property string iconName
    required property color iconColour

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    spacing: 6

    Icon {
        name: root.iconName
        color: root.iconColour
    }
    Label {
        objectName: "caption"
        text: root.label
        font.pixelSize: 12
        color: Theme.textCaption
    }
    Label {
        objectName: "value"
        text: root.value
        font.pixelSize: 24
        font.bold: true
    }
}
