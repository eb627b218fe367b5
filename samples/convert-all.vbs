' convert-all.vbs - converts every workbook in a folder to PDF through the
' BriskenPDF Creator add-in, one PDF per workbook, named after it, or one
' PDF per sheet (OnePdfPerSheet below).
'
' Two ways to run it:
'   * as a macro inside Excel: paste the code into a module of your own
'     workbook (in VBA, put the statements outside CreateFolders into a
'     Sub) and run it; Excel is "Application";
'   * as a script of its own: cscript convert-all.vbs. It then starts Excel,
'     connects the add-in and closes Excel again at the end.
'
' Change the folder constants below to your folders. Each PDF gets its
' workbook's title, author, subject and keywords (DocumentInformation), is
' replaced if it exists already (Overwrite), and a workbook with unsaved
' changes is saved first (SaveChanges). What went well and what did not is written to
' convert-all.log in the output folder.

Const SourceFolder = "C:\Reports\Monthly"
Const OutputFolder = "C:\Reports\PDF"
Const Extension = ".xlsx"
' True: one PDF per visible worksheet instead, named "<workbook> - <sheet>.pdf"
' (CreatePdfPerSheet), all of a workbook's or none of them.
Const OnePdfPerSheet = False

' The add-in as Excel lists it in File > Options > Add-ins > COM Add-ins.
Const AddinProgId = "ZVR_ExcelAddin.ZvrExcelAddin"

Dim xl, startedHere
startedHere = False
' Inside Excel, Application is Excel itself.
On Error Resume Next
Set xl = Application
On Error GoTo 0
If Not IsObject(xl) Then
    ' Run on its own: start Excel. An Excel started by a script loads no
    ' COM add-in by itself, so the add-in is connected here.
    Set xl = CreateObject("Excel.Application")
    startedHere = True
End If
xl.COMAddIns(AddinProgId).Connect = True

' The add-in's object: CreatePdf, CreatePdfPerSheet, PrinterName and Version.
Dim pdfMaker
Set pdfMaker = xl.COMAddIns(AddinProgId).Object

Dim fso, log
Set fso = CreateObject("Scripting.FileSystemObject")
' The output folder is made when it is missing, with any folder above it.
CreateFolders OutputFolder
Set log = fso.CreateTextFile(fso.BuildPath(OutputFolder, "convert-all.log"), True)
log.WriteLine "Printer: " & pdfMaker.PrinterName & ", add-in version " & pdfMaker.Version

Dim file, book, pdfPath, written, sheetPdf, converted, failed
converted = 0
failed = 0
For Each file In fso.GetFolder(SourceFolder).Files
    If LCase(Right(file.Name, Len(Extension))) = LCase(Extension) Then
        Set book = xl.Workbooks.Open(file.Path)
        ' The add-in converts the active workbook.
        book.Activate
        pdfPath = fso.BuildPath(OutputFolder, fso.GetBaseName(file.Name) & ".pdf")
        ' The arguments in order: OutputPath, What, Sheets,
        ' DocumentInformation, SendByEmail, Overwrite, SaveChanges.
        ' In VBA you may name them instead:
        '   pdfMaker.CreatePdf pdfPath, DocumentInformation:=True, Overwrite:=True, SaveChanges:=True
        On Error Resume Next
        If OnePdfPerSheet Then
            ' Folder, Sheets (Empty: every visible worksheet), DocumentInformation,
            ' SendByEmail, Overwrite, SaveChanges; an array of the PDFs' paths back.
            written = ""
            For Each sheetPdf In pdfMaker.CreatePdfPerSheet(OutputFolder, Empty, True, False, True, True)
                If written <> "" Then written = written & ", "
                written = written & sheetPdf
            Next
        Else
            written = pdfMaker.CreatePdf(pdfPath, "Workbook", Empty, True, False, True, True)
        End If
        If Err.Number = 0 Then
            log.WriteLine "converted " & file.Name & " to " & written
            converted = converted + 1
        Else
            ' Err.Number tells which failure it was (see the README).
            log.WriteLine "failed " & file.Name & ": " & Hex(Err.Number) & " " & Err.Description
            failed = failed + 1
        End If
        On Error GoTo 0
        book.Close False
    End If
Next
log.WriteLine converted & " converted, " & failed & " failed"
log.Close

If startedHere Then xl.Quit

' Makes folder and every missing folder above it.
Sub CreateFolders(folder)
    If folder = "" Then Exit Sub
    If fso.FolderExists(folder) Then Exit Sub
    CreateFolders fso.GetParentFolderName(folder)
    fso.CreateFolder folder
End Sub
