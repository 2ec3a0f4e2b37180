// Builds without QtKeychain keep the backend session in the owner-only file only.

#include "core/cloud/session_store.h"

std::unique_ptr<CredentialVault> makeSystemCredentialVault() { return nullptr; }
