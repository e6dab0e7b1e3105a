// The parts of a level archive that belong to the map and the players: thinkers, the changing map
// data (sectors, lines, sides, sound zones), polyobjects, the automap's drawn subsectors, the
// players and the sounds. Each function writes or reads as the archive says; the order of calls
// is the format, so writer and reader make the same calls.
#ifndef __P_SAVEG_H__
#define __P_SAVEG_H__

class FArchive;

void P_SerializeThinkers(FArchive &arc, bool hubLoad);
void P_SerializeWorld(FArchive &arc);
void P_SerializePolyobjs(FArchive &arc);
void P_SerializeSubsectors(FArchive &arc);
// skipload: the saved player records are read but not applied (a hub map's snapshot read while
// the travelling players keep their own).
void P_SerializePlayers(FArchive &arc, bool skipload);
void P_SerializeSounds(FArchive &arc);

#endif
