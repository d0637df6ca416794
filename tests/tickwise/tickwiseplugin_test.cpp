// The Tickwise plug-in as the pipeline loads it: what its class-object export hands out, its
// unload answer, and its logger.
#include <gtest/gtest.h>

#include <filterpipeline.h>

#include <thread>
#include <vector>

#include "pluginfixture.h"

namespace {

constexpr CLSID kFilterClass = platform::com::MakeGuid("35D44781-5122-4AE3-84D9-E91EF8A5ACDD");

class TickwisePlugin : public testsupport::LoggingEnvironment {
protected:
    void SetUp() override
    {
        LoggingEnvironment::SetUp();
        std::filesystem::path scribix = InstallPlugin(SCRIBIX_PATH, "Scribix.so");
        WriteConfig(testsupport::ScribixConfigXml(scribix.string(), R"(Trace="on" Entry="on" Exit="on" Warning="on" Exception="on")"));
        // A copy of its own, so that the module is loaded afresh for this test.
        module = LoadLibraryW(platform::text::FromUtf8(InstallPlugin(TICKWISE_PATH, "Tickwise.so").string()).c_str());
        ASSERT_NE(module, nullptr);
        getClassObject = reinterpret_cast<testsupport::DllGetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<testsupport::DllCanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
    }

    static std::size_t Count(const std::string& text, const std::string& piece)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }

    HMODULE module = nullptr;
    testsupport::DllGetClassObjectFunction getClassObject = nullptr;
    testsupport::DllCanUnloadNowFunction canUnloadNow = nullptr;
};

TEST_F(TickwisePlugin, HandsOutOnlyItsFilter)
{
    EXPECT_EQ(getClassObject(kFilterClass, IID_IPrintPipelineFilter, nullptr), E_POINTER);
    EXPECT_FALSE(std::filesystem::exists(folder / "allusers" / "XPS.log"));  // nothing was set up for it

    const CLSID notHandedOut[] = {
        platform::com::MakeGuid("0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F7"),  // nobody's
        platform::com::MakeGuid("EA01CB33-3014-462F-B100-9E1B91BB64C2"),  // the module's logger
        platform::com::MakeGuid("BD78D2BA-79C7-49FC-B01F-94CD4AEFEC3E"),  // a factory
        platform::com::MakeGuid("C97D2944-25E2-49EB-BB1F-810BDD04F6FF"),  // the print-ticket manager
        platform::com::MakeGuid("173028C7-AA45-4599-9F61-0BA83360AB1A"),  // a ticket schema
        platform::com::MakeGuid("88D96A0C-F192-11D4-A65F-0040963251E5"),  // the system's SAX reader
    };
    for (const CLSID& classId : notHandedOut) {
        SCOPED_TRACE(platform::com::GuidToString(classId));
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(getClassObject(classId, IID_IUnknown, &out), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);

    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(kFilterClass, IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(canUnloadNow(), S_OK);  // the unanswered filter was deleted

    IPrintPipelineFilter* filter = nullptr;
    ASSERT_EQ(getClassObject(kFilterClass, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // a live filter keeps the plug-in loaded
    IUnknown* unknown = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_NE(static_cast<void*>(unknown), static_cast<void*>(filter));
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_OK);

    const std::string log = LogFile();
    EXPECT_EQ(Count(log, "Logger configured for component PrintTicketValidation."), 1u);  // set up once
    EXPECT_EQ(Count(log, "ConfigureFactory: IXFFactory *"), 1u) << log;
    EXPECT_NE(log.find("DllCanUnloadNow: Return code 0x00000001"), std::string::npos);
}

TEST_F(TickwisePlugin, ConcurrentFirstCallsSetUpOnce)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            IPrintPipelineFilter* filter = nullptr;
            if (SUCCEEDED(getClassObject(kFilterClass, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)))) filter->Release();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string log = LogFile();
    EXPECT_EQ(Count(log, "Logger configured for component PrintTicketValidation."), 1u);
    EXPECT_EQ(Count(log, "ConfigureFactory: IXFFactory *"), 1u);
    EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
