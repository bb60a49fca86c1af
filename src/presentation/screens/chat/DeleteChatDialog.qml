import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Vantor

// Asks before a chat is deleted for good, naming it.
ModalDialog {
    id: root

    required property ChatScreenModel screenModel
    property var sessionId: 0
    property string chatTitle

    /// Opens the question for the chat @p id shown as @p title.
    function openFor(id, title) {
        root.sessionId = id;
        root.chatTitle = title;
        open();
    }

    objectName: "deleteChatDialog"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 420
    title: ArchiveText.deleteTitle

    contentItem: Label {
        objectName: "deleteQuestion"
        text: ArchiveText.deleteQuestion(root.chatTitle)
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "deleteCancelButton"
            text: ArchiveText.cancel
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: root.close()

            FocusRing {}
        }
        Button {
            objectName: "deleteConfirmButton"
            text: ArchiveText.deleteAction
            // The step that cannot be undone stands apart from Cancel, in the colour of danger.
            highlighted: true
            Material.accent: Theme.error
            font.capitalization: Font.MixedCase
            onClicked: {
                root.screenModel.deleteSession(root.sessionId);
                root.close();
            }

            FocusRing {}
        }
    }
}
