import QtQuick
import QtQuick.Controls
import Vantor

// Copies a whole message's Markdown source. It keeps its place under the message and shows
// when the message is under the pointer (or the button has focus).
IconButton {
    id: root

    required property string markdown
    property bool shown: false

    objectName: "copyMessageButton"
    implicitWidth: 30
    implicitHeight: 30
    iconName: copiedTimer.running ? "check" : "content_copy"
    iconColor: Theme.onSurfaceVariant
    tip: copiedTimer.running ? ChatText.copied : ChatText.copyMessage
    opacity: shown || hovered || activeFocus || copiedTimer.running ? 1 : 0
    onClicked: {
        Clipboard.setText(root.markdown)
        copiedTimer.restart()
    }

    Timer {
        id: copiedTimer

        interval: 1500
    }
}
