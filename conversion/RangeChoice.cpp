// RangeChoice.cpp - the range choice in the registry.
#include "RangeChoice.h"

#include "FunctionUtility.h"

RangeMode LoadRangeChoice() {
    int32_t mode = EntireWorkbook;
    g_FunctionUtility.ReadRegistryValue(HKEY_CURRENT_USER, kRangeChoiceKey, kRangeChoiceValue, &mode,
                                        reinterpret_cast<const wchar_t*>(&mode));
    return static_cast<RangeMode>(mode);
}

void StoreRangeChoice(RangeMode rangeMode) {
    const DWORD value = static_cast<DWORD>(rangeMode);
    g_FunctionUtility.WriteRegistryValue(HKEY_CURRENT_USER, kRangeChoiceKey, kRangeChoiceValue, &value, REG_DWORD);
}
