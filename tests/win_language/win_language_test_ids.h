// win_language_test_ids.h - identifiers of the test dialog and its controls.
#ifndef ZVR_TESTS_WIN_LANGUAGE_IDS_H
#define ZVR_TESTS_WIN_LANGUAGE_IDS_H

#define IDD_ZVR_TEST_DIALOG 218
#define IDC_ZVR_TEST_CONVERT 212
#define IDC_ZVR_TEST_NESTED 300      // entry nested in an intermediate element
#define IDC_ZVR_TEST_DIRECT 301      // entries both direct and nested
#define IDC_ZVR_TEST_LINES 310       // two-line text with geometry
#define IDC_ZVR_TEST_PIPE 320        // text holding the separator
#define IDC_ZVR_TEST_UNLISTED 330    // no entry at all

#define IDS_ZVR_TEST_SUPPLEMENTARY 60001   // a string holding a surrogate pair

#endif  // ZVR_TESTS_WIN_LANGUAGE_IDS_H
