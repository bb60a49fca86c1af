import QtQuick
import QtQuick.Layouts
import Vantor

// The rounded frame of a settings card; what it holds goes into its column. A tappable card
// lights up under the pointer and reports a click as `tapped`.
Rectangle {
    id: root

    default property alias content: inner.data
    property bool tappable: false

    signal tapped

    implicitHeight: inner.implicitHeight + 40
    radius: 12
    color: tapArea.containsMouse ? Theme.surfaceContainer : Theme.surfaceContainerLow
    border.color: Theme.hairline
    activeFocusOnTab: root.tappable
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Accessible.role: root.tappable ? Accessible.Button : Accessible.Grouping
    Accessible.focusable: root.tappable
    Accessible.onPressAction: root.tapped()

    FocusRing {
        visible: root.activeFocus
    }

    MouseArea {
        id: tapArea

        anchors.fill: parent
        enabled: root.tappable
        hoverEnabled: root.tappable
        cursorShape: root.tappable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.tapped()
    }

    ColumnLayout {
        id: inner

        anchors.fill: parent
        anchors.margins: 20
        spacing: 16
    }
}
