import QtQuick
import QtQuick.Controls
import Vantor

// One message: an avatar, the author with the message's tokens and cost, then the Markdown body,
// or a thinking indicator while the answer in progress has no text yet.
Item {
    id: root

    /// The message list, and the row of it this bubble draws. The text itself goes straight from
    /// the list to the body's model (MarkdownBlockModel.source), not through a property here.
    property var messages: null
    required property int index
    required property bool isStreaming
    required property bool isUser
    required property string authorName
    required property string meta
    required property bool thinking
    /// The model's thinking before the answer; empty for none.
    required property string reasoning
    /// The prompt's files (AttachmentActions.entry each).
    required property var attachments
    required property bool unsaved
    /// The part of the bubble the message list shows, in the bubble's own coordinates.
    property real visibleTop: 0
    property real visibleHeight: Number.MAX_VALUE
    required property bool failed
    required property bool stopped
    required property string versionLabel
    property bool canRegenerate: false
    property bool canEdit: false
    /// Text a search found in this message, marked where it is drawn; empty for none.
    property string mark: ""

    /// The top of the block that holds the mark, in the bubble's coordinates; -1 for none.
    function markTop() {
        const top = body.markTop()
        return top < 0 ? -1 : body.mapToItem(root, 0, top).y
    }

    signal retrySaveClicked()
    signal copyClicked()
    signal regenerateClicked()
    signal editClicked()
    signal versionStep(int by)
    /// An attached image is to be viewed at full size.
    signal imageOpened(string file, string name)
    /// An attached file is to be saved somewhere.
    signal saveAttachment(string file, string name)

    objectName: "messageBubble"
    Accessible.role: Accessible.ListItem
    Accessible.name: root.meta.length > 0 ? root.authorName + " " + root.meta : root.authorName
    // While an answer streams its words are read as they come, Markdown marks and all: reading
    // the whole answer again for each piece would cost more than drawing it. Made only while
    // assistive technology reads: each bubble would read its whole text once more for nothing.
    Accessible.description: !AssistiveTechnology.active ? ""
                          : root.thinking ? ChatText.thinking
                          : root.isStreaming ? body.markdown : ChatText.plainText(body.markdown)
    implicitHeight: Math.max(avatar.height, column.implicitHeight) + 24

    // Made again for another message: its code blocks start unscrolled.
    ListView.onReused: body.forgetSideScroll()

    // A failed exchange is drawn as an error, not as an answer.
    Rectangle {
        objectName: "errorFrame"
        visible: root.failed
        anchors.fill: parent
        anchors.margins: 4
        radius: 8
        color: Qt.alpha(Theme.errorContainer, 0.35)
        border.color: Theme.error
    }

    Rectangle {
        id: avatar

        objectName: "avatar"
        x: 16
        y: 12
        width: 32
        height: 32
        radius: 16
        color: root.failed ? Theme.error : root.isUser ? Theme.avatarUser : Theme.avatarAssistant

        Icon {
            anchors.centerIn: parent
            name: root.failed ? "error" : root.isUser ? "person" : "auto_awesome"
            size: 20
            color: Theme.onAccent
        }
    }

    Column {
        id: column

        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 12
        spacing: 6

        // Plain texts, and what most messages never show made only when shown: a bubble is made
        // for every message scrolled into view.
        Row {
            spacing: 8

            Text {
                objectName: "author"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                text: root.authorName
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.bold: true
                color: Theme.onSurface
            }
            Text {
                objectName: "meta"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.meta.length > 0
                text: root.meta
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 12
                color: Theme.outline
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "stoppedMark"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                visible: root.stopped
                text: ChatText.stopped
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.italic: true
                color: Theme.orange
                anchors.verticalCenter: parent.verticalCenter
            }
            Loader {
                active: root.versionLabel.length > 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter

                sourceComponent: VersionSwitcher {
                    label: root.versionLabel
                    onStep: by => root.versionStep(by)
                }
            }
            Loader {
                active: root.unsaved
                visible: active
                anchors.verticalCenter: parent.verticalCenter

                sourceComponent: Button {
                    objectName: "retrySaveButton"
                    text: ChatText.retrySaving
                    flat: true
                    onClicked: root.retrySaveClicked()

                    FocusRing {}
                }
            }
        }

        Loader {
            objectName: "thinkingIndicator"
            active: root.thinking && root.reasoning.length === 0
            visible: active

            sourceComponent: Row {
                spacing: 8

                ProgressRing {
                    width: 12
                    height: 12
                    implicitWidth: 12
                    implicitHeight: 12
                    lineWidth: 2
                    color: Theme.primary
                    running: root.thinking
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label {
                    text: ChatText.thinking
                    font.pixelSize: 12
                    font.italic: true
                    color: Theme.onSurfaceVariant
                }
            }
        }

        Loader {
            active: root.reasoning.length > 0
            visible: active
            width: parent.width

            sourceComponent: ThinkingSection {
                width: column.width
                text: root.reasoning
                answerStarted: !root.thinking
            }
        }

        // Made only for a message with files: thumbnails load off the GUI thread, at chip size.
        Loader {
            active: root.attachments.length > 0
            visible: active
            width: parent.width

            sourceComponent: Flow {
                objectName: "messageAttachments"
                width: column.width
                spacing: 6

                Repeater {
                    model: root.attachments

                    AttachmentChip {
                        required property var modelData

                        entry: modelData
                        onActivated: {
                            if (modelData.isImage)
                                root.imageOpened(modelData.file, modelData.name);
                            else
                                VantorApp.attachments.open(modelData.file, modelData.name);
                        }
                        onSaveClicked: root.saveAttachment(modelData.file, modelData.name)
                    }
                }
            }
        }

        // The body: its blocks are made only where the message list shows them.
        MarkdownBody {
            id: body

            objectName: "bodyFrame"
            visible: !root.thinking
            width: parent.width
            source: root.messages
            sourceRow: root.index
            // A prompt is shown with the line breaks it was typed with.
            keepLineBreaks: root.isUser
            growing: root.isStreaming
            visibleTop: root.visibleTop - column.y - y
            visibleHeight: root.visibleHeight
            mark: root.mark
        }

        MessageActions {
            visible: !root.isStreaming && !root.unsaved
            failed: root.failed
            canRegenerate: root.canRegenerate
            canEdit: root.canEdit
            onCopyClicked: root.copyClicked()
            onRegenerateClicked: root.regenerateClicked()
            onEditClicked: root.editClicked()
        }
    }
}
