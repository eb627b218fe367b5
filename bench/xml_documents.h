// xml_documents.h - the generated documents the XML benchmark and the
// profile driver parse: language files, records of many short attributes,
// and one start tag of 100,000 attributes.
#ifndef BENCH_XML_DOCUMENTS_H
#define BENCH_XML_DOCUMENTS_H

#include <string>
#include <vector>

namespace xml_bench {

// The bytes are UTF-8. The literals are split after an escape because a following "b" or "e" would
// be read as another hex digit. The ampersand is already escaped, since the words go into
// attribute values unchanged.
inline const char* const kWords[] = {"Datei", "speichern", "unter", "Einstellungen", "\xC3\x9C" "bersicht",
                                     "Dokument", "Arbeitsmappe", "Auswahl", "gr\xC3\xB6\xC3\x9F" "er",
                                     "&amp;", "Tabelle", "PDF"};

inline std::string Words(unsigned seed, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += ' ';
        // 7 and the 12 words share no factor, so twelve steps in a row use each word once. Seed
        // 5000 starts at index 8, then takes 3.
        s += kWords[(seed + static_cast<unsigned>(i) * 7u) % (sizeof(kWords) / sizeof(kWords[0]))];
    }
    return s;
}

// <Language><Strings><String id=".." text=".."/>...</Strings><Dialogs>...</Dialogs></Language>
inline std::string LanguageDocument(size_t target) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Language name=\"Deutsch\" id=\"1031\">\r\n";
    doc += "  <Strings>\r\n";
    unsigned id = 5000;
    // The size is tested before each row, so the strings end just past half the target; each holds
    // 3 to 11 words.
    while (doc.size() < target / 2) {
        doc += "    <String id=\"" + std::to_string(id) + "\" text=\"" + Words(id, 3 + id % 9) + "\"/>\r\n";
        ++id;
    }
    doc += "  </Strings>\r\n  <Dialogs>\r\n";
    unsigned dialog = 100;
    while (doc.size() < target) {
        // The text packs a title and four numbers between bars. A dialog is written whole with its
        // 12 controls, so the document ends somewhat above the target.
        doc += "    <Dialog id=\"" + std::to_string(dialog) + "\" text=\"" + Words(dialog, 2) +
               "|0|0|320|200\">\r\n";
        for (unsigned c = 1; c <= 12; ++c)
            doc += "      <Control id=\"" + std::to_string(1000 + c) + "\" text=\"" + Words(dialog + c, 1 + c % 4) +
                   "|" + std::to_string(c * 10) + "|" + std::to_string(c * 14) + "|80|14\"/>\r\n";
        doc += "    </Dialog>\r\n";
        ++dialog;
    }
    doc += "  </Dialogs>\r\n</Language>\r\n";
    return doc;
}

// Many short attributes per element.
inline std::string AttributeDocument(size_t target) {
    std::string doc = "<Records>\n";
    unsigned n = 0;
    while (doc.size() < target) {
        doc += "<Record";
        // The values follow from the record and the attribute alone, so every run gets the same
        // bytes: a3 of record 2 is 2 * 31 + 3 * 7 = 83.
        for (unsigned a = 0; a < 12; ++a)
            doc += " a" + std::to_string(a) + "=\"" + std::to_string((n * 31u + a * 7u) % 100000u) + "\"";
        // The single quotes make the parsers handle both quote styles.
        doc += " name=\"r" + std::to_string(n) + "\" flag='yes'/>\n";
        ++n;
    }
    doc += "</Records>\n";
    return doc;
}

// One start tag holding `count` attributes (a language or settings file
// written by a hostile hand): reading it must take time in proportion.
inline std::string OneTagDocument(unsigned count) {
    // The numbered names are all different, as XML forbids an attribute twice in one tag.
    std::string doc = "<Language><String";
    for (unsigned i = 0; i < count; ++i)
        doc += " a" + std::to_string(i) + "=\"" + std::to_string(i % 1000u) + "\"";
    doc += "/></Language>\n";
    return doc;
}

struct Document {
    const char* name;
    std::string bytes;
};

// The documents by name, each made on demand.
inline std::string MakeDocument(const std::string& name) {
    if (name == "language-1MiB")
        return LanguageDocument(1u << 20);
    if (name == "language-16MiB")
        return LanguageDocument(16u << 20);
    if (name == "attributes-1MiB")
        return AttributeDocument(1u << 20);
    if (name == "attributes-16MiB")
        return AttributeDocument(16u << 20);
    if (name == "one-tag-100k-attrs")
        return OneTagDocument(100000);
    // An unknown name gives an empty string, which the profile driver takes as an error.
    return std::string();
}

// The order matters: the benchmark takes entry 1 for its memory measurement. Each name must also
// be known to MakeDocument.
inline const char* const kDocumentNames[] = {"language-1MiB", "language-16MiB", "attributes-1MiB",
                                             "attributes-16MiB", "one-tag-100k-attrs"};

// Built once, on the first call. Callers keep pointers to the entries, so nothing may be added or
// removed afterwards.
inline std::vector<Document>& Documents() {
    static std::vector<Document> docs = [] {
        std::vector<Document> d;
        for (const char* name : kDocumentNames)
            d.push_back({name, MakeDocument(name)});
        return d;
    }();
    return docs;
}

}  // namespace xml_bench

#endif  // BENCH_XML_DOCUMENTS_H
