// x86 processor identification through the cpuid instruction.

#include <string.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define HAVE_CPUID 1
#endif

#include "m_cpu.h"
#include "qstring.h"
#include "printing.h"

CPUInfo CPU;

#ifdef HAVE_CPUID
static void CallCPUID(uint32_t leaf, uint32_t regs[4])
{
	// The macro assigns EAX, EBX, ECX and EDX in that order, and every regs index below depends on
	// it.
	__cpuid(leaf, regs[0], regs[1], regs[2], regs[3]);
}
#endif

void CheckCPUID(CPUInfo *cpu)
{
	// Later steps write only what the processor reports, so a zero field means not reported. The
	// zeros after the 12 vendor bytes also end the string for strcmp.
	memset(cpu, 0, sizeof(*cpu));
	cpu->DataL1LineSize = 32;	// a sensible default for code that aligns to cache lines

#ifdef HAVE_CPUID
	uint32_t regs[4];	// eax, ebx, ecx, edx

	// The vendor: EBX, EDX, ECX of leaf 0.
	CallCPUID(0, regs);
	// Kept apart because the next call overwrites regs.
	uint32_t maxleaf = regs[0];
	memcpy(cpu->VendorID + 0, &regs[1], 4);
	memcpy(cpu->VendorID + 4, &regs[3], 4);
	memcpy(cpu->VendorID + 8, &regs[2], 4);
	cpu->bIsAMD = strcmp(cpu->VendorID, "AuthenticAMD") == 0;

	if (maxleaf >= 1)
	{
		CallCPUID(1, regs);
		cpu->Stepping = regs[0] & 0x0F;
		cpu->Model = (regs[0] >> 4) & 0x0F;
		cpu->Family = (regs[0] >> 8) & 0x0F;
		cpu->Type = (regs[0] >> 12) & 0x03;
		if (cpu->Family == 15)
		{
			cpu->Family += (regs[0] >> 20) & 0xFF;
		}
		if (cpu->Family == 6 || cpu->Family == 15)
		{
			cpu->Model |= ((regs[0] >> 16) & 0x0F) << 4;
		}
		cpu->FeatureFlags[0] = regs[1];
		cpu->FeatureFlags[1] = regs[2];
		cpu->FeatureFlags[2] = regs[3];
		cpu->HyperThreading = (regs[3] >> 28) & 1;
		if (regs[3] & (1u << 19))
		{
			// The field counts units of 8 bytes: 8 gives 64. Bit 19 of EDX marks it as valid;
			// without it the default stays.
			cpu->DataL1LineSize = uint8_t(((regs[1] >> 8) & 0xFF) * 8);
		}
	}

	CallCPUID(0x80000000, regs);
	uint32_t maxext = regs[0];
	// True only from 0x80000004 up, the last of the three leaves read. Their 3 * 16 bytes can fill
	// CPUString completely, leaving no terminator.
	if (maxext > 0x80000003)
	{
		for (uint32_t i = 0; i < 3; i++)
		{
			CallCPUID(0x80000002 + i, regs);
			memcpy(cpu->CPUString + 16 * i, regs, 16);
		}
	}

	if (cpu->bIsAMD)
	{
		if (maxext > 0x80000004)
		{
			CallCPUID(0x80000005, regs);
			// Replaces the line size from leaf 1. An ECX of 0x20080140 gives 64-byte lines, 1 line
			// per tag, associativity 8 and 32 KB.
			cpu->DataL1LineSize = uint8_t(regs[2] & 0xFF);
			cpu->DataL1LinesPerTag = uint8_t((regs[2] >> 8) & 0xFF);
			cpu->DataL1Associativity = uint8_t((regs[2] >> 16) & 0xFF);
			cpu->DataL1SizeKB = uint8_t(regs[2] >> 24);
		}
		if (maxext >= 0x80000001)
		{
			CallCPUID(0x80000001, regs);
			cpu->AMDStepping = regs[0] & 0x0F;
			cpu->AMDModel = (regs[0] >> 4) & 0x0F;
			cpu->AMDFamily = (regs[0] >> 8) & 0x0F;
			// Base family 15 with extended family 8 gives 23; model 1 with extended model 7 gives
			// 0x71.
			if (cpu->AMDFamily == 15)
			{
				cpu->AMDFamily += (regs[0] >> 20) & 0xFF;
				cpu->AMDModel |= ((regs[0] >> 16) & 0x0F) << 4;
			}
			cpu->AMDFeatureFlags = regs[3];
		}
	}
#endif
}

FString CPUInfoText(const CPUInfo *cpu)
{
	FString out;
	char cpustring[4 * 4 * 3 + 1];

	// The vendor is 12 characters; the record keeps room for a terminator.
	if (cpu->VendorID[0] == 0)
	{
		return out;
	}

	// The brand string often comes padded: drop leading blanks and squeeze runs of them.
	const char *f = cpu->CPUString;
	const char *fend = cpu->CPUString + sizeof(cpu->CPUString);
	char *t = cpustring;
	while (f < fend && *f == ' ') f++;
	// The bound matters as much as the zero test, since a full 48-byte name has no terminator.
	while (f < fend && *f != 0)
	{
		char c = *f++;
		// Testing t first keeps t[-1] inside the array. A trailing run still leaves one blank.
		if (c == ' ' && t > cpustring && t[-1] == ' ') continue;
		*t++ = c;
	}
	*t = 0;

	char vendor[sizeof(cpu->VendorID) + 1];
	memcpy(vendor, cpu->VendorID, sizeof(cpu->VendorID));
	vendor[sizeof(cpu->VendorID)] = 0;

	out.AppendFormat("CPU Vendor ID: %s\n", vendor);
	if (cpustring[0] != 0)
	{
		out.AppendFormat("  Name: %s\n", cpustring);
	}
	if (cpu->bIsAMD)
	{
		out.AppendFormat("  Family %d (%d), Model %d, Stepping %d\n", cpu->Family, cpu->AMDFamily, cpu->AMDModel, cpu->AMDStepping);
	}
	else
	{
		out.AppendFormat("  Family %d, Model %d, Stepping %d\n", cpu->Family, cpu->Model, cpu->Stepping);
	}
	out += "  Features:";
	if (cpu->FeatureFlags[2] & (1u << 26)) out += " SSE2";
	if (cpu->FeatureFlags[1] & (1u << 0)) out += " SSE3";
	if (cpu->FeatureFlags[1] & (1u << 9)) out += " SSSE3";
	if (cpu->FeatureFlags[1] & (1u << 19)) out += " SSE4.1";
	if (cpu->FeatureFlags[1] & (1u << 20)) out += " SSE4.2";
	// CheckCPUID sets these flags only for AMD, so other processors never list either name.
	if (cpu->AMDFeatureFlags & (1u << 31)) out += " 3DNow!";
	if (cpu->AMDFeatureFlags & (1u << 30)) out += " 3DNow!+";
	if (cpu->HyperThreading) out += " HyperThreading";
	out += "\n";
	return out;
}

void DumpCPUInfo(const CPUInfo *cpu)
{
	// The temporary string lives until Printf returns, and "%s" keeps a percent sign in the text
	// from acting as a format.
	Printf("%s", CPUInfoText(cpu).GetChars());
}
