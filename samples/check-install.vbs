' check-install.vbs - a self-check of the BriskenPDF Creator add-in for Excel,
' for a user or a help desk. It reports, in plain sentences: whether the
' add-in is registered for this user or for the whole machine, its
' LoadBehavior, whether it is connected in a running Excel, its version, the
' PDF printer it found, whether the printer product's conversion library is
' there, the policies an administrator set, and where its log is.
'
' Two ways to run it:
'   * cscript check-install.vbs (in a command prompt): it looks for a running
'     Excel and prints the report;
'   * as a macro inside Excel: paste the code into a module of your own
'     workbook (in VBA, put the statements outside Say and ReadValue into a
'     Sub) and run it; the report appears in a message box.
' It changes nothing.
'
' When ReportFile names a file, the report is written there instead of being
' shown (for help desks collecting it; the tests use it too).
Const ReportFile = ""

Const AddinProgId = "ZVR_ExcelAddin.ZvrExcelAddin"
Const AddinKey = "Software\Microsoft\Office\Excel\Addins\ZVR_ExcelAddin.ZvrExcelAddin"
Const ProductKey = "HKLM\SOFTWARE\Wow6432Node\Zarvo Software\Zarvo BriskenPDF\"
Const PolicyKey = "Software\Policies\Zarvo Software\BriskenPDF Creator COM Addin\"
Const LevelKey = "HKCU\SOFTWARE\Zarvo Software\Zarvo BriskenPDF 6.0\Addin\"

Dim shell, fso, report
Set shell = CreateObject("WScript.Shell")
Set fso = CreateObject("Scripting.FileSystemObject")
report = ""

Sub Say(sentence)
    report = report & sentence & vbCrLf
End Sub

' A registry value, or Empty when it is not there.
Function ReadValue(name)
    On Error Resume Next
    ReadValue = shell.RegRead(name)
    If Err.Number <> 0 Then ReadValue = Empty
    Err.Clear
End Function

' The registration: the Excel add-in key and the class's file, for the
' machine and for this user.
Dim scope, behavior, classRoot, clsid, dllPath
scope = ""
behavior = ReadValue("HKCU\" & AddinKey & "\LoadBehavior")
If Not IsEmpty(behavior) Then
    scope = "user"
    classRoot = "HKCU\Software\Classes\"
Else
    behavior = ReadValue("HKLM\" & AddinKey & "\LoadBehavior")
    If Not IsEmpty(behavior) Then
        scope = "machine"
        classRoot = "HKLM\Software\Classes\"
    End If
End If
If scope = "" Then
    Say "The add-in is not registered: Excel does not know it. Install it again (see the README)."
Else
    If scope = "user" Then
        Say "The add-in is registered for this user only (HKEY_CURRENT_USER\" & AddinKey & ")."
    Else
        Say "The add-in is registered for all users of this machine (HKEY_LOCAL_MACHINE\" & AddinKey & ")."
    End If
    Select Case behavior
        Case 3
            Say "Its LoadBehavior is 3: Excel loads it when it starts."
        Case 0, 2
            Say "Its LoadBehavior is " & behavior & ": Excel does not load it when it starts. Tick it in File > Options > Add-ins > COM Add-ins (or set LoadBehavior to 3)."
        Case 1
            Say "Its LoadBehavior is 1: it is loaded only on demand. Set LoadBehavior to 3 to load it when Excel starts."
        Case Else
            Say "Its LoadBehavior is " & behavior & ": Excel loads it when it is first used."
    End Select
    clsid = ReadValue(classRoot & AddinProgId & "\CLSID\")
    If IsEmpty(clsid) Then clsid = ReadValue("HKCR\" & AddinProgId & "\CLSID\")
    If Not IsEmpty(clsid) Then dllPath = ReadValue(classRoot & "CLSID\" & clsid & "\InprocServer32\")
    If IsEmpty(dllPath) And Not IsEmpty(clsid) Then dllPath = ReadValue("HKCR\CLSID\" & clsid & "\InprocServer32\")
    If IsEmpty(dllPath) Then
        Say "Its class is not registered: Excel cannot create it. Install it again."
    ElseIf fso.FileExists(dllPath) Then
        Say "Its file is " & dllPath & ", version " & fso.GetFileVersion(dllPath) & "."
    Else
        Say "Its registered file " & dllPath & " does not exist. Install it again."
    End If
End If

' A running Excel: Application inside Excel, else the one that is running.
Dim xl, addin, pdf
On Error Resume Next
Set xl = Application
If Not IsObject(xl) Then Set xl = GetObject(, "Excel.Application")
Err.Clear
If IsObject(xl) Then Set addin = xl.COMAddIns(AddinProgId)
Err.Clear
On Error GoTo 0
If Not IsObject(xl) Then
    Say "Excel is not running: start it and run this check again to see whether the add-in connects."
ElseIf Not IsObject(addin) Then
    Say "Excel " & xl.Version & " is running, but does not list the add-in among its COM add-ins."
ElseIf Not addin.Connect Then
    Say "Excel " & xl.Version & " is running, but the add-in is not connected. Tick it in File > Options > Add-ins > COM Add-ins; if it is listed under Disabled Items, enable it there first."
Else
    Set pdf = addin.Object
    Say "Excel " & xl.Version & " is running and the add-in is connected; it reports version " & pdf.Version & "."
    If pdf.PrinterName = "" Then
        Say "The add-in finds no PDF printer: install the Zarvo BriskenPDF Printer."
    Else
        Say "The PDF printer it uses is " & pdf.PrinterName & "."
    End If
End If

' The printer product's conversion library.
Dim installPath, library
installPath = ReadValue(ProductKey & "InstallPath")
If IsEmpty(installPath) Or installPath = "" Then
    Say "The printer product's install folder is not recorded: install the Zarvo BriskenPDF Printer."
Else
    If Right(installPath, 1) <> "\" And Right(installPath, 1) <> "/" Then installPath = installPath & "\"
    library = installPath & "Plugins\Creator\x64\Convertor_x64.dll"
    If fso.FileExists(library) Then
        Say "The conversion library " & library & " is present."
    Else
        Say "The conversion library " & library & " is missing: repair the printer product's installation."
    End If
End If

' The policies: the machine's value wins over the user's.
Dim policyNames, policyName, machineValue, userValue, anyPolicy
policyNames = Array("DocInfo", "DisableEmail", "LogLevel")
anyPolicy = False
For Each policyName In policyNames
    machineValue = ReadValue("HKLM\" & PolicyKey & policyName)
    userValue = ReadValue("HKCU\" & PolicyKey & policyName)
    If Not IsEmpty(machineValue) Then
        Say "The policy " & policyName & " is set to " & machineValue & " for the machine."
        anyPolicy = True
    ElseIf Not IsEmpty(userValue) Then
        Say "The policy " & policyName & " is set to " & userValue & " for this user."
        anyPolicy = True
    End If
Next
If Not anyPolicy Then Say "No policy of the add-in is set."

' The log.
Dim logPath, level
logPath = ""
On Error Resume Next
If IsObject(pdf) Then logPath = pdf.LogPath
Err.Clear
On Error GoTo 0
If logPath = "" Then
    ' (Some script hosts leave the text's terminator in the expansion.)
    logPath = Replace(shell.ExpandEnvironmentStrings("%LOCALAPPDATA%"), Chr(0), "") & _
              "\Zarvo Software\Zarvo PDF Creator\Logs\ZVR_ExcelAddin.log"
End If
If fso.FileExists(logPath) Then
    Say "The add-in's log is " & logPath & " (" & fso.GetFile(logPath).Size & " bytes)."
Else
    Say "The add-in's log is " & logPath & " (not written yet)."
End If
level = ReadValue(LevelKey & "LogLevel")
If IsEmpty(level) Then
    Say "The log level is not set: 2, errors and one line per command."
Else
    Say "The log level set for this user is " & level & "."
End If

' Show or write the report.
Dim out, runAlone
If ReportFile <> "" Then
    Set out = fso.CreateTextFile(ReportFile, True, True)
    out.Write report
    out.Close
Else
    runAlone = False
    On Error Resume Next
    runAlone = IsObject(WScript)
    On Error GoTo 0
    If runAlone Then
        WScript.Echo report
    Else
        MsgBox report, vbInformation, "BriskenPDF Creator add-in: self-check"
    End If
End If
