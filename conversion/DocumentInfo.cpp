// DocumentInfo.cpp - document properties into the job.
#include "DocumentInfo.h"

#include <cstring>

#include "ConversionJob.h"
#include "HostIds.h"
#include "HostObject.h"
#include "LanguageCore.h"
#include "LanguageText.h"
#include "UserMessage.h"
#include "resource_strings.h"
#include "zvcrt/zv_basic.h"

namespace {

template <size_t N>
wchar_t* Field(wchar_t (&field)[N], int32_t* capacity) {
    if (capacity) *capacity = static_cast<int32_t>(N);
    return field;
}

// A property's value as text: empty and null values read as empty text; a
// value that has no text form (an object) leaves the field as it was.
bool PropertyText(const VARIANT& value, std::wstring* text) {
    if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        text->clear();
        return true;
    }
    if (value.vt == VT_BSTR) {
        text->assign(value.bstrVal ? value.bstrVal : L"", SysStringLen(value.bstrVal));
        return true;
    }
    CVariant converted;
    if (FAILED(VariantChangeType(converted.put(), const_cast<VARIANT*>(&value), 0, VT_BSTR))) return false;
    BSTR b = converted.get().bstrVal;
    text->assign(b ? b : L"", SysStringLen(b));
    return true;
}

}  // namespace

wchar_t* DocumentPropertyField(ConversionJob& job, const std::wstring& name, int32_t* capacity) {
    if (name == L"Title") return Field(job.title, capacity);
    if (name == L"Author") return Field(job.author, capacity);
    if (name == L"Subject") return Field(job.subject, capacity);
    if (name == L"Keywords") return Field(job.keywords, capacity);
    if (capacity) *capacity = 0;
    return nullptr;
}

void CopyJobText(const std::wstring& text, wchar_t* field, int32_t capacity) {
    if (!field || capacity < 1) return;
    // The library reads whole fields: what an earlier text left behind the
    // terminator must not reach it.
    std::memset(field, 0, static_cast<size_t>(capacity) * sizeof(wchar_t));
    CZV_WideText units(ZV_AsU16(text.c_str()), static_cast<int32_t>(text.size()));
    CopyTextCut(units, ZV_AsU16(field), capacity);
}

int CollectDocumentProperties(IDispatch* application, ConversionJob& job) {
    using namespace ZvrHost;
    if (!application) throw CHostError(E_POINTER, IID__Application, L"ActiveWorkbook");
    const CHostObject app = CHostObject::Retain(application, IID__Application);
    const CHostObject workbook = app.GetObj(L"ActiveWorkbook", IID__Workbook);
    const CHostObject builtin = workbook.GetObj(L"BuiltinDocumentProperties");
    const CHostObject properties = CHostObject::QueryOptional(builtin.Dispatch(), IID_DocumentProperties);
    if (!properties) throw CHostError(E_POINTER, IID_DocumentProperties, L"QueryInterface");

    // Only the first four: the host keeps Title, Subject, Author and
    // Keywords there. The names decide the fields, not the positions.
    for (int i = 1; i <= 4; ++i) {
        const CHostObject property = properties.GetObj(L"Item", IID_DocumentProperty, {i});
        const std::wstring name = property.GetString(L"Name");
        const CVariant value = property.Get(L"Value");
        int32_t capacity = 0;
        wchar_t* field = DocumentPropertyField(job, name, &capacity);
        std::wstring text;
        if (field && PropertyText(value.get(), &text)) CopyJobText(text, field, capacity);
    }
    CopyJobText(LanguageText(IDS_ZVR_VERSION), job.versionText);
    CopyJobText(LanguageText(IDS_ZVR_CREATOR), job.creator);
    return 1;
}
