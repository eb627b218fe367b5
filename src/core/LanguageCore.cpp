// The language decisions on plain values, shared by the Windows side and the
// portable tests.
#include "LanguageCore.h"

#include "zvcrt/zv_xml.h"

namespace {

// The paths are those the printer product installs, odd folder names included.
const CBL_LanguageRow g_languageTable[] = {
    {49002, "Arabic", u"ar_ae\\zvqcreatorlang_ar_ae.xml"},
    {49003, "Bulgarian", u"bg_bg\\zvqcreatorlang_bg_bg.xml"},
    {49004, "Hungarian", u"hu_hu\\zvqcreatorlang_hu_hu.xml"},
    {49005, "Catalan", u"ca_es\\zvqcreatorlang_ca_es.xml"},
    {49006, "Czech", u"cz_cz\\zvqcreatorlang_cz_cz.xml"},
    {49007, "Chinese-Simplified", u"zh_cn\\zvqcreatorlang_zh_cn.xml"},
    {49008, "Chinese-Traditional", u"tw_cn\\zvqcreatorlang_tw_cn.xml"},
    {49009, "Danish", u"da_dk\\zvqcreatorlang_da_dk.xml"},
    {49010, "Dutch", u"nl_nl\\zvqcreatorlang_nl_nl.xml"},
    {49011, "English", u"en_us\\zvqcreatorlang_en_us.xml"},
    {49012, "Estonian", u"et_ee\\zvqcreatorlang_et_ee.xml"},
    {49013, "Finnish", u"fi_fi\\zvqcreatorlang_fi_fi.xml"},
    {49014, "French", u"fr_fr\\zvqcreatorlang_fr_fr.xml"},
    {49015, "Galician", u"gl_es\\zvqcreatorlang_gl_es.xml"},
    {49016, "German", u"de_de\\zvqcreatorlang_de_de.xml"},
    {49017, "Greek", u"el_gr\\zvqcreatorlang_el_gr.xml"},
    {49018, "Italian", u"it_it\\zvqcreatorlang_it_it.xml"},
    {49019, "Korean", u"ko_kr\\zvqcreatorlang_ko_kr.xml"},
    {49020, "Latvian", u"lv_lv\\zvqcreatorlang_lv_lv.xml"},
    {49021, "Lithuanian", u"lt_lt\\zvqcreatorlang_lt_lt.xml"},
    {49022, "Norwegian", u"nb_no\\zvqcreatorlang_nb_no.xml"},
    {49023, "Polish", u"pl_pl\\zvqcreatorlang_pl_pl.xml"},
    {49024, "Portuguese", u"pt_pt\\zvqcreatorlang_pt_pt.xml"},
    {49025, "Portuguese_Brazilian", u"pt_br\\zvqcreatorlang_pt_br.xml"},
    {49026, "Romanian", u"ro_ro\\zvqcreatorlang_ro_ro.xml"},
    {49027, "Russian", u"ru_ru\\zvqcreatorlang_ru_ru.xml"},
    {49028, "Slovenian", u"sl_si\\zvqcreatorlang_sl_si.xml"},
    {49029, "Spanish", u"es_es\\zvqcreatorlang_es_es.xml"},
    {49030, "Swedish", u"sv_se\\zvqcreatorlang_sv_se.xml"},
    {49031, "Turkish", u"tr_tr\\zvqcreatorlang_tr_tr.xml"},
    {49032, "Hebrew", u"he_il\\zvqcreatorlang_he_il.xml"},
    {49033, "Japanese", u"jp_jp\\zvqcreatorlang_jp_jp.xml"},
    {49034, "Thai", u"th_th\\zvqcreatorlang_th_th.xml"},
    {49035, "Valencian", u"va_es\\zvqcreatorlang_va_es.xml"},
    {49036, "Ireland", u"ga_ie\\zvqcreatorlang_ga_ie.xml"},
    {49037, "Hong Kong", u"hk_cn\\zvqcreatorlang_hk_cn.xml"},
    {49038, "Serbian", u"sr_sr\\zvqcreatorlang_sr_rs.xml"},
    {49039, "Spanish_Latin American", u"es_la\\zvqcreatorlang_es_la.xml"},
};

constexpr int32_t kLanguageRows = static_cast<int32_t>(sizeof(g_languageTable) / sizeof(g_languageTable[0]));
// Adding or removing a table row stops the build here until this number is changed along with it.
static_assert(kLanguageRows == 38, "the language table has 38 rows");

}  // namespace

// The returned pointer refers to the static table itself, so the caller must not free it. A caller
// that passes null for count gets the rows without their number.
const CBL_LanguageRow* GetLanguageTable(int32_t* count) {
    if (count)
        *count = kLanguageRows;
    return g_languageTable;
}

// Scans the table from the top and returns at the first equal identifier, so a duplicate row
// further down would never be reached. 49011 gives the en_us path, while ZVR_DEFAULT_LANGUAGE_ID
// (49001) matches no row and gives nullptr.
const char16_t* FindLanguageRelativePath(int32_t languageId) {
    for (const CBL_LanguageRow& row : g_languageTable) {
        if (row.m_nId == languageId)
            return row.m_pszRelativePath;
    }
    return nullptr;
}

CZV_WideText ComposeLanguageFilePath(const CZV_WideText& installPath, int32_t languageId) {
    CZV_WideText path = installPath;
    path += u"Lang\\";
    if (const char16_t* relative = FindLanguageRelativePath(languageId))
        path += relative;
    return path;
}

bool IsUserLanguageChosen(const char16_t* chooseText) {
    // Any number other than zero counts as a choice, a negative one included.
    return TextToInt32(chooseText) != 0;
}

CZV_WideText ExpandEscapes(const CZV_WideText& text) {
    const int32_t length = text.GetLength();
    const char16_t* units = text.c_str();
    int32_t first = 0;
    while (first < length && units[first] != u'\\')
        ++first;
    // One test covers three cases: an empty text (0 + 1 >= 0), no backslash (first equals length)
    // and a backslash as the last unit (first equals length - 1).
    if (first + 1 >= length)
        return text;   // no backslash, or only a final one: nothing changes, the buffer is shared

    CZV_WideText result(units, first);
    int32_t at = first;
    // Copies plain runs whole and replaces escapes one at a time. For the eight units a\tb\x\n,
    // the prefix is "a", then come a tab and the run "b"; the backslash before x stops the loop at
    // index 4, and \x\n is appended unchanged, its \n included.
    while (at < length) {
        if (units[at] != u'\\') {
            int32_t run = at;
            while (run < length && units[run] != u'\\')
                ++run;
            result.Append(units + at, run - at);
            at = run;
            continue;
        }
        // A backslash in the last position has no successor; the zero put in its place is neither
        // t nor n, so the loop ends without reading past the length.
        const char16_t next = at + 1 < length ? units[at + 1] : u'\0';
        if (next != u't' && next != u'n')
            break;   // this backslash ends the expansion; the rest is kept as written
        result += next == u't' ? u'\t' : u'\n';
        at += 2;
    }
    // True only after the break above; a loop that ran to its end leaves at equal to length.
    if (at < length)
        result.Append(units + at, length - at);
    return result;
}

const CXML_ElementNode* FindStringsSection(const CXML_ElementNode* root) {
    if (!root)
        return nullptr;
    return root->FindChildElement(CZV_ByteSpan(), CZV_ByteSpan("Strings", 7));
}

const CXML_ElementNode* FindStringEntry(const CXML_ElementNode* strings, int32_t id) {
    if (!strings)
        return nullptr;
    // Identifiers are compared as text, not as numbers: an entry written "007" is not found for 7.
    const CZV_WideText idText = FormatDecimal(id);
    const int32_t count = strings->CountChildren();
    for (int32_t i = 0; i < count; ++i) {
        const CXML_ElementNode* entry = strings->GetElement(i);
        if (!entry)
            continue;   // character data between entries
        CZV_WideText entryId;
        if (entry->GetAttribute(CZV_ByteSpan("id", 2), entryId) && entryId.Equals(idText))
            return entry;
    }
    return nullptr;
}

CZV_WideText StringEntryText(const CXML_ElementNode* entry) {
    if (!entry)
        return CZV_WideText();
    return ExpandEscapes(entry->GetAttribute(CZV_ByteSpan("text", 4)));
}

CZV_WideText LookupStringText(const CXML_ElementNode* root, int32_t id) {
    // A missing root, section or entry travels through the three calls as a null pointer, which
    // each of them accepts, and ends as an empty text.
    return StringEntryText(FindStringEntry(FindStringsSection(root), id));
}

int32_t SurrogateSafeCut(const char16_t* text, int32_t length, int32_t maxUnits) {
    if (!text || length < 1 || maxUnits < 1)
        return 0;
    if (length <= maxUnits)
        return length;
    // A high surrogate last and its low surrogate cut off would leave half a
    // character, which no XML document or window text can carry.
    const char16_t last = text[maxUnits - 1];
    // Reading one unit past the cut stays inside the text, because length is greater than maxUnits
    // here.
    const char16_t next = text[maxUnits];
    // Both halves must be present for the cut to move. With the units 0041 D83D DE00 and maxUnits
    // 2, last is D83D and next is DE00, so 1 is returned; an unpaired surrogate at the cut is kept
    // as it is.
    if (last >= 0xD800 && last <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
        return maxUnits - 1;
    return maxUnits;
}

int32_t CopyTextCut(const CZV_WideText& text, char16_t* destination, int32_t capacity) {
    if (!destination || capacity < 1)
        return 0;
    const char16_t* units = text.c_str();
    // One unit is held back for the terminator. With capacity 1 the limit is 0, so nothing is
    // copied and destination becomes an empty string.
    const int32_t count = SurrogateSafeCut(units, text.GetLength(), capacity - 1);
    for (int32_t i = 0; i < count; ++i)
        destination[i] = units[i];
    // count is at most capacity - 1, so this write stays within destination.
    destination[count] = u'\0';
    return count;
}
