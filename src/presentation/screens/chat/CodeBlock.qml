import QtQuick
import Vantor

// A piece of a code block on its panel: the first piece has the header with the language and
// "Copy", the last rounds the panel's bottom. The code keeps its lines and scrolls sideways on
// its own; nothing else moves.
Item {
    id: root

    required property string richText
    required property string language
    property bool first: true
    property bool last: true
    /// The item that draws the code, for a search to mark its match in.
    readonly property TextEdit textItem: code

    signal copyRequested()

    implicitHeight: scroll.y + scroll.height + (last ? 10 : 0)

    Rectangle {
        id: panel

        anchors.fill: parent
        radius: 8
        color: Theme.codePanel
        border.width: 1
        border.color: Theme.hairline
        // A panel cut into pieces: square off the corners the neighbouring pieces join.
        Rectangle {
            visible: !root.first
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 1
            anchors.topMargin: -1
            height: 10
            color: Theme.codePanel
        }
        Rectangle {
            visible: !root.last
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 1
            anchors.bottomMargin: -1
            height: 10
            color: Theme.codePanel
        }
    }

    Rectangle {
        id: header

        visible: root.first
        width: parent.width
        height: root.first ? 34 : 0
        radius: 8
        color: Theme.codeHeader

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 8
            color: Theme.codeHeader
        }

        Text {
            objectName: "codeLanguage"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.language
            font.family: Theme.fontFamily
            font.pixelSize: 12
            color: Theme.onSurfaceVariant
        }

        // A plain text button: a control's button costs more to make than the whole block.
        Rectangle {
            id: copyButton

            readonly property string text: copiedTimer.running ? ChatText.copied : ChatText.copy

            objectName: "copyCodeButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: copyLabel.implicitWidth + 20
            height: 26
            radius: 6
            color: copyHover.hovered ? Theme.hairline : "transparent"

            Text {
                id: copyLabel

                anchors.centerIn: parent
                text: copyButton.text
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.onSurface
            }

            HoverHandler {
                id: copyHover

                cursorShape: Qt.PointingHandCursor
            }

            TapHandler {
                onTapped: {
                    root.copyRequested()
                    copiedTimer.restart()
                }
            }
        }

        Timer {
            id: copiedTimer

            interval: 1500
        }
    }

    Flickable {
        id: scroll

        objectName: "codeScroll"
        x: 12
        y: root.first ? header.height + 8 : 0
        width: parent.width - 24
        height: code.implicitHeight + (contentWidth > width ? 8 : 0)
        contentWidth: code.implicitWidth
        contentHeight: code.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        TextEdit {
            id: code

            objectName: "body"
            textFormat: TextEdit.RichText
            text: root.richText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            color: Theme.onSurface
            selectionColor: Theme.primaryContainer
            selectedTextColor: Theme.onPrimaryContainer
            font.family: Theme.monoFontFamily
            font.pixelSize: 13
        }
    }

    SideScrollBar {
        target: scroll
    }
}
