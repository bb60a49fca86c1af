import QtQuick
import QtQuick.Controls
import Vantor

// The message field and its send button. Enter and the button both send; a blank text stays
// in the field, a sent one is cleared (and put back if it could not be stored).
Rectangle {
    id: root

    required property ChatScreenModel screenModel

    function send() {
        if (root.screenModel.sendMessage(field.text))
            field.clear();
    }

    objectName: "inputStrip"

    // A prompt that could not be stored comes back, unless something new was typed meanwhile.
    Connections {
        target: root.screenModel

        function onPromptReturned(text) {
            if (field.text.length === 0)
                field.text = text
        }
    }
    implicitHeight: 64
    color: Theme.pageBackground

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    TextField {
        id: field

        objectName: "messageField"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: sendButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        placeholderText: ChatText.messageHint
        placeholderTextColor: Theme.placeholderText
        Accessible.name: ChatText.messageField
        Accessible.description: ChatText.messageHint
        background: null
        onAccepted: root.send()

        FocusRing {}
    }

    NextRequestCost { screenModel: root.screenModel; draft: field.text; anchors.left: field.left; anchors.right: field.right; anchors.bottom: parent.bottom; anchors.bottomMargin: 2 }
    IconButton {
        id: sendButton

        objectName: "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "send"
        iconColor: Theme.primary
        accessibleName: ChatText.sendMessage
        onClicked: root.send()
    }
}
