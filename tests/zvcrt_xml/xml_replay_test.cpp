// Replays the fuzz seeds and every input the fuzzer once found through the
// fuzz target's checks, in both builds.
#include "xml_replay_inputs.h"
#include "xml_test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlReplay, FuzzSeedsAndFindingsKeepTheProperties) {
    int replayed = 0;
    for (const CXmlReplayInput* input = g_XmlReplayInputs; input->m_pName; ++input, ++replayed)
        EXPECT_EQ(CheckXmlInput(input->m_pData, input->m_nSize), "") << input->m_pName;
    EXPECT_GT(replayed, 0) << "the seed corpus was not compiled in";
}

}  // namespace
