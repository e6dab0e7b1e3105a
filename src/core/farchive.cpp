// The archive serializer of savegames and level snapshots.

#include <string.h>
#include <memory>

#include <stdint.h>

#include "farchive.h"
#include "templates.h"
#include "printing.h"
#include "c_dispatch.h"
#include "dobject.h"
#include "dobjtype.h"
#include "errorexits.h"
#include "m_alloc.h"
#include "name.h"
#include "objptrfix.h"
#include "qstring.h"
#include "palentry.h"

// The first byte of each record.
enum
{
	NewObjectWithOldClass = 1,		// class index, then the object's contents
	NewObjectWithNewClass = 2,		// class record, then the object's contents
	OldObject = 3,					// object index
	NullObject = 4,
	NewPlayerWithOldClass = 5,		// player number, class index, contents
	NewPlayerWithNewClass = 6,		// player number, class record, contents
	M1Object = 0x2C,				// the all-ones pointer

	NewSprite = 0x0B,				// four name bytes, the writer's sprite number
	OldSprite = 0x0C,				// archive sprite index

	NewName = 0x1B,					// string
	OldName = 0x1C,					// name index
	NilName = 0x21,

	OldClassReference = 0,			// user class reference: class index
	NewClassReference = 1,			// class record
	NullClassReference = 2,
};

static const DWORD NoIndex = 0xFFFFFFFF;
static DObject *const M1Pointer = reinterpret_cast<DObject *>(~uintptr_t(0));
// The loading archive whose next object reference may be the all-ones marker.
static const FArchive *AllOnesAllowedFor;

void AllowAllOnesOnce(FArchive &arc)
{
	AllOnesAllowedFor = arc.IsLoading() ? &arc : nullptr;
}

// The player slots a player number read from a stream may name.
static const int ArchiveMaxPlayers = 8;
// Strings and names are read in pieces of this size, so memory follows the data actually present.
static const unsigned int ReadPiece = 4096;

FArchivePlayerOps ArchivePlayerOps;
FArchiveSpriteOps ArchiveSpriteOps;
static const FArchiveLevelArray *LevelArrays[NUM_ARCHIVE_LEVEL_ARRAYS];

void SetArchiveLevelArray(EArchiveLevelArray which, const FArchiveLevelArray *array)
{
	if (unsigned(which) < NUM_ARCHIVE_LEVEL_ARRAYS)
	{
		LevelArrays[which] = array;
	}
}

static unsigned int NumSprites()
{
	return ArchiveSpriteOps.NumSprites != nullptr ? ArchiveSpriteOps.NumSprites() : 0;
}

//==========================================================================
//
// Construction, files and tables
//
//==========================================================================

FArchive::FArchive()
	: m_Loading(false), m_Storing(false), m_HubTravel(false), m_File(nullptr),
	  m_ObjectCount(0), m_MaxObjectCount(0), m_ClassCount(0), m_ObjectMap(nullptr), m_NumSprites(0),
	  m_Nesting(0)
{
	memset(m_ObjectHash, 0xFF, sizeof(m_ObjectHash));
	memset(m_NameHash, 0xFF, sizeof(m_NameHash));
}

FArchive::FArchive(FFile &file)
	: FArchive()
{
	AttachToFile(file);
}

FArchive::~FArchive()
{
	Close();
	M_Free(m_ObjectMap);
}

void FArchive::AttachToFile(FFile &file)
{
	m_File = &file;
	m_Loading = file.Mode() == FFile::EReading;
	m_Storing = !m_Loading;
	ResetTables();
}

void FArchive::ResetTables()
{
	m_HubTravel = false;

	m_ClassMap.Resize(PClass::m_Types.Size());
	for (unsigned int i = 0; i < m_ClassMap.Size(); ++i)
	{
		m_ClassMap[i].toCurrent = nullptr;
		m_ClassMap[i].toArchive = NoIndex;
	}
	m_ClassCount = 0;

	m_ObjectCount = 0;
	m_Nesting = 0;
	memset(m_ObjectHash, 0xFF, sizeof(m_ObjectHash));

	m_Names.Clear();
	m_NameStorage.Clear();
	memset(m_NameHash, 0xFF, sizeof(m_NameHash));

	m_SpriteMap.Resize(NumSprites());
	for (unsigned int i = 0; i < m_SpriteMap.Size(); ++i)
	{
		m_SpriteMap[i] = -1;
	}
	m_NumSprites = 0;
}

void FArchive::Close()
{
	if (m_File != nullptr)
	{
		FFile *file = m_File;
		m_File = nullptr;
		file->Close();
		DPrintf("Processed %u objects\n", m_ObjectCount);
	}
}

void FArchive::Write(const void *mem, unsigned int len)
{
	m_File->Write(mem, len);
}

void FArchive::Read(void *mem, unsigned int len)
{
	m_File->Read(mem, len);
}

//==========================================================================
//
// Numbers, counts and strings
//
//==========================================================================

void FArchive::WriteByte(BYTE val)
{
	Write(&val, 1);
}

void FArchive::WriteInt16(WORD val)
{
	BYTE out[2] = { BYTE(val >> 8), BYTE(val) };
	Write(out, 2);
}

void FArchive::WriteInt32(DWORD val)
{
	BYTE out[4] = { BYTE(val >> 24), BYTE(val >> 16), BYTE(val >> 8), BYTE(val) };
	Write(out, 4);
}

void FArchive::WriteInt64(QWORD val)
{
	BYTE out[8];
	for (int i = 0; i < 8; ++i)
	{
		out[i] = BYTE(val >> (56 - 8 * i));
	}
	Write(out, 8);
}

BYTE FArchive::ReadByte()
{
	BYTE val;
	Read(&val, 1);
	return val;
}

void FArchive::WriteCount(DWORD count)
{
	BYTE out[5];
	int len = 0;
	do
	{
		out[len] = BYTE(count & 0x7F);
		count >>= 7;
		if (count != 0)
		{
			out[len] |= 0x80;
		}
		++len;
	} while (count != 0);
	Write(out, len);
}

DWORD FArchive::ReadCount()
{
	DWORD count = 0;
	for (int i = 0;; ++i)
	{
		BYTE in = ReadByte();
		// The fifth byte holds only the top four bits and ends the count.
		if (i == 4 && (in & 0xF0) != 0)
		{
			I_Error("Count in archive is longer than 32 bits\n");
		}
		count |= DWORD(in & 0x7F) << (7 * i);
		if (!(in & 0x80))
		{
			return count;
		}
	}
}

void FArchive::WriteString(const char *str)
{
	if (str == nullptr)
	{
		WriteCount(0);
	}
	else
	{
		DWORD len = DWORD(strlen(str));
		WriteCount(len + 1);
		Write(str, len);
	}
}

char *FArchive::ReadNewString()
{
	DWORD count = ReadCount();
	if (count == 0)
	{
		return nullptr;
	}
	DWORD len = count - 1;
	DWORD room = len < ReadPiece ? len : ReadPiece;
	char *str = new char[room + 1];
	try
	{
		DWORD have = 0;
		while (have < len)
		{
			DWORD piece = len - have < ReadPiece ? len - have : ReadPiece;
			if (have + piece > room)
			{
				DWORD grown = room <= len / 2 ? room * 2 : len;
				if (grown < have + piece)
				{
					grown = have + piece;
				}
				char *bigger = new char[size_t(grown) + 1];
				memcpy(bigger, str, have);
				delete[] str;
				str = bigger;
				room = grown;
			}
			Read(str + have, piece);
			have += piece;
		}
	}
	catch (...)
	{
		delete[] str;
		throw;
	}
	str[len] = '\0';
	return str;
}

FArchive &FArchive::operator<<(BYTE &c)
{
	if (m_Storing)
	{
		Write(&c, 1);
	}
	else
	{
		Read(&c, 1);
	}
	return *this;
}

FArchive &FArchive::operator<<(WORD &s)
{
	if (m_Storing)
	{
		WriteInt16(s);
	}
	else
	{
		BYTE in[2];
		Read(in, 2);
		s = WORD((in[0] << 8) | in[1]);
	}
	return *this;
}

FArchive &FArchive::operator<<(DWORD &i)
{
	if (m_Storing)
	{
		WriteInt32(i);
	}
	else
	{
		BYTE in[4];
		Read(in, 4);
		i = (DWORD(in[0]) << 24) | (DWORD(in[1]) << 16) | (DWORD(in[2]) << 8) | DWORD(in[3]);
	}
	return *this;
}

FArchive &FArchive::operator<<(unsigned long long &i)
{
	if (m_Storing)
	{
		WriteInt64(i);
	}
	else
	{
		BYTE in[8];
		Read(in, 8);
		unsigned long long val = 0;
		for (int j = 0; j < 8; ++j)
		{
			val = (val << 8) | in[j];
		}
		i = val;
	}
	return *this;
}

FArchive &FArchive::operator<<(unsigned long &i)
{
	static_assert(sizeof(unsigned long) == 8, "unsigned long is the 64-bit form here");
	unsigned long long val = i;
	operator<<(val);
	i = (unsigned long)val;
	return *this;
}

FArchive &FArchive::operator<<(float &f)
{
	DWORD bits;
	static_assert(sizeof(bits) == sizeof(f), "float is 32 bits");
	memcpy(&bits, &f, 4);
	operator<<(bits);
	memcpy(&f, &bits, 4);
	return *this;
}

FArchive &FArchive::operator<<(double &d)
{
	unsigned long long bits;
	static_assert(sizeof(bits) == sizeof(d), "double is 64 bits");
	memcpy(&bits, &d, 8);
	operator<<(bits);
	memcpy(&d, &bits, 8);
	return *this;
}

FArchive &FArchive::operator<<(char *&str)
{
	if (m_Storing)
	{
		WriteString(str);
	}
	else
	{
		char *newstr = ReadNewString();
		delete[] str;
		str = newstr;
	}
	return *this;
}

FArchive &FArchive::operator<<(FString &str)
{
	if (m_Storing)
	{
		WriteString(str.GetChars());
	}
	else
	{
		std::unique_ptr<char[]> text(ReadNewString());
		str = text != nullptr ? text.get() : "";
	}
	return *this;
}

//==========================================================================
//
// Names
//
//==========================================================================

FArchive &FArchive::operator<<(FName &n)
{
	if (m_Storing)
	{
		WriteName(n.GetChars());
	}
	else
	{
		const char *text = ReadName();
		n = text != nullptr ? FName(text) : FName(NAME_None);
	}
	return *this;
}

void FArchive::WriteName(const char *name)
{
	if (name == nullptr)
	{
		WriteByte(NilName);
		return;
	}
	DWORD index = FindName(name);
	if (index != NoIndex)
	{
		WriteByte(OldName);
		WriteCount(index);
	}
	else
	{
		AddName(name);
		WriteByte(NewName);
		WriteString(name);
	}
}

const char *FArchive::ReadName()
{
	BYTE id = ReadByte();
	if (id == NilName)
	{
		return nullptr;
	}
	if (id == OldName)
	{
		DWORD index = ReadCount();
		if (index >= m_Names.Size())
		{
			I_Error("Name %u has not been read yet\n", index);
		}
		return &m_NameStorage[m_Names[index].StringStart];
	}
	if (id == NewName)
	{
		DWORD count = ReadCount();
		if (count == 0)
		{
			I_Error("Expected a name but got something else\n");
		}
		DWORD len = count - 1;
		unsigned int start = m_NameStorage.Size();
		if (uint64_t(start) + len + 1 > NoIndex)
		{
			I_Error("Too much name text in archive\n");
		}
		// Read in pieces: the storage grows only as far as the data really goes.
		for (DWORD have = 0; have < len;)
		{
			DWORD piece = len - have < ReadPiece ? len - have : ReadPiece;
			unsigned int at = m_NameStorage.Reserve(piece);
			Read(&m_NameStorage[at], piece);
			have += piece;
		}
		m_NameStorage.Push('\0');
		AddName(start);
		return &m_NameStorage[start];
	}
	I_Error("Expected a name but got something else\n");
}

DWORD FArchive::FindName(const char *name) const
{
	return FindName(name, MakeKey(name) % EObjectHashSize);
}

DWORD FArchive::FindName(const char *name, unsigned int bucket) const
{
	for (DWORD map = m_NameHash[bucket]; map != NoIndex; map = m_Names[map].HashNext)
	{
		if (strcmp(name, &m_NameStorage[m_Names[map].StringStart]) == 0)
		{
			return map;
		}
	}
	return NoIndex;
}

DWORD FArchive::AddName(const char *name)
{
	DWORD index = FindName(name);
	if (index != NoIndex)
	{
		return index;
	}
	size_t len = strlen(name) + 1;
	unsigned int start = m_NameStorage.Reserve(unsigned(len));
	memcpy(&m_NameStorage[start], name, len);
	return AddName(start);
}

DWORD FArchive::AddName(unsigned int start)
{
	unsigned int hash = MakeKey(&m_NameStorage[start]) % EObjectHashSize;
	NameMap entry;
	entry.StringStart = start;
	entry.HashNext = m_NameHash[hash];
	DWORD index = m_Names.Push(entry);
	m_NameHash[hash] = index;
	return index;
}

//==========================================================================
//
// Classes
//
//==========================================================================

void FArchive::GrowClassMap(unsigned int size)
{
	unsigned int old = m_ClassMap.Size();
	if (size > old)
	{
		m_ClassMap.Resize(size);
		for (unsigned int i = old; i < size; ++i)
		{
			m_ClassMap[i].toCurrent = nullptr;
			m_ClassMap[i].toArchive = NoIndex;
		}
	}
}

FArchive::TypeMap &FArchive::ClassEntry(const PClass *info)
{
	unsigned int index = info->ClassIndex;
	if (index >= m_ClassMap.Size())
	{
		GrowClassMap(PClass::m_Types.Size() > index ? PClass::m_Types.Size() : index + 1);
	}
	return m_ClassMap[index];
}

DWORD FArchive::WriteClass(const PClass *info)
{
	if (m_ClassCount >= PClass::m_Types.Size())
	{
		I_Error("Too many unique classes have been written.\nOnly %u were registered\n", PClass::m_Types.Size());
	}
	GrowClassMap(PClass::m_Types.Size());
	TypeMap &entry = ClassEntry(info);
	if (entry.toArchive != NoIndex)
	{
		I_Error("Attempt to write '%s' twice.\n", info->TypeName.GetChars());
	}
	entry.toArchive = m_ClassCount;
	m_ClassMap[m_ClassCount].toCurrent = info;
	WriteString(info->TypeName.GetChars());
	return m_ClassCount++;
}

const PClass *FArchive::ReadClass()
{
	if (m_ClassCount >= PClass::m_Types.Size())
	{
		I_Error("Too many unique classes have been read.\nOnly %u were registered\n", PClass::m_Types.Size());
	}
	GrowClassMap(PClass::m_Types.Size());
	std::unique_ptr<char[]> typeName(ReadNewString());
	if (typeName != nullptr)
	{
		// Only a name that exists can be a class: no name is created for the text.
		FName zaname(typeName.get(), true);
		if (zaname != NAME_None)
		{
			for (unsigned int i = PClass::m_Types.Size(); i-- > 0;)
			{
				const PClass *type = PClass::m_Types[i];
				if (type != nullptr && type->TypeName == zaname)
				{
					ClassEntry(type).toArchive = m_ClassCount;
					m_ClassMap[m_ClassCount].toCurrent = type;
					m_ClassCount++;
					return type;
				}
			}
		}
	}
	I_Error("Unknown class '%s'\n", typeName != nullptr ? typeName.get() : "");
}

static void CheckClass(const PClass *type, const PClass *wanttype)
{
	if (!type->IsDescendantOf(wanttype))
	{
		I_Error("Expected to extract an object of type '%s'.\nFound one of type '%s' instead.\n",
			wanttype->TypeName.GetChars(), type->TypeName.GetChars());
	}
}

const PClass *FArchive::ReadClass(const PClass *wanttype)
{
	const PClass *type = ReadClass();
	CheckClass(type, wanttype);
	return type;
}

const PClass *FArchive::ReadStoredClass(const PClass *wanttype)
{
	DWORD index = ReadCount();
	if (index >= m_ClassCount)
	{
		I_Error("Class reference too high (%u; max is %u)\n", index, m_ClassCount);
	}
	const PClass *type = m_ClassMap[index].toCurrent;
	CheckClass(type, wanttype);
	return type;
}

void FArchive::UserWriteClass(const PClass *info)
{
	if (info == nullptr)
	{
		WriteByte(NullClassReference);
		return;
	}
	DWORD index = ClassEntry(info).toArchive;
	if (index == NoIndex)
	{
		WriteByte(NewClassReference);
		WriteClass(info);
	}
	else
	{
		WriteByte(OldClassReference);
		WriteCount(index);
	}
}

void FArchive::UserReadClass(const PClass *&info)
{
	BYTE newclass = ReadByte();
	switch (newclass)
	{
	case OldClassReference:
	{
		DWORD index = ReadCount();
		if (index >= m_ClassCount)
		{
			I_Error("Class reference too high (%u; max is %u)\n", index, m_ClassCount);
		}
		info = m_ClassMap[index].toCurrent;
		break;
	}
	case NewClassReference:
		info = ReadClass();
		break;
	case NullClassReference:
		info = nullptr;
		break;
	default:
		I_Error("Unknown class type %d in archive.\n", newclass);
	}
}

FArchive &FArchive::operator<<(const PClass *&info)
{
	if (m_Storing)
	{
		UserWriteClass(info);
	}
	else
	{
		UserReadClass(info);
	}
	return *this;
}

//==========================================================================
//
// Objects
//
//==========================================================================

DWORD FArchive::HashObject(const DObject *obj) const
{
	return DWORD(uintptr_t(obj) % EObjectHashSize);
}

DWORD FArchive::FindObjectIndex(const DObject *obj) const
{
	for (DWORD index = m_ObjectHash[HashObject(obj)]; index != NoIndex; index = m_ObjectMap[index].hashNext)
	{
		if (m_ObjectMap[index].object == obj)
		{
			return index;
		}
	}
	return NoIndex;
}

DWORD FArchive::MapObject(const DObject *obj)
{
	if (m_ObjectCount >= m_MaxObjectCount)
	{
		if (m_MaxObjectCount >= 0x40000000)
		{
			I_Error("Too many objects in archive\n");
		}
		DWORD newmax = m_MaxObjectCount == 0 ? 1024 : m_MaxObjectCount * 2;
		m_ObjectMap = (ObjectMap *)M_Realloc(m_ObjectMap, sizeof(ObjectMap) * size_t(newmax));
		for (DWORD i = m_MaxObjectCount; i < newmax; ++i)
		{
			m_ObjectMap[i].object = nullptr;
			m_ObjectMap[i].hashNext = NoIndex;
		}
		m_MaxObjectCount = newmax;
	}
	DWORD index = m_ObjectCount++;
	DWORD hash = HashObject(obj);
	m_ObjectMap[index].object = obj;
	m_ObjectMap[index].hashNext = m_ObjectHash[hash];
	m_ObjectHash[hash] = index;
	return index;
}

// Sets every field of the object's pointer list to null.
static void ClearPointerFields(DObject *obj)
{
	PClass *info = obj->GetClass();
	if (info->FlatPointers == nullptr)
	{
		info->BuildFlatPointers();
	}
	for (const size_t *offsets = info->FlatPointers; *offsets != PCLASS_POINTERS_END; ++offsets)
	{
		*(DObject **)((BYTE *)obj + *offsets) = nullptr;
	}
}

// An object whose record fails to read is left pointing at nothing.
void FArchive::SerializeContents(DObject *obj)
{
	// Each object met first inside another's fields is written and read inside its record, one
	// call deeper. A stream of records nested without end must fail here, not run out of stack;
	// the writer stops at the same depth, so it never makes a stream the reader refuses.
	TNestingGuard<DWORD> nesting(m_Nesting);
	try
	{
		if (m_Nesting > MaxNesting)
		{
			I_Error("Objects in archive are nested more than %u deep\n", MaxNesting);
		}
		obj->SerializeUserVars(*this);
		obj->Serialize(*this);
		obj->CheckIfSerialized();
	}
	catch (...)
	{
		if (!m_Storing)
		{
			// A record cut short leaves links that do not hold: an actor naming a first item
			// that does not know its owner yet, or an object of the wrong kind. The clean-up
			// destroys this object with the others the read made, some of which may be freed
			// before it, so its destruction must find nothing to walk.
			ClearPointerFields(obj);
		}
		throw;
	}
}

DObject *FArchive::CreateObject(const PClass *type)
{
	// A class the definitions only referred to has no layout to build an object from.
	if (type->Size == 0xFFFFFFFF || type->ConstructNative == nullptr)
	{
		I_Error("Class '%s' in archive cannot be created\n", type->TypeName.GetChars());
	}
	return type->CreateNew();
}

// A damaged file may point a field at an object of another kind than the record it read, which
// would then be used as the kind the field holds. The field keeps what it held.
static void CheckReferenceKind(DObject *found, const PClass *wanttype)
{
	if (found != nullptr && wanttype != nullptr && !found->IsKindOf(wanttype))
	{
		I_Error("Object reference to a %s where a %s belongs\n", found->GetClass()->TypeName.GetChars(),
			wanttype->TypeName.GetChars());
	}
}

FArchive &FArchive::SerializeObject(DObject *&object, PClass *type)
{
	if (m_Storing)
	{
		return WriteObject(object);
	}
	return ReadObject(object, type);
}

FArchive &FArchive::WriteObject(DObject *obj)
{
	if (obj == M1Pointer)
	{
		WriteByte(M1Object);
		return *this;
	}
	if (obj == nullptr || (obj->ObjectFlags & OF_EuthanizeMe))
	{
		WriteByte(NullObject);
		return *this;
	}
	const PClass *type = RUNTIME_TYPE(obj);
	if (type == RUNTIME_CLASS(DObject))
	{
		// Plain objects hold nothing worth keeping.
		WriteByte(NullObject);
		return *this;
	}

	int player = ArchivePlayerOps.PlayerNumberOf != nullptr ? ArchivePlayerOps.PlayerNumberOf(obj) : -1;
	DWORD classIndex = ClassEntry(type).toArchive;
	if (classIndex == NoIndex)
	{
		if (player >= 0)
		{
			WriteByte(NewPlayerWithNewClass);
			WriteByte(BYTE(player));
		}
		else
		{
			WriteByte(NewObjectWithNewClass);
		}
		WriteClass(type);
	}
	else
	{
		DWORD index = FindObjectIndex(obj);
		if (index != NoIndex)
		{
			WriteByte(OldObject);
			WriteCount(index);
			return *this;
		}
		if (player >= 0)
		{
			WriteByte(NewPlayerWithOldClass);
			WriteByte(BYTE(player));
		}
		else
		{
			WriteByte(NewObjectWithOldClass);
		}
		WriteCount(classIndex);
	}
	// In the table before its contents, so references back to it become index records.
	MapObject(obj);
	SerializeContents(obj);
	return *this;
}

FArchive &FArchive::ReadObject(DObject *&obj, PClass *wanttype)
{
	// The permission covers this reference alone, not the fields of an object read inside it.
	const bool allOnesAllowed = AllOnesAllowedFor == this;
	AllOnesAllowedFor = nullptr;
	BYTE objHead = ReadByte();
	switch (objHead)
	{
	case NullObject:
		obj = nullptr;
		break;

	case M1Object:
		if (!allOnesAllowed)
		{
			I_Error("An object reference in the archive is no object\n");
		}
		obj = M1Pointer;
		break;

	case OldObject:
	{
		DWORD index = ReadCount();
		if (index >= m_ObjectCount)
		{
			I_Error("Object reference too high (%u; max is %u)\n", index, m_ObjectCount);
		}
		DObject *found = const_cast<DObject *>(m_ObjectMap[index].object);
		CheckReferenceKind(found, wanttype);
		obj = found;
		break;
	}

	case NewPlayerWithOldClass:
	case NewPlayerWithNewClass:
	{
		int playerNum = ReadByte();
		const PClass *type;
		if (!m_HubTravel)
		{
			// Outside hub travel a player's body is read like any other object.
			type = objHead == NewPlayerWithNewClass ? ReadClass(wanttype) : ReadStoredClass(wanttype);
			obj = CreateObject(type);
			MapObject(obj);
			SerializeContents(obj);
			break;
		}
		if (playerNum >= ArchiveMaxPlayers)
		{
			I_Error("Player %d in archive does not exist\n", playerNum);
		}
		type = objHead == NewPlayerWithNewClass ? ReadClass(wanttype) : ReadStoredClass(wanttype);
		DObject *body = ArchivePlayerOps.GetBody != nullptr ? ArchivePlayerOps.GetBody(playerNum) : nullptr;
		// The current body is what the field will hold, whatever class the record names.
		CheckReferenceKind(body, wanttype);
		DObject *tempobj = CreateObject(type);
		// Later references to this body resolve to the one the player has now.
		MapObject(body != nullptr ? body : tempobj);
		SerializeContents(tempobj);
		if (body != nullptr)
		{
			// The items read with the temporary body named the current one as their owner
			// through the table; give them back so they go with it.
			if (ArchivePlayerOps.ReclaimInventory != nullptr)
			{
				ArchivePlayerOps.ReclaimInventory(tempobj);
			}
			tempobj->Destroy();
			obj = body;
		}
		else
		{
			obj = tempobj;
			if (ArchivePlayerOps.SetBody != nullptr)
			{
				ArchivePlayerOps.SetBody(playerNum, tempobj);
			}
		}
		break;
	}

	case NewObjectWithOldClass:
	case NewObjectWithNewClass:
	{
		const PClass *type = objHead == NewObjectWithNewClass ? ReadClass(wanttype) : ReadStoredClass(wanttype);
		obj = CreateObject(type);
		MapObject(obj);
		SerializeContents(obj);
		break;
	}

	default:
		I_Error("Unknown object code (%d) in archive\n", objHead);
	}
	return *this;
}

//==========================================================================
//
// Sprites
//
//==========================================================================

void FArchive::WriteSprite(int spritenum)
{
	unsigned int numsprites = NumSprites();
	if (unsigned(spritenum) >= numsprites)
	{
		spritenum = 0;
	}
	// The sprite table may have grown since the archive was attached.
	if (unsigned(spritenum) >= m_SpriteMap.Size())
	{
		unsigned int old = m_SpriteMap.Size();
		m_SpriteMap.Resize(spritenum + 1);
		for (unsigned int i = old; i < m_SpriteMap.Size(); ++i)
		{
			m_SpriteMap[i] = -1;
		}
	}
	if (m_SpriteMap[spritenum] < 0)
	{
		m_SpriteMap[spritenum] = int(m_NumSprites++);
		char name[4] = { 0, 0, 0, 0 };
		if (numsprites > 0)
		{
			memcpy(name, ArchiveSpriteOps.SpriteName(spritenum), 4);
		}
		WriteByte(NewSprite);
		Write(name, 4);
		WriteCount(spritenum);
	}
	else
	{
		WriteByte(OldSprite);
		WriteCount(m_SpriteMap[spritenum]);
	}
}

int FArchive::ReadSprite()
{
	BYTE id = ReadByte();
	if (id == OldSprite)
	{
		DWORD index = ReadCount();
		if (index >= m_NumSprites)
		{
			I_Error("Sprite %u has not been read yet\n", index);
		}
		return m_SpriteMap[index];
	}
	if (id != NewSprite)
	{
		I_Error("Expected a sprite but got something else\n");
	}

	char name[4];
	Read(name, 4);
	DWORD hint = ReadCount();

	unsigned int numstd = 0;
	if (ArchiveSpriteOps.NumStdSprites != nullptr)
	{
		numstd = ArchiveSpriteOps.NumStdSprites();
		unsigned int numsprites = NumSprites();
		if (numstd > numsprites)
		{
			numstd = numsprites;
		}
	}
	int spritenum = 0;
	if (hint < numstd && memcmp(name, ArchiveSpriteOps.SpriteName(hint), 4) == 0)
	{
		spritenum = int(hint);
	}
	else
	{
		for (unsigned int i = numstd; i-- > 0;)
		{
			if (memcmp(name, ArchiveSpriteOps.SpriteName(i), 4) == 0)
			{
				spritenum = int(i);
				break;
			}
		}
	}
	// A stream may name more sprites than this table has; each one costs it at least six bytes.
	if (m_NumSprites >= m_SpriteMap.Size())
	{
		m_SpriteMap.Push(-1);
	}
	m_SpriteMap[m_NumSprites++] = spritenum;
	return spritenum;
}

//==========================================================================
//
// Pointers into level arrays
//
//==========================================================================

FArchive &FArchive::SerializePointer(void *ptrbase, BYTE **ptr, DWORD elemSize, DWORD count)
{
	if (m_Storing)
	{
		// A pointer that is not into the array (an item carried from another map still names a
		// sector of that map) is stored as none: its index would name another element, or one
		// the array does not have, and the archive could not be read back.
		uintptr_t at = reinterpret_cast<uintptr_t>(*ptr), base = reinterpret_cast<uintptr_t>(ptrbase);
		if (*ptr == nullptr || ptrbase == nullptr || elemSize == 0 || at < base || (at - base) % elemSize != 0
			|| (at - base) / elemSize >= count)
		{
			WriteCount(NoIndex);
		}
		else
		{
			WriteCount(DWORD((at - base) / elemSize));
		}
	}
	else
	{
		DWORD index = ReadCount();
		if (index == NoIndex)
		{
			*ptr = nullptr;
		}
		else if (ptrbase == nullptr || index >= count)
		{
			I_Error("Element %u in archive is outside its level array\n", index);
		}
		else
		{
			*ptr = (BYTE *)ptrbase + size_t(index) * elemSize;
		}
	}
	return *this;
}

static FArchive &SerializeLevelPointer(FArchive &arc, EArchiveLevelArray which, void *ptr)
{
	BYTE **bptr = (BYTE **)ptr;
	const FArchiveLevelArray *array = LevelArrays[which];
	void *base = array != nullptr ? array->Base() : nullptr;
	if (arc.IsStoring() && *bptr != nullptr && base == nullptr)
	{
		I_Error("A level element cannot be archived without its level\n");
	}
	DWORD count = base != nullptr ? array->Count() : 0;
	DWORD size = array != nullptr ? DWORD(array->ElementSize) : 1;
	return arc.SerializePointer(base, bptr, size, count);
}

FArchive &operator<<(FArchive &arc, sector_t *&sec)
{
	return SerializeLevelPointer(arc, ALA_Sectors, &sec);
}

FArchive &operator<<(FArchive &arc, const sector_t *&sec)
{
	return SerializeLevelPointer(arc, ALA_Sectors, &sec);
}

FArchive &operator<<(FArchive &arc, line_t *&line)
{
	return SerializeLevelPointer(arc, ALA_Lines, &line);
}

FArchive &operator<<(FArchive &arc, vertex_t *&vert)
{
	return SerializeLevelPointer(arc, ALA_Vertexes, &vert);
}

FArchive &operator<<(FArchive &arc, side_t *&side)
{
	return SerializeLevelPointer(arc, ALA_Sides, &side);
}

//==========================================================================
//
// Colours
//
//==========================================================================

FArchive &operator<<(FArchive &arc, PalEntry &p)
{
	BYTE bytes[4];
	if (arc.IsStoring())
	{
		bytes[0] = p.GetAlpha();
		bytes[1] = p.GetRed();
		bytes[2] = p.GetGreen();
		bytes[3] = p.GetBlue();
		arc.Write(bytes, 4);
	}
	else
	{
		arc.Read(bytes, 4);
		p = PalEntry(bytes[0], bytes[1], bytes[2], bytes[3]);
	}
	return arc;
}

//==========================================================================
//
// FPNGChunkArchive
//
//==========================================================================

FPNGChunkArchive::FPNGChunkArchive(FILE *file, DWORD chunkid)
	: FArchive(), Chunk(file, chunkid)
{
	AttachToFile(Chunk);
}

FPNGChunkArchive::FPNGChunkArchive(FILE *file, DWORD chunkid, DWORD chunklen)
	: FArchive(), Chunk(file, chunkid, chunklen)
{
	AttachToFile(Chunk);
}

FPNGChunkArchive::~FPNGChunkArchive()
{
	// Writes the chunk while the chunk file still exists.
	Close();
}
