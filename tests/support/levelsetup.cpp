// A game ready for the real level set-up (see levelsetup.h).
#include "levelsetup.h"

#include "consolecapture.h"
#include "definitions.h"
#include "mapbuilder.h"
#include "texturefixture.h"
#include "translator.h"
#include "zipbuilder.h"

#include "d_player.h"
#include "engineerrors.h"
#include "gamestat.h"
#include "g_game.h"
#include "g_level.h"
#include "gi.h"
#include "info.h"
#include "p_setup.h"
#include "textures.h"
#include "w_wad.h"
#include "xlat.h"

namespace testsupport
{

// Loads the definitions first and gives up with error set and ok false when they fail; ok turns
// true only after the last step.
GameLevel::GameLevel(const std::string &resourcesdir, const std::string &decorate, const char *playerclass,
	const std::string &internal)
	: resources(resourcesdir)
{
	LoadedDefinitions loaded = LoadDefinitionsFrom(resources, { decorate }, internal, {});
	if (!loaded.ok)
	{
		error = loaded.error + loaded.printed;
		return;
	}
	TolmEdMap.Clear();
	FActorInfo::StaticSetActorNums();
	for (int i = 0; i < 4; ++i)
	{
		// Set after StaticSetActorNums, so these starts replace whatever classes held the numbers
		// 1 to 4 and 11.
		TolmEdMap[1 + i] = FTolmEdEntry{ nullptr, short(SMT_Player1Start + i), 0, { 0, 0, 0, 0, 0 } };
	}
	TolmEdMap[11] = FTolmEdEntry{ nullptr, SMT_DeathmatchStart, 0, { 0, 0, 0, 0, 0 } };

	gameinfo.gametype = GAME_Tolm;
	// The class list is cut to the test's class before SetupPlayerClasses builds from it.
	gameinfo.PlayerClasses.Clear();
	gameinfo.PlayerClasses.Push(FName(playerclass));
	SetupPlayerClasses();
	AllSkills.Clear();
	FSkillInfo skill;
	skill.Name = "normal";
	skill.SpawnFilter = 4;
	AllSkills.Push(skill);
	// Index of the one skill just pushed.
	gameskill = 0;
	level = FLevelLocals();

	TexMan.Init();
	for (const char *flat : { "FLOOR0", "CEIL0" })
	{
		TexMan.AddTexture(NewSolidTexture(flat, TEXUSE_Flat, 64, 64));
	}
	TexMan.AddTexture(NewSolidTexture("WALL0", TEXUSE_Wall, 64, 128));

	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = false;
	}
	playeringame[0] = true;
	players[0].playerState = PST_ENTER;
	consoleplayer = 0;
	deathmatch = 0;
	multiplayer = false;
	ForceNodeBuild = false;
	ok = true;
}

// Also runs after a constructor that gave up early. The level goes first, while the textures and
// WADs it was set up from are still there.
GameLevel::~GameLevel()
{
	P_FreeLevelData();
	for (int i = 0; i < MAXPLAYERS; ++i)
	{
		players[i] = player_t();
		playeringame[i] = false;
	}
	deathmatch = 0;
	AllSkills.Clear();
	TexMan.DeleteAll();
	Wads.DeleteAll();
	gameinfo.gametype = 0;
	level = FLevelLocals();
}

std::string GameLevel::Setup(const std::vector<std::string> &images, const char *mapname, int position)
{
	// A second Setup must not start with the translation of the map before it.
	P_ClearTranslator();
	std::vector<std::string> all = images;
	// The engine's translators, which classic maps load.
	std::vector<ZipEntry> files;
	for (const ArchiveEntry &lump : TranslatorResources(resources))
	{
		files.push_back(MakeZipEntry(lump.name, lump.data));
	}
	// Placed first, the translators are mounted as map0.pk3 and the caller's images follow from
	// map1 on.
	all.insert(all.begin(), BuildZip(files));
	MountWads(dir, all);
	std::string err;
	// The error is caught inside the captured call, so what was printed before it still reaches
	// output. Other exceptions are not handled here.
	output = CaptureConsole([&] {
		try
		{
			level.MapName = mapname;
			P_SetupLevel(mapname, position);
		}
		catch (CRecoverableError &e)
		{
			err = e.GetMessage() ? e.GetMessage() : "";
		}
	});
	return err;
}

}
