import QtQuick
import Vantor

// A message's Markdown, drawn block by block. Only the blocks in view of the message list (and a
// margin around it) are made: the list inside is as tall as the part of the body in view and is
// moved to show that part, so a very long message costs what a screenful costs.
Item {
    id: root

    required property string markdown
    /// The part of the body the message list shows, in the body's own coordinates.
    property real visibleTop: 0
    property real visibleHeight: Number.MAX_VALUE

    implicitHeight: blocks.contentHeight

    MarkdownBlockModel {
        id: parsed

        markdown: root.markdown
    }

    ListView {
        id: blocks

        readonly property real shownTop: Math.max(0, Math.min(root.visibleTop, contentHeight - 1))

        objectName: "markdownBlocks"
        width: parent.width
        y: shownTop
        height: Math.max(1, Math.min(root.visibleTop + root.visibleHeight, contentHeight) - shownTop)
        contentY: originY + shownTop
        interactive: false
        cacheBuffer: 600
        model: parsed
        delegate: MarkdownBlockItem {
            width: blocks.width
            blockModel: parsed
        }
    }
}
