// convertor_log_test.cpp - what the support log records of a conversion's
// hand-over, against the stand-in printer product: each library's load with
// its full path, file version and result, the conversion library's code,
// the plug-in's result, and the shell's open; at level 1 only the failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "Convertor.h"
#include "log_test_support.h"
#include "printer_product_install.h"
#include "printer_test_support.h"

namespace {

using printer_product::CInstall;
using printer_product::ProductSetup;

ConversionJob JobFor(const std::wstring& output) {
    ConversionJob job;
    // Clears the whole job, so that the fields not filled below are zero rather than whatever was
    // on the stack. This requires ConversionJob to stay plain data, without members such as
    // std::wstring.
    std::memset(&job, 0, sizeof job);
    CopyField(job.sourcePath, 260, L"C:\\Reports\\Q1 Sales.xlsx");
    CopyField(job.outputPath, 260, output);
    return job;
}

TEST(ConvertorLog, EachLoadAndResultIsOneEvent) {
    UseBuiltInTexts();
    const std::wstring product = TestFolder(L"convertor-log-product");
    const std::wstring pdf = TestFolder(L"convertor-log-out") + L"Q1 Sales.pdf";
    // The expected events are regular expressions, so the paths are escaped; their backslashes and
    // dots would otherwise act as operators.
    const std::string library = RegexLiteral(Utf8(product) + "Plugins\\Creator\\x64\\Convertor_x64.dll");
    const std::string plugin = RegexLiteral(Utf8(product) + "plugins\\ZarvoPrinterPlugin_x64.dll");
    const std::string quotedPdf = RegexLiteral("\"" + Utf8(pdf) + "\"");
    // The alternatives have no group of their own. Each row sets them in brackets, because a bare
    // | would split the whole event in two.
    const std::string version = "version=[0-9.]+|version=none";
    struct Row {
        const char* name;
        std::wstring convertor;
        std::wstring plugin;
        std::vector<std::pair<std::string, std::string>> results;
        // Settings by section, name and value. The PDF is opened unless OpenFile is 0, so a row
        // that expects no shell.open after a good conversion sets it.
        std::vector<printer_product::ProfileEntry> profile;
        DWORD level;
        std::vector<std::string> events;
    };
    // A failure ends the list of events at its step: a library that does not load has no result,
    // and a refused printer name is followed by neither a conversion nor a plug-in event. A
    // plug-in that fails to load leaves the conversion's code=0 standing. With PDFA1B=1 the
    // plug-in is skipped before any load, so its absence there is no error.
    const std::vector<Row> rows = {
        {"a whole conversion, the PDF opened", L"full", L"full", {}, {}, kLogDefault,
         {"INFO convertor.load path=" + library + " (" + version + ") result=loaded",
          "INFO convertor.result printer=\"Zarvo BriskenPDF Printer\" step=Convert code=0",
          "INFO plugin.load path=" + plugin + " (" + version + ") result=loaded",
          "INFO plugin.result pdf=" + quotedPdf + " code=-?[0-9]+",
          "INFO shell.open pdf=" + quotedPdf + " result=[0-9]+"}},
        {"no conversion library", L"none", L"full", {}, {}, kLogDefault,
         {"ERROR convertor.load path=" + library + " version=none result=not-loaded error=126"}},
        {"a library lacking an export", L"no-create", L"full", {}, {}, kLogDefault,
         {"ERROR convertor.load path=" + library + " (" + version + ") result=export-missing export=CreateZVPDFConvertor"}},
        {"the library's code -55, and the name refused", L"full", L"full", {{"SetPrinterName", "-55"}}, {}, kLogDefault,
         {"INFO convertor.load path=" + library + " (" + version + ") result=loaded",
          "ERROR convertor.result printer=\"Zarvo BriskenPDF Printer\" step=SetPrinterName code=-55"}},
        {"the plug-in not wanted, nothing opened", L"full", L"none", {},
         {{L"General", L"PDFA1B", L"1"}, {L"General", L"OpenFile", L"0"}}, kLogDefault,
         {"INFO convertor.load path=" + library + " (" + version + ") result=loaded",
          "INFO convertor.result printer=\"Zarvo BriskenPDF Printer\" step=Convert code=0",
          "INFO plugin.skipped PDFA1B=1 PDFVersion=17"}},
        {"no plug-in installed", L"full", L"none", {}, {{L"General", L"OpenFile", L"0"}}, kLogDefault,
         {"INFO convertor.load path=" + library + " (" + version + ") result=loaded",
          "INFO convertor.result printer=\"Zarvo BriskenPDF Printer\" step=Convert code=0",
          "ERROR plugin.load path=" + plugin + " version=none result=not-loaded error=126"}},
        {"level 1: a failed conversion's code only", L"full", L"full", {{"Convert", "7"}}, {}, kLogErrors,
         {"ERROR convertor.result printer=\"Zarvo BriskenPDF Printer\" step=Convert code=7"}},
        {"level 1: a good conversion writes nothing", L"full", L"full", {}, {{L"General", L"OpenFile", L"0"}},
         kLogErrors, {}},
        {"level 0: a failure writes nothing", L"none", L"full", {}, {}, kLogOff, {}},
    };
    for (const Row& row : rows) {
        ProductSetup setup;
        setup.installFolder = product;
        setup.convertor = row.convertor;
        setup.plugin = row.plugin;
        setup.results = row.results;
        setup.profile = row.profile;
        setup.pdfRecorder = true;
        // The installation, the sheet list and the log capture are made anew for each row and last
        // until the end of the loop body, so the events are read while all three still exist.
        CInstall install(setup);
        ASSERT_TRUE(install.Ok()) << row.name << ": " << Utf8(install.Error());
        CSheetListFile sheets(CSheetListFile::Positions({1}));
        CLogCapture log(TestFolder(L"convertor-log-appdata"), row.level);
        {
            // The watcher has to be running before the conversion starts, since a failure can show
            // a message, and InvokeConvertor would not return while that message stayed open.
            CMessageBoxWatcher boxes(IDOK);
            InvokeConvertor(JobFor(pdf));
            boxes.Stop();
        }
        // Opening the PDF starts something that may outlast InvokeConvertor, so the row waits for
        // it before the installation is taken down.
        printer_product::WaitForPdfRecorders();
        // The printer found is its own event, once per process (the
        // discovery tests cover it), and so are the messages shown.
        std::vector<std::string> events;
        // The leading space and the word found keep the filter narrow: " printer found=" does not
        // occur in convertor.result printer="...", so that event stays.
        for (const std::string& event : log.Events())
            if (event.find(" printer found=") == std::string::npos && event.find(" message id=") == std::string::npos)
                events.push_back(event);
        // An empty result means a match. For the rows with no expected events, any event left
        // after the filter is a failure.
        EXPECT_EQ(MatchEvents(events, row.events), "") << row.name;
    }
}

}  // namespace
