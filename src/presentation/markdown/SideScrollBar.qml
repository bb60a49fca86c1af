import QtQuick
import Vantor

// A thin bar under a block that scrolls sideways, showing which part is in view; it can be
// dragged, and a click beside it moves a page that way. Lighter than a control's scroll bar,
// which matters when a long message makes many of them.
Rectangle {
    id: root

    required property Flickable target

    objectName: "sideScrollBar"

    visible: target.contentWidth > target.width
    anchors.bottom: target.bottom
    x: target.x + target.visibleArea.xPosition * target.width
    width: target.visibleArea.widthRatio * target.width
    height: grip.containsMouse || grip.pressed ? 8 : 4
    radius: height / 2
    color: grip.pressed ? Theme.outline : Theme.quoteBar

    // The whole track takes the pointer, a little taller than the bar, so it is easy to catch.
    MouseArea {
        id: grip

        objectName: "sideScrollGrip"
        x: root.target.x - root.x
        width: root.target.width
        y: root.height - height
        height: 14
        hoverEnabled: true
        preventStealing: true
        cursorShape: Qt.ArrowCursor

        property real pressX: 0
        property real pressContentX: 0

        function scrollTo(contentX) {
            const most = Math.max(0, root.target.contentWidth - root.target.width)
            root.target.contentX = Math.max(0, Math.min(most, contentX))
        }
        onPressed: mouse => {
            const barLeft = root.x - root.target.x
            if (mouse.x < barLeft || mouse.x > barLeft + root.width) {
                // Beside the bar: a page that way.
                scrollTo(root.target.contentX + (mouse.x < barLeft ? -1 : 1) * root.target.width * 0.9)
            }
            pressX = mouse.x
            pressContentX = root.target.contentX
        }
        onPositionChanged: mouse => {
            if (pressed)
                scrollTo(pressContentX + (mouse.x - pressX) / Math.max(0.01, root.target.visibleArea.widthRatio))
        }
    }
}
