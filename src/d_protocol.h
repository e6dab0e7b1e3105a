// The net command codes: every change that all nodes make at the same game tic travels as one of
// these code bytes followed by its arguments. The numbers are written into packets, demos and
// savegames, so they never change; codes not listed are unassigned (1 and 2 are the user command
// messages of the tic encoding).
#ifndef __D_PROTOCOL_H__
#define __D_PROTOCOL_H__

enum EDemoCommand
{
	DEM_SETMUSIC = 4,
	DEM_CONSOLEPRINT = 5,
	DEM_MIDPRINT = 6,
	DEM_DEMOEND = 7,			// demo bodies only
	DEM_USERINFO = 8,
	DEM_SERVERSETTING = 9,
	DEM_CHEAT = 10,
	DEM_GIVE = 11,
	DEM_CHAT = 12,
	DEM_PLAYERLEFT = 13,		// demo bodies only
	DEM_NEWMAP = 14,
	DEM_KILLSELF = 15,
	DEM_BOTJOIN = 16,
	DEM_BOTSCLEAR = 17,
	DEM_USEALLITEMS = 18,
	DEM_USEITEM = 19,
	DEM_TOGGLEPAUSE = 20,
	DEM_SAVE = 21,
	DEM_SPAWN = 26,
	DEM_FOVALL = 27,
	DEM_FOVSELF = 28,
	DEM_NEWMAPAT = 29,
	DEM_SCRIPTNUM = 32,
	DEM_SERVERFLAG = 33,
	DEM_DROPITEM = 34,
	DEM_WARPXY = 35,
	DEM_VIEWLEVEL = 36,			// centre the player's view
	DEM_SPAWNFRIEND = 37,
	DEM_DECALSPRAY = 38,
	DEM_CROUCHTOGGLE = 39,
	DEM_SCRIPTNUMALWAYS = 40,
	DEM_AUTOSAVECHECK = 41,
	DEM_AUTOSAVENOW = 42,
	DEM_MORPHTO = 43,
	DEM_SPAWNFOE = 44,
	DEM_TAKE = 47,
	DEM_CONTROLLERADD = 48,
	DEM_CONTROLLERREMOVE = 49,
	DEM_KILLBYCLASS = 50,
	DEM_SPAWNPLACED = 52,
	DEM_SPAWNFRIENDPLACED = 53,
	DEM_SPAWNFOEPLACED = 54,
	DEM_SLOTDEFAULT = 55,
	DEM_SLOTADD = 56,
	DEM_SLOTSET = 57,
	DEM_SPAWNALLY = 58,
	DEM_CONVANSWER = 59,
	DEM_CONVNULL = 60,
	DEM_CONVCLOSE = 61,
	DEM_LINESPECIAL = 62,
	DEM_PITCHLIMITS = 63,
	DEM_INTERNEXT = 64,
	DEM_SCRIPTNAMED = 65,
	DEM_OWNVIEW = 66,
	DEM_SLOTSETFOR = 67,
	DEM_REMOVEBYCLASS = 68,
	DEM_ENDGAME = 69,
};

#endif
