// FolderPicker.cpp - the file dialog in folder mode.
#include "FolderPicker.h"

#include <shlobj.h>
#include <shobjidl.h>

#include "OutputFile.h"
#include "Owners.h"

namespace {

// A missing path yields INVALID_FILE_ATTRIBUTES, which has every bit set, so it must be ruled out
// first or the directory bit would make it look like a folder.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Frees what the shell allocated for a display name.
struct CShellText {
    // CoTaskMemFree ignores null, so leaving before a name was fetched is fine.
    ~CShellText() { CoTaskMemFree(text); }
    wchar_t* text = nullptr;
};

}  // namespace

std::wstring PickerStartFolder(const wchar_t* workbookFullName) {
    // A null name becomes empty text and so gives an empty folder; "C:\Work\Plan.xlsx" gives
    // "C:\Work\".
    const COutputSuggestion suggestion = DeriveOutputName(workbookFullName ? workbookFullName : L"");
    // A folder part only comes with a drive or share path: a bare name has none.
    if (!suggestion.folder.empty() && IsFolder(suggestion.folder)) return suggestion.folder;
    wchar_t documents[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return documents;
    return std::wstring();
}

FolderChoice ChooseOutputFolder(HWND owner, const std::wstring& startFolder, const std::wstring& title,
                                std::wstring* folder, HRESULT* error) {
    *error = S_OK;
    CComRef<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  dialog.put_void());
    FILEOPENDIALOGOPTIONS options = 0;
    if (SUCCEEDED(hr)) hr = dialog->GetOptions(&options);
    // The new flags are added to the dialog's own options, which would otherwise be lost.
    // FOS_FORCEFILESYSTEM limits the choice to items that have a path for GetDisplayName below.
    if (SUCCEEDED(hr))
        hr = dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
    if (SUCCEEDED(hr) && !title.empty()) hr = dialog->SetTitle(title.c_str());
    if (FAILED(hr)) {
        *error = hr;
        return FolderChoice::kFailed;
    }
    // The start folder is only a convenience: a failure here leaves hr alone and the picker opens
    // in its own default.
    if (!startFolder.empty() && IsFolder(startFolder)) {
        CComRef<IShellItem> start;
        if (SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem, start.put_void())))
            dialog->SetFolder(start.get());
    }
    hr = dialog->Show(owner);
    // Show reports closing the dialog as a failure code, so this test must come before the FAILED
    // check or a cancel would end as kFailed.
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return FolderChoice::kCancelled;
    CComRef<IShellItem> result;
    if (SUCCEEDED(hr)) hr = dialog->GetResult(result.put());
    CShellText path;
    if (SUCCEEDED(hr)) hr = result->GetDisplayName(SIGDN_FILESYSPATH, &path.text);
    // A call that succeeds but gives no path becomes E_FAIL, so kFailed never comes with a success
    // code in *error.
    if (FAILED(hr) || !path.text || !*path.text) {
        *error = FAILED(hr) ? hr : E_FAIL;
        return FolderChoice::kFailed;
    }
    *folder = path.text;
    return FolderChoice::kChosen;
}
