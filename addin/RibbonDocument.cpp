// RibbonDocument.cpp - the ribbon document.
//
// The host rejects the whole document (and shows no tab) when it is not
// well-formed or breaks the custom UI schema, so translated texts are escaped
// and an empty text leaves its attribute out rather than writing label="",
// which the schema forbids (labels and screentips are 1 to 1024 characters).
// The document is built in a growing string: long translations are never cut.
#include "RibbonDocument.h"

#include "BL_Language.h"

namespace {

std::wstring FetchText(int id) {
    wchar_t buffer[260] = {};
    if (g_pLanguage) g_pLanguage->GetStringById(id, buffer, 260);
    buffer[259] = L'\0';
    return buffer;
}

// Appends ` name="value"` unless value is empty.
void AppendAttribute(std::wstring& out, const wchar_t* name, const std::wstring& value) {
    if (value.empty()) return;
    out += L' ';
    out += name;
    out += L"=\"";
    out += EscapeXmlAttribute(value);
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
    texts.tabLabel = FetchText(5112);
    texts.groupLabel = FetchText(5113);
    texts.createPdfLabel = texts.groupLabel;
    texts.settingsLabel = FetchText(5114);
    texts.emailLabel = FetchText(5115);
    texts.createPdfTip = FetchText(5117);
    texts.emailTip = FetchText(5118);
    texts.settingsTip = FetchText(5119);
    texts.docInfoLabel = FetchText(221);
    texts.docInfoTip = FetchText(5138);
    return texts;
}

std::wstring EscapeXmlAttribute(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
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

std::wstring BuildRibbonDocument(const CRibbonTexts& texts) {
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
                 L"<button id=\"ZarvoEmail\" size=\"large\" onAction=\"OnClickEmailButton\" image=\"IDB_BITMAP5\"",
                 texts.emailLabel, texts.emailTip);
    AppendButton(out,
                 L"<button id=\"ZarvoSetting\" size=\"large\" onAction=\"OnClickSettingButton\" image=\"IDB_BITMAP4\"",
                 texts.settingsLabel, texts.settingsTip);
    AppendButton(out,
                 L"<checkBox id=\"CheckBox3\" getPressed=\"OnClickCheckBoxDocinfoInit\" "
                 L"onAction=\"OnClickCheckBoxDocinfo\"",
                 texts.docInfoLabel, texts.docInfoTip);
    out += L"</group>";
    out += L"</tab>";
    out += L"</tabs>";
    out += L"</ribbon>";
    out += L"</customUI>";
    return out;
}
