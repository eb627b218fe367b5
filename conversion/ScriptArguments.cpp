// ScriptArguments.cpp - the plain decisions about a macro's CreatePdf call.
#include "ScriptArguments.h"

#include <windows.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "OutputFile.h"
#include "Owners.h"
#include "resource_strings.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// "\\server\share\" followed by a file: both names non-empty.
bool IsSharePath(const std::wstring& path) {
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return false;
    size_t server = 2;
    size_t serverEnd = server;
    while (serverEnd < path.size() && !IsSeparator(path[serverEnd])) ++serverEnd;
    if (serverEnd == server || serverEnd >= path.size()) return false;
    size_t share = serverEnd + 1;
    size_t shareEnd = share;
    while (shareEnd < path.size() && !IsSeparator(path[shareEnd])) ++shareEnd;
    return shareEnd > share && shareEnd + 1 < path.size();
}

}  // namespace

bool IsScriptOutputPath(const std::wstring& path) {
    if (path.empty() || path.size() > MAX_PATH - 1) return false;
    if (path.find(L'\0') != std::wstring::npos) return false;
    const bool drive = path.size() > 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2]);
    if (!drive && !IsSharePath(path)) return false;
    // A name before the ending, not just a folder's separator.
    if (!EndsWithPdfExtension(path) || IsSeparator(path[path.size() - 5])) return false;
    return true;
}

int32_t ChooseScriptRange(bool whatGiven, const std::wstring& what, bool sheetsGiven, RangeMode* mode) {
    RangeMode chosen = sheetsGiven ? ChosenSheets : EntireWorkbook;
    if (whatGiven) {
        if (SameNameIgnoringCase(what, L"Workbook")) {
            chosen = EntireWorkbook;
        } else if (SameNameIgnoringCase(what, L"Selection")) {
            chosen = Selection;
        } else if (SameNameIgnoringCase(what, L"Sheets")) {
            chosen = ChosenSheets;
        } else {
            return IDS_ZVR_SCRIPT_BAD_WHAT;
        }
    }
    if (sheetsGiven && chosen != ChosenSheets) return IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED;
    if (!sheetsGiven && chosen == ChosenSheets) return IDS_ZVR_SCRIPT_BAD_SHEETS;
    *mode = chosen;
    return 0;
}

int32_t ResolveScriptSheets(const std::vector<CSheetWanted>& wanted, const std::vector<CWorkbookSheet>& sheets,
                            std::vector<int32_t>* positions) {
    positions->clear();
    if (wanted.empty()) return IDS_ZVR_SCRIPT_BAD_SHEETS;
    for (const CSheetWanted& entry : wanted) {
        size_t index = sheets.size();
        if (entry.byName) {
            for (size_t i = 0; i < sheets.size() && index == sheets.size(); ++i)
                if (SameNameIgnoringCase(sheets[i].name, entry.name)) index = i;
        } else if (entry.position >= 1 && entry.position <= static_cast<double>(sheets.size()) &&
                   std::floor(entry.position) == entry.position) {
            index = static_cast<size_t>(entry.position) - 1;
        }
        int32_t wrong = 0;
        if (index == sheets.size()) {
            wrong = IDS_ZVR_SCRIPT_NO_SUCH_SHEET;
        } else if (!sheets[index].worksheet) {
            wrong = IDS_ZVR_SCRIPT_CHART_SHEET;
        } else if (!sheets[index].visible) {
            wrong = IDS_ZVR_SCRIPT_HIDDEN_SHEET;
        }
        if (wrong) {
            positions->clear();
            return wrong;
        }
        positions->push_back(static_cast<int32_t>(index) + 1);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Decoding the VARIANT arguments.

namespace {

// The bytes one value of type takes as an array element; 0 for a type no
// argument is decoded from.
size_t ValueSize(VARTYPE type) {
    switch (type) {
        case VT_I1: case VT_UI1: return 1;
        case VT_I2: case VT_UI2: case VT_BOOL: return 2;
        case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
        case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
        case VT_BSTR: return sizeof(BSTR);
        case VT_DISPATCH: case VT_UNKNOWN: return sizeof(IUnknown*);
        case VT_DECIMAL: return sizeof(DECIMAL);
        case VT_VARIANT: return sizeof(VARIANT);
        default: return 0;
    }
}

bool IsNumberType(VARTYPE type) {
    switch (type) {
        case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8:
        case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DECIMAL: case VT_CY: return true;
        default: return false;
    }
}

// The VARIANT a chain of VT_VARIANT references ends at; null for a null
// reference or a chain longer than kScriptReferenceDepth (a cycle too).
const VARIANT* Follow(const VARIANT* v) {
    for (int depth = 0; v && V_VT(v) == (VT_VARIANT | VT_BYREF); ++depth) {
        if (depth == kScriptReferenceDepth) return nullptr;
        v = V_VARIANTREF(v);
    }
    return v;
}

// A by-value VARIANT of type holding the value at data, which is borrowed:
// a text or object in it stays the caller's and is never cleared.
bool ViewOfValue(VARTYPE type, const void* data, VARIANT* view) {
    const size_t size = ValueSize(type);
    if (!data || size == 0 || type == VT_VARIANT) return false;
    VariantInit(view);
    if (type == VT_DECIMAL) {
        // A DECIMAL fills the VARIANT; its first field is where the type goes.
        std::memcpy(&V_DECIMAL(view), data, sizeof(DECIMAL));
    } else {
        std::memcpy(&V_UI8(view), data, size);
    }
    V_VT(view) = type;
    return true;
}

// A scalar argument as a by-value, borrowed VARIANT (references followed).
bool ScalarView(const VARIANT* argument, VARIANT* view) {
    const VARIANT* v = Follow(argument);
    if (!v) return false;
    const VARTYPE vt = V_VT(v);
    if (vt & (VT_ARRAY | VT_VECTOR | VT_RESERVED)) return false;
    const VARTYPE type = static_cast<VARTYPE>(vt & VT_TYPEMASK);
    if (vt & VT_BYREF) return ViewOfValue(type, V_BYREF(v), view);
    if (type == VT_EMPTY || type == VT_NULL) {
        VariantInit(view);
        V_VT(view) = type;
        return true;
    }
    if (ValueSize(type) == 0 || type == VT_VARIANT) return false;
    std::memcpy(view, v, sizeof(VARIANT));
    return true;
}

// A scalar's plain value: an object is replaced by its default value, asked
// for once and held in *owned, the only thing here that is ever cleared.
bool PlainValue(const VARIANT* argument, CVariant* owned, VARIANT* view) {
    if (!ScalarView(argument, view)) return false;
    if (V_VT(view) == VT_UNKNOWN) return false;
    if (V_VT(view) != VT_DISPATCH) return true;
    IDispatch* object = V_DISPATCH(view);
    if (!object) return false;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    if (FAILED(object->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr))) {
        // What a failed call left there is not ours to free.
        return false;
    }
    *owned->put() = value;
    const VARTYPE type = V_VT(&value);
    if (type == VT_EMPTY || type == VT_NULL) {
        *view = value;
        return true;
    }
    if ((type & ~VT_TYPEMASK) || ValueSize(type) == 0 || type == VT_VARIANT || type == VT_DISPATCH ||
        type == VT_UNKNOWN)
        return false;
    *view = value;
    return true;
}

// Converts a plain by-value view; nothing of the caller's is involved.
bool ConvertView(const VARIANT& view, VARTYPE type, CVariant* converted) {
    return SUCCEEDED(VariantChangeType(converted->put(), const_cast<VARIANT*>(&view), 0, type));
}

// One entry of Sheets from a plain value: a text is a name, a number a
// position.
bool SheetEntryOfView(const VARIANT& view, CSheetWanted* entry) {
    if (V_VT(&view) == VT_BSTR) {
        const BSTR name = V_BSTR(&view);
        entry->byName = true;
        entry->name.assign(name ? name : L"", SysStringLen(name));
        return true;
    }
    if (!IsNumberType(V_VT(&view))) return false;
    CVariant number;
    if (!ConvertView(view, VT_R8, &number)) return false;
    entry->byName = false;
    entry->position = V_R8(&number.get());
    return true;
}

bool SheetEntryOf(const VARIANT* argument, CSheetWanted* entry) {
    CVariant owned;
    VARIANT view;
    return PlainValue(argument, &owned, &view) && SheetEntryOfView(view, entry);
}

// True when array is an array of claimed: the type it records (if any) and
// its FADF_ type flags agree with claimed, and its elements have claimed's
// size.
bool ArrayHoldsType(const SAFEARRAY* array, VARTYPE claimed) {
    if (ValueSize(claimed) == 0 || array->cbElements != ValueSize(claimed)) return false;
    constexpr USHORT kTypeFlags = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT | FADF_RECORD;
    USHORT expected = 0;
    switch (claimed) {
        case VT_BSTR: expected = FADF_BSTR; break;
        case VT_VARIANT: expected = FADF_VARIANT; break;
        case VT_DISPATCH: expected = FADF_DISPATCH; break;
        case VT_UNKNOWN: expected = FADF_UNKNOWN; break;
        default: break;
    }
    if ((array->fFeatures & kTypeFlags) != expected) return false;
    if ((array->fFeatures & FADF_HAVEIID) && claimed != VT_DISPATCH && claimed != VT_UNKNOWN) return false;
    VARTYPE recorded = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(const_cast<SAFEARRAY*>(array), &recorded))) return recorded == claimed;
    // An array that records no type: its flags and size have to do.
    return true;
}

// Keeps an array locked, so that nothing a default value's getter does can
// free it while its elements are read.
class CArrayLock {
public:
    explicit CArrayLock(SAFEARRAY* array) : m_array(SUCCEEDED(SafeArrayLock(array)) ? array : nullptr) {}
    ~CArrayLock() {
        if (m_array) SafeArrayUnlock(m_array);
    }
    CArrayLock(const CArrayLock&) = delete;
    CArrayLock& operator=(const CArrayLock&) = delete;
    bool Locked() const { return m_array != nullptr; }

private:
    SAFEARRAY* m_array;
};

bool ArrayEntries(SAFEARRAY* array, VARTYPE claimed, std::vector<CSheetWanted>* wanted) {
    if (SafeArrayGetDim(array) != 1 || !ArrayHoldsType(array, claimed)) return false;
    const SAFEARRAYBOUND bound = array->rgsabound[0];
    // Every element's index has to be a LONG.
    if (static_cast<int64_t>(bound.lLbound) + static_cast<int64_t>(bound.cElements) - 1 > LONG_MAX) return false;
    if (bound.cElements == 0) return true;
    CArrayLock lock(array);
    if (!lock.Locked() || !array->pvData) return false;
    const unsigned char* data = static_cast<const unsigned char*>(array->pvData);
    for (ULONG k = 0; k < bound.cElements; ++k) {
        const unsigned char* element = data + static_cast<size_t>(k) * array->cbElements;
        CSheetWanted entry;
        bool decoded = false;
        if (claimed == VT_VARIANT) {
            VARIANT item;
            std::memcpy(&item, element, sizeof(VARIANT));
            decoded = SheetEntryOf(&item, &entry);
        } else {
            VARIANT item;
            decoded = ViewOfValue(claimed, element, &item) && SheetEntryOf(&item, &entry);
        }
        if (!decoded) return false;
        wanted->push_back(std::move(entry));
    }
    return true;
}

}  // namespace

bool IsScriptArgumentGiven(const VARIANT* argument) {
    if (!argument) return false;
    const VARIANT* v = Follow(argument);
    if (!v) return true;   // a broken reference is given, and bad
    const VARTYPE vt = V_VT(v);
    if (vt == VT_EMPTY) return false;
    if (vt == VT_ERROR) return V_ERROR(v) != DISP_E_PARAMNOTFOUND;
    if (vt == (VT_ERROR | VT_BYREF)) return !V_ERRORREF(v) || *V_ERRORREF(v) != DISP_E_PARAMNOTFOUND;
    return true;
}

bool DecodeScriptText(const VARIANT* argument, std::wstring* text) {
    CVariant owned;
    VARIANT view;
    if (!PlainValue(argument, &owned, &view) || V_VT(&view) != VT_BSTR) return false;
    const BSTR b = V_BSTR(&view);
    text->assign(b ? b : L"", SysStringLen(b));
    return true;
}

bool DecodeScriptFlag(const VARIANT* argument, bool* flag) {
    CVariant owned;
    VARIANT view;
    if (!PlainValue(argument, &owned, &view)) return false;
    CVariant converted;
    if (!ConvertView(view, VT_BOOL, &converted)) return false;
    *flag = V_BOOL(&converted.get()) != VARIANT_FALSE;
    return true;
}

bool DecodeScriptSheets(const VARIANT* argument, std::vector<CSheetWanted>* wanted) {
    wanted->clear();
    const VARIANT* v = Follow(argument);
    if (!v) return false;
    bool decoded = false;
    if (!(V_VT(v) & VT_ARRAY)) {
        CSheetWanted entry;
        decoded = SheetEntryOf(v, &entry);
        if (decoded) wanted->push_back(std::move(entry));
    } else if (!(V_VT(v) & (VT_VECTOR | VT_RESERVED))) {
        const VARTYPE claimed = static_cast<VARTYPE>(V_VT(v) & VT_TYPEMASK);
        SAFEARRAY* array = nullptr;
        if (!(V_VT(v) & VT_BYREF)) {
            array = V_ARRAY(v);
            decoded = true;
        } else if (V_ARRAYREF(v)) {
            array = *V_ARRAYREF(v);
            decoded = true;
        }
        // A null array has no entries.
        if (decoded && array) decoded = ArrayEntries(array, claimed, wanted);
    }
    if (!decoded) wanted->clear();
    return decoded;
}

HRESULT FindScriptDispatchArguments(const DISPPARAMS& params, UINT count, const VARIANT** slots, UINT* argError) {
    for (UINT i = 0; i < count; ++i) slots[i] = nullptr;
    if (params.cArgs > count) return DISP_E_BADPARAMCOUNT;
    if (params.cNamedArgs > params.cArgs || (params.cArgs && !params.rgvarg) ||
        (params.cNamedArgs && !params.rgdispidNamedArgs))
        return E_INVALIDARG;
    // rgvarg[0 .. cNamedArgs-1] are the named ones, the rest positional from
    // the last parameter given down to the first.
    for (UINT i = 0; i < params.cArgs; ++i) {
        UINT parameter = 0;
        if (i < params.cNamedArgs) {
            const DISPID id = params.rgdispidNamedArgs[i];
            if (id < 0 || static_cast<UINT>(id) >= count) {
                if (argError) *argError = i;
                return DISP_E_PARAMNOTFOUND;
            }
            parameter = static_cast<UINT>(id);
        } else {
            parameter = params.cArgs - 1 - i;
        }
        if (slots[parameter]) {
            if (argError) *argError = i;
            return DISP_E_PARAMNOTFOUND;
        }
        slots[parameter] = &params.rgvarg[i];
    }
    return S_OK;
}
