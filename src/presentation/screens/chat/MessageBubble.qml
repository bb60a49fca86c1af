import QtQuick
import QtQuick.Controls
import Vantor

// One message: an avatar, the author with the message's tokens and cost, then the Markdown body,
// or a thinking indicator while the answer in progress has no text yet.
Item {
    id: root

    required property string markdown
    required property bool isStreaming
    required property bool isUser
    required property string authorName
    required property string meta
    required property bool thinking
    required property bool unsaved
    required property bool failed
    required property bool stopped
    required property string versionLabel
    property bool canRegenerate: false
    property bool canEdit: false

    signal retrySaveClicked()
    signal copyClicked()
    signal regenerateClicked()
    signal editClicked()
    signal versionStep(int by)

    objectName: "messageBubble"
    implicitHeight: Math.max(avatar.height, column.implicitHeight) + 24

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

        Row {
            spacing: 8

            Label {
                objectName: "author"
                text: root.authorName
                font.pixelSize: 14
                font.bold: true
                color: Theme.onSurface
            }
            Label {
                objectName: "meta"
                visible: root.meta.length > 0
                text: root.meta
                font.pixelSize: 12
                color: Theme.outline
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "stoppedMark"
                visible: root.stopped
                text: ChatText.stopped
                font.pixelSize: 12
                font.italic: true
                color: Theme.orange
                anchors.verticalCenter: parent.verticalCenter
            }
            VersionSwitcher {
                visible: root.versionLabel.length > 0
                label: root.versionLabel
                anchors.verticalCenter: parent.verticalCenter
                onStep: by => root.versionStep(by)
            }
            Button {
                objectName: "retrySaveButton"
                visible: root.unsaved
                text: ChatText.retrySaving
                flat: true
                anchors.verticalCenter: parent.verticalCenter
                onClicked: root.retrySaveClicked()
            }
        }

        Row {
            objectName: "thinkingIndicator"
            visible: root.thinking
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

        // The body scrolls sideways only when a code block is wider than the message: the
        // Markdown keeps a code block's lines unbroken, so they widen the text instead. While an
        // answer streams in it is drawn block by block, so that a new piece lays out only the
        // last block; once stored it is one text again, selectable as a whole.
        Flickable {
            id: frame

            objectName: "bodyFrame"
            visible: !root.thinking
            width: parent.width
            height: bodyColumn.height
            contentWidth: {
                let widest = width
                const blocks = bodyColumn.children
                for (let i = 0; i < blocks.length; ++i)
                    widest = Math.max(widest, blocks[i].contentWidth ?? 0)
                return widest
            }
            contentHeight: bodyColumn.height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentWidth > width
            clip: interactive
            ScrollBar.horizontal: ScrollBar {
                policy: frame.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            Column {
                id: bodyColumn

                width: frame.width

                Repeater {
                    model: MarkdownBlocks {
                        markdown: root.thinking ? "" : root.markdown
                        split: root.isStreaming
                    }

                    MarkdownText {
                        required property string blockMarkdown

                        objectName: "body"
                        width: frame.width
                        text: blockMarkdown
                    }
                }
            }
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
