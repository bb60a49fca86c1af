import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// A cost-share chart: legend rows with each entry's dollars and share, and a proportion bar;
// nothing when empty.
Panel {
    id: root

    required property string title
    required property ShareListModel shares
    /// The dollars the bar divides: the entries' costs added up.
    required property real total

    Layout.fillWidth: true
    Layout.preferredWidth: 1
    visible: root.shares.count > 0

    Label {
        text: root.title
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    Repeater {
        model: root.shares

        RowLayout {
            id: shareRow

            required property string label
            required property string percent
            required property string dollars
            required property color colour

            Layout.fillWidth: true
            spacing: 8

            Rectangle {
                implicitWidth: 12
                implicitHeight: 12
                radius: 2
                color: shareRow.colour
            }
            Label {
                Layout.fillWidth: true
                text: shareRow.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
            }
            Label {
                objectName: "shareDollars"
                text: shareRow.dollars
                font.pixelSize: 13
            }
            Label {
                objectName: "sharePercent"
                Layout.minimumWidth: 44
                horizontalAlignment: Text.AlignRight
                text: shareRow.percent
                font.pixelSize: 13
                color: Theme.textSecondary
            }
        }
    }
    // One segment per entry, its width in proportion to the entry's cost.
    Canvas {
        id: bar

        objectName: "proportionBar"
        Layout.fillWidth: true
        Layout.topMargin: 4
        implicitHeight: 10
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d");
            ctx.reset();
            const r = height / 2;
            ctx.beginPath();
            ctx.roundedRect(0, 0, width, height, r, r);
            ctx.clip();
            ctx.fillStyle = Theme.barTrack;
            ctx.fillRect(0, 0, width, height);
            let x = 0;
            for (let i = 0; i < root.shares.count && root.total > 0; ++i) {
                const w = width * root.shares.weightAt(i) / root.total;
                ctx.fillStyle = root.shares.colourAt(i);
                ctx.fillRect(x, 0, w, height);
                x += w;
            }
        }

        Connections {
            target: root.shares

            function onModelReset() {
                bar.requestPaint();
            }
        }
    }
}
