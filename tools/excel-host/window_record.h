// window_record.h - the host's record of the top-level windows its thread
// creates and shows, written to a file line by line as they come (so that
// the record survives a crash of the run).
//
//   created CLASS "TITLE"    a top-level window was created (CreateWindowEx)
//   shown CLASS "TITLE"      a top-level window was shown (WM_SHOWWINDOW)
//
// CLASS is the window class name (#32770 for dialogs and message boxes),
// TITLE the window text at that moment. Child and message-only windows are
// not recorded. Only the thread that started the record is watched: the one
// add-ins, ribbon callbacks and macros run on.
#ifndef ZVR_TOOLS_WINDOW_RECORD_H
#define ZVR_TOOLS_WINDOW_RECORD_H

#include <string>

// Starts recording the calling thread's windows into path (created anew,
// UTF-8); false when the file cannot be made or the hooks not set. One
// record per process at a time.
bool StartWindowRecord(const std::wstring& path);
// Stops recording and closes the file; nothing when none was started.
void StopWindowRecord();

#endif  // ZVR_TOOLS_WINDOW_RECORD_H
