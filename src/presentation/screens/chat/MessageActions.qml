import QtQuick
import QtQuick.Controls
import Vantor

// A message's actions under its body: copy the Markdown source, ask again for the last answer
// ("Retry" on a failure), edit the last prompt.
Row {
    id: root

    property bool canRegenerate: false
    property bool canEdit: false
    property bool failed: false

    signal copyClicked()
    signal regenerateClicked()
    signal editClicked()

    objectName: "messageActions"
    spacing: 4

    ToolButton {
        objectName: "copyButton"
        text: ChatText.copy
        Accessible.name: ChatText.copyMessage
        font.pixelSize: 12
        onClicked: root.copyClicked()

        FocusRing {}
    }
    ToolButton {
        objectName: "regenerateButton"
        visible: root.canRegenerate
        text: root.failed ? ChatText.retry : ChatText.regenerate
        font.pixelSize: 12
        onClicked: root.regenerateClicked()

        FocusRing {}
    }
    ToolButton {
        objectName: "editButton"
        visible: root.canEdit
        text: ChatText.edit
        font.pixelSize: 12
        onClicked: root.editClicked()

        FocusRing {}
    }
}
