import QtQuick
import Vantor

// One block of a message: the gap above it, the quote bars and list indent around it, its list
// marker or check box, and the block itself as its kind draws it.
Item {
    id: root

    required property int index
    required property string kind
    required property int level
    required property string richText
    required property string language
    required property int listDepth
    required property int quoteDepth
    required property string marker
    required property int task
    required property bool continued
    required property bool continues
    required property var cells
    required property int columns
    required property var alignments
    required property int codeStart
    required property int codeColumns
    required property MarkdownBlockModel blockModel
    /// Keeps the pieces of one code block scrolled sideways together.
    required property CodeSides codeSides
    /// The part of the block's text a search found, shown selected; markLength 0 for none. In a
    /// table, in the cell at markCell.
    property int markStart: 0
    property int markLength: 0
    property int markCell: -1
    property var _markedItem: null

    readonly property real gap: index === 0 || continued ? 0
                               : kind === "heading" ? 18
                               : listDepth > 0 && marker.length > 0 ? 6 : 12
    readonly property real indent: quoteDepth * 16 + listDepth * 22

    implicitHeight: gap + loader.height
    // Each block drawn apart from the others (a clip starts a batch of its own in the scene
    // graph). Qt Quick's OpenGL renderer keeps the vertex buffers of the batches it drew before
    // and hands them out again, each grown to the largest batch it ever held: with every block
    // of a message in one batch, a streaming answer grew each of them to the whole answer's
    // glyphs, over 100 MiB in 30 s. A block's own batch is at most one block's.
    clip: true

    // Later in the event loop: a reused item gets its new text and its mark in any order, and a
    // new text drops the selection. A timer, not Qt.callLater: the item may be gone by then.
    Timer {
        id: markLater

        interval: 0
        onTriggered: root._showMark()
    }
    function _showMark() {
        const item = loader.item
        const edit = !item || root.markLength <= 0 ? null
                   : root.kind === "code" ? item.textItem
                   : root.kind === "table" ? item.cellTextItem(root.markCell)
                   : item
        if (root._markedItem && root._markedItem !== edit)
            root._markedItem.deselect()
        if (edit)
            edit.select(root.markStart, root.markStart + root.markLength)
        root._markedItem = edit
    }
    // Only an item with a mark to show or to take away: every streamed piece changes a text.
    function _markLater() {
        if (root.markLength > 0 || root._markedItem)
            markLater.restart()
    }
    onMarkStartChanged: _markLater()
    onMarkLengthChanged: _markLater()
    onMarkCellChanged: _markLater()
    onRichTextChanged: _markLater()
    onCellsChanged: _markLater()

    Repeater {
        model: root.quoteDepth

        Rectangle {
            required property int index

            x: index * 16
            y: root.continued ? 0 : root.gap / 2
            width: 3
            height: root.height - y
            radius: 1.5
            color: Theme.quoteBar
        }
    }

    Text {
        objectName: "listMarker"
        visible: root.marker.length > 0 && root.task < 0
        anchors.right: loader.left
        anchors.rightMargin: 6
        y: root.gap
        text: root.marker
        font.family: Theme.fontFamily
        font.pixelSize: 14
        color: Theme.onSurfaceVariant
    }

    Loader {
        active: root.task >= 0
        anchors.right: loader.left
        anchors.rightMargin: 4
        y: root.gap + 1

        sourceComponent: Icon {
            objectName: "taskMark"
            name: root.task > 0 ? "check_box" : "check_box_outline_blank"
            size: 16
            color: root.task > 0 ? Theme.primary : Theme.onSurfaceVariant
        }
    }

    Loader {
        id: loader

        x: root.indent + (root.quoteDepth > 0 ? 6 : 0)
        y: root.gap
        width: root.width - x
        height: item ? item.implicitHeight : 0
        sourceComponent: root.kind === "code" ? codeBlock
                       : root.kind === "table" ? tableBlock
                       : root.kind === "rule" ? ruleBlock : textBlock
        onLoaded: root._markLater()
    }

    Component {
        id: textBlock

        TextBlock {
            richText: root.richText
            heading: root.kind === "heading" ? root.level : 0
            quoted: root.quoteDepth > 0
        }
    }

    Component {
        id: codeBlock

        CodeBlock {
            richText: root.richText
            language: root.language
            first: !root.continued
            last: !root.continues
            columns: root.codeColumns
            group: root.codeStart
            sides: root.codeSides
            onCopyRequested: Clipboard.setText(root.blockModel.codeOf(root.index))
        }
    }

    Component {
        id: tableBlock

        TableBlock {
            cells: root.cells
            columns: root.columns
            alignments: root.alignments
        }
    }

    Component {
        id: ruleBlock

        Item {
            implicitHeight: 17

            Rectangle {
                objectName: "rule"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: Theme.outlineVariant
            }
        }
    }
}
