// SoundFont 2 banks as instrument fonts: the file's tables, its drum kits turned into per-key
// entries, and instruments built for a bank and program (or drum set and key) on request.
#ifndef SF2_H
#define SF2_H

#include <functional>

#include "timidity.h"
#include "tarray.h"

class FileReader;

struct SFRange
{
	uint8_t Lo, Hi;
};

struct SFPreset
{
	char Name[21];
	uint8_t LoadOrder : 7;
	uint8_t bHasGlobalZone : 1;
	uint16_t Program;
	uint16_t Bank;
	uint16_t BagIndex;
};

struct SFBag
{
	uint16_t GenIndex;
	SFRange KeyRange;
	SFRange VelRange;
	int Target;	// instrument (preset zones) or sample (instrument zones); -1 none
};

struct SFGenerator
{
	uint16_t Oper;
	int16_t Amount;
};

struct SFInst
{
	char Name[21];
	uint8_t Pad : 7;
	uint8_t bHasGlobalZone : 1;
	uint16_t BagIndex;
};

struct SFSample
{
	float *InMemoryData;
	uint32_t Start, End, StartLoop, EndLoop, SampleRate;
	uint8_t OriginalPitch;
	int8_t PitchCorrection;
	uint16_t SampleLink;
	uint16_t SampleType;
	char Name[21];
};

enum { SFST_Bad = 0x4000 };

// The combined generator values of one region.
struct SFGenComposite
{
	int16_t slot[51];
};

struct SFPerc
{
	SFPreset *Preset;
	SFGenComposite Generators;
	uint8_t DrumSet, Key;
	SFRange VelRange;
	uint16_t Sample;
	uint8_t LoadOrder;
};

class SFFile : public Timidity::FontFile
{
public:
	SFFile(const char *filename);
	~SFFile();

	Timidity::Instrument *LoadInstrument(Timidity::Renderer *song, int drum, int bank, int program) override;
	Timidity::Instrument *LoadInstrumentOrder(Timidity::Renderer *song, int order, int drum, int bank, int program) override;
	void SetOrder(int order, int drum, int bank, int program) override;
	void SetAllOrders(int order) override;

	bool FinalStructureTest();
	void CheckBags();
	void CheckZones(int start, int stop, bool instruments);
	void TranslatePercussions();
	// Both count the instrument zones they look at in visits; false once there were too many
	// (or the kits hold as many entries as they may), and translating stops.
	bool TranslatePercussionPreset(SFPreset *preset, int64_t &visits);
	bool TranslatePercussionPresetZone(SFPreset *preset, SFBag *zone, int64_t &visits);

	void SetInstrumentGenerators(SFGenComposite *composite, int start, int stop);
	void AddPresetGenerators(SFGenComposite *composite, int start, int stop, SFPreset *preset);
	void AddPresetGenerators(SFGenComposite *composite, int start, int stop, bool gen_set[]);

	Timidity::Instrument *LoadPercussion(Timidity::Renderer *song, SFPerc *perc);
	Timidity::Instrument *LoadPreset(Timidity::Renderer *song, SFPreset *preset);
	// Calls visit, in order, for every pair of a preset zone with an instrument and a zone of
	// that instrument with a sample whose key and velocity ranges overlap, until visit returns
	// false; false also when the preset has too many zones to look at (with a message).
	bool ForEachZonePair(SFPreset *preset, const std::function<bool(SFBag *, SFInst *, SFBag *)> &visit);
	void LoadSample(SFSample *sample);
	void ApplyGeneratorsToRegion(SFGenComposite *gen, SFSample *sfsamp, Timidity::Renderer *song, Timidity::Sample *sp);

	// The composite of one instrument zone under one preset zone.
	void BuildComposite(SFGenComposite *gen, SFPreset *preset, SFBag *pzone, SFInst *inst, SFBag *izone);

	SFPreset *Presets = nullptr;
	SFBag *PresetBags = nullptr;
	SFGenerator *PresetGenerators = nullptr;
	SFInst *Instruments = nullptr;
	SFBag *InstrBags = nullptr;
	SFGenerator *InstrGenerators = nullptr;
	SFSample *Samples = nullptr;
	TArray<SFPerc> Percussion;
	int MinorVersion = -1;
	long SampleDataOffset = 0;
	long SampleDataLSBOffset = 0;
	uint32_t SizeSampleData = 0;
	uint32_t SizeSampleDataLSB = 0;
	// Frames of sample data loaded so far, against the bound LoadSample keeps.
	uint64_t SampleFramesLoaded = 0;
	bool bOverlapReported = false;
	int NumPresets = 0;
	int NumPresetBags = 0;
	int NumPresetGenerators = 0;
	int NumInstruments = 0;
	int NumInstrBags = 0;
	int NumInstrGenerators = 0;
	int NumSamples = 0;
};

// Reads a whole SoundFont; null for what is not RIFF "sfbk" (silently) or is damaged (with a
// console message). The font joins the font list.
SFFile *ReadSF2(const char *filename, FileReader *f);

#endif
