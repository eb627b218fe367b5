// RangeChoice.h - the range choice kept between commands: read when a range
// dialog opens, written when a conversion starts.
#ifndef ZVR_CONVERSION_RANGECHOICE_H
#define ZVR_CONVERSION_RANGECHOICE_H

#include <cstdint>

// The range choice. A stored value outside the three is kept as it is (it
// reads as the selection and is stored back unchanged).
enum RangeMode : int32_t { EntireWorkbook = 0, ChosenSheets = 1, Selection = 2 };

// Where the last range choice is kept (HKCU, REG_DWORD value "Excel").
constexpr wchar_t kRangeChoiceKey[] = L"SOFTWARE\\Zarvo Software\\Zarvo BriskenPDF 6.0\\Addin";
constexpr wchar_t kRangeChoiceValue[] = L"Excel";

// The stored choice as it is (a value outside the three included);
// EntireWorkbook when none is stored. The key is created when missing.
RangeMode LoadRangeChoice();

// Writes the range choice; a failure is ignored.
void StoreRangeChoice(RangeMode rangeMode);

#endif  // ZVR_CONVERSION_RANGECHOICE_H
