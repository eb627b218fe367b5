// xml_replay_inputs.h - the fuzz seeds and kept fuzz findings, compiled in.
#ifndef TESTS_ZVCRT_XML_XML_REPLAY_INPUTS_H
#define TESTS_ZVCRT_XML_XML_REPLAY_INPUTS_H

#include <cstddef>

struct CXmlReplayInput {
    const char* m_pName;          // path below the repository root
    const unsigned char* m_pData;
    size_t m_nSize;
};

// Ends with an entry whose name is null.
extern const CXmlReplayInput g_XmlReplayInputs[];

#endif  // TESTS_ZVCRT_XML_XML_REPLAY_INPUTS_H
