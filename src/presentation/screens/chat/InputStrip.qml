import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vantor

// The message field, the files waiting to go with it and the send button. Enter and the button
// both send, Shift+Enter starts a new line; the field grows with its text up to about eight
// lines, then scrolls. A blank text stays in the field, a sent one is cleared (and put back if it
// could not be stored). While the chat's answer streams, the button stops it. Files come by the
// attach button, by pasting (an image, or files copied in a file manager) or by a drop on the chat.
Rectangle {
    id: root

    required property ChatScreenModel screenModel
    readonly property real lineHeight: field.font.pixelSize * 1.4
    readonly property AttachmentActions attachments: VantorApp.attachments
    readonly property real attachedHeight: chips.visible || problem.visible ? attached.height + 8 : 0

    /// A prompt left the field for the chat.
    signal sent()

    function send() {
        if (root.screenModel.sendMessage(field.text)) {
            field.clear();
            root.sent();
        }
    }

    function focusField() {
        field.forceActiveFocus();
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
    // Room below the field is left for one line (the next request's cost).
    implicitHeight: Math.min(scroller.contentHeight, lineHeight * 8) + 32 + attachedHeight
    color: Theme.pageBackground

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: Theme.outlineVariant
    }

    // The strip is taller than a one-line field: a click anywhere on it outside the button
    // starts typing, as a click on the field itself would.
    MouseArea {
        objectName: "inputStripArea"
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: root.focusField()
    }

    Column {
        id: attached

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.top: parent.top
        anchors.topMargin: 10
        spacing: 6

        Flow {
            id: chips

            objectName: "attachmentChips"
            visible: root.attachments.drafts.length > 0 || root.attachments.busy
            width: parent.width
            spacing: 6

            Repeater {
                model: root.attachments.drafts

                AttachmentChip {
                    required property var modelData
                    required property int index

                    entry: modelData
                    removable: true
                    onRemoveClicked: root.attachments.remove(index)
                }
            }
            BusyIndicator {
                visible: root.attachments.busy
                running: visible
                width: 32
                height: 32
                Accessible.name: AttachmentText.reading
            }
        }
        Label {
            id: problem

            objectName: "attachmentProblem"
            visible: text.length > 0
            width: parent.width
            text: root.attachments.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.blockedText
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }

    FileDialog {
        id: attachDialog

        fileMode: FileDialog.OpenFiles
        onAccepted: root.attachments.addFiles(selectedFiles)
    }

    ScrollView {
        id: scroller

        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: attachButton.left
        anchors.rightMargin: 4
        anchors.top: parent.top
        anchors.topMargin: 12 + root.attachedHeight
        height: Math.min(contentHeight, root.lineHeight * 8)
        // The style's scroll bars take clicks even while they are not drawn: across a one-line
        // field the horizontal one would swallow every click on its lower half. The text wraps,
        // so there is nothing to scroll sideways, and the vertical bar is there only once the
        // text is taller than the field.
        contentWidth: availableWidth
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff

        TextArea {
            id: field

            objectName: "messageField"
            placeholderText: ChatText.messageHint
            placeholderTextColor: Theme.placeholderText
            Accessible.name: ChatText.messageField
            Accessible.description: ChatText.messageHint
            wrapMode: TextEdit.Wrap
            // Its alignment is left implicit: a prompt typed right to left stands at the right.
            background: null
            // The field's own cursor: it blinks on the field's own timer. The style's cursor
            // blinks on a second one, out of step, and the field redraws on both; on an OpenGL
            // window each of those frames is drawn whole.
            cursorDelegate: null
            topPadding: 4
            bottomPadding: 4
            // Tab moves on, as in every other field: a typed prompt has no use for tab characters
            // (pasted ones are kept).
            Keys.onTabPressed: event => {
                event.accepted = true;
                field.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
            }
            Keys.onBacktabPressed: event => {
                event.accepted = true;
                field.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason);
            }
            Keys.onPressed: event => {
                // An image or copied files on the clipboard become attachments; text pastes as text.
                if (event.matches(StandardKey.Paste) && root.attachments.paste()) {
                    event.accepted = true;
                    return;
                }
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        && !(event.modifiers & Qt.ShiftModifier)) {
                    event.accepted = true;
                    root.send();
                }
            }
        }
    }
    // Around the whole scrolling field, so that the ring is not scrolled away with the text.
    FocusRing {
        anchors.fill: scroller
        visible: field.activeFocus
    }

    NextRequestCost { screenModel: root.screenModel; attachments: root.attachments; draft: field.text; anchors.left: scroller.left; anchors.right: scroller.right; anchors.bottom: parent.bottom; anchors.bottomMargin: 2 }
    IconButton {
        id: attachButton

        objectName: "attachButton"
        anchors.right: sendButton.left
        anchors.verticalCenter: scroller.verticalCenter
        iconName: "attach_file"
        tip: AttachmentText.attachFiles
        accessibleName: AttachmentText.attach
        onClicked: {
            const missing = FileDialogs.unavailable();
            if (missing)
                root.attachments.tell(missing);
            else
                attachDialog.open();
        }
    }
    IconButton {
        id: sendButton

        objectName: "sendButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: scroller.verticalCenter
        iconName: root.screenModel.isStreaming ? "stop" : "send"
        tip: root.screenModel.isStreaming ? ChatText.stop : ChatText.send
        iconColor: Theme.primary
        accessibleName: root.screenModel.isStreaming ? ChatText.stop : ChatText.sendMessage
        onClicked: {
            if (!root.screenModel.stopAnswer())
                root.send();
        }
    }
}
