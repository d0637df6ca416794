/*
 * Checks that DummyLogger answers QueryInterface only for IFilterLogger and reports itself
 * inactive, and that ModuleLogger, while unset, swallows log calls and hands back no logger.
 */
#include <gtest/gtest.h>

#include "dummylogger.h"
#include "modulelogger.h"

namespace {

TEST(DummyLogger, AnswersOnlyItsInterfaces)
{
    auto* logger = new DummyLogger();  // starts with one reference
    void* out = nullptr;
    EXPECT_EQ(logger->QueryInterface(IID_IFilterLogger, &out), S_OK);
    EXPECT_EQ(out, static_cast<IFilterLogger*>(logger));
    EXPECT_EQ(logger->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(logger->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_FALSE(logger->IsActive());
    // The successful query added a reference to the one the object started with, so the two
    // releases bring the count to 1 and then 0.
    EXPECT_EQ(logger->Release(), 1u);
    EXPECT_EQ(logger->Release(), 0u);
}

TEST(ModuleLogger, SilentWhileUnset)
{
    ASSERT_FALSE(ModuleLogger.IsSet());
    ModuleLogger->LogTrace(u"Test", u"%s\n", u"nothing happens");
    EXPECT_FALSE(ModuleLogger->IsActive());
    EXPECT_EQ(ModuleLogger.Take(), nullptr);
}

}  // namespace
