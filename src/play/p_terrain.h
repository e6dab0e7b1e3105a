// Terrain types: what a floor texture is made of (liquid, floor damage, how deep feet sink,
// friction, the splash of things falling in), read from the TERRAIN lumps at start-up. Splashes
// and terrains are referred to by their index in Splashes and Terrains; entries are never removed,
// so an index stays valid until the tables are rebuilt.
#ifndef __P_TERRAIN_H__
#define __P_TERRAIN_H__

#include "basictypes.h"
#include "name.h"
#include "s_sound.h"
#include "tarray.h"
#include "textures.h"

class FArchive;
class FScanner;
struct PClass;

struct FSplashDef
{
	FName Name;
	FSoundID smallSound;
	FSoundID sound;
	const PClass *smallClass;
	const PClass *baseClass;
	const PClass *chunkClass;
	BYTE chunkXVelShift;		// 255: no random x speed
	BYTE chunkYVelShift;		// 255: no random y speed
	BYTE chunkZVelShift;
	fixed_t chunkBaseZVel;
	fixed_t smallClip;
	bool noAlert;
};

struct FTerrainDef
{
	FName Name;
	int splash;					// index in Splashes, -1 none
	int damageAmount;
	FName damageType;
	int damageTimeMask;
	fixed_t footClip;
	float stepVolume;
	int walkingStepTime;
	int runningStepTime;
	FSoundID leftStepSound;
	FSoundID rightStepSound;
	bool liquid;
	bool allowProtection;
	fixed_t friction;			// 0: the normal friction
	fixed_t moveFactor;			// 0: the normal movement factor
};

// The terrain of each texture index; 0xFFFF is none assigned.
class FTerrainTypeArray
{
public:
	TArray<WORD> Types;

	void Resize(unsigned newsize) { Types.Resize(newsize); }
	void Clear()
	{
		for (unsigned i = 0; i < Types.Size(); i++) Types[i] = 0xFFFF;
	}
	// Stores the terrain of texture index; the array grows as needed.
	void Set(int index, int value);
	// The texture's own terrain, else DefaultTerrainType.
	int operator[](FTextureID tex) const;
	int operator[](int texnum) const;
};

extern TArray<FSplashDef> Splashes;
extern TArray<FTerrainDef> Terrains;
extern FTerrainTypeArray TerrainTypes;
extern int DefaultTerrainType;

// Inline: the movement code looks up the floor terrain of every sector a moving actor touches.
inline int FTerrainTypeArray::operator[](int texnum) const
{
	// Unsigned, so that an invalid texture is simply out of range.
	if (unsigned(texnum) >= Types.Size() || Types[texnum] == 0xFFFF)
	{
		return DefaultTerrainType;
	}
	return Types[texnum];
}

inline int FTerrainTypeArray::operator[](FTextureID tex) const
{
	return (*this)[tex.GetIndex()];
}

// Builds the tables from every TERRAIN lump, in load order. Needs the textures.
void P_InitTerrainTypes();
// Reads one TERRAIN text into the tables as they are (the start-up reads every lump through it).
// Errors go through the scanner (a script error stops the parse); unknown names are printed.
void P_ParseTerrain(FScanner &sc);
// Empties the tables and adds the built-in terrain "Solid"; tablesize is the texture count plus one.
void P_ClearTerrainTypes(unsigned tablesize);

// The index of a terrain type by name, -1 when there is none.
int P_FindTerrain(FName name);
// A terrain index in an archive, as the terrain's name ("Null" for none).
void P_SerializeTerrain(FArchive &arc, int &terrainnum);

// What the movement code asks of a terrain index (any index outside the table counts as none).
fixed_t P_TerrainFootClip(int terrain);
// Inline: friction is asked for every sector a moving actor touches.
inline fixed_t P_TerrainFriction(int terrain)
{
	return terrain >= 0 && unsigned(terrain) < Terrains.Size() ? Terrains[terrain].friction : 0;
}
inline fixed_t P_TerrainMoveFactor(int terrain)
{
	return terrain >= 0 && unsigned(terrain) < Terrains.Size() ? Terrains[terrain].moveFactor : 0;
}

#endif
