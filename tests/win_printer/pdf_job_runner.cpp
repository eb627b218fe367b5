// pdf_job_runner.exe OUTPUT.pdf (selection | POSITION...): installs the
// stand-in printer product, writes the sheet list, and hands a job with
// non-ASCII document information to the conversion library through the
// add-in's own invocation. The PDF is left at OUTPUT.pdf for real PDF tools
// to check (check_pdf.sh). Exit code 0 when the invocation returned 1 and
// the PDF exists.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "ConversionJob.h"
#include "Convertor.h"
#include "printer_product_install.h"
#include "printer_test_support.h"

namespace {

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdf_job_runner OUTPUT.pdf (selection | POSITION...)\n");
        return 2;
    }
    UseBuiltInTexts();
    std::string sheetList;
    if (std::wstring(argv[2]) == L"selection") {
        sheetList = CSheetListFile::Selection();
    } else {
        std::vector<int> positions;
        for (int i = 2; i < argc; ++i) positions.push_back(_wtoi(argv[i]));
        sheetList = CSheetListFile::Positions(positions);
    }
    printer_product::ProductSetup setup;
    setup.installFolder = TestFolder(L"pdf-runner");
    setup.profile = {{L"General", L"OpenFile", L"0"}};
    printer_product::CInstall install(setup);
    if (!install.Ok()) {
        std::fprintf(stderr, "pdf_job_runner: %s\n", Utf8(install.Error()).c_str());
        return 1;
    }
    CSheetListFile sheets(sheetList);
    ConversionJob job;
    std::memset(&job, 0, sizeof job);
    CopyField(job.sourcePath, 260, L"C:\\Reports\\Q1 Sales.xlsx");
    CopyField(job.outputPath, 260, argv[1]);
    job.settingA = 1;
    job.addDocumentInfo = 1;
    job.settingC = 3;
    CopyField(job.title, 200, L"Quarterly \u03A9 report");
    CopyField(job.subject, 200, L"Sales (first quarter)");
    CopyField(job.author, 100, L"J\u00FCrgen \u00D6gren");
    CopyField(job.keywords, 500, L"sales, \u65E5\u672C");
    CopyField(job.creator, 200, L"Zarvo Corporation");
    CopyField(job.versionText, 200, L"Zarvo BriskenPDF Printer Version 6.0.0.1");
    DeleteFileW(job.outputPath);
    const int result = InvokeConvertor(job);
    const bool written = GetFileAttributesW(job.outputPath) != INVALID_FILE_ATTRIBUTES;
    std::printf("InvokeConvertor -> %d, PDF %s\n", result, written ? "written" : "missing");
    return result == 1 && written ? 0 : 1;
}
