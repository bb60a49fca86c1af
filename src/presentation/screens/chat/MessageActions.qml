import QtQuick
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

    TextButton {
        objectName: "copyButton"
        text: ChatText.copy
        accessibleName: ChatText.copyMessage
        onClicked: root.copyClicked()
    }
    TextButton {
        objectName: "regenerateButton"
        visible: root.canRegenerate
        text: root.failed ? ChatText.retry : ChatText.regenerate
        onClicked: root.regenerateClicked()
    }
    TextButton {
        objectName: "editButton"
        visible: root.canEdit
        text: ChatText.edit
        onClicked: root.editClicked()
    }
}
