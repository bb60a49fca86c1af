import QtQuick
import Vantor

// A message's Markdown, drawn block by block.
//
// A message of a few screens makes all its blocks and is as tall as they are. A longer one makes
// only the blocks in view of the message list (and a margin around it): the list inside is as
// tall as the part of the body in view and shows that part. Its height and the place of each
// block are the model's estimates from the text, not what the drawn blocks measure, so nothing
// moves while it is read however the blocks turn out; a very long message costs what a screenful
// costs.
Item {
    id: root

    /// The model and row whose display text is drawn (MarkdownBlockModel.source).
    property alias source: parsed.source
    property alias sourceRow: parsed.sourceRow
    readonly property alias markdown: parsed.markdown
    /// Whether a line break inside a paragraph is shown as typed (a prompt) rather than joined.
    property bool keepLineBreaks: false
    /// Whether the text is still growing at its end (an answer streaming in): only its end is
    /// read again at each piece.
    property bool growing: false
    /// The part of the body the message list shows, in the body's own coordinates.
    property real visibleTop: 0
    property real visibleHeight: Number.MAX_VALUE
    /// Whether only the part in view is made: above a few screens of estimated height.
    readonly property bool lazy: parsed.estimatedHeight > 6000

    /// Text a search found in this message, marked where it is drawn; empty for none.
    property string mark: ""
    readonly property var _match: mark.length > 0 && parsed.markdown.length > 0 ? parsed.findMatch(mark)
                                                                                : ({ "row": -1, "cell": -1, "start": 0, "length": 0 })

    implicitHeight: lazy ? Math.ceil(parsed.estimatedHeight) : blocks.contentHeight

    /// The top of the block that holds the mark, in the body's own coordinates; -1 for none. A
    /// long message's blocks stand where the estimates put them.
    function markTop() {
        if (_match.row < 0)
            return -1
        if (lazy)
            return parsed.rowTop(_match.row)
        const item = blocks.itemAtIndex(_match.row)
        return item ? item.y - blocks.originY : -1
    }

    /// Scrolls every code block back to its start, for a body that now shows another message.
    function forgetSideScroll() {
        sides.forget()
    }

    /// The row place() last set the list by.
    property int _anchorRow: -1

    // Placed by hand rather than by bindings: the list's height and position change what it
    // makes, which changes its content height, which would feed back into them.
    function place() {
        if (!lazy) {
            blocks.y = 0
            blocks.height = Math.max(1, blocks.contentHeight)
            blocks.contentY = blocks.originY
            return
        }
        const total = parsed.estimatedHeight
        const top = Math.max(0, Math.min(visibleTop, total - 1))
        const bottom = Math.max(top + 1, Math.min(visibleTop + visibleHeight, total))
        blocks.y = top
        blocks.height = bottom - top
        // The point of the body that is placed exactly slides from the view's top edge (at the
        // message's start) to its bottom edge (at its end), so both ends show whole.
        const share = Math.max(0, Math.min(1, top / Math.max(1, total - (bottom - top))))
        const anchor = top + share * (bottom - top)
        const row = parsed.rowAt(anchor)
        _anchorRow = row
        if (row < 0)
            return
        // Moving the list to a row it has not made is a jump; a row it has made is only read.
        if (!blocks.itemAtIndex(row))
            blocks.positionViewAtIndex(row, ListView.Beginning)
        const item = blocks.itemAtIndex(row)
        if (!item)
            return
        const into = (anchor - parsed.rowTop(row)) / Math.max(1, parsed.rowHeight(row))
        blocks.contentY = item.y + into * item.height - share * blocks.height
    }

    onVisibleTopChanged: if (lazy) place()
    onVisibleHeightChanged: if (lazy) place()
    onLazyChanged: placeLater.restart()

    // Placed again later in the event loop, once what changed has settled. A timer rather than
    // Qt.callLater: a body let go by the message list may be gone by then, and a call made
    // later into a body whose context is gone takes the program down.
    Timer {
        id: placeLater

        interval: 0
        onTriggered: root.place()
    }

    MarkdownBlockModel {
        id: parsed

        keepLineBreaks: root.keepLineBreaks
        growing: root.growing
        width: root.width
        onEstimatedHeightChanged: if (root.lazy) placeLater.restart()
    }

    CodeSides {
        id: sides
    }

    ListView {
        id: blocks

        objectName: "markdownBlocks"
        width: parent.width
        height: 1
        interactive: false
        // No current block: a list keeps its current item made wherever it is, and an item of
        // its own follows it, gliding a frame at a time to where the item moves.
        currentIndex: -1
        highlightFollowsCurrentItem: false
        cacheBuffer: 600
        reuseItems: true
        model: parsed
        // A long message's list shows the part in view and nothing around it: a block drawn
        // taller than its estimate would otherwise reach over what follows the message (its
        // actions).
        clip: root.lazy
        onContentHeightChanged: if (!root.lazy) placeLater.restart()
        delegate: MarkdownBlockItem {
            width: blocks.width
            blockModel: parsed
            codeSides: sides
            markStart: index === root._match.row ? root._match.start : 0
            markLength: index === root._match.row ? root._match.length : 0
            markCell: index === root._match.row ? root._match.cell : -1
            // The block the list is placed by moved or changed height once made (a table lays
            // itself out after it is made): placed again, so that the message's end still ends
            // the list. Only that block: the list's own content height is an average of what
            // it has made, which changes with every placing.
            onHeightChanged: if (root.lazy && index === root._anchorRow) placeLater.restart()
            onYChanged: if (root.lazy && index === root._anchorRow) placeLater.restart()
        }
    }
}
