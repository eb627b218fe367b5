// RibbonDocument.h - the ribbon document that GetCustomUI hands to the host,
// built from plain texts.
#ifndef ZVR_ADDIN_RIBBONDOCUMENT_H
#define ZVR_ADDIN_RIBBONDOCUMENT_H

#include <string>

#include "Policies.h"

// The namespace of the host's custom UI schema of 2006/01.
constexpr const wchar_t* kCustomUiNamespace = L"http://schemas.microsoft.com/office/2006/01/customui";

// The ten localized texts of the document, by the text they come from
// (resource_strings.h).
struct CRibbonTexts {
    std::wstring tabLabel;          // IDS_ZVR_TAB
    std::wstring groupLabel;        // IDS_ZVR_CREATE_PDF
    std::wstring createPdfLabel;    // IDS_ZVR_CREATE_PDF
    std::wstring createPdfTip;      // IDS_ZVR_TIP_CREATE_PDF
    std::wstring emailLabel;        // IDS_ZVR_CREATE_AND_EMAIL
    std::wstring emailTip;          // IDS_ZVR_TIP_CREATE_AND_EMAIL
    std::wstring settingsLabel;     // IDS_ZVR_SETTINGS
    std::wstring settingsTip;       // IDS_ZVR_TIP_SETTINGS
    std::wstring docInfoLabel;      // IDS_ZVR_CONVERT_DOCINFO
    std::wstring docInfoTip;        // IDS_ZVR_CONVERT_DOCINFO_TIP
};

// The texts as the language object delivers them (LanguageText: each through
// its own buffer of 260 characters; no built-in fallback, so an entry a
// language file lacks leaves its attribute out).
CRibbonTexts FetchRibbonTexts();

// The document: one tab, one group, three large buttons and the document
// information check box, with no line break. Each text is escaped for an
// attribute value; an attribute whose escaped text is empty is left out.
// Whatever the texts hold, the document is well-formed XML 1.0. Throws
// std::bad_alloc only.
// With policies set, static attributes only: DisableEmail hides "Create and
// email" (visible="false"), DocInfo disables the check box
// (enabled="false"), whose getPressed then answers the policy's value.
// Without any policy the document is the same, byte for byte.
std::wstring BuildRibbonDocument(const CRibbonTexts& texts, const CPolicies& policies = CPolicies());

// text with &, <, > and " replaced by their entity references, and without
// the units XML 1.0 does not allow: C0 controls other than tab, line feed
// and carriage return, U+FFFE, U+FFFF, and surrogates not in a pair.
std::wstring EscapeXmlAttribute(const std::wstring& text);

#endif  // ZVR_ADDIN_RIBBONDOCUMENT_H
