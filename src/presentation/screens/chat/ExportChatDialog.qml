import QtQuick
import QtQuick.Dialogs
import Vantor

// The desktop's save dialog for exporting one chat as Markdown or JSON.
FileDialog {
    id: root

    property var sessionId: 0
    property string format: "markdown"

    /// Tells what the export did or why it failed.
    signal finished(string message)

    /// Opens the dialog for the chat @p id in @p format ("markdown" or "json").
    function openFor(id, format) {
        const missing = FileDialogs.unavailable();
        if (missing) {
            root.finished(missing);
            return;
        }
        root.sessionId = id;
        root.format = format;
        open();
    }

    objectName: "exportChatDialog"
    fileMode: FileDialog.SaveFile
    nameFilters: root.format === "json" ? ["JSON (*.json)"] : ["Markdown (*.md)"]
    onAccepted: root.finished(VantorApp.archive.exportChat(root.sessionId, root.selectedFile, root.format))
}
