// Feeds arbitrary bytes to one song reader (chosen at build time: FUZZ_MUS, FUZZ_SMF, FUZZ_HMI or
// FUZZ_XMI; or FUZZ_DETECT for the detection of song kinds, gzip included). A valid song is read to its end
// with and without looping, exported as a MIDI file, copied for capture, and streamed to a device
// that takes every block; nothing may read outside the data, hang or grow without bound.
#include <stddef.h>
#include <stdint.h>
#include <memory>

#include "i_musicinterns.h"
#include "files.h"
#include "fuzz_support.h"

// Takes every block at once and reports it played.
class FuzzMIDIDevice : public MIDIDevice
{
public:
	int Open(MidiCallback cb, void *data) override { Callback = cb; Data = data; Opened = true; return 0; }
	void Close() override { Opened = false; }
	bool IsOpen() const override { return Opened; }
	int GetTechnology() const override { return 7; }
	int SetTempo(int) override { return 0; }
	int SetTimeDiv(int) override { return 0; }
	int StreamOut(MIDIHDR *hdr) override
	{
		// Step over the block as every device does.
		const uint32_t *w = (const uint32_t *)hdr->Data, *end = w + hdr->BytesRecorded / 4;
		while (w < end) w += MIDI_EventWords(w[2]);
		Queued++;
		return 0;
	}
	int StreamOutSync(MIDIHDR *hdr) override { return StreamOut(hdr); }
	int Resume() override { return 0; }
	void Stop() override {}
	bool Pause(bool) override { return false; }

	void PlayBlocks(int n)
	{
		for (int i = 0; i < n && Queued > 0 && Opened; ++i)
		{
			Queued--;
			Callback(BLOCK_DONE, Data, 0, 0);
		}
	}

	MidiCallback Callback = nullptr;
	void *Data = nullptr;
	bool Opened = false;
	int Queued = 0;
};

static void Exercise(MIDIStreamer *song)
{
	static uint32_t block[BLOCK_WORDS];
	for (bool looping : { false, true })
	{
		song->Looping = looping;
		song->CheckCaps(looping ? 4 : 1);
		song->DoRestart();
		for (int i = 0; i < 200 && !song->CheckDone(); ++i)
		{
			uint32_t *end = song->MakeEvents(block, block + (EVENTS_PER_BLOCK - 1) * 3, BLOCK_TIME);
			for (uint32_t *w = block; w < end; w += MIDI_EventWords(w[2])) {}
		}
	}
	TArray<uint8_t> smf;
	song->CreateSMF(smf, 2);

	std::unique_ptr<MusInfo> copy(song->GetOPLDumper("unused"));

	FuzzMIDIDevice *dev = new FuzzMIDIDevice;
	song->PlayOnDevice(dev, true, 0);
	if (song->GetDevice() == dev)
	{
		dev->PlayBlocks(64);
		song->Pause();
		dev->PlayBlocks(4);
		song->Resume();
		dev->PlayBlocks(4);
	}
	song->Stop();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::QuietConsole();
	MemoryReader reader((const char *)data, long(size));
	std::unique_ptr<MusInfo> song;
#if defined(FUZZ_DETECT)
	song.reset(I_RegisterSong(new MemoryReader((const char *)data, long(size)), nullptr));
#elif defined(FUZZ_MUS)
	song.reset(new MUSSong2(reader, MIDIDEV_DEFAULT, ""));
#elif defined(FUZZ_SMF)
	song.reset(new MIDISong2(reader, MIDIDEV_DEFAULT, ""));
#elif defined(FUZZ_HMI)
	song.reset(new HMISong(reader, MIDIDEV_DEFAULT, ""));
#elif defined(FUZZ_XMI)
	song.reset(new XMISong(reader, MIDIDEV_DEFAULT, ""));
	if (song->IsValid())
	{
		XMISong *xmi = static_cast<XMISong *>(song.get());
		for (int i = 1; i < xmi->GetSongCount() && i < 4; ++i)
		{
			xmi->SetMIDISubsong(i);
			Exercise(xmi);
		}
		xmi->SetMIDISubsong(0);
	}
#else
#error define one of FUZZ_MUS, FUZZ_SMF, FUZZ_HMI, FUZZ_XMI, FUZZ_DETECT
#endif
	if (song != nullptr && song->IsValid() && song->IsMIDI())
	{
		Exercise(static_cast<MIDIStreamer *>(song.get()));
	}
	return 0;
}
