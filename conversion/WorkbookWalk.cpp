// WorkbookWalk.cpp - the active workbook and the older hosts' page count.
#include "WorkbookWalk.h"

#include "ConversionRules.h"

using namespace ZvrHost;

CHostObject ActiveWorkbookOf(const CHostObject& application) {
    const CHostObject books = application.GetObjOrNull(L"Workbooks", IID_Workbooks);
    if (!books) return CHostObject();
    return application.GetObjOrNull(L"ActiveWorkbook", IID__Workbook);
}

CHostObject ActiveWorkbookSheets(const CHostObject& application) {
    const CHostObject book = ActiveWorkbookOf(application);
    if (!book) return CHostObject();
    return book.GetObj(L"Sheets", IID_Sheets);
}

long MacroPageCount(const CHostObject& application, const std::wstring& sheetName, long noNumber) {
    const CVariant result = application.Call(L"ExecuteExcel4Macro", {CHostArg(PageCountMacro(sheetName))});
    // Get.Document answers a number; anything else means the host could not tell.
    if (result.type() == VT_ERROR) return noNumber;
    CVariant number;
    if (FAILED(VariantChangeType(number.put(), const_cast<VARIANT*>(&result.get()), 0, VT_I4))) return noNumber;
    return number.get().lVal;
}
