import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// Starts a chat with a provider that has a key and one of its models. Every new settings state
// starts the choice over from the first provider and its first model; without any provider the
// dialog only says where to add a key.
ModalDialog {
    id: root

    required property ChatScreenModel screenModel

    /// Asks for the settings, where keys are added.
    signal openSettings
    property string provider
    property var models: []
    property string model
    readonly property bool hasProviders: screenModel.providers.length > 0

    function chooseProvider(id) {
        root.provider = id;
        root.models = root.screenModel.modelsFor(id);
        root.model = root.screenModel.firstModelFor(id);
    }

    function reset() {
        chooseProvider(hasProviders ? screenModel.providers[0] : "");
    }

    objectName: "newChatDialog"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: Overlay.overlay
    width: 400
    title: hasProviders ? ChatText.startNewChat
                        : screenModel.credentialStoreMissing ? ChatText.noCredentialStoreTitle : ChatText.noProvidersTitle
    onAboutToShow: reset()

    Connections {
        target: root.screenModel

        function onSettingsChanged() {
            root.reset();
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            objectName: "noProvidersText"
            visible: !root.hasProviders
            text: root.screenModel.credentialStoreMissing ? ScreenText.noCredentialStore : ChatText.noProvidersText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Label {
            visible: root.hasProviders
            text: ChatText.provider
            color: Theme.onSurfaceVariant
        }
        ComboBox {
            id: providerBox

            objectName: "providerBox"
            visible: root.hasProviders
            Layout.fillWidth: true
            model: root.screenModel.providers
            currentIndex: root.screenModel.providers.indexOf(root.provider)
            displayText: root.screenModel.providerLabel(root.provider)
            Accessible.name: ChatText.provider

            FocusRing {}
            delegate: ItemDelegate {
                id: providerChoice

                required property string modelData
                width: providerBox.width
                text: root.screenModel.providerLabel(modelData)
                contentItem: Label {
                    text: providerChoice.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            onActivated: index => {
                if (index >= 0)
                    root.chooseProvider(root.screenModel.providers[index]);
            }
        }

        Label {
            visible: root.hasProviders
            text: ChatText.model
            color: Theme.onSurfaceVariant
        }
        ComboBox {
            id: modelBox

            objectName: "modelBox"
            visible: root.hasProviders
            Layout.fillWidth: true
            model: root.models
            currentIndex: root.models.indexOf(root.model)
            displayText: root.model
            Accessible.name: ChatText.model

            FocusRing {}
            // Model names come from the service: shown as the plain text they are, never read as
            // markup (an identifier such as "<img src=...>" would otherwise be laid out as HTML).
            delegate: ItemDelegate {
                id: modelChoice

                required property string modelData
                required property int index
                objectName: "modelChoice"
                width: modelBox.width
                text: modelData
                highlighted: modelBox.highlightedIndex === index
                contentItem: Label {
                    text: modelChoice.text
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            onActivated: index => {
                if (index >= 0)
                    root.model = root.models[index];
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "dialogSettingsButton"
            visible: !root.hasProviders && !root.screenModel.credentialStoreMissing
            text: ChatText.openSettings
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: {
                root.close();
                root.openSettings();
            }
        }
        Button {
            objectName: "okButton"
            visible: !root.hasProviders
            text: ChatText.ok
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: root.close()
        }
        Button {
            objectName: "cancelButton"
            visible: root.hasProviders
            text: ChatText.cancel
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: root.close()
        }
        Button {
            objectName: "startButton"
            visible: root.hasProviders
            enabled: root.screenModel.canStart(root.model)
            text: ChatText.start
            flat: true
            font.capitalization: Font.MixedCase

            FocusRing {}
            onClicked: {
                root.screenModel.newSession(root.provider, root.model);
                root.close();
            }
        }
    }
}
