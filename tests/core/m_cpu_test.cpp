// Processor identification and its description.

#include <gtest/gtest.h>
#include <string>

#include "m_cpu.h"
#include "qstring.h"

// Checks the processor record three ways: the global one must still be all zero bytes and describe
// itself as nothing, one is filled by CheckCPUID on the running machine, and two are built by hand
// so that CPUInfoText can be compared with exact text.
TEST(CPU, GlobalRecordStartsClear)
{
	CPUInfo zero = {};
	EXPECT_EQ(memcmp(&CPU, &zero, sizeof(CPU)), 0);
	EXPECT_STREQ(CPUInfoText(&CPU).GetChars(), "");
}

TEST(CPU, CheckFillsTheRecord)
{
	CPUInfo info;
	// The garbage fill shows that CheckCPUID writes the fields itself; on zeroed memory a
	// forgotten terminator could pass.
	memset(&info, 0xcc, sizeof(info));
	CheckCPUID(&info);
#if defined(__i386__) || defined(__x86_64__)
	EXPECT_EQ(strlen(info.VendorID), 12u);
	EXPECT_NE(info.FeatureFlags[2] & (1u << 26), 0u);	// every 64-bit x86 processor has SSE2
	EXPECT_NE(info.DataL1LineSize, 0);
	std::string text = CPUInfoText(&info).GetChars();
	EXPECT_EQ(text.rfind("CPU Vendor ID: ", 0), 0u);
	EXPECT_NE(text.find(" SSE2"), std::string::npos);
#else
	EXPECT_EQ(info.VendorID[0], 0);
	EXPECT_EQ(info.DataL1LineSize, 32);
#endif
}

TEST(CPU, DescriptionLines)
{
	CPUInfo intel = {};
	memcpy(intel.VendorID, "GenuineIntel", 12);
	// Leading spaces must vanish and inner runs shrink to one.
	strcpy(intel.CPUString, "   Some   Brand  CPU @ 3.00GHz");
	intel.Family = 6;
	intel.Model = 158;
	intel.Stepping = 10;
	intel.FeatureFlags[2] = 1u << 26;
	// Bits 0, 9, 19 and 20 stand for SSE3, SSSE3, SSE4.1 and SSE4.2.
	intel.FeatureFlags[1] = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20);
	intel.HyperThreading = 1;
	EXPECT_STREQ(CPUInfoText(&intel).GetChars(),
		"CPU Vendor ID: GenuineIntel\n"
		"  Name: Some Brand CPU @ 3.00GHz\n"
		"  Family 6, Model 158, Stepping 10\n"
		"  Features: SSE2 SSE3 SSSE3 SSE4.1 SSE4.2 HyperThreading\n");

	CPUInfo amd = {};
	memcpy(amd.VendorID, "AuthenticAMD", 12);
	amd.bIsAMD = 1;
	amd.Family = 15;
	// This value appears in brackets after the plain family.
	amd.AMDFamily = 16;
	amd.AMDModel = 4;
	amd.AMDStepping = 2;
	amd.AMDFeatureFlags = (1u << 31) | (1u << 30);
	EXPECT_STREQ(CPUInfoText(&amd).GetChars(),
		"CPU Vendor ID: AuthenticAMD\n"
		"  Family 15 (16), Model 4, Stepping 2\n"
		"  Features: 3DNow! 3DNow!+\n");
}
