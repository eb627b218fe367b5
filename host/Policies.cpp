// Policies.cpp - reading the administrator's policy values.
#include "Policies.h"

#include "Owners.h"

const CPolicyDefinition g_policyDefinitions[kPolicyCount] = {
    {L"DocInfo", REG_DWORD, 0, 1},
    {L"DisableEmail", REG_DWORD, 0, 1},
    {L"LogLevel", REG_DWORD, 0, 3},
};

bool ReadBoundedDword(HKEY key, const wchar_t* valueName, DWORD minimum, DWORD maximum, DWORD* number) {
    // A buffer of exactly four bytes: a larger value of any type is refused
    // by the registry (ERROR_MORE_DATA) without being copied anywhere.
    DWORD type = REG_NONE;
    DWORD stored = 0;
    DWORD size = sizeof stored;
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_DWORD || size != sizeof stored || stored < minimum || stored > maximum)
        return false;
    *number = stored;
    return true;
}

CPolicies ReadPolicies() {
    CPolicies policies;
    // The machine's values first: what it sets, the user's key cannot change.
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    for (HKEY root : roots) {
        CRegistryKeyOwner key;
        if (RegOpenKeyExW(root, kPolicyKeyPath, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            continue;
        for (int i = 0; i < kPolicyCount; ++i) {
            if (policies.value[i] >= 0)
                continue;
            const CPolicyDefinition& definition = g_policyDefinitions[i];
            DWORD number = 0;
            if (ReadBoundedDword(key.get(), definition.valueName, definition.minimum, definition.maximum, &number))
                policies.value[i] = static_cast<int>(number);
        }
    }
    return policies;
}
