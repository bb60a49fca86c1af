import QtQuick
import Vantor

// A thin bar under a block that scrolls sideways, showing which part is in view. Lighter than a
// control's scroll bar, which matters when a long message makes many of them.
Rectangle {
    id: root

    required property Flickable target

    objectName: "sideScrollBar"

    visible: target.contentWidth > target.width
    anchors.bottom: target.bottom
    x: target.x + target.visibleArea.xPosition * target.width
    width: target.visibleArea.widthRatio * target.width
    height: 4
    radius: 2
    color: Theme.quoteBar
}
