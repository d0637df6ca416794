/*
 * Checks that CheckHRESULT holds success codes silently and throws failures as a plain HRESULT,
 * logging a single Exit line only when the failure comes by assignment. Also checks that
 * CXDException passes HRESULT handlers while carrying its code.
 */
#include "checkhresult.h"

#include <gtest/gtest.h>

#include "recordinglogger.h"
#include "xdexception.h"

namespace {

using CheckHRESULTTest = RecordingLoggerTest;

TEST_F(CheckHRESULTTest, ConstructionFromFailureThrowsPlainHRESULTWithoutLogging)
{
    try {
        CheckHRESULT hr(E_INVALIDARG);
        FAIL() << "no exception";
    } catch (HRESULT caught) {
        EXPECT_EQ(caught, E_INVALIDARG);
    }
    EXPECT_TRUE(logger->lines.empty());
}

TEST_F(CheckHRESULTTest, FailedAssignmentLogsOneExitLineThenThrows)
{
    CheckHRESULT hr;
    try {
        hr = E_ACCESSDENIED;
        FAIL() << "no exception";
    } catch (HRESULT caught) {
        EXPECT_EQ(caught, E_ACCESSDENIED);
    }
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].level, u"Exit");
    EXPECT_EQ(logger->lines[0].function, u"CheckHRESULT & CheckHRESULT::operator=(const HRESULT & hResult)");
    // The failure code is logged as eight hex digits with a trailing newline.
    EXPECT_EQ(logger->lines[0].text, u"Return code 0x80070005\n");
}

TEST_F(CheckHRESULTTest, SuccessesAreHeldQuietly)
{
    CheckHRESULT hr;
    EXPECT_EQ(static_cast<HRESULT>(hr), S_OK);
    hr = S_FALSE;
    EXPECT_EQ(static_cast<HRESULT>(hr), S_FALSE);
    CheckHRESULT constructed(S_FALSE);
    EXPECT_EQ(static_cast<HRESULT>(constructed), S_FALSE);
    EXPECT_TRUE(logger->lines.empty());
}

TEST(CXDExceptionTest, PassesPlainHRESULTHandlersAndCarriesItsHRESULT)
{
    HRESULT carried = S_OK;
    try {
        try {
            // An HRESULT handler matches only a thrown HRESULT, so a CXDException must pass it to
            // the outer handler.
            throw CXDException(E_OUTOFMEMORY);
        } catch (HRESULT) {
            FAIL() << "caught as a plain HRESULT";
        }
    } catch (const CXDException& e) {
        carried = e.GetHResult();
    }
    EXPECT_EQ(carried, E_OUTOFMEMORY);
}

}  // namespace
