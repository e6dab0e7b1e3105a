// A sound output for tests.
#include "recordingsound.h"

#include <algorithm>

#include "files.h"
#include "s_sound.h"

namespace testsupport
{

// Every channel record goes back to the free list, so each test starts from empty lists.
static void ClearChannels()
{
	// Each pass returns the head of the list, so the loop ends only because S_ReturnChannel
	// unlinks the record it is given.
	while (Channels != nullptr)
	{
		S_ReturnChannel(Channels);
	}
	SoundPaused = false;
	RestartEvictionsAt = 0;
}

// GSnd is saved in previous before the body replaces it, so nested outputs must be destroyed in
// reverse order of creation.
RecordingOutput::RecordingOutput()
	: previous(GSnd)
{
	ClearChannels();
	GSnd = this;
}

RecordingOutput::~RecordingOutput()
{
	ClearChannels();
	// The handles point into samples, which dies with this object; left set, they would dangle and
	// make the sounds look loaded to the next output.
	for (unsigned i = 0; i < S_sfx.Size(); ++i)
	{
		S_sfx[i].Handle.Clear();
	}
	GSnd = previous;
}

std::vector<RecordedCall> RecordingOutput::Calls(const std::string &op) const
{
	std::vector<RecordedCall> out;
	for (const RecordedCall &c : calls)
	{
		if (c.op == op)
		{
			out.push_back(c);
		}
	}
	return out;
}

int RecordingOutput::SampleId(SoundHandle handle)
{
	// The cast holds only for handles made by the two load functions here. Ids start at 1, which
	// leaves 0 free for "no sample".
	return handle.isValid() ? static_cast<RecordedSample *>(handle.data)->id : 0;
}

SoundHandle RecordingOutput::LoadSound(BYTE *data, int length)
{
	// The handle keeps the address of the new element, and a deque does not move its elements when
	// it grows at the end. The id is the size before the push plus one: with two samples loaded,
	// the next gets 3.
	samples.push_back({ int(samples.size()) + 1, false, length, 0, -1,
		std::string((const char *)data, size_t(std::min(length, 8))) });
	SoundHandle h;
	h.data = &samples.back();
	return h;
}

SoundHandle RecordingOutput::LoadSoundRaw(BYTE *data, int length, int frequency, int channels, int bits, int loopstart,
	int loopend)
{
	samples.push_back({ int(samples.size()) + 1, true, length, frequency, loopstart,
		std::string((const char *)data, size_t(std::min(length, 8))), channels, bits, loopend,
		std::string((const char *)data, size_t(length)) });
	SoundHandle h;
	h.data = &samples.back();
	return h;
}

void RecordingOutput::UnloadSound(SoundHandle)
{
	// The record stays in samples, so ids are not reused and earlier recorded calls still name the
	// right sample.
	++unloads;
}

SoundStream *RecordingOutput::OpenStream(FileReader *reader, int)
{
	// The reader is owned here even though no stream is opened.
	delete reader;
	return nullptr;
}

FISoundChannel *RecordingOutput::Start(const RecordedCall &call, FISoundChannel *reuse)
{
	// Recorded before the limit is checked, so refused starts show up too: with maxVoices 2 and
	// two voices playing, a third start is logged and returns null.
	calls.push_back(call);
	if (failAllStarts || voices.size() >= maxVoices)
	{
		return nullptr;
	}
	FSoundChan *chan;
	if (reuse != nullptr)
	{
		chan = static_cast<FSoundChan *>(reuse);
		chan->OutputChannel = this;
	}
	else
	{
		chan = S_GetChannel(this);
	}
	voices.push_back(chan);
	return chan;
}

FISoundChannel *RecordingOutput::StartSound(SoundHandle sfx, float vol, int pitch, int chanflags, FISoundChannel *reuse)
{
	RecordedCall c;
	c.op = "StartSound";
	c.sample = SampleId(sfx);
	c.volume = vol;
	c.pitch = pitch;
	c.flags = chanflags;
	c.reused = reuse != nullptr;
	return Start(c, reuse);
}

FISoundChannel *RecordingOutput::StartSound3D(SoundHandle sfx, SoundListener *listener, float vol, FRolloffInfo *rolloff,
	float distscale, int pitch, int priority, const TVector3<float> &pos, const TVector3<float> &, int channum,
	int chanflags, FISoundChannel *reuse)
{
	RecordedCall c;
	c.op = "StartSound3D";
	c.sample = SampleId(sfx);
	c.volume = vol;
	c.pitch = pitch;
	c.flags = chanflags;
	c.channum = channum;
	c.priority = priority;
	c.distscale = distscale;
	c.rolloff = *rolloff;
	c.pos = pos;
	c.reused = reuse != nullptr;
	// Copied, so a test can inspect the listener after the caller's own has changed or gone.
	lastListener = *listener;
	return Start(c, reuse);
}

void RecordingOutput::Remove(FSoundChan *chan)
{
	voices.erase(std::remove(voices.begin(), voices.end(), chan), voices.end());
}

void RecordingOutput::StopChannel(FISoundChannel *ichan)
{
	FSoundChan *chan = static_cast<FSoundChan *>(ichan);
	RecordedCall c;
	c.op = "StopChannel";
	calls.push_back(c);
	// Stopping a voice that has already ended is recorded but does not report its end a second
	// time.
	if (Playing(chan))
	{
		Remove(chan);
		S_ChannelEnded(chan);
	}
}

void RecordingOutput::Finish(FSoundChan *chan)
{
	Drop(chan, sampleLength);
}

void RecordingOutput::Drop(FSoundChan *chan, unsigned position)
{
	// The position is set and the voice removed before the end is reported, so code reacting to it
	// reads the final position and finds the voice's place free.
	SetPosition(chan, position);
	Remove(chan);
	S_ChannelEnded(chan);
}

void RecordingOutput::SetPosition(FSoundChan *chan, unsigned position)
{
	for (auto &p : positions)
	{
		if (p.first == chan)
		{
			p.second = position;
			return;
		}
	}
	positions.push_back({ chan, position });
}

bool RecordingOutput::Playing(FSoundChan *chan) const
{
	return std::find(voices.begin(), voices.end(), chan) != voices.end();
}

void RecordingOutput::ChannelVolume(FISoundChannel *, float volume)
{
	RecordedCall c;
	c.op = "ChannelVolume";
	c.volume = volume;
	calls.push_back(c);
}

unsigned int RecordingOutput::GetPosition(FISoundChannel *ichan)
{
	for (auto &p : positions)
	{
		if (p.first == ichan)
		{
			return p.second;
		}
	}
	// A channel whose position was never set reads as 0, whatever sampleLength is.
	return 0;
}

void RecordingOutput::Sync(bool sync)
{
	RecordedCall c;
	c.op = "Sync";
	c.flags = sync;
	calls.push_back(c);
}

void RecordingOutput::SetSfxPaused(bool paused, int slot)
{
	RecordedCall c;
	c.op = "SetSfxPaused";
	c.flags = paused;
	c.channum = slot;
	calls.push_back(c);
}

void RecordingOutput::DrawWaveDebug(int mode)
{
	RecordedCall c;
	c.op = "DrawWaveDebug";
	c.flags = mode;
	calls.push_back(c);
}

void RecordingOutput::SetInactive(EInactiveState inactive)
{
	RecordedCall c;
	c.op = "SetInactive";
	c.flags = inactive;
	calls.push_back(c);
}

void RecordingOutput::UpdateSoundParams3D(SoundListener *, FISoundChannel *, bool, const TVector3<float> &pos,
	const TVector3<float> &)
{
	RecordedCall c;
	c.op = "UpdateSoundParams3D";
	c.pos = pos;
	calls.push_back(c);
}

void RecordingOutput::UpdateListener(SoundListener *listener)
{
	// Leaves no entry in calls; the next StartSound3D overwrites this copy as well.
	lastListener = *listener;
}

}
