// File access objects and reference-counted file streams, against real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "file_test_support.h"
#include "test_heap.h"
#include "zvcrt/zv_stream.h"

namespace {

using zvr_test::CTempFolderTest;
using zvr_test::IsHeldOpen;
using zvr_test::ReadBytes;
using zvr_test::ToWideText;
using zvr_test::WriteBytes;
namespace fs = std::filesystem;

// Each digit equals its own offset in the file, so a read from the wrong place shows at once in
// the text that comes back.
const std::string kDigits = "0123456789";

// Reads from the stream's current position and cuts the result to the count the stream reports. A
// report above the request gives an empty string, so the zero bytes that pad the buffer are never
// taken for data.
std::string ReadNext(IZV_StreamRead* stream, uint32_t count) {
    std::string bytes(count, '\0');
    uint32_t got = stream->ReadNextBytes(bytes.data(), count);
    bytes.resize(got <= count ? got : 0);
    return bytes;
}

// Unlike ReadNext, the caller names the offset. A failed read and a read of nothing both come back
// as an empty string, so a test that must tell them apart has to look at the count itself.
std::string ReadBlockText(IZV_FileRead* stream, uint32_t offset, uint32_t count) {
    std::string bytes(count, '\0');
    uint32_t got = stream->ReadBlock(bytes.data(), offset, count);
    bytes.resize(got <= count ? got : 0);
    return bytes;
}

// The read side of the stream behind a write side: both are one object.
IZV_FileRead* ReadSideOf(IZV_FileWrite* writeSide) {
    // The cast crosses from one interface of the object to the other and takes no reference. A
    // caller that wants the result to outlive the write side's reference must call Retain on it.
    // The cast gives null if the object has no read interface, hence the assertions after each
    // call.
    return dynamic_cast<IZV_FileRead*>(writeSide);
}

class FileStreamTest : public CTempFolderTest {};

// --- opening -----------------------------------------------------------------

TEST_F(FileStreamTest, MissingFileForReadingGivesNone) {
    fs::path path = Path("missing.bin");
    EXPECT_EQ(ZV_OpenFileRead(ToWideText(path)), nullptr);
    EXPECT_FALSE(fs::exists(path)) << "reading must not create the file";
}

TEST_F(FileStreamTest, MissingFileForWritingIsCreatedEmpty) {
    fs::path path = Path("new.bin");
    IZV_FileWrite* stream = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 0u);
    // The stream is released before the file is checked on disk, so the size below is that of a
    // closed file.
    stream->Release();
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileStreamTest, EmptyPathOpensNothing) {
    EXPECT_EQ(ZV_OpenFileRead(CZV_WideText()), nullptr);
    EXPECT_EQ(ZV_OpenFileWrite(CZV_WideText()), nullptr);
}

TEST_F(FileStreamTest, FolderDoesNotOpenAsAFile) {
    EXPECT_EQ(ZV_OpenFileRead(ToWideText(m_folder)), nullptr);
    EXPECT_EQ(ZV_OpenFileWrite(ToWideText(m_folder)), nullptr);
    // A refused open for writing must not have replaced or removed the folder.
    EXPECT_TRUE(fs::is_directory(m_folder));
}

TEST_F(FileStreamTest, WritingEmptiesAnExistingFileAndAppendStartsAtZero) {
    fs::path path = Path("existing.bin");
    WriteBytes(path, "old contents of the file");
    IZV_FileWrite* stream = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    // The 24 old bytes are gone as soon as the stream is open, before anything is written.
    EXPECT_EQ(stream->GetSize(), 0u);
    EXPECT_EQ(stream->AppendBlock("new", 3), 3u);
    stream->Release();
    // The comparison covers the whole file. Had the open kept the old bytes, the append would have
    // landed after them, and a write at offset 0 would have left " contents of the file" behind
    // the new text.
    EXPECT_EQ(ReadBytes(path), "new");
}

TEST_F(FileStreamTest, TwoAppendsLeaveBothBlocksInOrder) {
    fs::path path = Path("appends.bin");
    IZV_FileWrite* stream = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->AppendBlock("abc", 3), 3u);
    EXPECT_EQ(stream->AppendBlock("defg", 4), 4u);
    EXPECT_EQ(stream->GetSize(), 7u);
    EXPECT_TRUE(stream->Flush());
    stream->Release();
    EXPECT_EQ(ReadBytes(path), "abcdefg");
}

TEST_F(FileStreamTest, NonAsciiPathNamesTheSameFileForOthers) {
    // e-acute, a CJK ideograph and a character outside the BMP (a surrogate pair).
    const char16_t name[] = u"caf\u00e9_\u6587_\U0001F600.bin";
    // The stream gets its path as converted wide text, while ReadBytes below goes through this
    // std::filesystem path. Finding "xyz" there shows that both spellings lead to one file,
    // surrogate pair included.
    fs::path path = m_folder / fs::path(std::u16string(name));
    IZV_FileWrite* stream = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->AppendBlock("xyz", 3), 3u);
    stream->Release();
    EXPECT_EQ(ReadBytes(path), "xyz");
    IZV_FileRead* reader = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetSize(), 3u);
    reader->Release();
}

// --- reading -----------------------------------------------------------------

TEST_F(FileStreamTest, ReadBlockAtOffsets) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileRead* stream = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    struct Row {
        const char* name;
        uint32_t offset;
        uint32_t count;
        std::string expected;
    };
    // A block that starts inside the file is cut at its end: offset 8 with count 4 gives the two
    // bytes "89". From offset 10 on there is nothing to read. The largest offset plus 1 wraps to 0
    // in 32 bits, so an end computed that way would wrongly seem to lie inside the file.
    const Row rows[] = {
        {"start", 0, 4, "0123"},
        {"cut at the end of the file", 8, 4, "89"},
        {"last byte", 9, 1, "9"},
        {"offset equal to the size", 10, 1, ""},
        {"offset past the size", 11, 1, ""},
        {"largest offset", 0xFFFFFFFFu, 1, ""},
        {"nothing asked", 3, 0, ""},
    };
    // One stream serves all rows, which works because each read names its own offset and does not
    // depend on the row before.
    for (const Row& row : rows)
        EXPECT_EQ(ReadBlockText(stream, row.offset, row.count), row.expected) << row.name;
    stream->Release();
}

TEST_F(FileStreamTest, SequentialReadsMoveThePositionToTheEnd) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileRead* stream = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 10u);
    EXPECT_EQ(stream->GetPosition(), 0u);
    EXPECT_FALSE(stream->IsEOF());
    EXPECT_EQ(ReadNext(stream, 4), "0123");
    EXPECT_EQ(stream->GetPosition(), 4u);
    // Six bytes are left after the first four, so a request for 100 is answered with those six and
    // the position stops at 10.
    EXPECT_EQ(ReadNext(stream, 100), "456789");
    EXPECT_TRUE(stream->IsEOF());
    // Reading again at the end is no error: it gives zero bytes.
    EXPECT_EQ(ReadNext(stream, 1), "");
    stream->Release();
}

TEST_F(FileStreamTest, ReadSideCannotWrite) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZVCRT_FileAccess* file = ZV_CreateFileAccess();
    ASSERT_NE(file, nullptr);
    // This test uses the file object directly, since the mode given to Open is what decides
    // whether WriteAt may change the file.
    ASSERT_TRUE(file->Open(ToWideText(path).c_str(), ZV_FILEMODE_READ));
    EXPECT_EQ(file->WriteAt("XX", 2, 0), 0u);
    file->Dispose();
    EXPECT_EQ(ReadBytes(path), kDigits);
}

// --- ranges ------------------------------------------------------------------

TEST_F(FileStreamTest, RangesOverATenByteFile) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    struct Row {
        const char* name;
        uint32_t offset, size;
        bool accepted;
        uint32_t sizeAfter;        // the stream's size afterwards
        std::string next;          // ReadNextBytes(100) from where the range put us
        uint32_t blockOffset, blockCount;
        std::string block;         // ReadBlock relative to the range
    };
    // A range is accepted when offset plus size is at most 10: 2 + 3 fits, 8 + 3 = 11 does not.
    // The sum must not be taken in plain 32 bits, where 0xFFFFFFFF + 2 becomes 1 and would pass.
    // Inside a range a block that runs over the end fails as a whole (2 + 2 = 4, above 3), while
    // without a range it is cut at the end of the file. Refused rows behave like the whole file.
    const Row rows[] = {
        {"middle of the file", 2, 3, true, 3, "234", 1, 2, "34"},
        {"whole file", 0, 10, true, 10, kDigits, 9, 1, "9"},
        {"block past the range end fails", 2, 3, true, 3, "234", 2, 2, ""},
        {"empty range at the end", 10, 0, true, 0, "", 0, 1, ""},
        {"range past the end of the file", 8, 3, false, 10, kDigits, 8, 2, "89"},
        {"offset past the end of the file", 11, 0, false, 10, kDigits, 0, 1, "0"},
        {"offset plus size wraps around", 0xFFFFFFFFu, 2, false, 10, kDigits, 0, 2, "01"},
    };
    for (const Row& row : rows) {
        // Each row opens its own stream, so neither a range nor a position carries over from the
        // row before.
        IZV_FileRead* stream = ZV_OpenFileRead(ToWideText(path));
        ASSERT_NE(stream, nullptr) << row.name;
        EXPECT_EQ(stream->SetRange(row.offset, row.size), row.accepted) << row.name;
        EXPECT_EQ(stream->GetSize(), row.sizeAfter) << row.name;
        // Positions count from the start of the range: for the range at offset 2 the stream stands
        // at file offset 2 and reports 0.
        EXPECT_EQ(stream->GetPosition(), 0u) << row.name;
        EXPECT_EQ(ReadNext(stream, 100), row.next) << row.name;
        // The request for 100 bytes stops at the end of the range, so the position now equals the
        // range's size.
        EXPECT_EQ(stream->GetPosition(), row.sizeAfter) << row.name;
        EXPECT_TRUE(stream->IsEOF()) << row.name;
        // The stream stands at its end here, yet the block is still found: ReadBlock goes by its
        // own offset and not by the position.
        EXPECT_EQ(ReadBlockText(stream, row.blockOffset, row.blockCount), row.block) << row.name;
        stream->Release();
    }
}

TEST_F(FileStreamTest, RefusedRangeKeepsTheEarlierOne) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileRead* stream = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->SetRange(2, 5));
    EXPECT_EQ(ReadNext(stream, 2), "23");
    // 9 + 5 = 14 lies past the ten bytes. The refusal must leave the range and also the position
    // as they were, which the next three checks show.
    EXPECT_FALSE(stream->SetRange(9, 5));
    EXPECT_EQ(stream->GetSize(), 5u);
    EXPECT_EQ(stream->GetPosition(), 2u);
    // The range covers file offsets 2 to 6. "23" is already read, so "456" is what remains of it.
    EXPECT_EQ(ReadNext(stream, 100), "456");
    stream->ClearRange();
    EXPECT_EQ(stream->GetSize(), 10u);
    // The file position does not move when the range goes: range start 2 plus 5 bytes read is 7.
    EXPECT_EQ(stream->GetPosition(), 7u) << "without a range the position is the file's";
    EXPECT_EQ(ReadNext(stream, 100), "789");
    stream->Release();
}

TEST_F(FileStreamTest, WritesInARangeCountFromItsStart) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileWrite* stream = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    // Opening for writing emptied the file, so the digits are put in again through the stream.
    ASSERT_EQ(stream->AppendBlock(kDigits.data(), 10), 10u);
    IZV_FileRead* reader = ReadSideOf(stream);
    ASSERT_NE(reader, nullptr);
    // The range is set through the read side but holds for the write side too, because both are
    // one object. It covers the bytes "234".
    ASSERT_TRUE(reader->SetRange(2, 3));
    EXPECT_EQ(stream->GetSize(), 3u);
    EXPECT_EQ(stream->WriteBlock("XY", 1, 2), 2u);         // file offset 3
    // With a range set, an append goes to the end of the range and not to the end of the file: 2 +
    // 3 = 5, so "Z" replaces the digit 5 and the file keeps its ten bytes.
    EXPECT_EQ(stream->AppendBlock("Z", 1), 1u);            // the range's end: file offset 5
    // 2 + 0xFFFFFFFF does not fit in 32 bits and would wrap to file offset 1. The digit 1 that
    // survives in the final comparison shows that nothing was written there.
    EXPECT_EQ(stream->WriteBlock("W", 0xFFFFFFFFu, 1), 0u) << "an offset past 4 GiB writes nothing";
    EXPECT_EQ(ReadBlockText(reader, 0, 3), "2XY");
    stream->Release();
    EXPECT_EQ(ReadBytes(path), "012XYZ6789");
}

TEST_F(FileStreamTest, FailedWritesReportNothingWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a device that refuses every write (/dev/full), which Windows has not";
#else
    // Opening this device succeeds and only the writes fail, so the error has to come through the
    // returned counts.
    IZV_FileWrite* stream = ZV_OpenFileWrite(CZV_WideText(u"/dev/full"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->AppendBlock("abc", 3), 0u);
    EXPECT_EQ(stream->WriteBlock("abc", 0, 3), 0u);
    stream->Release();
#endif
}

// --- reference count and closing ---------------------------------------------

TEST_F(FileStreamTest, ReleasingTheLastReferenceClosesTheFile) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);

    IZV_FileRead* reader = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(IsHeldOpen(path)) << "while the read stream is open";
    reader->Release();
    EXPECT_FALSE(IsHeldOpen(path)) << "after the read stream's release";

    // The same path is opened again here, so this part also needs the reader's release to have let
    // go of the file.
    IZV_FileWrite* writer = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(IsHeldOpen(path)) << "while the write stream is open";
    writer->Release();
    EXPECT_FALSE(IsHeldOpen(path)) << "after the write stream's release";

    // Another program can now replace the file at once.
    fs::path other = Path("other.bin");
    WriteBytes(other, "replacement");
    std::error_code error;
    // The overload with an error code reports a refused rename through the expectation below
    // instead of throwing out of the test.
    fs::rename(other, path, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(ReadBytes(path), "replacement");
}

#ifdef _WIN32
TEST_F(FileStreamTest, OpenStreamKeepsOthersFromDeletingTheFile) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileRead* reader = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(DeleteFileW(path.wstring().c_str())) << "the stream does not share deletion";
    reader->Release();
    // The same call now succeeds, so it was the open stream that blocked the deletion and not some
    // property of the file.
    EXPECT_TRUE(DeleteFileW(path.wstring().c_str()));
}
#endif

TEST_F(FileStreamTest, ReadSideReferencesAreCounted) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZV_FileRead* stream = ZV_OpenFileRead(ToWideText(path));
    ASSERT_NE(stream, nullptr);
    // Opening gives the caller one reference and Retain adds a second, returning the same pointer.
    // The first Release below takes the count from 2 to 1, and only the second brings it to 0 and
    // closes the file.
    EXPECT_EQ(stream->Retain(), stream);
    stream->Release();
    EXPECT_TRUE(IsHeldOpen(path)) << "one reference is left";
    EXPECT_EQ(ReadNext(stream, 3), "012");
    stream->Release();
    EXPECT_FALSE(IsHeldOpen(path));
}

TEST_F(FileStreamTest, BothSidesShareOneCount) {
    fs::path path = Path("shared.bin");
    IZV_FileWrite* writer = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(writer, nullptr);
    IZV_FileRead* reader = ReadSideOf(writer);
    ASSERT_NE(reader, nullptr);
    // The reference is taken through the read side but counts for the whole object. After the
    // writer's Release the count is 1, so the reader stays usable and its own Release is the one
    // that closes the file.
    EXPECT_EQ(reader->Retain(), reader);
    EXPECT_EQ(writer->AppendBlock("abc", 3), 3u);
    EXPECT_EQ(ReadBlockText(reader, 0, 3), "abc") << "the write side opens for reading too";
    writer->Release();
    EXPECT_TRUE(IsHeldOpen(path)) << "the read side's reference is left";
    EXPECT_EQ(reader->GetSize(), 3u);
    reader->Release();
    EXPECT_FALSE(IsHeldOpen(path));
    EXPECT_EQ(ReadBytes(path), "abc");
}

// Eight threads append to one stream while they also change its reference count. Finding the end
// of the file and writing there must act as one step: two threads that saw the same end would
// overwrite each other, and the file would come out shorter than 8 * 300 * 8 = 19200 bytes.
TEST_F(FileStreamTest, ThreadsSharingOneStreamAppendWholeRecords) {
    fs::path path = Path("threads.bin");
    IZV_FileWrite* writer = ZV_OpenFileWrite(ToWideText(path));
    ASSERT_NE(writer, nullptr);
    IZV_FileRead* reader = ReadSideOf(writer);
    ASSERT_NE(reader, nullptr);
    constexpr int kThreads = 8;
    constexpr int kRecords = 300;
    // One digit, a colon, five digits and a line feed make 8 bytes. This holds while the thread
    // number stays below 10 and the record number below 100000, so keep to that when raising the
    // counts.
    constexpr size_t kRecordSize = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([reader, writer, t] {
            // Taking the reference inside the thread is sound because the opener's own reference
            // is not released until all threads have been joined.
            IZV_FileRead* mine = reader->Retain();
            for (int i = 0; i < kRecords; ++i) {
                char record[kRecordSize + 1];
                std::snprintf(record, sizeof record, "%d:%05d\n", t, i);
                // The returned count is not looked at here. A lost append shows later in the size
                // and in the sorted records.
                writer->AppendBlock(record, kRecordSize);
                // This pair changes nothing by itself, but it makes the threads collide on the
                // count. A lost update would close the file too early or leave it open after the
                // last Release.
                mine->Retain();
                mine->Release();
            }
            mine->Release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(writer->GetSize(), kThreads * kRecords * kRecordSize);
    EXPECT_TRUE(IsHeldOpen(path)) << "the opener's reference is left";
    writer->Release();
    EXPECT_FALSE(IsHeldOpen(path));

    std::string bytes = ReadBytes(path);
    // The loop below cuts the file into pieces of 8 bytes, which only makes sense if the size is
    // right, so the test stops here otherwise.
    ASSERT_EQ(bytes.size(), kThreads * kRecords * kRecordSize);
    std::vector<std::string> records;
    for (size_t at = 0; at < bytes.size(); at += kRecordSize)
        records.push_back(bytes.substr(at, kRecordSize));
    // Threads interleave in no fixed order, so the records are compared as sorted lists. A torn
    // record matches no expected text, and a lost or doubled one shifts the list.
    std::sort(records.begin(), records.end());
    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRecords; ++i) {
            char record[kRecordSize + 1];
            std::snprintf(record, sizeof record, "%d:%05d\n", t, i);
            expected.emplace_back(record);
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected) << "a record was torn or lost";
}

// --- out of memory -----------------------------------------------------------

TEST_F(FileStreamTest, OpenFailingForMemoryLeavesTheFileClosedAndIntact) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    // The path is converted before any failure is armed, so its own allocations do not count among
    // those of the open call.
    CZV_WideText widePath = ToWideText(path);
    struct Side {
        const char* name;
        bool write;
    };
    for (Side side : {Side{"read", false}, Side{"write", true}}) {
        int failures = 0;
        // The nth allocation fails on each pass, so the failure moves one step further into the
        // open call. The first pass that succeeds means that n has gone past the last allocation,
        // and the loop ends there.
        for (int32_t n = 1; n <= 10; ++n) {
            CTestHeap::FailAllocationAfter(n);
            IZV_StreamRead* reader = side.write ? nullptr : ZV_OpenFileRead(widePath);
            IZV_StreamWrite* writer = side.write ? ZV_OpenFileWrite(widePath) : nullptr;
            // Failing is switched off at once, so that the checks below can allocate normally.
            CTestHeap::FailAllocationAfter(0);
            if (reader != nullptr || writer != nullptr) {
                if (reader)
                    reader->Release();
                if (writer)
                    writer->Release();
                break;
            }
            ++failures;
            EXPECT_FALSE(IsHeldOpen(path)) << side.name << ", allocation " << n << " failed";
            // Opening for writing empties the file, so the digits survive only if no allocation
            // can fail after that step.
            EXPECT_EQ(ReadBytes(path), kDigits)
                << side.name << ", allocation " << n << " failed: the file must not be emptied";
        }
        EXPECT_GE(failures, 2) << side.name << ": both the file object and the stream allocate";
    }
}

// --- the file access object itself -------------------------------------------

TEST_F(FileStreamTest, FileAccessWithoutAFile) {
    IZVCRT_FileAccess* file = ZV_CreateFileAccess();
    ASSERT_NE(file, nullptr);
    char buffer[4] = {};
    EXPECT_EQ(file->GetSize(), 0u);
    // Zero is a valid position, so having no file is reported by a separate value. The sizes and
    // byte counts around it simply give 0.
    EXPECT_EQ(file->GetPosition(), ZV_INVALID_POSITION);
    EXPECT_EQ(file->SetPosition(0), ZV_INVALID_POSITION);
    EXPECT_EQ(file->Read(buffer, 4), 0u);
    EXPECT_EQ(file->Write("ab", 2), 0u);
    EXPECT_EQ(file->ReadAt(buffer, 4, 0), 0u);
    EXPECT_EQ(file->WriteAt("ab", 2, 0), 0u);
    EXPECT_FALSE(file->Flush());
    EXPECT_FALSE(file->Truncate(0));
    file->Close();   // closing nothing is harmless
    file->Dispose();
}

TEST_F(FileStreamTest, FileAccessOpensOnceAndKnowsItsModes) {
    fs::path path = Path("digits.bin");
    WriteBytes(path, kDigits);
    IZVCRT_FileAccess* file = ZV_CreateFileAccess();
    ASSERT_NE(file, nullptr);
    // The refused mode leaves the object closed, which is why the next Open can succeed.
    EXPECT_FALSE(file->Open(ToWideText(path).c_str(), 3)) << "unknown mode";
    ASSERT_TRUE(file->Open(ToWideText(path).c_str(), ZV_FILEMODE_READ));
    EXPECT_FALSE(file->Open(ToWideText(path).c_str(), ZV_FILEMODE_WRITE)) << "already open";
    EXPECT_EQ(file->GetSize(), 10u) << "the second open must not have emptied the file";
    // Close gives up the file but keeps the object, which is opened again below.
    file->Close();
    EXPECT_FALSE(IsHeldOpen(path));
    // The narrow path opens the same file.
    ASSERT_TRUE(file->Open(path.string().c_str(), ZV_FILEMODE_READ));
    EXPECT_EQ(file->SetPosition(7), 7u);
    // The buffer starts zeroed and only 3 of its 8 bytes are filled, so "789" is terminated for
    // the string comparison.
    char buffer[8] = {};
    EXPECT_EQ(file->Read(buffer, 8), 3u);
    EXPECT_STREQ(buffer, "789");
    EXPECT_EQ(file->GetPosition(), 10u);
    file->Dispose();
    EXPECT_FALSE(IsHeldOpen(path)) << "disposing closes the file";
}

TEST_F(FileStreamTest, FileAccessTruncates) {
    fs::path path = Path("digits.bin");
    IZVCRT_FileAccess* file = ZV_CreateFileAccess();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Open(ToWideText(path).c_str(), ZV_FILEMODE_WRITE));
    EXPECT_EQ(file->Write(kDigits.data(), 10), 10u);
    // Truncate also moves the position: it stood at 10 after the write and is 4 afterwards, at the
    // new end.
    EXPECT_TRUE(file->Truncate(4));
    EXPECT_EQ(file->GetSize(), 4u);
    EXPECT_EQ(file->GetPosition(), 4u);
    // The file ends at 4, so writing at 6 leaves offsets 4 and 5 as a gap that reads as zero
    // bytes, and the size becomes 7.
    EXPECT_EQ(file->WriteAt("Z", 1, 6), 1u) << "writing past the end extends the file";
    file->Dispose();
    // The length is given because the text holds zero bytes. Without it the string would end after
    // "0123".
    EXPECT_EQ(ReadBytes(path), std::string("0123\0\0Z", 7));
}

// --- probing and deleting ----------------------------------------------------

TEST_F(FileStreamTest, ProbeAndDelete) {
    fs::path present = Path("present.xml");
    WriteBytes(present, "<a/>");
    struct Row {
        const char* name;
        CZV_WideText path;
        bool exists;
    };
    // Only a file that can be opened counts as existing: a folder is present on disk and still
    // gives false.
    const Row rows[] = {
        {"existing file", ToWideText(present), true},
        {"missing file", ToWideText(Path("absent.xml")), false},
        {"folder", ToWideText(m_folder), false},
        {"empty path", CZV_WideText(), false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZV_ProbeFile(row.path), row.exists) << row.name;
    // This is checked before the deletion, since on Windows a handle left open could keep the file
    // from going away.
    EXPECT_FALSE(IsHeldOpen(present)) << "the probe closes what it opened";
    EXPECT_TRUE(ZV_DeleteFile(ToWideText(present)));
    EXPECT_FALSE(fs::exists(present));
    EXPECT_FALSE(ZV_DeleteFile(ToWideText(present))) << "deleting a missing file";
    EXPECT_FALSE(ZV_DeleteFile(CZV_WideText()));
}

}  // namespace
