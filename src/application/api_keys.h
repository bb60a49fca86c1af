#pragma once

#include <QMap>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

class SecureStorageService;

/// A failure of the credential store, as the layers above it see it.
class KeyStoreError : public std::runtime_error
{
public:
    KeyStoreError(const std::string &what, bool unavailable)
        : std::runtime_error(what)
        , _unavailable(unavailable)
    {
    }
    /// No credential store answers at all (none installed or running).
    [[nodiscard]] bool unavailable() const { return _unavailable; }

private:
    bool _unavailable;
};

/// The providers' API keys in the desktop's credential store. Failures come out as KeyStoreError;
/// no error text ever holds a key.
class ApiKeys
{
public:
    explicit ApiKeys(SecureStorageService &keys);

    /// The key of @p providerId, or nothing when there is none or the store fails.
    QCoro::Task<std::optional<QString>> get(QString providerId);
    /// Provider identifier to key for every stored key.
    QCoro::Task<QMap<QString, QString>> all();
    QCoro::Task<> save(QString providerId, QString key);
    QCoro::Task<> remove(QString providerId);

private:
    SecureStorageService &_keys;
};
