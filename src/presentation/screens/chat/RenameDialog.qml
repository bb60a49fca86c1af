import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// Renames one session. A blank title keeps the dialog open; Enter in the field renames nothing.
ModalDialog {
    id: root

    required property ChatScreenModel screenModel
    property var sessionId: 0

    /// Opens the dialog for one session, its field holding @p title.
    function openFor(id, title) {
        root.sessionId = id;
        field.text = title;
        open();
    }

    objectName: "renameDialog"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 400
    title: ChatText.renameChat
    onOpened: field.forceActiveFocus()
    onClosed: field.clear()

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            text: ChatText.newTitle
            color: Theme.onSurfaceVariant
        }
        TextField {
            id: field

            objectName: "renameField"
            Layout.fillWidth: true
            placeholderText: ChatText.newTitle
            placeholderTextColor: Theme.placeholderText
            Accessible.name: ChatText.newTitle

            FocusRing {}
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "renameCancelButton"
            text: ChatText.cancel
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: root.close()
        }
        Button {
            objectName: "renameButton"
            text: ChatText.rename
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: {
                if (root.screenModel.renameSession(root.sessionId, field.text))
                    root.close();
            }
        }
    }
}
