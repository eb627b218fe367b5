// FolderPicker.h - the folder a run of one PDF per sheet writes into,
// chosen in the Windows folder picker (the file dialog in folder mode).
#ifndef ZVR_CONVERSION_FOLDERPICKER_H
#define ZVR_CONVERSION_FOLDERPICKER_H

#include <windows.h>

#include <string>

// Where the picker starts: the folder of a workbook that has a file
// location and whose folder exists; otherwise the user's Documents folder
// (empty when even that is unknown: the picker's own default).
std::wstring PickerStartFolder(const wchar_t* workbookFullName);

enum class FolderChoice { kChosen, kCancelled, kFailed };

// Shows the folder picker owned by owner, titled title, starting in
// startFolder (its own default when empty or not a folder). kChosen with the
// folder's full path in *folder (no trailing separator unless it is a
// drive's root); kCancelled when the user closed it; kFailed, with *error
// holding the HRESULT, when it could not be shown or gave no file-system
// folder. *folder is unchanged unless kChosen.
FolderChoice ChooseOutputFolder(HWND owner, const std::wstring& startFolder, const std::wstring& title,
                                std::wstring* folder, HRESULT* error);

#endif  // ZVR_CONVERSION_FOLDERPICKER_H
