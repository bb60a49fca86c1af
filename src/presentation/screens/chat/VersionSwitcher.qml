import QtQuick
import QtQuick.Controls
import Vantor

// "‹ 1/2 ›": flips a message between its versions.
Row {
    id: root

    required property string label

    signal step(int by)

    objectName: "versionSwitcher"
    spacing: 2

    ToolButton {
        objectName: "previousVersion"
        text: "\u2039"
        implicitWidth: 24
        ToolTip.visible: hovered
        ToolTip.text: ChatText.previousVersion
        Accessible.name: ChatText.previousVersion
        onClicked: root.step(-1)

        FocusRing {}
    }
    Label {
        objectName: "versionLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: root.label
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
    }
    ToolButton {
        objectName: "nextVersion"
        text: "\u203a"
        implicitWidth: 24
        ToolTip.visible: hovered
        ToolTip.text: ChatText.nextVersion
        Accessible.name: ChatText.nextVersion
        onClicked: root.step(1)

        FocusRing {}
    }
}
