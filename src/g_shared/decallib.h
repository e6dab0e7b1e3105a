// The decal definitions of the loaded data.
#ifndef __DECALLIB_H__
#define __DECALLIB_H__

class FDecalLib
{
public:
	// Reads every DECALDEF lump.
	void ReadAllDecals();
};

extern FDecalLib DecalLibrary;

#endif
