// set_aside_file_test.cpp - the write proof and the old file moved aside and
// settled, on real files in a folder of the test's own: the folder's names
// and each file's bytes before and after, the rename proved by the file's
// identity.
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "SetAsideFile.h"
#include "conversion_test_support.h"

namespace {

// The file system's identity of the file at path (kept by a rename, new for
// a copy); 0 when it cannot be read.
unsigned long long FileIdentity(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool ok = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    return ok ? (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
}

FILETIME LastWrite(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

std::string Names(const std::vector<std::wstring>& names) {
    std::string out;
    for (const std::wstring& name : names) out += " " + Utf8Text(name);
    return out;
}

class SetAsideFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_dir.Path().empty()); }
    CTempFolder m_dir;
};

TEST_F(SetAsideFileTest, WriteProofChangesNothingThatIsThere) {
    const std::wstring existing = m_dir.File(L"old.pdf");
    ASSERT_TRUE(WriteFileAt(existing, "%PDF old bytes"));
    const FILETIME before = LastWrite(existing);
    Sleep(20);
    EXPECT_TRUE(ProveWritable(existing));
    EXPECT_EQ(ReadFileAt(existing), "%PDF old bytes");
    const FILETIME after = LastWrite(existing);
    EXPECT_EQ(CompareFileTime(&before, &after), 0) << "the proof wrote to the file";

    const std::wstring missing = m_dir.File(L"new.pdf");
    EXPECT_TRUE(ProveWritable(missing));
    EXPECT_FALSE(FileExistsAt(missing)) << "the proof left its file behind";

    const std::wstring readOnly = m_dir.File(L"read-only.pdf");
    ASSERT_TRUE(WriteFileAt(readOnly, "kept"));
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    // Wine run by root opens a read-only file for writing all the same; the
    // proof can only refuse what the platform refuses.
    HANDLE probe = CreateFileW(readOnly.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        EXPECT_FALSE(ProveWritable(readOnly));
    } else {
        CloseHandle(probe);
        std::printf("[ note     ] this platform writes read-only files: that row is not checked\n");
    }
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFileAt(readOnly), "kept");

    // Held open, unshared, by another program.
    const std::wstring held = m_dir.File(L"held.pdf");
    ASSERT_TRUE(WriteFileAt(held, "in use"));
    HANDLE holder = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ProveWritable(held));
    CloseHandle(holder);
    EXPECT_EQ(ReadFileAt(held), "in use");

    const std::wstring folder = m_dir.File(L"a folder.pdf");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_FALSE(ProveWritable(folder));
    RemoveDirectoryW(folder.c_str());
    EXPECT_FALSE(ProveWritable(m_dir.File(L"no such folder\\x.pdf")));

    EXPECT_EQ(FolderEntries(m_dir.Path()), (std::vector<std::wstring>{L"held.pdf", L"old.pdf", L"read-only.pdf"}));
}

TEST_F(SetAsideFileTest, OldFileIsRenamedAsideAndDeletedOnceTheNewOneIsThere) {
    const std::wstring path = m_dir.File(L"Report.pdf");
    ASSERT_TRUE(WriteFileAt(path, "old"));
    const unsigned long long identity = FileIdentity(path);
    ASSERT_NE(identity, 0u);
    CSetAsideFile previous;
    ASSERT_TRUE(previous.SetAside(path));
    // A rename into the same folder, under a name that says what it is.
    EXPECT_EQ(previous.AsidePath(), path + L".replacing-1");
    EXPECT_FALSE(FileExistsAt(path));
    EXPECT_EQ(FileIdentity(previous.AsidePath()), identity) << "copied, not renamed";
    EXPECT_EQ(ReadFileAt(previous.AsidePath()), "old");
    ASSERT_TRUE(WriteFileAt(path, "new"));
    EXPECT_TRUE(previous.Finish(true));
    EXPECT_EQ(ReadFileAt(path), "new");
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::wstring>{L"Report.pdf"});
    // Settled once: going out of scope changes nothing more.
    EXPECT_FALSE(previous.Finish(false));
    EXPECT_EQ(ReadFileAt(path), "new");
}

TEST_F(SetAsideFileTest, EveryWayOfFailingLeavesTheFolderAsItWas) {
    const std::wstring path = m_dir.File(L"Report.pdf");
    const struct {
        const char* name;
        bool existed;      // an old file of the name
        bool written;      // the conversion left a file at the path
        bool converted;    // what the conversion reported
        bool thrown;       // the run ended by an exception instead of Finish
    } rows[] = {
        {"failure reported, nothing written", true, false, false, false},
        {"failure reported, a partial file written", true, true, false, false},
        {"success reported, but no file there", true, false, true, false},
        {"an exception while set aside", true, false, false, true},
        {"an exception after a partial file", true, true, false, true},
        {"no old file, failure reported with a partial file", false, true, false, false},
        {"no old file, an exception after a partial file", false, true, false, true},
        {"no old file, nothing written", false, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DeleteFileW(path.c_str());
        if (row.existed) {
            ASSERT_TRUE(WriteFileAt(path, "%PDF-1.7 the old report"));
        }
        const std::vector<std::wstring> before = FolderEntries(m_dir.Path());
        try {
            CSetAsideFile previous;
            ASSERT_TRUE(previous.SetAside(path));
            if (row.written) {
                ASSERT_TRUE(WriteFileAt(path, "partial"));
            }
            if (row.thrown) throw std::runtime_error("a host call failed");
            EXPECT_FALSE(previous.Finish(row.converted));
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(row.thrown);
        }
        EXPECT_EQ(FolderEntries(m_dir.Path()), before) << "now:" << Names(FolderEntries(m_dir.Path()));
        if (row.existed) {
            EXPECT_EQ(ReadFileAt(path), "%PDF-1.7 the old report");
        }
    }
}

TEST_F(SetAsideFileTest, AsideNameIsOneNoFileHas) {
    const std::wstring path = m_dir.File(L"Report.pdf");
    ASSERT_TRUE(WriteFileAt(path, "old"));
    // Left by another run: never overwritten, never taken back.
    ASSERT_TRUE(WriteFileAt(path + L".replacing-1", "someone else's"));
    ASSERT_TRUE(CreateDirectoryW((path + L".replacing-2").c_str(), nullptr));
    {
        CSetAsideFile previous;
        ASSERT_TRUE(previous.SetAside(path));
        EXPECT_EQ(previous.AsidePath(), path + L".replacing-3");
        EXPECT_EQ(ReadFileAt(path + L".replacing-1"), "someone else's");
    }
    EXPECT_EQ(ReadFileAt(path), "old");
    EXPECT_EQ(ReadFileAt(path + L".replacing-1"), "someone else's");
    EXPECT_FALSE(FileExistsAt(path + L".replacing-3"));
    RemoveDirectoryW((path + L".replacing-2").c_str());

    // A name whose aside name would pass the path limit gets a short one in
    // the same folder.
    const std::wstring folder = m_dir.Path() + L"\\";
    const std::wstring longPath = folder + std::wstring(259 - folder.size() - 4, L'l') + L".pdf";
    ASSERT_EQ(longPath.size(), 259u);
    ASSERT_TRUE(WriteFileAt(longPath, "long"));
    {
        CSetAsideFile previous;
        ASSERT_TRUE(previous.SetAside(longPath));
        EXPECT_EQ(previous.AsidePath(), folder + L"~replacing-1");
        EXPECT_EQ(ReadFileAt(folder + L"~replacing-1"), "long");
    }
    EXPECT_EQ(ReadFileAt(longPath), "long");
}

TEST_F(SetAsideFileTest, FileThatCannotBeMovedIsLeftAsItIs) {
    const std::wstring path = m_dir.File(L"held.pdf");
    ASSERT_TRUE(WriteFileAt(path, "in use"));
    // Open without delete sharing: Windows refuses to rename it.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    CSetAsideFile previous;
    const bool moved = previous.SetAside(path);
    CloseHandle(holder);
    if (moved) GTEST_SKIP() << "this platform renames a file that is open without delete sharing";
    EXPECT_TRUE(previous.AsidePath().empty());
    EXPECT_EQ(ReadFileAt(path), "in use");
    EXPECT_EQ(FolderEntries(m_dir.Path()), std::vector<std::wstring>{L"held.pdf"});
}

}  // namespace
