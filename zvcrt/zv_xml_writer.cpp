// The element writer: one fixed form (no declaration, no indentation, CR LF
// after every element), UTF-8, values and text escaped by two tables. The
// tree is walked through the parent links and child positions, so no depth
// of nesting can exhaust the stack.
#include "zv_xml_internal.h"

namespace {

struct CXML_Escape {
    uint8_t m_nLength;   // 0: the unit is written as itself
    char m_text[7];
};

#define R_ {0, ""}
#define C_(h) {6, "&#x" h ";"}

// Attribute values: only the double quote, "<" and "&" are replaced.
const CXML_Escape kValueEscape[128] = {
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x00-0x0F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x10-0x1F
    R_, R_, {6, "&quot;"}, R_, R_, R_, {5, "&amp;"}, R_,               // 0x20-0x27
    R_, R_, R_, R_, R_, R_, R_, R_,                                   // 0x28-0x2F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, {4, "&lt;"}, R_, R_, R_,   // 0x30-0x3F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x40-0x4F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x50-0x5F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x60-0x6F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x70-0x7F
};

// Text: control units as hexadecimal references, the five markup characters
// by name. A space is replaced only as the first or last unit (see WriteText).
const CXML_Escape kTextEscape[128] = {
    C_("00"), C_("01"), C_("02"), C_("03"), C_("04"), C_("05"), C_("06"), C_("07"),
    C_("08"), C_("09"), C_("0A"), C_("0B"), C_("0C"), C_("0D"), C_("0E"), C_("0F"),
    C_("10"), C_("11"), C_("12"), C_("13"), C_("14"), C_("15"), C_("16"), C_("17"),
    C_("18"), C_("19"), C_("1A"), C_("1B"), C_("1C"), C_("1D"), C_("1E"), C_("1F"),
    R_, R_, {6, "&quot;"}, R_, R_, R_, {5, "&amp;"}, {6, "&apos;"},   // 0x20-0x27
    R_, R_, R_, R_, R_, R_, R_, R_,                                   // 0x28-0x2F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, {4, "&lt;"}, R_, {4, "&gt;"}, R_,   // 0x30-0x3F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x40-0x4F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x50-0x5F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x60-0x6F
    R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_, R_,   // 0x70-0x7F
};

#undef R_
#undef C_

const CXML_Escape kSpaceEscape = {6, "&#x20;"};

class CXML_Writer {
public:
    explicit CXML_Writer(IZV_StreamWrite* stream) : m_pStream(stream) {}

    // Writes the start tag; true when ">" opened the content, false when the
    // element was closed as "/>" CR LF.
    bool WriteStart(const CXML_ElementNode* e);
    void WriteEnd(const CXML_ElementNode* e);
    void WriteText(const CZV_WideText& text);
    bool Finish() {
        Flush();
        return m_bOk;
    }

private:
    void Emit(const void* bytes, uint32_t count);
    void Emit(const char* literal) { Emit(literal, static_cast<uint32_t>(std::strlen(literal))); }
    void EmitName(const CXML_ElementNode* e);
    void EmitName(const CZV_ByteText& prefix, const CZV_ByteText& name);
    void EmitEscaped(const char16_t* units, int32_t count, const CXML_Escape* table, bool edgeSpaces);
    void Flush();
    void Put(const void* bytes, uint32_t count);

    IZV_StreamWrite* m_pStream;
    CXML_TextBuilder m_builder;
    bool m_bOk = true;
};

// After a refused write nothing more goes out: the file would have a hole.
void CXML_Writer::Put(const void* bytes, uint32_t count) {
    if (m_bOk && count && m_pStream->AppendBlock(bytes, count) != count)
        m_bOk = false;
}

void CXML_Writer::Flush() {
    Put(m_builder.Data(), m_builder.Size());
    m_builder.Clear();
}

// Into the builder; when it cannot grow, what it holds goes out first and a
// piece it still cannot take goes straight to the stream, so a shortage of
// memory never loses output.
void CXML_Writer::Emit(const void* bytes, uint32_t count) {
    if (m_builder.Append(bytes, count))
        return;
    Flush();
    if (count <= m_builder.Capacity() && m_builder.Append(bytes, count))
        return;
    Put(bytes, count);
}

void CXML_Writer::EmitName(const CZV_ByteText& prefix, const CZV_ByteText& name) {
    if (!prefix.IsEmpty()) {
        Emit(prefix.c_str(), static_cast<uint32_t>(prefix.GetLength()));
        Emit(":", 1);
    }
    Emit(name.c_str(), static_cast<uint32_t>(name.GetLength()));
}

void CXML_Writer::EmitName(const CXML_ElementNode* e) {
    const CZV_ByteSpan prefix = e->GetPrefix();
    const CZV_ByteSpan tag = e->GetTag();
    if (prefix.m_nLength > 0) {
        Emit(prefix.m_pData, static_cast<uint32_t>(prefix.m_nLength));
        Emit(":", 1);
    }
    if (tag.m_nLength > 0)
        Emit(tag.m_pData, static_cast<uint32_t>(tag.m_nLength));
}

// Escapes through a small local buffer, then emits it in pieces. A high
// surrogate without a low one after it is written as U+FFFD, and the unit
// after it is written as itself, so nothing else of the text is lost.
void CXML_Writer::EmitEscaped(const char16_t* units, int32_t count, const CXML_Escape* table,
                              bool edgeSpaces) {
    uint8_t out[512];
    uint32_t n = 0;
    auto room = [&](uint32_t need) {
        if (n + need > sizeof(out)) {
            Emit(out, n);
            n = 0;
        }
    };
    for (int32_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u < 0x80) {
            const CXML_Escape* escape = &table[u];
            if (edgeSpaces && u == ' ' && (i == 0 || i == count - 1))
                escape = &kSpaceEscape;
            room(8);
            if (escape->m_nLength) {
                std::memcpy(out + n, escape->m_text, escape->m_nLength);
                n += escape->m_nLength;
            } else {
                out[n++] = static_cast<uint8_t>(u);
            }
            continue;
        }
        room(4);
        if (u >= 0xD800 && u <= 0xDBFF) {
            const uint32_t low = i + 1 < count ? units[i + 1] : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                out[n++] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                out[n++] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                out[n++] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                out[n++] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
                ++i;
                continue;
            }
            u = 0xFFFD;
        }
        if (u < 0x800) {
            out[n++] = static_cast<uint8_t>(0xC0 | (u >> 6));
            out[n++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        } else {
            // Other units, a lone low surrogate included, take three bytes.
            out[n++] = static_cast<uint8_t>(0xE0 | (u >> 12));
            out[n++] = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
            out[n++] = static_cast<uint8_t>(0x80 | (u & 0x3F));
        }
    }
    Emit(out, n);
}

bool CXML_Writer::WriteStart(const CXML_ElementNode* e) {
    // Only one element's own markup is held at a time.
    Flush();
    Emit("<", 1);
    EmitName(e);
    for (int32_t i = 0, n = e->CountAttributes(); i < n; ++i) {
        const CXML_Attribute* a = e->GetAttributeAt(i);
        Emit(" ", 1);
        EmitName(a->m_prefix, a->m_name);
        Emit("=\"", 2);
        EmitEscaped(a->m_value.c_str(), a->m_value.GetLength(), kValueEscape, false);
        Emit("\"", 1);
    }
    if (e->CountChildren() == 0) {
        Emit("/>\r\n", 4);
        return false;
    }
    Emit(">", 1);
    return true;
}

void CXML_Writer::WriteEnd(const CXML_ElementNode* e) {
    Emit("</", 2);
    EmitName(e);
    Emit(">\r\n", 3);
}

void CXML_Writer::WriteText(const CZV_WideText& text) {
    EmitEscaped(text.c_str(), text.GetLength(), kTextEscape, true);
}

}  // namespace

bool CXML_ElementNode::OutputStream(IZV_StreamWrite* stream) const {
    if (!stream)
        return false;
    CXML_Writer writer(stream);
    const CXML_ElementNode* node = this;
    int32_t next = 0;   // next child of node to write
    if (writer.WriteStart(node)) {
        for (;;) {
            if (next < node->CountChildren()) {
                const int32_t index = next++;
                if (node->GetChildKind(index) == ZV_XML_CHILD_TEXT) {
                    writer.WriteText(node->GetText(index)->m_text);
                } else {
                    const CXML_ElementNode* child = node->GetElement(index);
                    if (writer.WriteStart(child)) {
                        node = child;
                        next = 0;
                    }
                }
                continue;
            }
            writer.WriteEnd(node);
            if (node == this)
                break;
            next = CXML_Internal::IndexInParent(node) + 1;
            node = CXML_Internal::Parent(node);
        }
    }
    return writer.Finish();
}
