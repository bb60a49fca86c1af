import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// The editor of "Edit": the last prompt's text, sent again as a new version of it.
ModalDialog {
    id: root

    required property ChatScreenModel screenModel

    function openFor(text) {
        editor.text = text;
        open();
        editor.forceActiveFocus();
    }

    objectName: "editPromptDialog"
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: 560
    title: ChatText.editMessage

    contentItem: ScrollView {
        implicitHeight: Math.min(editor.implicitHeight, 320)

        TextArea {
            id: editor

            objectName: "editPromptField"
            wrapMode: TextEdit.Wrap

            FocusRing {}
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "editCancelButton"
            text: ChatText.cancel
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: root.close()

            FocusRing {}
        }
        Button {
            objectName: "editSendButton"
            text: ChatText.send
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: {
                if (root.screenModel.editPrompt(editor.text))
                    root.close();
            }

            FocusRing {}
        }
    }
}
