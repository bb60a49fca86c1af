import QtQuick

// Scrolls `flickable` so that the item with the keyboard focus, when it lies inside, is in view:
// Tab never moves the focus to a control the user cannot see.
Item {
    id: root

    property Flickable flickable
    property real margin: 16

    function reveal(item) {
        const view = root.flickable;
        if (!view || !item)
            return;
        let ancestor = item;
        while (ancestor && ancestor !== view.contentItem)
            ancestor = ancestor.parent;
        if (!ancestor)
            return;
        const top = item.mapToItem(view.contentItem, 0, 0).y;
        if (top < view.contentY)
            view.contentY = Math.max(0, top - root.margin);
        else if (top + item.height > view.contentY + view.height)
            view.contentY = Math.min(view.contentHeight - view.height, top + item.height - view.height + root.margin);
    }

    Connections {
        target: root.Window.window

        function onActiveFocusItemChanged() {
            root.reveal(root.Window.activeFocusItem);
        }
    }
}
