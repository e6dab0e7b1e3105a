// x86 processor identification. Nothing fills the global CPU at start-up, so code that consults it
// sees a processor without the optional features; CheckCPUID fills a record on request.

#ifndef M_CPU_H
#define M_CPU_H

#include <cstdint>

class FString;

struct CPUInfo
{
	char VendorID[16];			// EBX, EDX, ECX of leaf 0, then zeros
	char CPUString[48];			// the brand string
	uint8_t Stepping;
	uint8_t Model;
	uint8_t Family;
	uint8_t Type;
	uint8_t HyperThreading;
	uint32_t FeatureFlags[3];	// EBX, ECX, EDX of leaf 1
	uint32_t AMDFeatureFlags;	// EDX of leaf 0x80000001
	uint8_t AMDStepping;
	uint8_t AMDModel;
	uint8_t AMDFamily;
	uint8_t bIsAMD;
	uint8_t DataL1LineSize;
	uint8_t DataL1LinesPerTag;
	uint8_t DataL1Associativity;
	uint8_t DataL1SizeKB;
};

extern CPUInfo CPU;

// Fills cpu from the processor's identification leaves; on processors without cpuid the record
// stays clear apart from the default cache line size of 32.
void CheckCPUID(CPUInfo *cpu);
// The lines that describe the processor, empty when the record has no vendor.
FString CPUInfoText(const CPUInfo *cpu);
// Prints CPUInfoText.
void DumpCPUInfo(const CPUInfo *cpu);

#endif
