// policy_template_test.cpp - the administrative templates against the
// policies the add-in reads: every key and value the ADMX names is one the
// add-in reads (g_policyDefinitions), with the same type and range, every
// value the add-in reads is in the ADMX, and every text and presentation the
// ADMX refers to is in each language's ADML. The comparison is shown to fail
// when a value is renamed or changed on either side.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Policies.h"
#include "zvcrt/zv_xml.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so the callers check the
// result. Binary mode keeps the line ends as they are in the file, which matters to the
// replacements below that search for text spanning a "\n".
std::string ReadTemplate(const std::string& relative) {
    // The source tree as Wine's Z: drive shows it.
    std::string path = "Z:" + std::string(ZVR_POLICY_DIR) + "/" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parsed tree is released through the root's Destroy, so a plain delete must not be used on
// it.
struct CTreeDeleter {
    void operator()(CXML_ElementNode* node) const {
        if (node) node->Destroy();
    }
};
using CTree = std::unique_ptr<CXML_ElementNode, CTreeDeleter>;

// The result is null when the bytes do not parse. The element pointers that the helpers below hand
// out belong to this tree and are good only while the CTree lives.
CTree Parse(const std::string& bytes) {
    return CTree(CXML_ParseBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

std::string Utf8(const CZV_WideText& text) {
    std::wstring wide(ZV_AsWide(text.c_str()), static_cast<size_t>(text.GetLength()));
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written. For an empty text the call returns 0 and the result stays empty.
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &out[0], size, nullptr, nullptr);
    return out;
}
std::string Utf8(const wchar_t* text) { return Utf8(CZV_WideText(ZV_AsU16(text))); }

// A missing attribute and an empty one both give an empty string; where the difference matters,
// the callers ask Has first.
std::string Attribute(const CXML_ElementNode* element, const char* name) {
    CZV_WideText value;
    if (!element->GetAttribute(CZV_ByteSpan(name), value))
        return std::string();
    return Utf8(value);
}
bool Has(const CXML_ElementNode* element, const char* name) { return element->HasAttribute(CZV_ByteSpan(name)); }

std::string Tag(const CXML_ElementNode* element) {
    // The tag comes as a pointer and a length, so the copy goes by the length and needs no
    // terminator.
    return std::string(element->GetTag().m_pData, static_cast<size_t>(element->GetTag().m_nLength));
}

// A null element has no children here. Calls can therefore be nested, as in Children(Child(root,
// "policies"), "policy"), and a missing parent simply gives an empty list. Without a tag every
// child element is taken.
std::vector<const CXML_ElementNode*> Children(const CXML_ElementNode* element, const char* tag = nullptr) {
    std::vector<const CXML_ElementNode*> children;
    for (int32_t i = 0; element && i < element->CountChildren(); ++i) {
        const CXML_ElementNode* child = element->GetElement(i);
        if (child && (!tag || Tag(child) == tag))
            children.push_back(child);
    }
    return children;
}
// Takes the first match and ignores further ones; null when there is none.
const CXML_ElementNode* Child(const CXML_ElementNode* element, const char* tag) {
    std::vector<const CXML_ElementNode*> found = Children(element, tag);
    return found.empty() ? nullptr : found.front();
}

// What a template stores in one registry value.
struct CTemplateValue {
    // The key as the ADMX writes it, with no root such as HKEY_LOCAL_MACHINE; the class tells
    // which roots it applies to.
    std::string key;
    std::string policyClass;
    bool dword = true;          // decimal values not stored as text
    // Every number the policy can store, as a set, so that order and repetition in the ADMX do not
    // count when it is compared with the add-in's range.
    std::set<unsigned long> numbers;
};

// A <value>-like element (enabledValue, item's value, trueValue...): adds its
// decimal to *value, or marks it as not a DWORD (string, delete).
void AddValue(const CXML_ElementNode* holder, CTemplateValue* value) {
    // A null holder adds nothing and leaves the value marked as a DWORD. A decimal without a
    // readable number makes std::stoul throw, which fails the test.
    for (const CXML_ElementNode* inner : Children(holder)) {
        if (Tag(inner) == "decimal")
            value->numbers.insert(std::stoul(Attribute(inner, "value")));
        else
            value->dword = false;
    }
}

// Every registry value the ADMX's policies name, by value name; each problem
// met on the way in *problems.
std::map<std::string, CTemplateValue> ValuesOfTemplate(const CXML_ElementNode* root, std::vector<std::string>* problems) {
    std::map<std::string, CTemplateValue> values;
    // A name used twice is reported, and the later definition replaces the earlier one for the
    // rest of the comparison.
    auto take = [&](const std::string& name, const CTemplateValue& value) {
        if (values.count(name)) problems->push_back(name + ": named twice");
        values[name] = value;
    };
    for (const CXML_ElementNode* policy : Children(Child(root, "policies"), "policy")) {
        const std::string key = Attribute(policy, "key");
        const std::string policyClass = Attribute(policy, "class");
        // A policy can store a value of its own, have elements that store others, or both. Each is
        // taken separately, with the policy's class.
        if (Has(policy, "valueName")) {
            CTemplateValue value;
            value.key = key;
            value.policyClass = policyClass;
            const CXML_ElementNode* enabled = Child(policy, "enabledValue");
            const CXML_ElementNode* disabled = Child(policy, "disabledValue");
            // An on/off policy that leaves out these elements stores 1 when enabled and 0 when
            // disabled, so one with neither gives the set 0 and 1.
            if (enabled) AddValue(enabled, &value); else value.numbers.insert(1);
            if (disabled) AddValue(disabled, &value); else value.numbers.insert(0);
            take(Attribute(policy, "valueName"), value);
        }
        for (const CXML_ElementNode* element : Children(Child(policy, "elements"))) {
            CTemplateValue value;
            // An element's own key goes before the policy's.
            value.key = Has(element, "key") ? Attribute(element, "key") : key;
            value.policyClass = policyClass;
            const std::string tag = Tag(element);
            if (tag == "enum") {
                // Only the items' numbers count. Items with 0, 1, 2 and 3 give the same set as a
                // range of 0 to 3, while a gap or an extra number shows up as a difference.
                for (const CXML_ElementNode* item : Children(element, "item"))
                    AddValue(Child(item, "value"), &value);
            } else if (tag == "decimal") {
                value.dword = Attribute(element, "storeAsText") != "true";
                // Without limits of its own, a decimal element runs from 0 to 9999.
                const unsigned long low = Has(element, "minValue") ? std::stoul(Attribute(element, "minValue")) : 0;
                const unsigned long high = Has(element, "maxValue") ? std::stoul(Attribute(element, "maxValue")) : 9999;
                // The second condition stops after 10000 numbers. It also ends the loop when the
                // maximum is the largest unsigned long, where n <= high alone would hold for ever.
                for (unsigned long n = low; n <= high && n - low < 10000; ++n) value.numbers.insert(n);
            } else if (tag == "boolean") {
                const CXML_ElementNode* yes = Child(element, "trueValue");
                const CXML_ElementNode* no = Child(element, "falseValue");
                // As with an on/off policy, a boolean without these elements stores 1 for true and
                // 0 for false.
                if (yes) AddValue(yes, &value); else value.numbers.insert(1);
                if (no) AddValue(no, &value); else value.numbers.insert(0);
            } else {
                value.dword = false;   // text, multiText, list: strings
            }
            take(Attribute(element, "valueName"), value);
        }
    }
    return values;
}

// The differences between the ADMX and the add-in's table; none when they agree.
std::vector<std::string> CompareTemplate(const std::string& admx, const std::vector<CPolicyDefinition>& table) {
    std::vector<std::string> problems;
    CTree root = Parse(admx);
    // Reported as a difference of its own: an unreadable template must not look like one that
    // agrees.
    if (!root || Tag(root.get()) != "policyDefinitions")
        return {"the ADMX does not parse"};
    std::map<std::string, CTemplateValue> values = ValuesOfTemplate(root.get(), &problems);
    const std::string key = Utf8(kPolicyKeyPath);
    std::set<std::string> read;
    for (const CPolicyDefinition& definition : table) {
        const std::string name = Utf8(definition.valueName);
        // Noted before the lookup, so that the second loop can find the ADMX's names that no
        // definition has.
        read.insert(name);
        auto found = values.find(name);
        if (found == values.end()) {
            problems.push_back(name + ": read by the add-in, not in the ADMX");
            // With nothing on the ADMX's side, the checks below would have no value to compare.
            continue;
        }
        const CTemplateValue& value = found->second;
        // The keys are compared exactly, upper and lower case included.
        if (value.key != key) problems.push_back(name + ": key " + value.key);
        // The add-in reads the machine's and the user's policy key.
        if (value.policyClass != "Both") problems.push_back(name + ": class " + value.policyClass);
        if (!value.dword || definition.type != REG_DWORD) problems.push_back(name + ": not a DWORD on both sides");
        std::set<unsigned long> range;
        // The range is written out as a set to compare with the ADMX's. For 0 to 3 that is 0, 1,
        // 2, 3. If the ADMX has 4 in place of 3, the sets differ and the message reads "the ADMX
        // stores 0 1 2 4 the add-in takes 0 to 3".
        for (unsigned long n = definition.minimum; n <= definition.maximum; ++n) range.insert(n);
        if (value.numbers != range) {
            std::string numbers;
            for (unsigned long n : value.numbers) numbers += std::to_string(n) + " ";
            problems.push_back(name + ": the ADMX stores " + numbers + "the add-in takes " +
                               std::to_string(definition.minimum) + " to " + std::to_string(definition.maximum));
        }
    }
    // The other direction: the loop above starts from the add-in's table and cannot notice a value
    // that only the ADMX has.
    for (const auto& entry : values) {
        if (!read.count(entry.first)) problems.push_back(entry.first + ": in the ADMX, not read by the add-in");
    }
    return problems;
}

// A copy, so that a test can change entries without touching the table that ReadPolicies is tested
// with.
std::vector<CPolicyDefinition> AddinTable() {
    return std::vector<CPolicyDefinition>(std::begin(g_policyDefinitions), std::end(g_policyDefinitions));
}

// No lines give an empty string. Comparing with "" therefore prints every problem when the check
// fails.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Changes the first occurrence only. Text that is not found fails the test, since the row would
// otherwise run on an unchanged template. EXPECT is used because ASSERT cannot leave a function
// that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(PolicyTemplate, TheAdmxNamesExactlyThePoliciesTheAddinReads) {
    const std::string admx = ReadTemplate("ZvrExcelAddin.admx");
    ASSERT_FALSE(admx.empty());
    EXPECT_EQ(Joined(CompareTemplate(admx, AddinTable())), "");
}

TEST(PolicyTemplate, TheComparisonFailsWhenEitherSideChanges) {
    const std::string admx = ReadTemplate("ZvrExcelAddin.admx");
    ASSERT_FALSE(admx.empty());
    struct Row {
        const char* name;
        std::string admx;
        std::vector<CPolicyDefinition> table;
        const char* reported;   // what the comparison must say
    };
    std::vector<CPolicyDefinition> renamed = AddinTable();
    renamed[kPolicyDocInfo].valueName = L"DocumentInfo";
    std::vector<CPolicyDefinition> wider = AddinTable();
    wider[kPolicyLogLevel].maximum = 4;
    std::vector<CPolicyDefinition> fewer = AddinTable();
    // Drops the last entry, which the row using this table expects to be LogLevel. A policy added
    // after it would change what is reported.
    fewer.pop_back();
    // Each row changes one side and keeps the other. A change can cause more than one problem: a
    // renamed value is missing under its old name and unknown under its new one. So each row names
    // only a part of the report to look for.
    const Row rows[] = {
        {"a value renamed in the ADMX", Replaced(admx, "valueName=\"DisableEmail\"", "valueName=\"DisableMail\""), AddinTable(), "DisableEmail: read by the add-in, not in the ADMX"},
        {"a value renamed in the add-in", admx, renamed, "DocInfo: in the ADMX, not read by the add-in"},
        {"an enum item's number changed", Replaced(admx, "<decimal value=\"3\" />", "<decimal value=\"4\" />"), AddinTable(), "LogLevel: the ADMX stores 0 1 2 4"},
        {"the add-in takes a wider range", admx, wider, "the add-in takes 0 to 4"},
        {"a disabled value that deletes", Replaced(admx, "<disabledValue>\n        <decimal value=\"0\" />", "<disabledValue>\n        <delete />"), AddinTable(), "not a DWORD"},
        {"another key", Replaced(admx, "BriskenPDF Creator COM Addin\" valueName=\"DocInfo\"", "BriskenPDF Creator\" valueName=\"DocInfo\""), AddinTable(), "DocInfo: key"},
        {"the user's key only", Replaced(admx, "policy name=\"DocInfo\" class=\"Both\"", "policy name=\"DocInfo\" class=\"User\""), AddinTable(), "DocInfo: class User"},
        {"the number stored as text", Replaced(admx, "<enum id=\"LogLevel\" valueName=\"LogLevel\" required=\"true\">\n          <item displayName=\"$(string.LogLevel_0)\">\n            <value>\n              <decimal value=\"0\" />",
                                               "<enum id=\"LogLevel\" valueName=\"LogLevel\" required=\"true\">\n          <item displayName=\"$(string.LogLevel_0)\">\n            <value>\n              <string>0</string>"), AddinTable(), "LogLevel: not a DWORD"},
        {"a policy the add-in does not read", admx, fewer, "LogLevel: in the ADMX, not read by the add-in"},
    };
    for (const Row& row : rows) {
        const std::string problems = Joined(CompareTemplate(row.admx, row.table));
        EXPECT_NE(problems.find(row.reported), std::string::npos) << row.name << ": " << problems;
    }
}

// Every $(string.X) and $(presentation.X) the ADMX uses, by kind.
void References(const CXML_ElementNode* element, std::set<std::string>* strings, std::set<std::string>* presentations) {
    for (int32_t i = 0; i < element->CountAttributes(); ++i) {
        const std::string value = Utf8(element->GetAttributeAt(i)->m_value);
        for (const char* kind : {"$(string.", "$(presentation."}) {
            // rfind from position 0 tests only the beginning of the value. A match also means the
            // value is not empty, so back() is allowed.
            if (value.rfind(kind, 0) == 0 && value.back() == ')') {
                // Cuts off the prefix and the closing bracket: "$(string.LogLevel_0)" has 20
                // characters, the prefix 9, so 10 are taken from position 9, giving LogLevel_0.
                const std::string id = value.substr(std::string(kind).size(), value.size() - std::string(kind).size() - 1);
                (std::string(kind) == "$(string." ? strings : presentations)->insert(id);
            }
        }
    }
    for (const CXML_ElementNode* child : Children(element)) References(child, strings, presentations);
}

// Collects the ids of the input elements at any depth. A control in an ADML presentation points to
// one of these by its refId.
void ElementIds(const CXML_ElementNode* element, std::set<std::string>* ids) {
    if (Tag(element) == "elements") {
        for (const CXML_ElementNode* child : Children(element)) ids->insert(Attribute(child, "id"));
    }
    for (const CXML_ElementNode* child : Children(element)) ElementIds(child, ids);
}

TEST(PolicyTemplate, EachLanguageHasEveryTextAndPresentation) {
    CTree admx = Parse(ReadTemplate("ZvrExcelAddin.admx"));
    ASSERT_TRUE(admx);
    std::set<std::string> strings, presentations, elementIds;
    References(admx.get(), &strings, &presentations);
    ElementIds(admx.get(), &elementIds);
    // Ids known to be in use show that the walk really collected references before the sets are
    // compared with each language.
    EXPECT_TRUE(strings.count("DocInfo_Help") && strings.count("LogLevel_3"));
    EXPECT_EQ(presentations, (std::set<std::string>{"LogLevel"}));
    for (const char* language : {"en-US", "de-DE"}) {
        CTree adml = Parse(ReadTemplate(std::string(language) + "/ZvrExcelAddin.adml"));
        // A language that does not parse ends the test here, so the languages after it are not
        // checked in that run.
        ASSERT_TRUE(adml) << language;
        const CXML_ElementNode* resources = Child(adml.get(), "resources");
        std::set<std::string> defined, shown;
        for (const CXML_ElementNode* text : Children(Child(resources, "stringTable"), "string")) {
            // insert reports false for an id already in the set, which is how a text defined twice
            // is noticed.
            EXPECT_TRUE(defined.insert(Attribute(text, "id")).second) << language << ": twice " << Attribute(text, "id");
            // The text between the tags counts as a child, so a string element without children is
            // an empty text.
            EXPECT_GT(text->CountChildren(), 0) << language << ": empty " << Attribute(text, "id");
        }
        for (const CXML_ElementNode* presentation : Children(Child(resources, "presentationTable"), "presentation")) {
            shown.insert(Attribute(presentation, "id"));
            for (const CXML_ElementNode* control : Children(presentation))
                EXPECT_TRUE(elementIds.count(Attribute(control, "refId"))) << language << ": " << Attribute(control, "refId");
        }
        // Equality works both ways: a text the ADMX uses but the language lacks fails, and so does
        // one that is defined but no longer used.
        EXPECT_EQ(defined, strings) << language;
        EXPECT_EQ(shown, presentations) << language;
    }
}

}  // namespace
