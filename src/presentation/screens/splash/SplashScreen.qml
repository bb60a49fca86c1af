import QtQuick
import QtQuick.Controls
import Vantor

// The first page: the logo and a small progress ring fade in on the dark page background.
// Three seconds after the page first appears it emits `finished`, once; a page that is gone by
// then emits nothing.
Page {
    id: root

    signal finished

    objectName: "splashScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    Column {
        id: content

        objectName: "splashContent"
        anchors.centerIn: parent
        spacing: 24

        Logo {
            objectName: "splashLogo"
            width: 300
        }

        ProgressRing {
            objectName: "splashProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            color: Theme.gold
            lineWidth: 2
        }

        // Shown only while the stored data is prepared at the first start of a new version.
        Label {
            objectName: "splashPreparing"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: VantorApp.preparing
            text: VantorApp.preparingText
            color: Theme.textSecondary
        }

        // Ease in: slow start, full speed at the end.
        NumberAnimation on opacity {
            from: 0
            to: 1
            duration: 1500
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
        }
    }

    Timer {
        interval: 3000
        running: true
        onTriggered: root.finished()
    }
}
