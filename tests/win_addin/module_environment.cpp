// module_environment.cpp - for test executables that host the add-in object
// themselves: the module is the executable, which carries the add-in's
// resources, and the language object is made as the DLL's entry point makes it.
// Linked as objects, so that the environment registers itself.
#include <windows.h>

#include <gtest/gtest.h>

#include "AddinModule.h"
#include "BL_Language.h"

namespace {

class CModuleEnvironment : public testing::Environment {
public:
    void SetUp() override {
        HINSTANCE self = GetModuleHandleW(nullptr);
        ZvrModuleInitialize(self);
        g_pLanguage = GetLanguageObject();
        ASSERT_NE(g_pLanguage, nullptr);
        g_pLanguage->SetModuleInstance(self);
    }
};
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new CModuleEnvironment);

}  // namespace
