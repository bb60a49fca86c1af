#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/// What the application knows of one model service before talking to it.
struct ProviderInfo {
    /// The provider identifier stored in sessions and key names ("openai").
    QString id;
    /// The name people know the service by, as the settings page shows it ("Google Gemini").
    QString displayName;
    /// The short name used in menus and charts ("Gemini").
    QString shortName;
    /// The Material icon drawn beside the name.
    QString icon;
    /// The models offered when the service's list cannot be fetched, in the order offered.
    QStringList fallbackModels;
    /// The base address set for the build.
    QUrl defaultAddress;
};

/// Every provider the application can use, in the order screens list them (OpenAI first).
[[nodiscard]] const QList<ProviderInfo> &providerCatalog();

/// The catalog row for @p id, or nullptr for an identifier the catalog does not hold.
[[nodiscard]] const ProviderInfo *findProviderInfo(const QString &id);
