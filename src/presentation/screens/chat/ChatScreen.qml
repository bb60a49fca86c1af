import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vantor

// The main page: the sidebar, a divider, and the chat area with the budget banner, the
// messages of the current session and the message input.
Page {
    id: root

    /// Asks the window for the Settings page; at the price of @p priceModel when it is given.
    signal openSettings(string priceModel)

    property bool sidebarCollapsed: false

    objectName: "chatScreen"
    background: Rectangle {
        color: Theme.pageBackground
    }

    ChatScreenModel {
        id: screenModel

        chatBloc: VantorApp.chatBloc
        settingsBloc: VantorApp.settingsBloc
        attachments: VantorApp.attachments
    }

    Sidebar {
        id: sidebar

        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        screenModel: screenModel
        collapsed: root.sidebarCollapsed
        onToggle: root.sidebarCollapsed = !root.sidebarCollapsed
        onNewChat: newChatDialog.open()
        onOpenSettings: root.openSettings("")
        onSetPrice: root.openSettings(screenModel.chatModel)
        onRename: (sessionId, title) => renameDialog.openFor(sessionId, title)
        onDeleteChat: (sessionId, title) => deleteDialog.openFor(sessionId, title)
        onExportChat: (sessionId, format) => exportDialog.openFor(sessionId, format)
        onSearchResultChosen: (sessionId, messageId) => root.jumpTo(sessionId, messageId)
    }

    // Ctrl+F: search across chats.
    Shortcut {
        sequence: StandardKey.Find
        onActivated: {
            root.sidebarCollapsed = false;
            sidebar.focusSearch();
        }
    }

    /// The message a chosen search result waits to be shown at, once its chat is open, and the
    /// text found in it.
    property var pendingMessageId: 0
    property string pendingMark: ""

    /// Opens the chat @p sessionId and shows the message @p messageId (0: the chat's start) marked.
    function jumpTo(sessionId, messageId) {
        root.pendingMessageId = messageId;
        root.pendingMark = VantorApp.archive.searchResults.query;
        if (screenModel.currentSessionId !== sessionId)
            screenModel.selectSession(sessionId, messageId); // read back to it: shown on chatChanged
        else if (messageId && screenModel.messages.hasEarlier && screenModel.messages.rowOf(messageId) < 0)
            screenModel.revealMessage(messageId);
        else
            root.showPendingMessage();
    }

    function showPendingMessage() {
        const messageId = root.pendingMessageId;
        const row = messageId ? screenModel.messages.rowOf(messageId) : -1;
        root.pendingMessageId = 0;
        messageList.currentIndex = row;
        // Set afresh, so that choosing the same result again marks it again.
        messageList.markText = "";
        messageList.markText = row >= 0 ? root.pendingMark : "";
        if (row >= 0) {
            messageList.following = false;
            root.placeFound(row);
            jumpSettle.messageId = messageId;
            jumpSettle.placings = 0;
            const placed = messageList.itemAtIndex(row);
            jumpSettle.lastY = placed ? placed.y - messageList.contentY : -1;
            jumpSettle.restart();
        }
    }

    /// Brings the message at @p row into view, and in a long message the block with the match.
    function placeFound(row) {
        messageList.positionViewAtIndex(row, ListView.Center);
        const bubble = messageList.itemAtIndex(row);
        const top = bubble ? bubble.markTop() : -1;
        if (top >= 0) {
            const at = bubble.y + top;
            if (at < messageList.contentY || at + 48 > messageList.contentY + messageList.height) {
                const end = messageList.originY + messageList.contentHeight - messageList.height;
                messageList.contentY = Math.max(messageList.originY, Math.min(at - messageList.height / 3, end));
            }
        }
    }

    // The messages around a found one are made as the list moves to it, and each takes its
    // height only once its blocks are laid out: those above it push it down, off screen. It is
    // placed again for a few frames, until it stands still or the user moves the list. Found by
    // its id each time: earlier messages read meanwhile move its row.
    Timer {
        id: jumpSettle

        property var messageId: 0
        property int placings: 0
        property real lastY: -1

        interval: 32
        repeat: true
        // Earlier messages are read once it stands still (see readAhead).
        onRunningChanged: if (!running) messageList.readAhead()
        onTriggered: {
            const row = screenModel.messages.rowOf(messageId);
            const bubble = messageList.itemAtIndex(row);
            if (messageList.moving || !bubble || placings >= 15) {
                stop();
                return;
            }
            placings += 1;
            // Where it stood when last placed: unmoved since, it is where it should be.
            if (Math.abs(bubble.y - messageList.contentY - lastY) < 1) {
                stop();
                return;
            }
            root.placeFound(row);
            lastY = messageList.itemAtIndex(row) ? messageList.itemAtIndex(row).y - messageList.contentY : -1;
        }
    }

    Connections {
        target: screenModel
        function onChatChanged() {
            if (root.pendingMessageId)
                Qt.callLater(root.showPendingMessage);
        }
    }

    Rectangle {
        id: divider

        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.outlineVariant
    }

    Item {
        id: chatArea

        objectName: "chatArea"
        anchors.left: divider.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        Label {
            objectName: "noSessionHint"
            visible: !screenModel.hasSession && !screenModel.welcome
            anchors.centerIn: parent
            text: ScreenText.noSessionHint
            color: Theme.onSurfaceVariant
            font.pixelSize: 16
        }

        // The first start: nothing to chat with yet. A greeting that leads to Settings, where a
        // key or a local model server is added; gone once a chat was started.
        Column {
            objectName: "welcome"
            visible: screenModel.welcome && !screenModel.hasSession
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 480)
            spacing: 16

            Logo {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 160
            }
            Text {
                objectName: "welcomeTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ChatText.welcomeTitle
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 22
                font.weight: Font.DemiBold
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "welcomeText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ChatText.welcomeText
                wrapMode: Text.Wrap
                lineHeight: 1.2
                font.family: Theme.fontFamily
                font.pixelSize: 15
                color: Theme.onSurfaceVariant
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Button {
                objectName: "welcomeAddProvider"
                anchors.horizontalCenter: parent.horizontalCenter
                text: ChatText.addProvider
                leftPadding: 24
                rightPadding: 24
                // A drawn fill, as the jump button's: the style's own comes from an effect that
                // not every renderer draws.
                background: Rectangle {
                    implicitHeight: 40
                    radius: 8
                    color: Theme.primaryContainer
                }
                contentItem: Text {
                    text: parent.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: Theme.onPrimaryContainer
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.openSettings("")

                FocusRing {}
            }
        }

        // Which chat this is and what it talks to.
        Item {
            id: chatHeader

            objectName: "chatHeader"
            visible: screenModel.hasSession
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: visible ? 40 : 0

            IconButton {
                id: chatSettingsButton

                objectName: "chatSettingsButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 36
                implicitHeight: 36
                iconName: "tune"
                tip: ChatText.chatSettings
                enabled: chatOptions.hasChat
                onClicked: chatOptionsDialog.openForChat()
            }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: chatSettingsButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12

                Text {
                    id: chatTitleText

                    objectName: "chatTitle"
                    width: Math.min(implicitWidth, parent.width - chatModelLabel.implicitWidth - parent.spacing)
                    text: screenModel.chatTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    id: chatModelLabel

                    objectName: "chatModel"
                    anchors.baseline: chatTitleText.baseline
                    width: Math.min(implicitWidth, parent.width)
                    text: screenModel.chatModelText
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    color: Theme.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.outlineVariant
            }
        }

        BudgetBanner {
            id: banner

            visible: screenModel.hasSession && screenModel.bannerVisible
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: chatHeader.bottom
            height: visible ? implicitHeight : 0
            exceeded: screenModel.bannerExceeded
            text: screenModel.bannerText
            onChangeLimit: root.openSettings("")
        }

        ListView {
            id: messageList

            objectName: "messageList"
            visible: screenModel.hasSession
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: banner.bottom
            anchors.bottom: noticeText.top
            clip: true
            model: screenModel.messages
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            currentIndex: -1
            // The message a search result opened, marked until another chat is shown. The mark
            // is made only while there is one, and jumps: a list makes a row current by itself,
            // and a highlight gliding at the default speed to a row a long answer away asks for
            // a frame at a time for minutes, each one drawn whole on an OpenGL window.
            highlightFollowsCurrentItem: true
            highlightMoveDuration: 0
            highlightMoveVelocity: -1
            highlightResizeDuration: 0
            highlightResizeVelocity: -1
            highlight: markText.length > 0 ? searchMark : null
            // The text found in it, selected where it is drawn.
            property string markText: ""
            // A bar beside the message: the words themselves are shown selected, and a tint over
            // a long message would colour the whole view.
            Component {
                id: searchMark

                Item {
                    objectName: "searchMark"

                    Rectangle {
                        x: 4
                        y: 12
                        width: 3
                        height: parent.height - 24
                        radius: 1.5
                        color: Theme.primary
                    }
                }
            }

            // While at its end the list follows new messages and streamed text; once the user
            // scrolls away nothing moves until they come back (or jump to the latest).
            property bool following: true
            property bool _pinning: false

            function pin() {
                if (!following)
                    return;
                _pinning = true;
                positionViewAtEnd();
                _pinning = false;
            }
            function jumpToLatest() {
                following = true;
                pin();
            }

            // A long chat is read from its end a page at a time: once the user reads back, the
            // page before is read while the first rows read are still a few screens away.
            function readAhead() {
                if (!following && !jumpSettle.running && screenModel.messages.hasEarlier && count > 0
                        && contentY - originY < height * 3)
                    screenModel.loadEarlier();
            }

            // The rows read before the first ones shown leave what is in view where it is (a list
            // at its very start would show them and push the rest down). Put back once the list
            // has the rows: this model's signals may reach this handler before they reach it.
            property int _keptRow: -1
            property real _keptAt: 0
            function _keepInPlace() {
                if (_keptRow < 0 || _keptRow >= count)
                    return;
                positionViewAtIndex(_keptRow, ListView.Beginning);
                contentY -= _keptAt;
                _keptRow = -1;
            }
            Connections {
                target: screenModel.messages
                function onRowsAboutToBeInserted(parent, first, last) {
                    const row = first === 0 ? messageList.indexAt(messageList.width / 2, messageList.contentY + 1) : -1;
                    const item = row >= 0 ? messageList.itemAtIndex(row) : null;
                    messageList._keptRow = item ? row + last - first + 1 : -1;
                    messageList._keptAt = item ? item.y - messageList.contentY : 0;
                }
                function onRowsInserted(parent, first, last) {
                    if (messageList._keptRow >= 0)
                        Qt.callLater(messageList._keepInPlace);
                }
            }

            onCountChanged: {
                Qt.callLater(pin);
                Qt.callLater(readAhead);
            }
            onContentYChanged: readAhead()
            onContentHeightChanged: Qt.callLater(pin)
            onHeightChanged: Qt.callLater(pin)
            onMovementStarted: following = false
            onMovementEnded: following = atYEnd
            onFollowingChanged: readAhead()
            ScrollBar.vertical: ScrollBar {
                onPressedChanged: messageList.following = !pressed && messageList.atYEnd
            }
            delegate: MessageBubble {
                messages: screenModel.messages
                width: Math.min(messageList.width, Theme.readingWidth)
                x: Math.round((messageList.width - width) / 2)
                visibleTop: messageList.contentY - y
                visibleHeight: messageList.height
                canRegenerate: index === screenModel.regenerableRow
                canEdit: index === screenModel.editableRow
                onRetrySaveClicked: screenModel.retrySave()
                onCopyClicked: screenModel.copyMessage(index)
                onRegenerateClicked: screenModel.regenerate()
                onEditClicked: editDialog.openFor(screenModel.messageText(index))
                onVersionStep: by => screenModel.showVersion(index, by)
                onImageOpened: (file, name) => imageViewer.show(file, name)
                onSaveAttachment: (file, name) => saveAttachmentDialog.saveFor(file, name)
                mark: index === messageList.currentIndex ? messageList.markText : ""
            }

            // Opening or switching to a chat shows its latest messages, with the input ready.
            property real shownSessionId: 0
            Connections {
                target: screenModel

                function onCurrentSessionIdChanged() {
                    if (screenModel.currentSessionId === messageList.shownSessionId)
                        return;
                    messageList.shownSessionId = screenModel.currentSessionId;
                    messageList.markText = "";
                    // A search result opens its chat at the message found, not at the end.
                    if (root.pendingMessageId)
                        messageList.following = false;
                    else
                        messageList.jumpToLatest();
                    inputStrip.focusField();
                }
            }
        }

        RoundButton {
            objectName: "jumpToLatest"
            visible: messageList.visible && !messageList.following && !messageList.atYEnd
            anchors.horizontalCenter: messageList.horizontalCenter
            anchors.bottom: messageList.bottom
            anchors.bottomMargin: 12
            text: "\u2193 " + ChatText.jumpToLatest
            font.pixelSize: 12
            leftPadding: 16
            rightPadding: 16
            // Filled, so that it reads over the text it floats on (a drawn fill: the style's own
            // comes from an effect that not every renderer draws).
            background: Rectangle {
                implicitHeight: 36
                radius: height / 2
                color: Theme.primaryContainer
            }
            contentItem: Text {
                text: parent.text
                font.family: Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Theme.onPrimaryContainer
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: messageList.jumpToLatest()

            FocusRing {}
        }

        // A prompt or answer that could not be stored, said where the user looks.
        Item {
            id: noticeText

            visible: screenModel.hasSession && screenModel.notice.length > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: inputArea.top
            height: visible ? Math.max(noticeLabel.implicitHeight, openSettingsButton.visible ? openSettingsButton.implicitHeight : 0) : 0

            Label {
                id: noticeLabel

                objectName: "chatNotice"
                anchors.left: parent.left
                anchors.right: openSettingsButton.visible ? openSettingsButton.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                padding: 8
                text: screenModel.notice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.blockedText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Button {
                id: openSettingsButton

                objectName: "noticeSettingsButton"
                visible: screenModel.noticeOpensSettings
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: ChatText.openSettings
                flat: true
                font.capitalization: Font.MixedCase
                onClicked: root.openSettings("")
            }
        }

        Item {
            id: inputArea

            visible: screenModel.hasSession
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: visible ? Math.max(64, inputStrip.implicitHeight) : 0

            Label {
                objectName: "inputBlockedText"
                visible: screenModel.inputBlocked
                anchors.centerIn: parent
                text: screenModel.inputBlockedText
                textFormat: Text.PlainText
                color: Theme.blockedText
                font.bold: true
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            // Kept while blocked or without a session so that its text survives. It lines up
            // with the message column.
            InputStrip {
                id: inputStrip

                visible: !screenModel.inputBlocked
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, Theme.readingWidth)
                height: parent.height
                screenModel: screenModel
                // A prompt sent while reading further up is shown, and its answer followed.
                onSent: messageList.jumpToLatest()
            }
        }
    }

    ChatOptionsModel {
        id: chatOptions

        chatBloc: VantorApp.chatBloc
    }
    PresetListModel {
        id: presetList

        chatBloc: VantorApp.chatBloc
    }
    ChatOptionsDialog {
        id: chatOptionsDialog

        chatOptions: chatOptions
        presets: presetList
    }

    NewChatDialog {
        id: newChatDialog

        screenModel: screenModel
        presets: presetList
        onOpenSettings: root.openSettings("")
    }

    EditPromptDialog {
        id: editDialog

        screenModel: screenModel
    }

    // Keys of the whole chat screen; Esc closes an open dialog first (the dialog takes it).
    Shortcut {
        sequence: "Ctrl+N"
        onActivated: newChatDialog.open()
    }
    Shortcut {
        sequence: "Ctrl+,"
        onActivated: root.openSettings("")
    }
    Shortcut {
        sequence: "Ctrl+L"
        onActivated: inputStrip.focusField()
    }
    // Only while the chat screen is the page shown: a page over it takes Esc to go back.
    Shortcut {
        sequence: "Esc"
        enabled: screenModel.isStreaming && (root.StackView.view === null || root.StackView.view.currentItem === root)
        onActivated: screenModel.stopAnswer()
    }

    RenameDialog {
        id: renameDialog

        screenModel: screenModel
    }

    DeleteChatDialog {
        id: deleteDialog

        screenModel: screenModel
    }

    ExportChatDialog {
        id: exportDialog

        onFinished: message => exportOutcome.show(message, 5000)
    }

    ImageViewer {
        id: imageViewer
    }

    FileDialog {
        id: saveAttachmentDialog

        property string file

        function saveFor(file, name) {
            const missing = FileDialogs.unavailable();
            if (missing) {
                exportOutcome.show(missing, 5000);
                return;
            }
            saveAttachmentDialog.file = file;
            saveAttachmentDialog.selectedFile = name;
            saveAttachmentDialog.open();
        }

        fileMode: FileDialog.SaveFile
        onAccepted: {
            const failed = VantorApp.attachments.saveAs(file, selectedFile);
            if (failed)
                exportOutcome.show(failed, 5000);
        }
    }

    // Files dropped anywhere on the chat wait to go with the next prompt.
    DropArea {
        id: fileDrop

        objectName: "fileDrop"
        anchors.fill: parent
        enabled: screenModel.hasSession && !screenModel.inputBlocked
        keys: ["text/uri-list"]
        onDropped: drop => {
            if (drop.hasUrls) {
                VantorApp.attachments.addFiles(drop.urls);
                drop.accept(Qt.CopyAction);
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: 8
            visible: fileDrop.containsDrag
            radius: 12
            color: Qt.alpha(Theme.primary, 0.08)
            border.color: Theme.primary
            border.width: 2

            Label {
                anchors.centerIn: parent
                text: AttachmentText.dropHere
                font.pixelSize: 18
                color: Theme.primary
            }
        }
    }

    ToolTip {
        id: exportOutcome

        objectName: "exportOutcome"
        x: (root.width - width) / 2
        y: root.height - height - 80
    }
}
