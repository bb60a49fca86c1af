import QtQuick
import Vantor

// A table as a grid: the header row in semi-bold on a faint ground, a thin line under each row,
// each column aligned as its delimiter row says. Wider than the message, it scrolls sideways on
// its own.
Item {
    id: root

    required property var cells
    required property int columns
    required property var alignments

    /// The width of each column and the height of each row, from what their cells need.
    property var columnWidths: []
    property var rowHeights: []

    /// The text item of the cell at @p index (row by row), for a search to mark its match in.
    function cellTextItem(index) {
        const cell = cellRepeater.itemAt(index)
        return cell ? cell.textItem : null
    }

    function layOut() {
        const widths = new Array(columns).fill(0)
        const heights = new Array(Math.ceil(cells.length / Math.max(1, columns))).fill(0)
        for (let i = 0; i < cellRepeater.count; ++i) {
            const cell = cellRepeater.itemAt(i)
            if (cell)
                widths[i % columns] = Math.max(widths[i % columns], Math.min(cell.naturalWidth, 360))
        }
        columnWidths = widths
        for (let i = 0; i < cellRepeater.count; ++i) {
            const cell = cellRepeater.itemAt(i)
            if (cell)
                heights[Math.floor(i / columns)] = Math.max(heights[Math.floor(i / columns)], cell.neededHeight)
        }
        rowHeights = heights
    }

    onCellsChanged: layOutLater.restart()

    // Laid out once the cells have settled. A timer rather than Qt.callLater: a table in a body
    // the message list let go may be gone by then.
    Timer {
        id: layOutLater

        interval: 0
        onTriggered: root.layOut()
    }
    implicitHeight: scroll.height

    Flickable {
        id: scroll

        objectName: "tableScroll"
        width: parent.width
        height: grid.height + (contentWidth > width ? 8 : 0)
        contentWidth: grid.width
        contentHeight: grid.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: true

        Grid {
            id: grid

            objectName: "table"
            columns: Math.max(1, root.columns)

            Repeater {
                id: cellRepeater

                model: root.cells
                onItemAdded: layOutLater.restart()

                Rectangle {
                    id: cell

                    required property int index
                    required property string modelData
                    readonly property bool header: index < root.columns
                    readonly property real naturalWidth: edit.implicitWidth + 24
                    readonly property real neededHeight: edit.contentHeight + 14
                    readonly property TextEdit textItem: edit

                    objectName: "tableCell"
                    width: root.columnWidths[index % root.columns] ?? 0
                    height: root.rowHeights[Math.floor(index / root.columns)] ?? 0
                    color: header ? Theme.tableHeader : "transparent"
                    onNeededHeightChanged: layOutLater.restart()

                    TextEdit {
                        id: edit

                        x: 12
                        y: 7
                        width: parent.width - 24
                        textFormat: TextEdit.RichText
                        text: cell.modelData
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        horizontalAlignment: root.alignments[cell.index % root.columns] === "right" ? TextEdit.AlignRight
                                           : root.alignments[cell.index % root.columns] === "center" ? TextEdit.AlignHCenter
                                           : TextEdit.AlignLeft
                        color: Theme.onSurface
                        selectionColor: Theme.primaryContainer
                        selectedTextColor: Theme.onPrimaryContainer
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: cell.header ? Font.DemiBold : Font.Normal
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.outlineVariant
                    }
                }
            }
        }
    }

    SideScrollBar {
        target: scroll
    }
}
