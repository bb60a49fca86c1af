import QtQuick
import QtQuick.Controls
import Vantor

// A paragraph or heading: selectable rich text. Links show their address on hover and offer
// "Copy link" on a right click; a click on one opens nothing (linkActivated is left unanswered).
TextEdit {
    id: root

    required property string richText
    /// The heading's level, 0 for a paragraph.
    property int heading: 0
    property bool quoted: false

    objectName: "body"
    textFormat: TextEdit.RichText
    text: richText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    color: quoted ? Theme.quoteText : Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.family: Theme.fontFamily
    font.pixelSize: [14, 22, 19, 17, 15, 14, 14][heading]
    font.weight: heading > 0 ? (heading <= 2 ? Font.Bold : Font.DemiBold) : Font.Normal

    HoverHandler {
        cursorShape: root.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    // The tooltip and the menu are made only when wanted: a long message has many paragraphs.
    Loader {
        active: root.hoveredLink.length > 0

        sourceComponent: ToolTip {
            objectName: "linkToolTip"
            visible: true
            text: root.hoveredLink
            delay: 300
        }
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => {
            const link = root.linkAt(point.position.x, point.position.y)
            if (link.length > 0) {
                menuLoader.link = link
                menuLoader.active = true
                menuLoader.item.popup()
            }
        }
    }

    Loader {
        id: menuLoader

        property string link

        active: false

        sourceComponent: Menu {
            objectName: "linkMenu"
            onClosed: menuLoader.active = false

            MenuItem {
                objectName: "copyLinkItem"
                text: ChatText.copyLink
                onTriggered: Clipboard.setText(menuLoader.link)
            }
        }
    }
}
