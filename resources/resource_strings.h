// resource_strings.h - numbers of the built-in texts (string table, English).
#ifndef ZVR_RESOURCES_RESOURCE_STRINGS_H
#define ZVR_RESOURCES_RESOURCE_STRINGS_H

#define IDS_ZVR_CONVERT_DOCINFO 221          // option label
#define IDS_ZVR_CREATOR 222                  // creator of the PDF
#define IDS_ZVR_NO_PRINTER 5101
#define IDS_ZVR_SAVE_BEFORE_CONVERT 5102
#define IDS_ZVR_CANNOT_WRITE_FILE 5107
#define IDS_ZVR_CAPTION 5109                 // title of every message box
#define IDS_ZVR_VERSION 5111
#define IDS_ZVR_TAB 5112
#define IDS_ZVR_CREATE_PDF 5113
#define IDS_ZVR_SETTINGS 5114
#define IDS_ZVR_CREATE_AND_EMAIL 5115
#define IDS_ZVR_ADD_LINKS 5116
#define IDS_ZVR_TIP_CREATE_PDF 5117
#define IDS_ZVR_TIP_CREATE_AND_EMAIL 5118
#define IDS_ZVR_TIP_SETTINGS 5119
#define IDS_ZVR_NO_MAIL_CLIENT 5120
#define IDS_ZVR_PRINT_ERROR 5122
#define IDS_ZVR_BLANK_DOCUMENT 5123
#define IDS_ZVR_ADD_LINKS_RIBBON 5124
#define IDS_ZVR_CREATE_BOOKMARKS 5130
#define IDS_ZVR_CREATE_BOOKMARKS_TIP 5137
#define IDS_ZVR_CONVERT_DOCINFO_TIP 5138
#define IDS_ZVR_SAVE_DIALOG_FAILED 5150       // the Save As dialog failed; %d: its error code

// Outcomes of a conversion asked for by a macro or script, reported as COM
// errors (no window may show); the others reuse the ribbon's messages.
#define IDS_ZVR_SCRIPT_UNSAVED_CHANGES 5160   // the save question as a statement
#define IDS_ZVR_SCRIPT_NEVER_SAVED 5161
#define IDS_ZVR_SCRIPT_SAVE_FAILED 5162
#define IDS_ZVR_SCRIPT_CANNOT_WRITE 5163      // the write-failure question as a statement
#define IDS_ZVR_SCRIPT_FILE_EXISTS 5164
#define IDS_ZVR_SCRIPT_BUSY 5165
#define IDS_ZVR_SCRIPT_NO_WORKBOOK 5166
#define IDS_ZVR_SCRIPT_BAD_PATH 5167          // bad arguments, each saying what is wrong
#define IDS_ZVR_SCRIPT_BAD_WHAT 5168
#define IDS_ZVR_SCRIPT_BAD_SHEETS 5169
#define IDS_ZVR_SCRIPT_NO_SUCH_SHEET 5170
#define IDS_ZVR_SCRIPT_CHART_SHEET 5171
#define IDS_ZVR_SCRIPT_HIDDEN_SHEET 5172
#define IDS_ZVR_SCRIPT_SHEETS_NOT_WANTED 5173
#define IDS_ZVR_SCRIPT_BAD_OPTION 5174
#define IDS_ZVR_SCRIPT_HOST_FAILED 5175
#define IDS_ZVR_SCRIPT_DISCONNECTED 5176
#define IDS_ZVR_EMAIL_DISABLED_SCRIPT 5190    // SendByEmail refused: the administrator turned e-mail off
#define IDS_ZVR_EMAIL_DISABLED 5191           // "Create and email" clicked while e-mail is turned off

// One PDF per sheet: the range dialog's check box, the folder picker, the
// question about existing files, the progress window and the run's end.
#define IDS_ZVR_ONE_PDF_PER_SHEET 5180
#define IDS_ZVR_FILES_EXIST 5182              // %d: how many of the PDFs exist
#define IDS_ZVR_PROGRESS_STEP 5183            // %d of %d: the sheet's number, the count
#define IDS_ZVR_PER_SHEET_CANCELLED 5184      // %d: the PDFs made
#define IDS_ZVR_SHEET_FAILED 5185             // %s: the sheet; %d: the PDFs made before it
#define IDS_ZVR_FOLDER_DIALOG_FAILED 5186     // %d: the picker's error code
#define IDS_ZVR_SCRIPT_BAD_FOLDER 5187
#define IDS_ZVR_SCRIPT_FILE_EXISTS_NAMED 5188 // %s: the existing file

#endif  // ZVR_RESOURCES_RESOURCE_STRINGS_H
