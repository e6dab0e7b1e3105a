// Sound definitions for tests.
#include "sounddefs.h"
#include "consolecapture.h"

#include "engineerrors.h"
#include "s_playersound.h"
#include "s_sndinfo.h"
#include "w_wad.h"

namespace testsupport
{

// The catch sits inside the captured callback, so text printed before the error still reaches the
// result. Exceptions other than CRecoverableError pass through to the test.
static SoundDefsResult Run(const std::function<void()> &f)
{
	SoundDefsResult result;
	result.printed = CaptureConsole([&] {
		try
		{
			f();
		}
		catch (CRecoverableError &e)
		{
			// An empty error means success, so a missing message becomes "?".
			result.error = e.GetMessage() != nullptr ? e.GetMessage() : "?";
		}
	});
	return result;
}

SoundDefsResult LoadSoundDefs(TempDir &dir, const std::vector<MountedFile> &files, bool redefine)
{
	TArray<FString> paths;
	for (const MountedFile &f : files)
	{
		paths.Push(FString(dir.AddFile(f.name, f.image).c_str()));
	}
	Wads.DeleteAll();
	// What mounting prints is dropped; the result holds the output of the reading pass alone.
	CaptureConsole([&] { Wads.InitMultipleFiles(paths); });
	return ReloadSoundDefs(redefine);
}

SoundDefsResult LoadSoundDefs(TempDir &dir, const std::vector<ArchiveEntry> &lumps, bool redefine)
{
	return LoadSoundDefs(dir, std::vector<MountedFile>{ { "sounds.wad", BuildWad(lumps) } }, redefine);
}

SoundDefsResult ReloadSoundDefs(bool redefine)
{
	return Run([&] { S_ParseSndInfo(redefine); });
}

SoundDefsResult AddSoundDefsText(const std::string &text)
{
	return Run([&] {
		S_ReadSndInfoText("SNDINFO", text.c_str(), int(text.size()), -1);
		// These two steps end the pass and are skipped when the text raises an error.
		S_HashSounds();
		S_ShrinkPlayerSoundLists();
	});
}

void UnloadSoundDefs()
{
	S_ClearSoundData();
	SavedPlayerSounds.Clear();
	Wads.DeleteAll();
}

}
