// Policies.h - the values an administrator sets for the add-in through Group
// Policy, below Software\Policies\Zarvo Software\BriskenPDF Creator COM Addin.
//
// A value under HKEY_LOCAL_MACHINE wins over the same value under
// HKEY_CURRENT_USER. A value counts only as a REG_DWORD of four bytes within
// its range; any other type, size or number counts as absent (the next root,
// then the user's own choice, decides). The keys are only opened, never
// created, and a policy never changes what the user saved.
#ifndef ZVR_HOST_POLICIES_H
#define ZVR_HOST_POLICIES_H

#include <windows.h>

constexpr wchar_t kPolicyKeyPath[] = L"Software\\Policies\\Zarvo Software\\BriskenPDF Creator COM Addin";

// One policy value the add-in reads. The administrative templates
// (packaging/policy) name exactly these, with the same type and range; their
// test reads this table.
struct CPolicyDefinition {
    const wchar_t* valueName;
    DWORD type;      // always REG_DWORD
    DWORD minimum;   // the range of numbers taken, both ends included
    DWORD maximum;
};

enum EPolicyIndex { kPolicyDocInfo = 0, kPolicyDisableEmail = 1, kPolicyLogLevel = 2, kPolicyCount = 3 };

// DocInfo 0/1: "Convert document information" fixed to that value.
// DisableEmail 0/1: 1 hides "Create and email" and refuses a script's e-mail.
// LogLevel 0-3: the log's level, over the user's own LogLevel.
extern const CPolicyDefinition g_policyDefinitions[kPolicyCount];

// The policies in effect at one moment. -1 marks a value that is not set.
struct CPolicies {
    int value[kPolicyCount] = {-1, -1, -1};

    bool IsSet(EPolicyIndex index) const { return value[index] >= 0; }
    int Get(EPolicyIndex index) const { return value[index]; }
    // DocInfo: -1 (the user's option decides), 0 or 1.
    int DocInfo() const { return value[kPolicyDocInfo]; }
    bool EmailDisabled() const { return value[kPolicyDisableEmail] == 1; }
    // LogLevel: -1 (the user's value decides), 0 to 3.
    int LogLevel() const { return value[kPolicyLogLevel]; }
    bool Any() const { return IsSet(kPolicyDocInfo) || IsSet(kPolicyDisableEmail) || IsSet(kPolicyLogLevel); }
};

// Reads every policy afresh (two keys opened at most, nothing created).
// Never fails: what cannot be read is not set.
CPolicies ReadPolicies();

// A DWORD of four bytes named valueName in key within [minimum, maximum]:
// true with *number set. False, *number untouched, for anything else
// (missing, another type, another size, out of range). Shared by every
// reader of a small number that must not trust what is stored.
bool ReadBoundedDword(HKEY key, const wchar_t* valueName, DWORD minimum, DWORD maximum, DWORD* number);

#endif  // ZVR_HOST_POLICIES_H
