// Finding the PDF printer by its driver name: over plain spooler records,
// and over the real spooler with printers this test installs.
#include <gtest/gtest.h>

#include <windows.h>
#include <winspool.h>

#include <cwchar>
#include <string>
#include <vector>

#include "PdfPrinter.h"
#include "printer_product_install.h"
#include "log_test_support.h"
#include "printer_test_support.h"

namespace {

using printer_product::CInstall;
using printer_product::ProductSetup;

const wchar_t kDriver[] = L"Zarvo BriskenPDF Printer Driver";

// A 260-unit name buffer with guard units behind it, so that a write past
// the buffer shows.
struct GuardedName {
    wchar_t units[260 + 8];
    GuardedName() { std::wmemset(units, L'#', 268); }
    bool GuardIntact() const {
        for (int i = 260; i < 268; ++i)
            if (units[i] != L'#') return false;
        return true;
    }
};

PRINTER_INFO_2W Record(const wchar_t* printer, const wchar_t* driver) {
    PRINTER_INFO_2W record = {};
    record.pPrinterName = const_cast<wchar_t*>(printer);
    record.pDriverName = const_cast<wchar_t*>(driver);
    return record;
}

TEST(PdfPrinterSelection, FirstRecordOnTheDriverWhoseNameFits) {
    const std::wstring fits(259, L'p');
    const std::wstring tooLong(260, L'q');
    const std::wstring muchTooLong(300, L'r');
    struct Row {
        const char* name;
        std::vector<PRINTER_INFO_2W> records;
        int index;
        std::wstring printer;
    } rows[] = {
        {"renamed printer found by its own name",
         {Record(L"Fax", L"Microsoft Shared Fax Driver"), Record(L"Reports to PDF", kDriver)}, 1, L"Reports to PDF"},
        {"two on the driver: the first listed wins",
         {Record(L"Second PDF", kDriver), Record(L"First PDF", kDriver)}, 0, L"Second PDF"},
        {"driver differing in letter case only is not recognised",
         {Record(L"Lower", L"zarvo briskenpdf printer driver"), Record(L"Upper", L"ZARVO BRISKENPDF PRINTER DRIVER")}, -1, L""},
        {"driver name with a trailing blank is another driver",
         {Record(L"Blank", L"Zarvo BriskenPDF Printer Driver ")}, -1, L""},
        {"no record at all", {}, -1, L""},
        {"a name of 259 units fits the buffer with its terminator",
         {Record(fits.c_str(), kDriver)}, 0, fits},
        {"a name of 260 units does not fit: passed over, not cut",
         {Record(tooLong.c_str(), kDriver)}, -1, L""},
        {"after a name too long the next printer on the driver is taken",
         {Record(muchTooLong.c_str(), kDriver), Record(L"Short PDF", kDriver)}, 1, L"Short PDF"},
        {"records without names are passed over",
         {Record(nullptr, kDriver), Record(L"Nameless driver", nullptr), Record(L"Named", kDriver)}, 2, L"Named"},
    };
    for (const Row& row : rows) {
        GuardedName name;
        const int index = SelectPdfPrinter(row.records.data(), static_cast<DWORD>(row.records.size()), name.units);
        EXPECT_EQ(index, row.index) << row.name;
        EXPECT_EQ(std::wstring(name.units), row.printer) << row.name;
        EXPECT_TRUE(name.GuardIntact()) << row.name;
    }
}

// The printers on the product's driver, in the spooler's order.
std::vector<std::wstring> PrintersOnDriver(const wchar_t* driver) {
    std::vector<std::wstring> names;
    for (const auto& printer : printer_product::LocalPrinters())
        if (printer.second == driver) names.push_back(printer.first);
    return names;
}

TEST(PdfPrinterSpooler, FoundByDriverNameInEnumerationOrder) {
    ASSERT_TRUE(PrintersOnDriver(kDriver).empty()) << "a printer on the driver was left installed";
    struct Row {
        const char* name;
        std::vector<std::wstring> printers;
        std::wstring driver;
        int found;
    } rows[] = {
        {"none installed", {}, kDriver, 0},
        {"the product's printer under another name", {L"Reports to PDF"}, kDriver, 1},
        {"two printers on the driver", {L"Zeta PDF", L"Alpha PDF"}, kDriver, 1},
        {"a driver named in other letter case", {L"Lower case PDF"}, L"zarvo briskenpdf printer driver", 0},
    };
    for (const Row& row : rows) {
        ProductSetup setup;
        setup.installFolder = TestFolder(L"discovery");
        setup.printers = row.printers;
        setup.driverName = row.driver;
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << row.name << ": " << std::string(install.Error().begin(), install.Error().end());
        // The spooler's own order decides which printer is expected.
        std::vector<std::wstring> onDriver = PrintersOnDriver(kDriver);
        GuardedName name;
        EXPECT_EQ(FindPdfPrinter(name.units), row.found) << row.name;
        EXPECT_TRUE(name.GuardIntact()) << row.name;
        if (row.found) {
            ASSERT_FALSE(onDriver.empty()) << row.name;
            EXPECT_EQ(std::wstring(name.units), onDriver.front()) << row.name;
        } else {
            EXPECT_EQ(std::wstring(name.units), L"") << row.name;
        }
    }
    EXPECT_TRUE(PrintersOnDriver(kDriver).empty()) << "the installs removed their printers";
}

// A printer on the driver that cannot be opened for use counts as none,
// even with a usable one behind it, and its name is left in the buffer.
// (A printer renamed through SetPrinterW is such a printer under Wine 8: it
// is listed by its new name, which the spooler then cannot open; hence the
// renamed printer above is one installed under another name.)
TEST(PdfPrinterSpooler, PrinterThatCannotBeOpenedCountsAsNone) {
    ASSERT_TRUE(PrintersOnDriver(kDriver).empty()) << "a printer on the driver was left installed";
    struct Row {
        const char* name;
        std::vector<std::wstring> usable;
        const wchar_t* listedOnly;
    } rows[] = {
        {"only a printer that cannot be opened", {}, L"Locked PDF"},
        {"one that cannot be opened listed before a usable one", {L"Zarvo BriskenPDF Printer"}, L"Locked PDF"},
    };
    for (const Row& row : rows) {
        ProductSetup setup;
        setup.installFolder = TestFolder(L"discovery");
        setup.printers = row.usable;
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << row.name;
        ASSERT_TRUE(printer_product::AddListedOnlyPrinter(row.listedOnly, kDriver)) << row.name;
        std::vector<std::wstring> onDriver = PrintersOnDriver(kDriver);
        ASSERT_FALSE(onDriver.empty()) << row.name;
        ASSERT_EQ(onDriver.front(), row.listedOnly) << row.name << ": listed first";
        GuardedName name;
        EXPECT_EQ(FindPdfPrinter(name.units), 0) << row.name;
        EXPECT_EQ(std::wstring(name.units), row.listedOnly) << row.name;
        EXPECT_TRUE(name.GuardIntact()) << row.name;
        printer_product::RemoveListedOnlyPrinter(row.listedOnly);
    }
}

// The printer found, or none, is one event of the log: with its name and
// port, once while the answer stays the same, again when it changes.
TEST(PdfPrinterSpooler, TheLogRecordsThePrinterFoundOnceUntilItChanges) {
    ASSERT_TRUE(PrintersOnDriver(kDriver).empty()) << "a printer on the driver was left installed";
    CLogCapture log(TestFolder(L"discovery-log"), kLogDefault);
    wchar_t name[MAX_PATH];
    {
        ProductSetup setup;
        setup.installFolder = TestFolder(L"discovery");
        setup.printers = {L"Reports to PDF"};
        CInstall install(setup);
        ASSERT_TRUE(install.Ok());
        ASSERT_EQ(FindPdfPrinter(name), 1);
        ASSERT_EQ(FindPdfPrinter(name), 1);
    }
    ASSERT_EQ(FindPdfPrinter(name), 0);
    ASSERT_EQ(FindPdfPrinter(name), 0);
    EXPECT_EQ(MatchEvents(log.Events(),
                          {"INFO printer found=yes name=\"Reports to PDF\" port=[^ ]+ driver=\"Zarvo BriskenPDF Printer Driver\"",
                           "ERROR printer found=no name=\"\" port=\"\" driver=\"Zarvo BriskenPDF Printer Driver\""}),
              "");
}

}  // namespace
