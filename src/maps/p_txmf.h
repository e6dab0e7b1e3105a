// The text map format: a map's geometry and things written as key = value blocks in one TEXTMAP
// lump. The reader fills the same level arrays as the binary loaders; custom "user_" keys of
// lines, sides and sectors are kept per object for level scripts to read back.
#ifndef __P_TXMF_H__
#define __P_TXMF_H__

#include "name.h"
#include "qstring.h"
#include "sc_man.h"
#include "tarray.h"
#include "p_setup.h"
#include "basictypes.h"

// The reading rules every text block format shares: a key, "=", a value and ";", with typed
// checks of the value. The checks report a value of the wrong type as a script message and go on.
class TXMFParserBase
{
protected:
	FScanner sc;
	FName mapNamespace;
	int namespaceMask = 0;
	FString lastQuotedValue;
	FString lastKey;			// the last key as written, for messages

	// Reads "key = value;" and returns the key. When checkblock is set and a "{" follows the key
	// instead, *isblock is set and nothing more is read.
	FName ParseKey(bool checkblock = false, bool *isblock = nullptr);
	int CheckInt(const char *key);
	double CheckFloat(const char *key);
	fixed_t CheckFixed(const char *key);
	angle_t CheckAngle(const char *key);
	bool CheckBool(const char *key);
	const char *CheckString(const char *key);
	// Sets or clears mask in a flag word of 8, 16 or 32 bits by the boolean value.
	template<class T> void Flag(T &value, int mask, const char *key)
	{
		if (CheckBool(key)) value |= T(mask);
		else value &= T(~mask);
	}
	// Passes over a top-level word the reader does not know, with its block or assignment.
	void Skip();
};

// Namespace bits of the text map reader; keys that only some namespaces know carry a mask of them.
enum
{
	NS_Tolm = 1,
	NS_Umbrane = 2,
	NS_Sorvu = 4,
	NS_Kestel = 8,
	NS_Mirsk = 16,
	NS_MirskTranslated = 32,
	NS_Pellam = 64,
};

// Reads the map's TEXTMAP into the level arrays. Fatal problems raise a recoverable error.
void P_ParseTextMap(MapData *map, FMissingTextureTracker &missingtex);

// The line specials that start a level script, and those that spawn things.
bool P_IsACSSpecial(int special);
bool P_IsThingSpecial(int special);

// One custom value of a text-map line, side or sector.
struct FTXMFKey
{
	FName Key;
	int Type;			// TXMF_Int, TXMF_Float, TXMF_String
	int IntVal;
	double FloatVal;
	FString StringVal;

	enum { TXMF_Int, TXMF_Float, TXMF_String };

	FTXMFKey &operator=(int val);
	FTXMFKey &operator=(double val);
	FTXMFKey &operator=(const FString &val);
};

// The custom values of one object, sorted by name index before lookups.
class FTXMFKeys : public TArray<FTXMFKey>
{
	bool Sorted = false;

public:
	void Sort();
	// Sorts the list if needed; null when the key is not there.
	FTXMFKey *Find(FName key);
	void MarkUnsorted() { Sorted = false; }
};

enum
{
	TXMF_Line,
	TXMF_Side,
	TXMF_Sector,
	TXMF_Thing
};

// Custom values by object kind and number: 0 when the object or the key has none.
int GetTXMFInt(int type, int index, const char *key);
fixed_t GetTXMFFixed(int type, int index, const char *key);
// The list of an object, made when it has none yet.
FTXMFKeys &P_TXMFKeysOf(int type, int index);
// Moves the custom values of lines from their block positions to their final line numbers
// (map[i] is the block position of final line i).
void P_RenumberTXMFLines(const TArray<int> &map);
void P_ClearTXMFKeys();

#endif
