<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ArchiveText</name>
    <message>
        <source>Search chats</source>
        <translation>Chats durchsuchen</translation>
    </message>
    <message>
        <source>No matches</source>
        <translation>Keine Treffer</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Delete Chat</source>
        <translation>Chat löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Export as Markdown…</source>
        <translation>Als Markdown exportieren…</translation>
    </message>
    <message>
        <source>Export as JSON…</source>
        <translation>Als JSON exportieren…</translation>
    </message>
    <message>
        <source>Your Data</source>
        <translation>Ihre Daten</translation>
    </message>
    <message>
        <source>Compact database</source>
        <translation>Datenbank verdichten</translation>
    </message>
    <message>
        <source>Export all chats…</source>
        <translation>Alle Chats exportieren…</translation>
    </message>
    <message>
        <source>Delete “%1”? Its title and messages are removed for good; what it cost stays in your spend.</source>
        <translation>„%1“ löschen? Titel und Nachrichten werden endgültig entfernt; die Kosten bleiben in Ihren Ausgaben.</translation>
    </message>
    <message>
        <source>Indexing chats… %1%</source>
        <translation>Chats werden indiziert… %1 %</translation>
    </message>
    <message>
        <source>%1 bytes</source>
        <translation>%1 Byte</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Compacted from %1 to %2.</source>
        <translation>Von %1 auf %2 verdichtet.</translation>
    </message>
    <message>
        <source>Exported 1 chat to %1.</source>
        <translation>1 Chat nach %1 exportiert.</translation>
    </message>
    <message>
        <source>Exported %1 chats to %2.</source>
        <translation>%1 Chats nach %2 exportiert.</translation>
    </message>
    <message>
        <source>Could not write %1: %2. Choose another place and try again.</source>
        <translation>%1 konnte nicht geschrieben werden: %2. Wählen Sie einen anderen Ort und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Exporting chats… %1%</source>
        <translation>Chats werden exportiert… %1 %</translation>
    </message>
</context>
<context>
    <name>AttachmentText</name>
    <message>
        <source>Attach</source>
        <translation>Anhängen</translation>
    </message>
    <message>
        <source>Attach images or files (or paste, or drop them on the chat)</source>
        <translation>Bilder oder Dateien anhängen (oder einfügen, oder auf den Chat ziehen)</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Reading…</source>
        <translation>Wird gelesen…</translation>
    </message>
    <message>
        <source>Drop to attach</source>
        <translation>Zum Anhängen loslassen</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation>Speichern unter…</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>View image</source>
        <translation>Bild ansehen</translation>
    </message>
    <message>
        <source>%1 could not be read: %2</source>
        <translation>%1 konnte nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 is empty: nothing to attach</source>
        <translation>%1 ist leer: nichts anzuhängen</translation>
    </message>
    <message>
        <source>%1 is neither an image, a PDF nor text: it cannot be attached</source>
        <translation>%1 ist weder ein Bild noch ein PDF noch Text: es kann nicht angehängt werden</translation>
    </message>
    <message>
        <source>%1 is not an image that can be read: it may be damaged</source>
        <translation>%1 ist kein lesbares Bild: es ist vielleicht beschädigt</translation>
    </message>
    <message>
        <source>%1 is a PDF that cannot be opened: it may be damaged or locked</source>
        <translation>%1 ist ein PDF, das sich nicht öffnen lässt: es ist vielleicht beschädigt oder gesperrt</translation>
    </message>
    <message>
        <source>%1 holds no text (a scan?): attach its pages as images instead</source>
        <translation>%1 enthält keinen Text (ein Scan?): hängen Sie die Seiten stattdessen als Bilder an</translation>
    </message>
    <message>
        <source>%1 is longer than 400,000 characters, more than a model reads at once: attach a part of it</source>
        <translation>%1 ist länger als 400.000 Zeichen, mehr als ein Modell auf einmal liest: hängen Sie einen Teil davon an</translation>
    </message>
    <message>
        <source>%1 could not be kept: %2</source>
        <translation>%1 konnte nicht gespeichert werden: %2</translation>
    </message>
    <message>
        <source>%1 reads no images: remove the image, or ask in a chat with a model that reads them</source>
        <translation>%1 liest keine Bilder: entfernen Sie das Bild, oder fragen Sie in einem Chat mit einem Modell, das Bilder liest</translation>
    </message>
    <message>
        <source>Text · %1</source>
        <translation>Text · %1</translation>
    </message>
    <message>
        <source>Pasted image.png</source>
        <translation>Eingefügtes Bild.png</translation>
    </message>
    <message>
        <source>%1 is too large to attach (over 64 MB, or more pixels than can be read)</source>
        <translation>%1 ist zu groß zum Anhängen (über 64 MB, oder mehr Pixel, als gelesen werden können)</translation>
    </message>
</context>
<context>
    <name>ChatText</name>
    <message>
        <source>Collapse Sidebar</source>
        <translation>Seitenleiste einklappen</translation>
    </message>
    <message>
        <source>Sort by last activity</source>
        <translation>Nach letzter Aktivität sortieren</translation>
    </message>
    <message>
        <source>Change limit</source>
        <translation>Limit ändern</translation>
    </message>
    <message>
        <source>Sort by creation</source>
        <translation>Nach Erstellung sortieren</translation>
    </message>
    <message>
        <source>Expand Sidebar</source>
        <translation>Seitenleiste ausklappen</translation>
    </message>
    <message>
        <source>New Chat</source>
        <translation>Neuer Chat</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Type a message...</source>
        <translation>Nachricht eingeben…</translation>
    </message>
    <message>
        <source>Thinking...</source>
        <translation>Denkt nach…</translation>
    </message>
    <message>
        <source>Chat settings</source>
        <translation>Chat-Einstellungen</translation>
    </message>
    <message>
        <source>Standing instructions</source>
        <translation>Feste Anweisungen</translation>
    </message>
    <message>
        <source>Sent ahead of every message of this chat, e.g. &quot;Answer in German.&quot;</source>
        <translation>Wird jeder Nachricht dieses Chats vorangestellt, z. B. „Antworte auf Deutsch.“</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>Temperatur</translation>
    </message>
    <message>
        <source>Longest answer (tokens)</source>
        <translation>Längste Antwort (Tokens)</translation>
    </message>
    <message>
        <source>Reasoning effort</source>
        <translation>Denkaufwand</translation>
    </message>
    <message>
        <source>Model&apos;s default</source>
        <translation>Vorgabe des Modells</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>Name der Vorlage</translation>
    </message>
    <message>
        <source>Start new chats with this preset</source>
        <translation>Neue Chats mit dieser Vorlage beginnen</translation>
    </message>
    <message>
        <source>Save as preset</source>
        <translation>Als Vorlage speichern</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Vorlage</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>Edit preset</source>
        <translation>Vorlage bearbeiten</translation>
    </message>
    <message>
        <source>Thinking</source>
        <translation>Gedanken</translation>
    </message>
    <message>
        <source>Shows what the model thought before it answered</source>
        <translation>Zeigt, was das Modell vor der Antwort gedacht hat</translation>
    </message>
    <message>
        <source>Hides what the model thought</source>
        <translation>Blendet die Gedanken des Modells aus</translation>
    </message>
    <message>
        <source>Retry saving</source>
        <translation>Erneut speichern</translation>
    </message>
    <message>
        <source>No Providers Configured</source>
        <translation>Keine Anbieter eingerichtet</translation>
    </message>
    <message>
        <source>Please add an API key in Settings first.</source>
        <translation>Bitte fügen Sie zuerst in den Einstellungen einen API-Schlüssel hinzu.</translation>
    </message>
    <message>
        <source>No Credential Store</source>
        <translation>Kein Schlüsselbund</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Start New Chat</source>
        <translation>Neuen Chat beginnen</translation>
    </message>
    <message>
        <source>Provider</source>
        <translation>Anbieter</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Search models</source>
        <translation>Modelle durchsuchen</translation>
    </message>
    <message>
        <source>No model matches</source>
        <translation>Kein Modell passt</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginnen</translation>
    </message>
    <message>
        <source>Rename Chat</source>
        <translation>Chat umbenennen</translation>
    </message>
    <message>
        <source>New Title</source>
        <translation>Neuer Titel</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Send message</source>
        <translation>Nachricht senden</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>Nachricht</translation>
    </message>
    <message>
        <source>Current chat</source>
        <translation>Aktueller Chat</translation>
    </message>
    <message>
        <source>Set price</source>
        <translation>Preis festlegen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copied</source>
        <translation>Kopiert</translation>
    </message>
    <message>
        <source>Copy link</source>
        <translation>Link kopieren</translation>
    </message>
    <message>
        <source>Copy message</source>
        <translation>Nachricht kopieren</translation>
    </message>
    <message>
        <source>Copy code</source>
        <translation>Code kopieren</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Regenerate</source>
        <translation>Neu erzeugen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Previous version</source>
        <translation>Vorherige Version</translation>
    </message>
    <message>
        <source>Next version</source>
        <translation>Nächste Version</translation>
    </message>
    <message>
        <source>Jump to latest</source>
        <translation>Zur neuesten Nachricht</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Edit Message</source>
        <translation>Nachricht bearbeiten</translation>
    </message>
    <message>
        <source>Welcome to Vantor</source>
        <translation>Willkommen bei Vantor</translation>
    </message>
    <message>
        <source>To start chatting, add a provider in Settings: the API key of an online service, or the address of a model server running on your own computer, such as Ollama or LM Studio.</source>
        <translation>Um zu chatten, fügen Sie in den Einstellungen einen Anbieter hinzu: den API-Schlüssel eines Onlinedienstes oder die Adresse eines Modellservers auf Ihrem eigenen Computer, etwa Ollama oder LM Studio.</translation>
    </message>
    <message>
        <source>Add a provider</source>
        <translation>Anbieter hinzufügen</translation>
    </message>
    <message>
        <source>Temperature: a number from 0 to 2, or empty for the model&apos;s default</source>
        <translation>Temperatur: eine Zahl von 0 bis 2, oder leer für die Vorgabe des Modells</translation>
    </message>
    <message>
        <source>Longest answer: a whole number of tokens from 1 to 1,000,000, or empty for the model&apos;s default</source>
        <translation>Längste Antwort: eine ganze Zahl von Tokens von 1 bis 1.000.000, oder leer für die Vorgabe des Modells</translation>
    </message>
    <message>
        <source>Name: give the preset a name</source>
        <translation>Name: Geben Sie der Vorlage einen Namen</translation>
    </message>
    <message>
        <source>temperature %1</source>
        <translation>Temperatur %1</translation>
    </message>
    <message>
        <source>at most %1 tokens</source>
        <translation>höchstens %1 Tokens</translation>
    </message>
    <message>
        <source>instructions</source>
        <translation>Anweisungen</translation>
    </message>
    <message>
        <source>low effort</source>
        <translation>niedriger Denkaufwand</translation>
    </message>
    <message>
        <source>medium effort</source>
        <translation>mittlerer Denkaufwand</translation>
    </message>
    <message>
        <source>high effort</source>
        <translation>hoher Denkaufwand</translation>
    </message>
    <message>
        <source>This model reads images</source>
        <translation>Dieses Modell liest Bilder</translation>
    </message>
    <message>
        <source>For every chat with this model: an image is never sent to a model that reads none</source>
        <translation>Für jeden Chat mit diesem Modell: einem Modell, das keine Bilder liest, wird nie ein Bild gesendet</translation>
    </message>
</context>
<context>
    <name>DisplayText</name>
    <message>
        <source>%1 (partly estimated)</source>
        <translation>%1 (teilweise geschätzt)</translation>
    </message>
    <message>
        <source>%1 (estimated)</source>
        <translation>%1 (geschätzt)</translation>
    </message>
    <message>
        <source>a stored cost is damaged</source>
        <translation>gespeicherte Kosten sind beschädigt</translation>
    </message>
    <message>
        <source>Spending cannot be totalled: %1. Run vantor-db check.</source>
        <translation>Die Ausgaben lassen sich nicht summieren: %1. Führen Sie vantor-db check aus.</translation>
    </message>
    <message>
        <source>Total spend unknown: %1. Run vantor-db check.</source>
        <translation>Gesamtausgaben unbekannt: %1. Führen Sie vantor-db check aus.</translation>
    </message>
    <message>
        <source>Input blocked: Budget limit reached.</source>
        <translation>Eingabe gesperrt: Budgetlimit erreicht.</translation>
    </message>
    <message>
        <source>Budget limit exceeded! (%1 / %2)</source>
        <translation>Budgetlimit überschritten! (%1 / %2)</translation>
    </message>
    <message>
        <source>Approaching budget limit! (%1 / %2)</source>
        <translation>Budgetlimit fast erreicht! (%1 / %2)</translation>
    </message>
    <message>
        <source>Not sent: spending cannot be totalled and the budget blocks requests. Run vantor-db check.</source>
        <translation>Nicht gesendet: Die Ausgaben lassen sich nicht summieren, und das Budget sperrt Anfragen. Führen Sie vantor-db check aus.</translation>
    </message>
    <message>
        <source>Not sent: the monthly budget limit is reached. Raise the limit or turn off blocking in Settings.</source>
        <translation>Nicht gesendet: Das monatliche Budgetlimit ist erreicht. Erhöhen Sie das Limit oder schalten Sie die Sperre in den Einstellungen ab.</translation>
    </message>
    <message>
        <source>*This message is damaged and cannot be shown (ChatMessage %1). Run vantor-db check.*</source>
        <translation>*Diese Nachricht ist beschädigt und kann nicht angezeigt werden (ChatMessage %1). Führen Sie vantor-db check aus.*</translation>
    </message>
    <message>
        <source>No credential store is running: install and start GNOME Keyring, KWallet or KeePassXC (the Secret Service)</source>
        <translation>Es läuft kein Schlüsselbund: Installieren und starten Sie GNOME Keyring, KWallet oder KeePassXC (den Secret Service)</translation>
    </message>
    <message>
        <source>Your message was not sent: it could not be saved. It is back in the input. %1</source>
        <translation>Ihre Nachricht wurde nicht gesendet: Sie konnte nicht gespeichert werden. Sie steht wieder im Eingabefeld. %1</translation>
    </message>
    <message>
        <source>%1 was removed in Settings: this chat can be read, not continued</source>
        <translation>%1 wurde in den Einstellungen entfernt: Dieser Chat kann gelesen, aber nicht fortgesetzt werden</translation>
    </message>
    <message>
        <source>No API key for %1</source>
        <translation>Kein API-Schlüssel für %1</translation>
    </message>
    <message>
        <source>The answer could not be saved; it is kept until &quot;Retry saving&quot; stores it. %1</source>
        <translation>Die Antwort konnte nicht gespeichert werden; sie bleibt erhalten, bis „Erneut speichern“ sie sichert. %1</translation>
    </message>
    <message>
        <source>Your message was not sent: the last answer is not saved yet, and the model would not see it. Use &quot;Retry saving&quot; first; your message is back in the input.</source>
        <translation>Ihre Nachricht wurde nicht gesendet: Die letzte Antwort ist noch nicht gespeichert, und das Modell würde sie nicht sehen. Wählen Sie zuerst „Erneut speichern“; Ihre Nachricht steht wieder im Eingabefeld.</translation>
    </message>
    <message>
        <source>Untitled Chat</source>
        <translation>Chat ohne Titel</translation>
    </message>
    <message>
        <source>You</source>
        <translation>Sie</translation>
    </message>
    <message>
        <source>about %1 token</source>
        <translation>etwa %1 Token</translation>
    </message>
    <message>
        <source>about %1 tokens</source>
        <translation>etwa %1 Tokens</translation>
    </message>
    <message>
        <source>%1 input</source>
        <translation>%1 Eingabe</translation>
    </message>
    <message>
        <source> (%1 cached, %2 written to cache)</source>
        <translation> (%1 aus dem Cache, %2 in den Cache geschrieben)</translation>
    </message>
    <message>
        <source> (%1 cached)</source>
        <translation> (%1 aus dem Cache)</translation>
    </message>
    <message>
        <source> (%1 written to cache)</source>
        <translation> (%1 in den Cache geschrieben)</translation>
    </message>
    <message>
        <source> + %1 output</source>
        <translation> + %1 Ausgabe</translation>
    </message>
    <message>
        <source> (%1 reasoning)</source>
        <translation> (%1 Denken)</translation>
    </message>
    <message>
        <source>%1 output</source>
        <translation>%1 Ausgabe</translation>
    </message>
    <message>
        <source>%1 tokens</source>
        <translation>%1 Tokens</translation>
    </message>
    <message>
        <source>local</source>
        <translation>lokal</translation>
    </message>
    <message>
        <source> (estimated, price unknown)</source>
        <translation> (geschätzt, Preis unbekannt)</translation>
    </message>
    <message>
        <source> (estimated)</source>
        <translation> (geschätzt)</translation>
    </message>
    <message>
        <source>Select or start a new chat</source>
        <translation>Wählen Sie einen Chat oder beginnen Sie einen neuen</translation>
    </message>
</context>
<context>
    <name>ProviderText</name>
    <message>
        <source>Add provider</source>
        <translation>Anbieter hinzufügen</translation>
    </message>
    <message>
        <source>Add a provider</source>
        <translation>Anbieter hinzufügen</translation>
    </message>
    <message>
        <source>Edit provider</source>
        <translation>Anbieter bearbeiten</translation>
    </message>
    <message>
        <source>Preset</source>
        <translation>Vorlage</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>API key (optional)</source>
        <translation>API-Schlüssel (optional)</translation>
    </message>
    <message>
        <source>API key</source>
        <translation>API-Schlüssel</translation>
    </message>
    <message>
        <source>Optional</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>Models</source>
        <translation>Modelle</translation>
    </message>
    <message>
        <source>One per line; offered when the service lists none</source>
        <translation>Eines pro Zeile; angeboten, wenn der Dienst keine auflistet</translation>
    </message>
    <message>
        <source>Needs an API key</source>
        <translation>Braucht einen API-Schlüssel</translation>
    </message>
    <message>
        <source>Free: it runs on my own machine</source>
        <translation>Kostenlos: läuft auf meinem eigenen Rechner</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Save address</source>
        <translation>Adresse speichern</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Remove provider</source>
        <translation>Anbieter entfernen</translation>
    </message>
    <message>
        <source>OpenAI-compatible</source>
        <translation>OpenAI-kompatibel</translation>
    </message>
    <message>
        <source>Remove %1? Its chats stay and can still be read.</source>
        <translation>%1 entfernen? Die Chats bleiben erhalten und können weiter gelesen werden.</translation>
    </message>
    <message>
        <source>Address of %1</source>
        <translation>Adresse von %1</translation>
    </message>
    <message>
        <source>local</source>
        <translation>lokal</translation>
    </message>
    <message>
        <source>not encrypted</source>
        <translation>nicht verschlüsselt</translation>
    </message>
    <message>
        <source>the service reports no usage: its answers are estimated</source>
        <translation>der Dienst meldet keinen Verbrauch: seine Antworten werden geschätzt</translation>
    </message>
    <message>
        <source>the usual ones are offered</source>
        <translation>die üblichen werden angeboten</translation>
    </message>
    <message>
        <source>add them with Edit</source>
        <translation>fügen Sie sie mit „Bearbeiten“ hinzu</translation>
    </message>
    <message>
        <source>the ones you typed are offered</source>
        <translation>die von Ihnen eingegebenen werden angeboten</translation>
    </message>
    <message>
        <source>Models could not be listed (%1); %2.</source>
        <translation>Die Modelle konnten nicht abgerufen werden (%1); %2.</translation>
    </message>
</context>
<context>
    <name>ScreenText</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>The save dialog cannot be shown: a part of Qt it needs is missing (%1). Install Vantor&apos;s Qt packages again (scripts/setup), then restart Vantor.</source>
        <translation>Der Speicherdialog kann nicht angezeigt werden: Ein Teil von Qt, den er braucht, fehlt (%1). Installieren Sie die Qt-Pakete von Vantor erneut (scripts/setup) und starten Sie Vantor dann neu.</translation>
    </message>
</context>
<context>
    <name>SettingsText</name>
    <message>
        <source>Address of a price file</source>
        <translation>Adresse einer Preisdatei</translation>
    </message>
    <message>
        <source>Update prices</source>
        <translation>Preise aktualisieren</translation>
    </message>
    <message>
        <source>Check weekly</source>
        <translation>Wöchentlich prüfen</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Vorlagen</translation>
    </message>
    <message>
        <source>Named ways to start a chat: instructions, a model and its settings. Pick one in the new-chat dialog.</source>
        <translation>Benannte Arten, einen Chat zu beginnen: Anweisungen, ein Modell und seine Einstellungen. Wählen Sie eine im Dialog für neue Chats.</translation>
    </message>
    <message>
        <source>No presets yet: open a chat&apos;s settings and choose &quot;Save as preset&quot;.</source>
        <translation>Noch keine Vorlagen: Öffnen Sie die Einstellungen eines Chats und wählen Sie „Als Vorlage speichern“.</translation>
    </message>
    <message>
        <source>%1 (default)</source>
        <translation>%1 (Standard)</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>Edit the preset %1</source>
        <translation>Vorlage %1 bearbeiten</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the preset %1</source>
        <translation>Vorlage %1 entfernen</translation>
    </message>
    <message>
        <source>Fetches the price file from this address once a week; nothing else is sent</source>
        <translation>Lädt die Preisdatei einmal pro Woche von dieser Adresse; sonst wird nichts gesendet</translation>
    </message>
    <message>
        <source>Choose file…</source>
        <translation>Datei wählen…</translation>
    </message>
    <message>
        <source>Keep it</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>API Configuration</source>
        <translation>API-Einrichtung</translation>
    </message>
    <message>
        <source>Usage &amp; Limits</source>
        <translation>Verbrauch &amp; Limits</translation>
    </message>
    <message>
        <source>Data Management</source>
        <translation>Datenverwaltung</translation>
    </message>
    <message>
        <source>Configured</source>
        <translation>Eingerichtet</translation>
    </message>
    <message>
        <source>Key refused</source>
        <translation>Schlüssel abgelehnt</translation>
    </message>
    <message>
        <source>Checking the key with %1…</source>
        <translation>Der Schlüssel wird bei %1 geprüft…</translation>
    </message>
    <message>
        <source>%1 accepted this key.</source>
        <translation>%1 hat diesen Schlüssel angenommen.</translation>
    </message>
    <message>
        <source>%1 refused this key (%2). It is kept: check it, or paste another.</source>
        <translation>%1 hat diesen Schlüssel abgelehnt (%2). Er bleibt gespeichert: Prüfen Sie ihn oder fügen Sie einen anderen ein.</translation>
    </message>
    <message>
        <source>The key is saved, but %1 could not be asked about it: %2.</source>
        <translation>Der Schlüssel ist gespeichert, aber %1 konnte nicht danach gefragt werden: %2.</translation>
    </message>
    <message>
        <source>Enter API Key</source>
        <translation>API-Schlüssel eingeben</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Remove Key</source>
        <translation>Schlüssel entfernen</translation>
    </message>
    <message>
        <source>Remove the %1 API key from the keyring? Chats with %1 cannot send until a key is saved again.</source>
        <translation>Den API-Schlüssel für %1 aus dem Schlüsselbund entfernen? Chats mit %1 können erst wieder senden, wenn ein Schlüssel gespeichert ist.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Monthly Budget</source>
        <translation>Monatliches Budget</translation>
    </message>
    <message>
        <source>Limit (USD)</source>
        <translation>Limit (USD)</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Hard Limit Enforcement</source>
        <translation>Limit streng durchsetzen</translation>
    </message>
    <message>
        <source>Block new messages when budget is exceeded</source>
        <translation>Neue Nachrichten sperren, wenn das Budget überschritten ist</translation>
    </message>
    <message>
        <source>Usage History</source>
        <translation>Verbrauchsverlauf</translation>
    </message>
    <message>
        <source>View detailed cost and token analytics</source>
        <translation>Kosten und Tokens im Detail ansehen</translation>
    </message>
    <message>
        <source>GitHub</source>
        <translation>GitHub</translation>
    </message>
    <message>
        <source>Website</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Show key</source>
        <translation>Schlüssel zeigen</translation>
    </message>
    <message>
        <source>Hide key</source>
        <translation>Schlüssel verbergen</translation>
    </message>
    <message>
        <source> API key</source>
        <translation> API-Schlüssel</translation>
    </message>
    <message>
        <source>%1 price of %2, dollars per 1M tokens</source>
        <translation>%1-Preis von %2, Dollar pro 1 Mio. Tokens</translation>
    </message>
    <message>
        <source>Prices</source>
        <translation>Preise</translation>
    </message>
    <message>
        <source>US dollars per million tokens. A price you set applies to answers from now on.</source>
        <translation>US-Dollar pro Million Tokens. Ein von Ihnen festgelegter Preis gilt für Antworten ab jetzt.</translation>
    </message>
    <message>
        <source>No chat uses a model yet.</source>
        <translation>Noch nutzt kein Chat ein Modell.</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingabe</translation>
    </message>
    <message>
        <source>Cached input</source>
        <translation>Eingabe aus dem Cache</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Set price</source>
        <translation>Preis festlegen</translation>
    </message>
    <message>
        <source>Enter the limit as a number of US dollars, 0 or more (0 for no limit). </source>
        <translation>Geben Sie das Limit als Betrag in US-Dollar ein, 0 oder mehr (0 für kein Limit). </translation>
    </message>
    <message>
        <source>There is still no limit.</source>
        <translation>Es gibt weiterhin kein Limit.</translation>
    </message>
    <message>
        <source>The limit stays $%1.</source>
        <translation>Das Limit bleibt bei %1 $.</translation>
    </message>
    <message>
        <source>Enter each price as a number from 0 to %1 (dollars per 1M tokens).</source>
        <translation>Geben Sie jeden Preis als Zahl von 0 bis %1 ein (Dollar pro 1 Mio. Tokens).</translation>
    </message>
    <message>
        <source>Prices updated: 1 model from %1</source>
        <translation>Preise aktualisiert: 1 Modell aus %1</translation>
    </message>
    <message>
        <source>Prices updated: %1 models from %2</source>
        <translation>Preise aktualisiert: %1 Modelle aus %2</translation>
    </message>
    <message>
        <source>Enter the https address of a price file to check it weekly</source>
        <translation>Geben Sie die https-Adresse einer Preisdatei ein, um sie wöchentlich zu prüfen</translation>
    </message>
    <message>
        <source>shipped with Vantor, checked %1</source>
        <translation>mit Vantor geliefert, geprüft am %1</translation>
    </message>
    <message>
        <source>Prices %1: more than 60 days old, update them</source>
        <translation>Preise %1: älter als 60 Tage, bitte aktualisieren</translation>
    </message>
    <message>
        <source>Prices %1</source>
        <translation>Preise %1</translation>
    </message>
    <message>
        <source>This file changes the price of %1 more than ten times. Keep it?</source>
        <translation>Diese Datei ändert den Preis von %1 um mehr als das Zehnfache. Übernehmen?</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>The open-source desktop agent for your AI models</source>
        <translation>Der quelloffene Desktop-Agent für Ihre KI-Modelle</translation>
    </message>
</context>
<context>
    <name>SpendText</name>
    <message>
        <source>This month: %1 (estimated)</source>
        <translation>Diesen Monat: %1 (geschätzt)</translation>
    </message>
    <message>
        <source>This month: %1</source>
        <translation>Diesen Monat: %1</translation>
    </message>
    <message>
        <source>Month-end at this pace: %1</source>
        <translation>Monatsende bei diesem Tempo: %1</translation>
    </message>
    <message>
        <source>Next request: about %1 input tokens with the chat so far, </source>
        <translation>Nächste Anfrage: etwa %1 Eingabe-Tokens mit dem bisherigen Chat, </translation>
    </message>
    <message>
        <source>up to %1 thinking tokens, </source>
        <translation>bis zu %1 Denk-Tokens, </translation>
    </message>
    <message>
        <source> - would take this month past the budget limit</source>
        <translation> – würde diesen Monat über das Budgetlimit bringen</translation>
    </message>
    <message>
        <source>%1 in / %2 out per 1M tokens</source>
        <translation>%1 Eingabe / %2 Ausgabe pro 1 Mio. Tokens</translation>
    </message>
    <message>
        <source>price unknown</source>
        <translation>Preis unbekannt</translation>
    </message>
    <message>
        <source>local</source>
        <translation>lokal</translation>
    </message>
    <message>
        <source>1 answer: %1</source>
        <translation>1 Antwort: %1</translation>
    </message>
    <message>
        <source>%1 answers: %2</source>
        <translation>%1 Antworten: %2</translation>
    </message>
    <message>
        <source>Session Cost</source>
        <translation>Kosten des Chats</translation>
    </message>
    <message>
        <source>Prices as of %1: more than 60 days old, costs may be off</source>
        <translation>Preise vom %1: älter als 60 Tage, die Kosten können abweichen</translation>
    </message>
    <message>
        <source>Prices as of %1</source>
        <translation>Preise vom %1</translation>
    </message>
</context>
<context>
    <name>UsageText</name>
    <message>
        <source>Usage History &amp; Analytics</source>
        <translation>Verbrauchsverlauf &amp; Auswertung</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Filter by Provider</source>
        <translation>Nach Anbieter filtern</translation>
    </message>
    <message>
        <source>Clear Filters</source>
        <translation>Filter zurücksetzen</translation>
    </message>
    <message>
        <source>Total Tokens</source>
        <translation>Tokens gesamt</translation>
    </message>
    <message>
        <source>Answers</source>
        <translation>Antworten</translation>
    </message>
    <message>
        <source>Cost by Provider</source>
        <translation>Kosten nach Anbieter</translation>
    </message>
    <message>
        <source>Cost by Model</source>
        <translation>Kosten nach Modell</translation>
    </message>
    <message>
        <source>Daily Cost (USD)</source>
        <translation>Tägliche Kosten (USD)</translation>
    </message>
    <message>
        <source>Detailed Log</source>
        <translation>Ausführliches Protokoll</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Select date range</source>
        <translation>Zeitraum wählen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Date range</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Previous month</source>
        <translation>Vorheriger Monat</translation>
    </message>
    <message>
        <source>Next month</source>
        <translation>Nächster Monat</translation>
    </message>
    <message>
        <source>Cost by Chat</source>
        <translation>Kosten nach Chat</translation>
    </message>
    <message>
        <source>Export CSV</source>
        <translation>Als CSV exportieren</translation>
    </message>
    <message>
        <source>CSV files (*.csv)</source>
        <translation>CSV-Dateien (*.csv)</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Sonstige</translation>
    </message>
    <message>
        <source>MMM d</source>
        <extracomment>The format of a day without its year (Qt date format: &quot;MMM d&quot; is &quot;Mar 5&quot;).</extracomment>
        <translation>d. MMM</translation>
    </message>
    <message>
        <source>Total Cost</source>
        <translation>Gesamtkosten</translation>
    </message>
    <message>
        <source>All Time</source>
        <translation>Gesamter Zeitraum</translation>
    </message>
    <message>
        <source>All Providers</source>
        <translation>Alle Anbieter</translation>
    </message>
    <message>
        <source>MMM d, HH:mm</source>
        <extracomment>The format of an answer&apos;s time in the log (Qt date format: &quot;MMM d, HH:mm&quot; is &quot;Mar 5, 14:30&quot;).</extracomment>
        <translation>d. MMM, HH:mm</translation>
    </message>
    <message>
        <source>1 answer</source>
        <translation>1 Antwort</translation>
    </message>
    <message>
        <source>%1 answers</source>
        <translation>%1 Antworten</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>%1 reported · %2 estimated</source>
        <translation>%1 gemeldet · %2 geschätzt</translation>
    </message>
    <message>
        <source>%1 cached, %2 written to cache</source>
        <translation>%1 aus dem Cache, %2 in den Cache geschrieben</translation>
    </message>
    <message>
        <source>%1 cached</source>
        <translation>%1 aus dem Cache</translation>
    </message>
    <message>
        <source>%1 input (%2) · %3 output (%4 reasoning) tokens</source>
        <translation>%1 Eingabe- (%2) · %3 Ausgabe-Tokens (%4 Denken)</translation>
    </message>
    <message>
        <source>estimated, price unknown</source>
        <translation>geschätzt, Preis unbekannt</translation>
    </message>
    <message>
        <source>estimated</source>
        <translation>geschätzt</translation>
    </message>
    <message>
        <source>reported</source>
        <translation>gemeldet</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>Deleted chat</source>
        <translation>Gelöschter Chat</translation>
    </message>
    <message>
        <source>Exported %1 answers to %2</source>
        <translation>%1 Antworten nach %2 exportiert</translation>
    </message>
    <message>
        <source>Could not write %1: %2. Choose another place to save it.</source>
        <translation>%1 konnte nicht geschrieben werden: %2. Wählen Sie einen anderen Speicherort.</translation>
    </message>
    <message>
        <source>Pick the first and the last day</source>
        <translation>Wählen Sie den ersten und den letzten Tag</translation>
    </message>
    <message>
        <source>Exporting CSV… %1%</source>
        <translation>CSV wird exportiert… %1 %</translation>
    </message>
</context>
</TS>
