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
    /// Text a search found in this message, marked where it is drawn; empty for none.
    property string mark: ""
    readonly property var _match: mark.length > 0 && parsed.markdown.length > 0 ? parsed.findMatch(mark)
                                                                                : ({ "row": -1, "cell": -1, "start": 0, "length": 0 })

    /// The top of the block that holds the mark, in the body's own coordinates; -1 for none.
    function markTop() {
        if (_match.row < 0)
            return -1
        blocks.positionViewAtIndex(_match.row, ListView.Beginning)
        const item = blocks.itemAtIndex(_match.row)
        const top = item ? item.y - blocks.originY : -1
        place()
        return top
    }

    // Placed by hand rather than by bindings: the list's height and position change what it
    // makes, which changes its content height, which would feed back into them.
    function place() {
        const total = blocks.contentHeight
        const top = Math.max(0, Math.min(visibleTop, total - 1))
        const bottom = Math.max(top + 1, Math.min(visibleTop + visibleHeight, total))
        blocks.y = top
        blocks.height = bottom - top
        blocks.contentY = blocks.originY + top
    }

    // The height of a long message is an estimate until its last block is made; following every
    // change of it would move the whole chat while it scrolls, so until the end is made it only
    // grows, by at least a tenth.
    function settle() {
        const estimate = blocks.contentHeight
        if (blocks.count === 0 || blocks.itemAtIndex(blocks.count - 1) !== null
                || estimate > 1.1 * implicitHeight)
            implicitHeight = estimate
    }

    onVisibleTopChanged: place()
    onVisibleHeightChanged: place()

    MarkdownBlockModel {
        id: parsed

        markdown: root.markdown
    }

    ListView {
        id: blocks

        objectName: "markdownBlocks"
        width: parent.width
        height: 1
        interactive: false
        cacheBuffer: 600
        reuseItems: true
        model: parsed
        onContentHeightChanged: {
            root.settle()
            Qt.callLater(root.place)
        }
        onOriginYChanged: Qt.callLater(root.place)
        delegate: MarkdownBlockItem {
            width: blocks.width
            blockModel: parsed
            markStart: index === root._match.row ? root._match.start : 0
            markLength: index === root._match.row ? root._match.length : 0
            markCell: index === root._match.row ? root._match.cell : -1
        }
    }
}
