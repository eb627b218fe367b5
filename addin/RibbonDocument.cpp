// RibbonDocument.cpp - the ribbon document.
//
// The host rejects the whole document (and shows no tab) when it is not
// well-formed or breaks the custom UI schema, so translated texts are escaped
// and an empty text leaves its attribute out rather than writing label="",
// which the schema forbids (labels and screentips are 1 to 1024 characters).
// A language file can hand over characters that XML 1.0 does not allow at
// all (C0 controls, U+FFFE and U+FFFF, halves of surrogate pairs without
// their partner); they are left out, and a text left empty by that counts as
// empty. The document is built in a growing string: long translations are
// never cut.
#include "RibbonDocument.h"

#include "LanguageText.h"
#include "resource_strings.h"

namespace {

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A single unit that XML 1.0 allows as a character: tab, line feed, carriage
// return, U+0020 to U+D7FF and U+E000 to U+FFFD. Surrogates are judged in
// pairs by the caller.
bool IsXmlCharUnit(wchar_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD);
}

// Appends ` name="value"` unless value, escaped, is empty.
void AppendAttribute(std::wstring& out, const wchar_t* name, const std::wstring& value) {
    const std::wstring escaped = EscapeXmlAttribute(value);
    if (escaped.empty()) return;
    out += L' ';
    out += name;
    out += L"=\"";
    out += escaped;
    out += L'"';
}

void AppendButton(std::wstring& out, const wchar_t* start, const std::wstring& label, const std::wstring& tip) {
    out += start;
    AppendAttribute(out, L"label", label);
    AppendAttribute(out, L"screentip", tip);
    out += L" /> ";
}

}  // namespace

CRibbonTexts FetchRibbonTexts() {
    CRibbonTexts texts;
    texts.tabLabel = LanguageText(IDS_ZVR_TAB);
    texts.groupLabel = LanguageText(IDS_ZVR_CREATE_PDF);
    texts.createPdfLabel = texts.groupLabel;
    texts.settingsLabel = LanguageText(IDS_ZVR_SETTINGS);
    texts.emailLabel = LanguageText(IDS_ZVR_CREATE_AND_EMAIL);
    texts.createPdfTip = LanguageText(IDS_ZVR_TIP_CREATE_PDF);
    texts.emailTip = LanguageText(IDS_ZVR_TIP_CREATE_AND_EMAIL);
    texts.settingsTip = LanguageText(IDS_ZVR_TIP_SETTINGS);
    texts.docInfoLabel = LanguageText(IDS_ZVR_CONVERT_DOCINFO);
    texts.docInfoTip = LanguageText(IDS_ZVR_CONVERT_DOCINFO_TIP);
    return texts;
}

std::wstring EscapeXmlAttribute(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    const size_t length = text.size();
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (IsHighSurrogate(c)) {
            // A supplementary character is kept whole; either half alone goes.
            if (i + 1 < length && IsLowSurrogate(text[i + 1])) {
                out += c;
                out += text[++i];
            }
            continue;
        }
        if (!IsXmlCharUnit(c)) continue;
        switch (c) {
            case L'&': out += L"&amp;"; break;
            case L'<': out += L"&lt;"; break;
            case L'>': out += L"&gt;"; break;
            case L'"': out += L"&quot;"; break;
            default: out += c; break;
        }
    }
    return out;
}

std::wstring BuildRibbonDocument(const CRibbonTexts& texts, const CPolicies& policies) {
    std::wstring out;
    out.reserve(2000);
    out += L"<customUI xmlns=\"";
    out += kCustomUiNamespace;
    out += L"\" loadImage=\"GetImage2\"> ";
    out += L"<ribbon> ";
    out += L"<tabs> ";
    out += L"<tab id=\"ZarvoTab\"";
    AppendAttribute(out, L"label", texts.tabLabel);
    out += L"> ";
    out += L"<group id=\"ZarvoControls\"";
    AppendAttribute(out, L"label", texts.groupLabel);
    out += L"> ";
    AppendButton(out,
                 L"<button id=\"ZarvoButton\" size=\"large\" onAction=\"OnClickMenuButton\" image=\"IDB_BITMAP1\"",
                 texts.createPdfLabel, texts.createPdfTip);
    AppendButton(out,
                 policies.EmailDisabled()
                     ? L"<button id=\"ZarvoEmail\" size=\"large\" onAction=\"OnClickEmailButton\" image=\"IDB_BITMAP5\" "
                       L"visible=\"false\""
                     : L"<button id=\"ZarvoEmail\" size=\"large\" onAction=\"OnClickEmailButton\" image=\"IDB_BITMAP5\"",
                 texts.emailLabel, texts.emailTip);
    AppendButton(out,
                 L"<button id=\"ZarvoSetting\" size=\"large\" onAction=\"OnClickSettingButton\" image=\"IDB_BITMAP4\"",
                 texts.settingsLabel, texts.settingsTip);
    AppendButton(out,
                 policies.IsSet(kPolicyDocInfo)
                     ? L"<checkBox id=\"CheckBox3\" getPressed=\"OnClickCheckBoxDocinfoInit\" "
                       L"onAction=\"OnClickCheckBoxDocinfo\" enabled=\"false\""
                     : L"<checkBox id=\"CheckBox3\" getPressed=\"OnClickCheckBoxDocinfoInit\" "
                       L"onAction=\"OnClickCheckBoxDocinfo\"",
                 texts.docInfoLabel, texts.docInfoTip);
    out += L"</group>";
    out += L"</tab>";
    out += L"</tabs>";
    out += L"</ribbon>";
    out += L"</customUI>";
    return out;
}
