import QtQuick
import Vantor

// A small indeterminate circular progress indicator.
ProgressArc {
    id: root

    property bool running: true

    implicitWidth: 24
    implicitHeight: 24

    NumberAnimation on phase {
        from: 0
        to: root.period
        duration: 1333 * root.period
        loops: Animation.Infinite
        running: root.running && root.visible
    }
}
