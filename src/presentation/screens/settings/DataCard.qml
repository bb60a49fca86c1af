import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Vantor

// The stored data as a whole: compact the database (size before and after) and export every
// chat as JSON Lines through the desktop's save dialog.
CardFrame {
    id: root

    objectName: "dataCard"

    Label {
        Layout.fillWidth: true
        text: ArchiveText.dataCardTitle
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
    Label {
        objectName: "databaseSize"
        Layout.fillWidth: true
        text: VantorApp.archive.databaseSize
        font.pixelSize: 12
        color: Theme.textHint
    }
    RowLayout {
        spacing: 8

        ActionButton {
            objectName: "compactButton"
            text: ArchiveText.compactDatabase
            onClicked: outcome.text = VantorApp.archive.compact()
        }
        ActionButton {
            objectName: "exportAllButton"
            text: ArchiveText.exportAllChats
            enabled: VantorApp.archive.exportPercent < 0
            onClicked: {
                const missing = FileDialogs.unavailable();
                if (missing)
                    outcome.text = missing;
                else
                    exportAllDialog.open();
            }
        }
    }
    Label {
        id: outcome

        objectName: "dataOutcome"
        textFormat: Text.PlainText
        visible: text.length > 0
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pixelSize: 12
    }

    FileDialog {
        id: exportAllDialog

        fileMode: FileDialog.SaveFile
        nameFilters: ["JSON Lines (*.jsonl)"]
        onAccepted: VantorApp.archive.exportAll(selectedFile)
    }
    Connections {
        target: VantorApp.archive

        function onExportPercentChanged() {
            if (VantorApp.archive.exportPercent >= 0)
                outcome.text = ArchiveText.exporting(VantorApp.archive.exportPercent);
        }
        function onAllExported(said) {
            outcome.text = said;
        }
    }
}
