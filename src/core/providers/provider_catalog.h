#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// The wire format a provider speaks: each kind is one provider folder in the infrastructure.
enum class ProviderKind {
    openAiCompatible, ///< OpenAI's chat completions, and every service that copies them
    gemini,           ///< Google's Gemini API
    anthropic,        ///< Anthropic's Messages API
};

/// "openai-compatible", "gemini", "anthropic": the stored form.
[[nodiscard]] QString providerKindName(ProviderKind kind);
/// The kind stored as @p name, or nothing for a name no kind has.
[[nodiscard]] std::optional<ProviderKind> providerKindFromName(const QString &name);
/// The version path a kind's address takes when it is given without one ("/v1", "/v1beta").
[[nodiscard]] QString providerKindApiPath(ProviderKind kind);

/// Whether @p host (a name or an address, as QUrl gives it) is this machine: "localhost", a name
/// under ".localhost", 127.0.0.0/8 or ::1.
[[nodiscard]] bool isLoopbackHost(const QString &host);

/// What the application knows of one model service before talking to it: a built-in row, or one
/// the user added.
struct ProviderInfo {
    /// The provider identifier stored in sessions and key names ("openai", "user-3").
    QString id;
    /// The name people know the service by, as the settings page shows it ("Google Gemini").
    QString displayName;
    /// The short name used in menus and charts ("Gemini").
    QString shortName;
    /// The Material icon drawn beside the name.
    QString icon;
    ProviderKind kind = ProviderKind::openAiCompatible;
    /// The models offered when the service's list cannot be fetched, in the order offered; for a
    /// row the user added, the models typed by hand.
    QStringList fallbackModels;
    /// The base address of a built-in row as the build sets it; for a row the user added, the
    /// address given when it was added.
    QUrl defaultAddress;
    /// The address in force: the default unless the user changed it.
    QUrl address;
    /// Shipped with the program (it can be changed, not removed).
    bool builtIn = false;
    /// A request needs an API key (a model server on the user's machine needs none).
    bool needsKey = true;
    /// The user says the service costs nothing (a model server on another machine of theirs).
    bool markedLocal = false;
    /// Only the models the chat-model rule knows are offered (the built-in rows, whose lists hold
    /// speech, image and embedding models beside the chat ones).
    bool filtersModels = false;
    /// Request fields the service refused and that are no longer sent ("stream_options": it
    /// reports no token counts, so its answers are estimated).
    QStringList leftOutParameters;
    /// The user removed the row: kept so that the chats it served still show its name.
    bool removed = false;
    /// The models the user says read images, and those the user says do not (imageInput()).
    QStringList imageModels;
    QStringList textModels;
    /// What the service's model list said of the same, as last fetched (not stored).
    QStringList listedImageModels;
    QStringList listedTextModels;

    /// Whether an answer of this provider costs nothing: an address on this machine, or marked so.
    [[nodiscard]] bool isLocal() const;

    friend bool operator==(const ProviderInfo &, const ProviderInfo &) = default;
};

/// The rows shipped with the program (OpenAI, Google Gemini, Anthropic), at their build addresses.
[[nodiscard]] const QList<ProviderInfo> &builtInProviders();

/// Every provider the application knows, in the order screens list them (the built-in rows
/// first, then the user's in the order they were added), removed rows included. The provider
/// registry keeps it current; read on the thread the registry lives on.
[[nodiscard]] const QList<ProviderInfo> &providerCatalog();

/// Replaces the catalog (the provider registry, when a row is added, changed or removed).
void setProviderCatalog(QList<ProviderInfo> rows);

/// The catalog row for @p id, removed rows included, or nullptr for an identifier the catalog
/// does not hold.
[[nodiscard]] const ProviderInfo *findProviderInfo(const QString &id);
