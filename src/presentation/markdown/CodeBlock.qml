import QtQuick
import Vantor

// A piece of a code block on its panel: the first piece has the header with the language and
// "Copy", the last rounds the panel's bottom and shows the bar of the sideways scroll. The code
// keeps its lines and scrolls sideways on its own, every piece of the block together, as wide as
// its longest line; nothing else moves.
Item {
    id: root

    required property string richText
    required property string language
    property bool first: true
    property bool last: true
    /// The longest line of the whole block, in columns.
    property int columns: 0
    /// The block's first row, and where the pieces of the message's code blocks keep their scroll.
    property int group: -1
    property CodeSides sides: null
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

        TextButton {
            objectName: "copyCodeButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            height: 26
            text: copiedTimer.running ? ChatText.copied : ChatText.copy
            accessibleName: ChatText.copyCode
            onClicked: {
                root.copyRequested()
                copiedTimer.restart()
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
        contentWidth: Math.max(code.implicitWidth, Math.ceil(root.columns * mono.advanceWidth("m")) + 4)
        contentHeight: code.implicitHeight
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true
        contentX: root.sides ? Math.min(root.sides.offset(root.group), Math.max(0, contentWidth - width)) : 0
        onContentXChanged: if (root.sides) root.sides.move(root.group, contentX)

        Connections {
            target: root.sides

            function onMoved(group, x) {
                if (group === root.group && scroll.contentX !== x)
                    scroll.contentX = Math.min(x, Math.max(0, scroll.contentWidth - scroll.width))
            }
            function onForgotten() {
                scroll.contentX = 0
            }
        }

        FontMetrics {
            id: mono

            font: code.font
        }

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

    // Sideways by a horizontal wheel or touchpad motion, or by Shift with the wheel; a plain
    // wheel goes on to the message list.
    MouseArea {
        anchors.fill: scroll
        acceptedButtons: Qt.NoButton
        enabled: scroll.interactive
        onWheel: wheel => {
            const sideways = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x
                           : wheel.angleDelta.x !== 0 ? wheel.angleDelta.x / 2
                           : (wheel.modifiers & Qt.ShiftModifier) ? (wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2)
                           : 0
            if (sideways === 0) {
                wheel.accepted = false
                return
            }
            const most = Math.max(0, scroll.contentWidth - scroll.width)
            scroll.contentX = Math.max(0, Math.min(most, scroll.contentX - sideways))
        }
    }

    SideScrollBar {
        target: scroll
        visible: root.last && scroll.contentWidth > scroll.width
    }
}
