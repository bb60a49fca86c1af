import QtQuick
import QtQuick.Controls
import Vantor

// One session in the sidebar. Expanded: its title, and on the selected row an edit button.
// Collapsed: one icon, its title only as a tooltip, and no way to rename.
Item {
    id: root

    required property int index
    required property var sessionId
    required property string title
    required property string rawTitle
    required property bool selected
    property bool collapsed: false

    signal clicked
    signal renameRequested
    signal deleteRequested
    signal exportRequested(string format)
    /// The tooltip's text, asked for each time the pointer comes over the row.
    property var tipFor: null

    /// Opens the row's menu (rename, export, delete) at the pointer.
    function openMenu() {
        const menu = rowMenuComponent.createObject(root);
        menu.popup();
    }

    objectName: "sessionRow"
    implicitHeight: collapsed ? 48 : 44
    // Expanded, the row itself takes the focus: Enter or Space select it.
    activeFocusOnTab: !root.collapsed
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onSpacePressed: root.clicked()
    Accessible.role: Accessible.ListItem
    Accessible.name: root.title
    Accessible.description: root.selected ? ChatText.currentChat : ""
    Accessible.focusable: !root.collapsed
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: root.clicked()

    // Collapsed, the selected session is marked by a bar in the focus colour and a lit tile.
    Rectangle {
        objectName: "selectedMark"
        visible: root.collapsed && root.selected
        anchors.centerIn: parent
        width: 44
        height: 44
        radius: 10
        color: Theme.rowSelected

        Rectangle {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: -10
            width: 4
            height: 24
            radius: 2
            color: Theme.focusRing
        }
    }

    // Collapsed, each chat is told apart by the first letter of its title.
    ToolButton {
        id: sessionIcon

        objectName: "sessionIcon"
        readonly property string tip: root.title
        visible: root.collapsed
        anchors.centerIn: parent
        implicitWidth: 40
        implicitHeight: 40
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 28
                height: 28
                radius: 14
                color: "transparent"
                border.width: 1.5
                border.color: root.selected ? Theme.onSurface : Theme.outline

                Text {
                    objectName: "sessionInitial"
                    anchors.centerIn: parent
                    text: root.title.trim().length > 0 ? root.title.trim().charAt(0).toUpperCase() : "?"
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: root.selected ? Theme.onSurface : Theme.onSurfaceVariant
                }
            }
        }
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: tip
        Accessible.name: root.selected ? root.title + ", " + ChatText.currentChat : root.title
        onClicked: root.clicked()

        FocusRing {}
    }

    Rectangle {
        visible: !root.collapsed
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        radius: 8
        color: root.selected ? Theme.rowSelected : (rowArea.containsMouse ? Theme.rowHovered : "transparent")

        MouseArea {
            id: rowArea

            objectName: "sessionRowArea"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    root.openMenu();
                else
                    root.clicked();
            }
        }

        HoverHandler {
            id: rowHover
        }

        ToolTip.text: rowHover.hovered && root.tipFor ? root.tipFor(root.sessionId) : ""
        ToolTip.visible: rowHover.hovered && ToolTip.text.length > 0
        ToolTip.delay: 700

        // Made when it is asked for, not with each row: a sidebar of thousands of chats would
        // otherwise build a menu for every row it shows, each time it shows it.
        Component {
            id: rowMenuComponent

            Menu {
                id: rowMenu

                objectName: "sessionMenu"
                // As wide as its widest item: the style's fixed width cuts longer labels.
                width: {
                    let widest = 0;
                    for (let i = 0; i < count; ++i)
                        widest = Math.max(widest, itemAt(i) ? itemAt(i).implicitWidth : 0);
                    return Math.max(implicitWidth, widest + leftPadding + rightPadding);
                }

                // Gone once closed: the next opening makes a new one.
                onClosed: destroy()

                MenuItem {
                    objectName: "menuRename"
                    text: ArchiveText.rename
                    onTriggered: root.renameRequested()
                }
                MenuItem {
                    objectName: "menuExportMarkdown"
                    text: ArchiveText.exportMarkdown
                    onTriggered: root.exportRequested("markdown")
                }
                MenuItem {
                    objectName: "menuExportJson"
                    text: ArchiveText.exportJson
                    onTriggered: root.exportRequested("json")
                }
                MenuItem {
                    objectName: "menuDelete"
                    text: ArchiveText.deleteAction
                    onTriggered: root.deleteRequested()
                }
            }
        }

        IconButton {
            id: deleteButton

            objectName: "deleteButton"
            visible: rowHover.hovered
            anchors.right: editButton.visible ? editButton.left : parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 32
            implicitHeight: 32
            iconName: "delete_outline"
            iconColor: Theme.onSurfaceVariant
            tip: ArchiveText.deleteAction
            onClicked: root.deleteRequested()
        }

        FocusRing {
            visible: root.activeFocus
        }

        Label {
            objectName: "sessionTitle"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: deleteButton.visible ? deleteButton.left : (editButton.visible ? editButton.left : parent.right)
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.selected ? Theme.onSurface : Theme.onSurfaceVariant
            font.pixelSize: 14
        }

        IconButton {
            id: editButton

            objectName: "renameButton"
            visible: root.selected
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 32
            implicitHeight: 32
            iconName: "edit"
            iconColor: Theme.onSurfaceVariant
            accessibleName: ChatText.renameChat
            onClicked: root.renameRequested()
        }
    }
}
