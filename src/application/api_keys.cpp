#include "application/api_keys.h"

#include "infrastructure/storage/secure_storage_service.h"

ApiKeys::ApiKeys(SecureStorageService &keys)
    : _keys(keys)
{
}

QCoro::Task<std::optional<QString>> ApiKeys::get(QString providerId)
{
    co_return co_await _keys.getApiKey(std::move(providerId));
}

QCoro::Task<QMap<QString, QString>> ApiKeys::all()
{
    try {
        co_return co_await _keys.getAllKeys();
    } catch (const CredentialStoreError &e) {
        throw KeyStoreError(e.what(), e.unavailable());
    }
}

QCoro::Task<> ApiKeys::save(QString providerId, QString key)
{
    try {
        co_await _keys.saveApiKey(std::move(providerId), std::move(key));
    } catch (const CredentialStoreError &e) {
        throw KeyStoreError(e.what(), e.unavailable());
    }
}

QCoro::Task<> ApiKeys::remove(QString providerId)
{
    try {
        co_await _keys.deleteApiKey(std::move(providerId));
    } catch (const CredentialStoreError &e) {
        throw KeyStoreError(e.what(), e.unavailable());
    }
}
