#include "credential_backend.h"

CredentialStoreError::CredentialStoreError(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

QString CredentialStoreError::message() const { return QString::fromUtf8(what()); }

CredentialBackend::~CredentialBackend() = default;
