// policies_test.cpp - the administrator's policies and the log's level read
// from real registry values of every type and size: the machine's value over
// the user's, anything but a four-byte DWORD in range counting as absent,
// and nothing written.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "Log.h"
#include "Policies.h"
#include "log_test_support.h"

namespace {

// A stored value: its type and bytes; kNone for no value at all.
struct Stored {
    DWORD type;
    std::vector<BYTE> bytes;
};
// None of the REG_ types stored here has this number. REG_NONE could not serve as the mark,
// because an empty value of that type is itself one of the odd values to store.
const DWORD kNone = 0xFFFFFFFF;

Stored Dword(DWORD value) {
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    // The bytes are copied in memory order, so 1 is stored as 01 00 00 00, and the vector no
    // longer depends on the parameter.
    return {REG_DWORD, std::vector<BYTE>(p, p + 4)};
}
Stored Text(const wchar_t* text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text);
    // The + 1 takes the terminator along. L"1" then fills four bytes, the same size as a DWORD, so
    // only its type tells the two apart.
    return {REG_SZ, std::vector<BYTE>(p, p + (wcslen(text) + 1) * sizeof(wchar_t))};
}
Stored Absent() { return {kNone, {}}; }

// An absent value is deleted rather than skipped; otherwise a value stored by an earlier row would
// still be there for this one.
void Store(HKEY root, const wchar_t* keyPath, const wchar_t* name, const Stored& value) {
    if (value.type == kNone) {
        DeleteRegistryValue(root, keyPath, name);
        return;
    }
    SetRegistryValue(root, keyPath, name, value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
}

// Values that are no number in range, whatever they hold.
struct OddRow {
    const char* name;
    Stored value;
};
// Many of these hold bytes that would pass for a small number if the type or the size went
// unchecked: the two-byte and eight-byte DWORDs both begin with a 1. The caller passes the maximum
// plus one, which is 4 for a range of 0 to 3. The rows own copies of their bytes, so the locals
// they are built from may go out of scope.
std::vector<OddRow> OddValues(DWORD firstOutOfRange) {
    const DWORD three = 3;
    const unsigned long long qword = 1;
    return {
        {"a number one past the range", Dword(firstOutOfRange)},
        {"the largest DWORD", Dword(0xFFFFFFFF)},
        {"text holding a number", Text(L"1")},
        {"an expandable text", {REG_EXPAND_SZ, {'1', 0, 0, 0}}},
        {"a QWORD", {REG_QWORD, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&qword), reinterpret_cast<const BYTE*>(&qword) + 8)}},
        {"a DWORD of two bytes", {REG_DWORD, {1, 0}}},
        {"a DWORD of eight bytes", {REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}},
        {"a big-endian DWORD", {REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}},
        {"four binary bytes", {REG_BINARY, std::vector<BYTE>(reinterpret_cast<const BYTE*>(&three), reinterpret_cast<const BYTE*>(&three) + 4)}},
        {"a binary value of 256 KiB", {REG_BINARY, std::vector<BYTE>(256 * 1024, 1)}},
        {"a multi-string", {REG_MULTI_SZ, {'1', 0, 0, 0, 0, 0}}},
        {"an empty value of no type", {REG_NONE, {}}},
    };
}

class PoliciesTest : public CLogFixture {};

TEST_F(PoliciesTest, NothingSetMeansNoPolicyAndTheDefaultLevel) {
    const CPolicies policies = ReadPolicies();
    EXPECT_FALSE(policies.Any());
    EXPECT_EQ(policies.DocInfo(), -1);
    EXPECT_FALSE(policies.EmailDisabled());
    EXPECT_EQ(policies.LogLevel(), -1);
    // The level's own value has to go as well, since the default applies only when neither a
    // policy nor the user's value gives a number.
    DeleteRegistryValue(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue);
    ZvrLogReadLevel();
    EXPECT_EQ(ZvrLogLevel(), kLogDefault);
    // Reading creates no policy key.
    CRegistryKeyOwner key;
    // RegOpenKeyExW does not create a missing key, so the check cannot itself bring about what it
    // looks for.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kPolicyKeyPath, 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, KEY_READ, key.put()), ERROR_SUCCESS);
}

TEST_F(PoliciesTest, TheMachineWinsOverTheUserForEachPolicy) {
    struct Row {
        const char* name;
        Stored machine;
        Stored user;
        int expected;
    };
    // These rows run for each policy, so 0 and 1 must be in range for all of them, and 5 and 7 out
    // of range. A policy that takes larger numbers needs other rows. The expected -1 is what Get
    // returns for a policy that is not set.
    const Row rows[] = {
        {"user only, 1", Absent(), Dword(1), 1},
        {"user only, 0", Absent(), Dword(0), 0},
        {"machine only, 1", Dword(1), Absent(), 1},
        {"both: the machine's 0 over the user's 1", Dword(0), Dword(1), 0},
        {"both: the machine's 1 over the user's 0", Dword(1), Dword(0), 1},
        {"an odd machine value leaves the user's", Text(L"1"), Dword(0), 0},
        {"a machine value out of range leaves the user's", Dword(7), Dword(1), 1},
        {"odd values on both sides: not set", Dword(5), Text(L"0"), -1},
    };
    for (int index = 0; index < kPolicyCount; ++index) {
        const CPolicyDefinition& definition = g_policyDefinitions[index];
        for (const Row& row : rows) {
            // Both sides are cleared first, because the inner loop below would find a value left
            // from the previous policy and report it as set.
            RemovePolicies();
            Store(HKEY_LOCAL_MACHINE, kPolicyKeyPath, definition.valueName, row.machine);
            Store(HKEY_CURRENT_USER, kPolicyKeyPath, definition.valueName, row.user);
            const CPolicies policies = ReadPolicies();
            EXPECT_EQ(policies.Get(static_cast<EPolicyIndex>(index)), row.expected)
                << Narrow(definition.valueName) << ": " << row.name;
            // The other two are untouched by this one.
            for (int other = 0; other < kPolicyCount; ++other) {
                if (other != index) {
                    EXPECT_FALSE(policies.IsSet(static_cast<EPolicyIndex>(other))) << row.name;
                }
            }
        }
    }
}

TEST_F(PoliciesTest, EveryOddValueCountsAsAbsent) {
    for (int index = 0; index < kPolicyCount; ++index) {
        const CPolicyDefinition& definition = g_policyDefinitions[index];
        // The first number out of range follows each policy's own maximum, so the boundary stays
        // tested when a range changes.
        for (const OddRow& row : OddValues(definition.maximum + 1)) {
            RemovePolicies();
            // The same odd value goes to both sides, so neither the machine's key nor the user's
            // can supply a number.
            Store(HKEY_LOCAL_MACHINE, kPolicyKeyPath, definition.valueName, row.value);
            Store(HKEY_CURRENT_USER, kPolicyKeyPath, definition.valueName, row.value);
            EXPECT_FALSE(ReadPolicies().IsSet(static_cast<EPolicyIndex>(index)))
                << Narrow(definition.valueName) << ": " << row.name;
        }
    }
    // The three meanings the add-in takes from in-range values.
    RemovePolicies();
    // A stored 0 has to come back as 0, distinct from the -1 that means not set.
    SetRegistryDword(HKEY_CURRENT_USER, kPolicyKeyPath, L"DocInfo", 0);
    SetRegistryDword(HKEY_CURRENT_USER, kPolicyKeyPath, L"DisableEmail", 1);
    SetRegistryDword(HKEY_CURRENT_USER, kPolicyKeyPath, L"LogLevel", 3);
    const CPolicies all = ReadPolicies();
    EXPECT_EQ(all.DocInfo(), 0);
    EXPECT_TRUE(all.EmailDisabled());
    EXPECT_EQ(all.LogLevel(), 3);
    // A policy that is set to 0 gives the same answer here as no policy at all.
    SetRegistryDword(HKEY_CURRENT_USER, kPolicyKeyPath, L"DisableEmail", 0);
    EXPECT_FALSE(ReadPolicies().EmailDisabled());
}

TEST_F(PoliciesTest, TheLevelComesFromThePolicyThenTheUserThenTheDefault) {
    struct Row {
        const char* name;
        Stored user;
        Stored machinePolicy;
        Stored userPolicy;
        int expected;
    };
    // The last row goes through all three sources: the machine's text and the user's 9 both count
    // as absent, so the user's own 1 decides and the level is kLogErrors.
    std::vector<Row> rows = {
        {"nothing", Absent(), Absent(), Absent(), kLogDefault},
        {"the user's 0", Dword(0), Absent(), Absent(), kLogOff},
        {"the user's 1", Dword(1), Absent(), Absent(), kLogErrors},
        {"the user's 3", Dword(3), Absent(), Absent(), kLogHostCalls},
        {"the user's policy over the user's value", Dword(3), Absent(), Dword(1), kLogErrors},
        {"the machine's policy over both", Dword(3), Dword(0), Dword(3), kLogOff},
        {"an odd policy leaves the user's value", Dword(1), Text(L"3"), Dword(9), kLogErrors},
    };
    // The user's own value has the range 0 to 3 too. With no policy stored, an odd value there
    // leaves only the default.
    for (const OddRow& odd : OddValues(4))
        rows.push_back({odd.name, odd.value, Absent(), Absent(), kLogDefault});
    for (const Row& row : rows) {
        RemovePolicies();
        Store(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, row.user);
        Store(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"LogLevel", row.machinePolicy);
        Store(HKEY_CURRENT_USER, kPolicyKeyPath, L"LogLevel", row.userPolicy);
        // The level is kept between reads, so this call has to follow the three stores; before
        // them it would take the previous row's values.
        ZvrLogReadLevel();
        EXPECT_EQ(ZvrLogLevel(), row.expected) << row.name;
    }
}

TEST_F(PoliciesTest, TheLevelIsReadWhenAskedNotAtEachEvent) {
    SetUserLevel(kLogDefault);
    // Raised by a help desk while the host runs: the next read takes it.
    SetRegistryDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, kLogOff);
    // The registry already says off, but the level last read is still in force and this event is
    // written. The one after the next read is not, which leaves a single event in the file.
    ZvrLog(kLogDefault, "still.two");
    ZvrLogReadLevel();
    ZvrLog(kLogDefault, "now.off");
    EXPECT_EQ(EventsIn(LogFile()), (std::vector<std::string>{"INFO still.two"}));
    // The user's value is never rewritten by a policy.
    SetRegistryDword(HKEY_LOCAL_MACHINE, kPolicyKeyPath, L"LogLevel", 3);
    ZvrLogReadLevel();
    EXPECT_EQ(ZvrLogLevel(), kLogHostCalls);
    // 99 is no level, so the comparison below cannot pass on a variable that was never filled.
    DWORD user = 99;
    ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, kLogLevelKeyPath, kLogLevelValue, &user));
    EXPECT_EQ(user, static_cast<DWORD>(kLogOff));
    // Removing the policy gives the user's own value back.
    RemovePolicies();
    ZvrLogReadLevel();
    // The level returns to the user's 0, not to the default, because the user's value still
    // exists.
    EXPECT_EQ(ZvrLogLevel(), kLogOff);
}

}  // namespace
