import QtQuick
import QtQuick.Controls
import Vantor

// Copies a whole message's Markdown source. It keeps its place under the message and shows
// when the message is under the pointer. Plain items rather than a control's button: every
// message on screen has one.
Item {
    id: root

    required property string markdown
    property bool shown: false
    readonly property string tip: copiedTimer.running ? ChatText.copied : ChatText.copyMessage

    signal clicked()

    objectName: "copyMessageButton"
    implicitWidth: 28
    implicitHeight: 28
    opacity: shown || hover.hovered || copiedTimer.running ? 1 : 0
    onClicked: {
        Clipboard.setText(root.markdown)
        copiedTimer.restart()
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: hover.hovered ? Theme.hairline : "transparent"
    }

    Icon {
        anchors.centerIn: parent
        name: copiedTimer.running ? "check" : "content_copy"
        size: 16
        color: Theme.onSurfaceVariant
    }

    HoverHandler {
        id: hover
    }

    TapHandler {
        onTapped: root.clicked()
    }

    Loader {
        active: hover.hovered

        sourceComponent: ToolTip {
            visible: true
            delay: 500
            text: root.tip
        }
    }

    Timer {
        id: copiedTimer

        interval: 1500
    }
}
