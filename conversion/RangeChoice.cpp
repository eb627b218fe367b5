// RangeChoice.cpp - the range choice in the registry.
#include "RangeChoice.h"

#include "FunctionUtility.h"

RangeMode LoadRangeChoice() {
    DWORD stored = 0;
    if (!g_FunctionUtility.ReadRegistryDword(HKEY_CURRENT_USER, kRangeChoiceKey, kRangeChoiceValue, &stored))
        return EntireWorkbook;
    // The enum's fixed int32_t type holds any stored DWORD, so 0xFFFFFFFF loads as -1 without
    // being clamped.
    return static_cast<RangeMode>(static_cast<int32_t>(stored));
}

void StoreRangeChoice(RangeMode rangeMode) {
    // Reverses the cast in LoadRangeChoice: -1 goes back as 0xFFFFFFFF.
    const DWORD value = static_cast<DWORD>(rangeMode);
    g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kRangeChoiceKey, kRangeChoiceValue, &value, REG_DWORD);
}
