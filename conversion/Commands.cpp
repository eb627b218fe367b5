// Commands.cpp - the command handlers: one body for the ribbon buttons and
// the legacy toolbar buttons of Create PDF and Create and email.
#include "Commands.h"

#include <memory>

#include "CommandLog.h"
#include "CommandState.h"
#include "ConversionHost.h"
#include "ConversionRequest.h"
#include "Log.h"
#include "Policies.h"
#include "RangeDialog.h"
#include "UserMessage.h"
#include "resource.h"
#include "resource_strings.h"

int ShowRangeDialog(ConversionRequest& request) {
    if (request.ownerWindow) EnableWindow(request.ownerWindow, FALSE);
    HWND dialog = CreateDialogParamW(request.moduleInstance, MAKEINTRESOURCEW(IDD_RANGE_DIALOG), request.ownerWindow,
                                     RangeDialogProc, reinterpret_cast<LPARAM>(&request));
    request.dialogWindow.reset(dialog);
    if (!dialog) return 0;
    InitRangeDialog(dialog, request);
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    RECT frame = {};
    GetWindowRect(dialog, &frame);
    int width = frame.right - frame.left;
    int height = frame.bottom - frame.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    MoveWindow(dialog, x, y, width, height, TRUE);
    SetActiveWindow(dialog);
    return 1;
}

void RunCreatePdfCommand(IConversionHost& host, bool email, const char* source) {
    const CPolicies policies = BeginCommandLog();
    // A button hidden by the policy can still be clicked in an Excel that
    // showed its ribbon before the policy was set.
    if (email && policies.EmailDisabled()) {
        ShowLanguageMessage(IDS_ZVR_EMAIL_DISABLED, MB_OK | MB_ICONINFORMATION);
        ZvrLog(kLogErrors, "command", {{"source", source}, {"command", "create-and-email"}, {"outcome", "refused"},
                                       {"policy", "DisableEmail"}, {"id", static_cast<long>(IDS_ZVR_EMAIL_DISABLED)}});
        return;
    }
    const CCommandState& state = CCommandState::Get();
    switch (state.MayStart()) {
        // A conversion under way keeps its request: the command is not
        // started, whether the conversion came from a range dialog or from a
        // macro.
        case ECommandStart::Busy: return;
        // One range dialog at a time: the request it works on stays the
        // current one.
        case ECommandStart::DialogOpen: SetActiveWindow(state.OpenDialog()); return;
        case ECommandStart::Start: break;
    }
    ConversionRequest* request = nullptr;
    try {
        auto fresh = std::make_unique<ConversionRequest>();
        fresh->application = CComRef<IDispatch>::Retain(host.Application());
        fresh->sendByEmail = email ? 1 : 0;
        fresh->ownerWindow = GetActiveWindow();
        fresh->moduleInstance = host.ModuleInstance();
        fresh->host = &host;
        fresh->record.source = source;
        request = fresh.release();
        host.ReplaceRequest(request);
        // Each host name is resolved once for the whole command: here for the
        // dialog's initialization, then for its buttons, whose clicks use the
        // same names again.
        CHostNameScope names(request->hostNames);
        // A dialog that could not be made leaves nothing behind, and the host
        // window must not stay disabled.
        if (!ShowRangeDialog(*request)) EndCommand(*request);
    } catch (...) {
        // A failing host call while the dialog is initialized (a chart sheet
        // as the active sheet, say), or no memory for the request.
        if (request) EndCommand(*request);
    }
}
