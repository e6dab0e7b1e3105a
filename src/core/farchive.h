// The serializer of savegames and level snapshots. One archive is attached to one FFile and either
// stores or loads; every serializable type has one operator<< that writes when the archive stores
// and reads when it loads, so writer and reader must make the same calls in the same order. The
// stream has no header or type tags of its own (callers keep their own version numbers).
// Numbers are big-endian and counts variable-length. Names, classes, objects and sprites are
// written in full the first time and as an index into a table afterwards; object references
// rebuild the whole graph of collected objects. Game thread only.
//
// Everything read from a stream is checked before it is used: a damaged or hostile savegame ends
// the load with a recoverable error (I_Error), never a crash or an allocation the data cannot back.
#ifndef __FARCHIVE_H__
#define __FARCHIVE_H__

#include <stdio.h>
#include <type_traits>
#include "basictypes.h"
#include "dobject.h"
#include "m_compress.h"
#include "tarray.h"

class FString;
class FName;
struct PClass;
struct PalEntry;
struct sector_t;
struct line_t;
struct vertex_t;
struct side_t;
template<class T> class TObjPtr;

// A 64-bit value that is also seen as its two 32-bit halves.
union QWORD_UNION
{
	QWORD AsOne;
	struct
	{
		DWORD Lo, Hi;
	};
};

// What the archive needs of the subsystems above the object model. Each owner installs its part
// when it starts (the members are null until then): without the player code no object is a
// player's body, without the renderer the sprite table is empty, and without a loaded level the
// level arrays do not exist.
struct FArchivePlayerOps
{
	// The number (0 ... MAXPLAYERS - 1) of the player whose body obj is, or -1: obj is an actor
	// whose player link is set and that player's body is obj itself.
	int (*PlayerNumberOf)(DObject *obj);
	// The player's current body, or null.
	DObject *(*GetBody)(int playernum);
	// Makes body the player's body.
	void (*SetBody)(int playernum, DObject *body);
	// Gives every item of body's inventory list body as its owner again.
	void (*ReclaimInventory)(DObject *body);
};
extern FArchivePlayerOps ArchivePlayerOps;

struct FArchiveSpriteOps
{
	// The size of the sprite table.
	unsigned int (*NumSprites)();
	// The sprites before the player skins added theirs; only these are matched by name.
	unsigned int (*NumStdSprites)();
	// The sprite's four name characters (not terminated), for a number below NumSprites.
	const char *(*SpriteName)(unsigned int spritenum);
};
extern FArchiveSpriteOps ArchiveSpriteOps;

// The level arrays whose element pointers are archived as indices.
enum EArchiveLevelArray
{
	ALA_Sectors,
	ALA_Lines,
	ALA_Vertexes,
	ALA_Sides,
	NUM_ARCHIVE_LEVEL_ARRAYS
};
struct FArchiveLevelArray
{
	// The current level's array, null when no level is loaded.
	void *(*Base)();
	// Its number of elements.
	unsigned int (*Count)();
	// The size of one element.
	size_t ElementSize;
};
// Map loading registers its arrays; null unregisters. The record must outlive its registration.
void SetArchiveLevelArray(EArchiveLevelArray which, const FArchiveLevelArray *array);

class FArchive
{
public:
	// An archive with empty tables and no file, attached later.
	FArchive();
	// Attaches at once.
	FArchive(FFile &file);
	// Closes the file, then frees the tables.
	virtual ~FArchive();

	FArchive(const FArchive &) = delete;
	FArchive &operator=(const FArchive &) = delete;

	// How deep object records may lie inside each other's fields (an object met first in another's
	// fields is written inside its record). Every level costs the stack a few calls, well under a
	// kilobyte even for an actor, so this many stay far within a thread's stack.
	static constexpr DWORD MaxNesting = 4096;

	// Loads when the file reads, stores otherwise. Every table starts empty; the class map and
	// the sprite map are sized for the class registry and the sprite table as they are now.
	void AttachToFile(FFile &file);
	// Closes the attached file through its own Close (which compresses a snapshot or writes a PNG
	// chunk) and forgets it. Nothing happens without a file.
	void Close();

	bool IsLoading() const
	{
		return m_Loading;
	}
	bool IsStoring() const
	{
		return m_Storing;
	}
	// A level snapshot made for, or read on, travel inside a hub. Loading: player bodies read from
	// the stream give way to the players' current bodies, which keep their inventories. Storing:
	// what lives across levels anyway (waiting console text) stays out of the snapshot.
	void SetHubTravel()
	{
		m_HubTravel = true;
	}
	bool IsHubTravel() const
	{
		return m_HubTravel;
	}

	// Raw bytes, straight to and from the file. The file raises the error when it runs out.
	virtual void Write(const void *mem, unsigned int len);
	virtual void Read(void *mem, unsigned int len);

	// Counts: 7 bits a byte from the low end, bit 7 set while more bytes follow; at most 5 bytes.
	void WriteCount(DWORD count);
	DWORD ReadCount();

	void WriteByte(BYTE val);
	void WriteInt16(WORD val);
	void WriteInt32(DWORD val);
	void WriteInt64(QWORD val);

	// A count (0 for null, else length + 1), then the characters without their NUL.
	void WriteString(const char *str);

	// A name record. Names are compared exactly, so texts differing in case are two names.
	void WriteName(const char *name);
	// The text, valid until the next name is read (the storage may move), or null.
	const char *ReadName();

	// A sprite record; a number outside the sprite table is written as sprite 0.
	void WriteSprite(int spritenum);
	int ReadSprite();

	FArchive &operator<<(BYTE &c);
	FArchive &operator<<(WORD &s);
	FArchive &operator<<(DWORD &i);
	FArchive &operator<<(unsigned long long &i);
	FArchive &operator<<(unsigned long &i);
	FArchive &operator<<(float &f);
	FArchive &operator<<(double &d);
	// An owned string allocated with new[]; loading frees the old one and makes a new one, or null.
	FArchive &operator<<(char *&str);
	// Loading a null string gives the empty string.
	FArchive &operator<<(FString &str);
	// None is written as the text "None"; a null name record loads as None.
	FArchive &operator<<(FName &n);
	// A class reference, null allowed (UserWriteClass / UserReadClass).
	FArchive &operator<<(const PClass *&info);
	FArchive &operator<<(QWORD_UNION &i)
	{
		return operator<<(i.AsOne);
	}

	FArchive &operator<<(SBYTE &c)
	{
		return operator<<((BYTE &)c);
	}
	FArchive &operator<<(SWORD &s)
	{
		return operator<<((WORD &)s);
	}
	FArchive &operator<<(SDWORD &i)
	{
		return operator<<((DWORD &)i);
	}
	FArchive &operator<<(bool &b)
	{
		BYTE c = b;
		operator<<(c);
		b = c != 0;
		return *this;
	}

	// An element of a level array as its index; null as 0xFFFFFFFF. Loading checks the index
	// against count.
	FArchive &SerializePointer(void *ptrbase, BYTE **ptr, DWORD elemSize, DWORD count = 0xFFFFFFFF);

	// Writes or reads an object reference; loading checks that the object's class is type or
	// descends from it (references to objects read before are not checked).
	FArchive &SerializeObject(DObject *&object, PClass *type);
	FArchive &WriteObject(DObject *obj);
	FArchive &ReadObject(DObject *&obj, PClass *wanttype);

	void UserWriteClass(const PClass *info);
	void UserReadClass(const PClass *&info);
	template<class T> void UserReadClass(const T *&info)
	{
		const PClass *myclass;
		UserReadClass(myclass);
		info = static_cast<const T *>(myclass);
	}

	// One entry of the name table: where the text lies in the name storage and the next entry of
	// the same hash chain.
	struct NameMap
	{
		DWORD StringStart;
		DWORD HashNext;
	};

protected:
	enum { EObjectHashSize = 137 };

	// Gives the class the next archive index and writes its record.
	DWORD WriteClass(const PClass *info);
	const PClass *ReadClass();
	const PClass *ReadClass(const PClass *wanttype);
	const PClass *ReadStoredClass(const PClass *wanttype);
	DWORD HashObject(const DObject *obj) const;
	DWORD FindObjectIndex(const DObject *obj) const;
	DWORD MapObject(const DObject *obj);
	DWORD FindName(const char *name) const;
	DWORD FindName(const char *name, unsigned int bucket) const;
	DWORD AddName(const char *name);
	// Enters a text already placed at start in the name storage.
	DWORD AddName(unsigned int start);

	bool m_Loading;
	bool m_Storing;
	bool m_HubTravel;
	FFile *m_File;

	DWORD m_ObjectCount;
	DWORD m_MaxObjectCount;
	DWORD m_ClassCount;

	// One entry per registered class: toArchive is the archive index of the class whose
	// ClassIndex is the entry's position; toCurrent the class whose archive index it is.
	struct TypeMap
	{
		const PClass *toCurrent;
		DWORD toArchive;
	};
	TArray<TypeMap> m_ClassMap;

	struct ObjectMap
	{
		const DObject *object;
		DWORD hashNext;
	};
	ObjectMap *m_ObjectMap;
	DWORD m_ObjectHash[EObjectHashSize];

	TArray<NameMap> m_Names;
	TArray<char> m_NameStorage;
	DWORD m_NameHash[EObjectHashSize];

	// Storing: sprite number -> archive index; loading: archive index -> sprite number. -1 none.
	TArray<int> m_SpriteMap;
	DWORD m_NumSprites;

	// How many object records are being written or read inside each other right now.
	DWORD m_Nesting;

private:
	void ResetTables();
	BYTE ReadByte();
	// Reads a string's count - 1 characters, growing the buffer as they arrive, so a damaged
	// count fails at the end of the data instead of allocating what it claims. Null for count 0.
	// The result is allocated with new[].
	char *ReadNewString();
	// The class map entry of a class; classes registered after the archive was attached get one.
	TypeMap &ClassEntry(const PClass *info);
	void GrowClassMap(unsigned int size);
	// Creates a new object of a class read from the stream, refusing a class that has no layout.
	DObject *CreateObject(const PClass *type);
	void SerializeContents(DObject *obj);
};

// An archive whose bytes form one chunk of a PNG file (the savegame's data chunks).
class FPNGChunkArchive : public FArchive
{
public:
	// Stores; the chunk is appended at the stream's position when the archive closes.
	FPNGChunkArchive(FILE *file, DWORD chunkid);
	// Loads the chunk's data, which begins at the stream's position.
	FPNGChunkArchive(FILE *file, DWORD chunkid, DWORD chunklen);
	~FPNGChunkArchive();

private:
	FPNGChunkFile Chunk;
};

// Four bytes: alpha, red, green, blue.
FArchive &operator<<(FArchive &arc, PalEntry &p);

// Pointers into the current level's arrays, as indices (see SetArchiveLevelArray).
FArchive &operator<<(FArchive &arc, sector_t *&sec);
FArchive &operator<<(FArchive &arc, const sector_t *&sec);
FArchive &operator<<(FArchive &arc, line_t *&line);
FArchive &operator<<(FArchive &arc, vertex_t *&vert);
FArchive &operator<<(FArchive &arc, side_t *&side);

// A pointer to a collected object, loaded only as an object of T or a descendant. (Pointers of
// other kinds have their own operators, which are chosen before this one.)
template<class T>
inline FArchive &operator<<(FArchive &arc, T *&object)
{
	static_assert(std::is_base_of<DObject, T>::value, "only pointers to collected objects are archived as objects");
	return arc.SerializeObject(reinterpret_cast<DObject *&>(object), RUNTIME_CLASS(T));
}

template<class T>
inline FArchive &operator<<(FArchive &arc, TObjPtr<T> &object)
{
	return arc.SerializeObject(reinterpret_cast<DObject *&>(*&object), RUNTIME_CLASS(T));
}

// The element count, then each element in order. Loading grows the array as elements arrive, so a
// damaged count fails at the end of the data instead of allocating what it claims.
template<class T, class TT>
inline FArchive &operator<<(FArchive &arc, TArray<T, TT> &self)
{
	if (arc.IsStoring())
	{
		arc.WriteCount(self.Size());
		for (unsigned int i = 0; i < self.Size(); ++i)
		{
			arc << self[i];
		}
	}
	else
	{
		DWORD count = arc.ReadCount();
		if (count < self.Size())
		{
			self.Resize(count);
		}
		for (DWORD i = 0; i < count; ++i)
		{
			if (i == self.Size())
			{
				self.Resize(i + 1);
			}
			arc << self[i];
		}
	}
	return arc;
}

#endif
