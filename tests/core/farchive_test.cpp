// The archive serializer: the byte layout of numbers, counts, strings, names, classes, objects,
// sprites and level pointers; the rebuilt object graph; hub travel; and the refusal of damaged
// streams with their messages.

#include <gtest/gtest.h>
#include <string.h>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "farchive.h"
#include "dobject.h"
#include "engineerrors.h"
#include "i_system.h"
#include "m_compress.h"
#include "m_png.h"
#include "name.h"
#include "objptrfix.h"
#include "qstring.h"
#include "tflags.h"
#include "v_palette.h"
#include "support/archivefile.h"
#include "support/pngfile.h"

namespace
{

using testsupport::Bytes;
using testsupport::FTestFile;
using testsupport::Store;
using testsupport::Load;
using testsupport::LoadError;

Bytes Text(const char *s)
{
	return Bytes(s, s + strlen(s));
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
	Bytes out;
	for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
	return out;
}

}

//==========================================================================
//
// Test classes
//
//==========================================================================

// A node of an object graph; Destroy takes its inventory with it, as an actor's does.
class DArcTestNode : public DObject
{
	DECLARE_POINTY_CLASS(DArcTestNode, DObject)
public:
	int Value = 0;
	DArcTestNode *Next = nullptr;
	TObjPtr<DArcTestNode> Other = nullptr;
	FName Label;
	// An inventory list: the first item, each item's next, and the item's owner.
	TObjPtr<DArcTestNode> Inventory = nullptr;
	TObjPtr<DArcTestNode> Owner = nullptr;

	void Serialize(FArchive &arc) override
	{
		Super::Serialize(arc);
		arc << Value << Next << Other << Label << Inventory << Owner;
	}
	void Destroy() override
	{
		for (DArcTestNode *item = Inventory; item != nullptr;)
		{
			DArcTestNode *next = item->Inventory;
			item->Destroy();
			item = next;
		}
		Super::Destroy();
	}
};
IMPLEMENT_POINTY_CLASS(DArcTestNode)
	DECLARE_POINTER(Next)
	DECLARE_POINTER(Other)
	DECLARE_POINTER(Inventory)
	DECLARE_POINTER(Owner)
END_POINTERS

class DArcTestLeaf : public DArcTestNode
{
	DECLARE_CLASS(DArcTestLeaf, DArcTestNode)
};
IMPLEMENT_CLASS(DArcTestLeaf)

class DArcTestStranger : public DObject
{
	DECLARE_CLASS(DArcTestStranger, DObject)
};
IMPLEMENT_CLASS(DArcTestStranger)

// Forgets to call its parent's Serialize.
class DArcTestForgetful : public DObject
{
	DECLARE_CLASS(DArcTestForgetful, DObject)
public:
	void Serialize(FArchive &) override {}
};
IMPLEMENT_CLASS(DArcTestForgetful)

// Reaches the class table's private writer.
class FArchiveProbe : public FArchive
{
public:
	using FArchive::FArchive;
	using FArchive::WriteClass;
};

class Archive : public testing::Test
{
protected:
	void SetUp() override
	{
		PClass::StaticInit();
	}
};

//==========================================================================
//
// Numbers, counts and strings
//
//==========================================================================

// Each row: a count and its bytes.
struct CountCase
{
	DWORD value;
	Bytes bytes;
};

TEST_F(Archive, CountsAreVariableLength)
{
	const CountCase cases[] = {
		{ 0, { 0x00 } }, { 127, { 0x7F } }, { 128, { 0x80, 0x01 } }, { 300, { 0xAC, 0x02 } },
		{ 0xFFFFFFFF, { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F } },
	};
	for (const CountCase &c : cases)
	{
		EXPECT_EQ(Store([&](FArchive &arc) { arc.WriteCount(c.value); }), c.bytes) << "count " << c.value;
		Load(c.bytes, [&](FArchive &arc) { EXPECT_EQ(arc.ReadCount(), c.value) << "count " << c.value; });
	}
}

TEST_F(Archive, CountsLongerThan32BitsAreRefused)
{
	const Bytes cases[] = {
		{ 0xFF, 0xFF, 0xFF, 0xFF, 0x1F },
		{ 0x80, 0x80, 0x80, 0x80, 0x80, 0x01 },
	};
	for (const Bytes &b : cases)
	{
		EXPECT_EQ(LoadError(b, [](FArchive &arc) { arc.ReadCount(); }), "Count in archive is longer than 32 bits\n")
			<< "starting " << int(b[0]) << " " << b.size() << " bytes";
	}
}

TEST_F(Archive, NumbersAreBigEndian)
{
	BYTE u8 = 0xA1;
	SBYTE s8 = -2;
	bool t = true, f = false;
	WORD u16 = 0x1234;
	SWORD s16 = -2;
	DWORD u32 = 0x12345678;
	SDWORD s32 = -2;
	QWORD u64 = 0x0102030405060708ull;
	unsigned long long ull = 0x1112131415161718ull;
	QWORD_UNION qu;
	qu.AsOne = 0x2122232425262728ull;
	float fl = 1.5f;
	double db = -2.0;
	PalEntry pe(0, 0x12, 0x34, 0x56);

	Bytes bytes = Store([&](FArchive &arc) { arc << u8 << s8 << t << f << u16 << s16 << u32 << s32 << u64 << ull << qu << fl << db << pe; });
	const Bytes expected = {
		0xA1, 0xFE, 0x01, 0x00, 0x12, 0x34, 0xFF, 0xFE, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFE,
		0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
		0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x3F, 0xC0, 0x00, 0x00,
		0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56,
	};
	EXPECT_EQ(bytes, expected);

	BYTE ru8 = 0;
	SBYTE rs8 = 0;
	bool rt = false, rf = true;
	WORD ru16 = 0;
	SWORD rs16 = 0;
	DWORD ru32 = 0;
	SDWORD rs32 = 0;
	QWORD ru64 = 0;
	unsigned long long rull = 0;
	QWORD_UNION rqu;
	rqu.AsOne = 0;
	float rfl = 0;
	double rdb = 0;
	PalEntry rpe(0);
	Load(bytes, [&](FArchive &arc) { arc << ru8 << rs8 << rt << rf << ru16 << rs16 << ru32 << rs32 << ru64 << rull << rqu << rfl << rdb << rpe; });
	EXPECT_EQ(ru8, u8);
	EXPECT_EQ(rs8, s8);
	EXPECT_TRUE(rt);
	EXPECT_FALSE(rf);
	EXPECT_EQ(ru16, u16);
	EXPECT_EQ(rs16, s16);
	EXPECT_EQ(ru32, u32);
	EXPECT_EQ(rs32, s32);
	EXPECT_EQ(ru64, u64);
	EXPECT_EQ(rull, ull);
	EXPECT_EQ(rqu.AsOne, qu.AsOne);
	EXPECT_EQ(rfl, fl);
	EXPECT_EQ(rdb, db);
	EXPECT_EQ(uint32_t(rpe), uint32_t(pe));
}

enum EArcTestFlag : uint32_t
{
	ATF_One = 0x1,
	ATF_Top = 0x80000000,
};
typedef TFlags<EArcTestFlag> ArcTestFlags;
DEFINE_TFLAGS_OPERATORS(ArcTestFlags)

enum EArcTestShortFlag : uint16_t
{
	ATS_Low = 0x2,
	ATS_High = 0x8000,
};
typedef TFlags<EArcTestShortFlag, uint16_t> ArcTestShortFlags;
DEFINE_TFLAGS_OPERATORS(ArcTestShortFlags)

TEST_F(Archive, FlagSetsAsTheirStorageInteger)
{
	ArcTestFlags wide = ATF_One | ATF_Top;
	ArcTestShortFlags narrow = ATS_Low | ATS_High;
	Bytes bytes = Store([&](FArchive &arc) { arc << wide << narrow; });
	EXPECT_EQ(bytes, Bytes({ 0x80, 0x00, 0x00, 0x01, 0x80, 0x02 }));

	ArcTestFlags rwide = 0;
	ArcTestShortFlags rnarrow = 0;
	Load(bytes, [&](FArchive &arc) { arc << rwide << rnarrow; });
	EXPECT_EQ(rwide.GetValue(), wide.GetValue());
	EXPECT_EQ(rnarrow.GetValue(), narrow.GetValue());
}

TEST_F(Archive, Strings)
{
	FString abc = "abc", empty;
	char *owned = new char[4];
	strcpy(owned, "xyz");
	char *none = nullptr;
	Bytes bytes = Store([&](FArchive &arc)
	{
		arc << abc << empty << owned << none;
		arc.WriteString(nullptr);
	});
	EXPECT_EQ(bytes, Bytes({ 0x04, 'a', 'b', 'c', 0x01, 0x04, 'x', 'y', 'z', 0x00, 0x00 }));

	FString rabc, rempty = "old", rnull = "old";
	char *rowned = nullptr;
	char *rnone = new char[2];
	strcpy(rnone, "q");
	Load(bytes, [&](FArchive &arc) { arc << rabc << rempty << rowned << rnone << rnull; });
	EXPECT_STREQ(rabc.GetChars(), "abc");
	EXPECT_STREQ(rempty.GetChars(), "");
	ASSERT_NE(rowned, nullptr);
	EXPECT_STREQ(rowned, "xyz");
	EXPECT_EQ(rnone, nullptr);		// the old string was freed and replaced
	EXPECT_STREQ(rnull.GetChars(), "");
	delete[] owned;
	delete[] rowned;
}

TEST_F(Archive, StringLongerThanItsDataFailsWithoutItsSize)
{
	// A count of 4 GB followed by three bytes: reading ends at the data's end.
	Bytes bytes = { 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a', 'b', 'c' };
	FString str;
	EXPECT_EQ(LoadError(bytes, [&](FArchive &arc) { arc << str; }), "Attempt to read past end of test file");
	char *owned = nullptr;
	EXPECT_EQ(LoadError(bytes, [&](FArchive &arc) { arc << owned; }), "Attempt to read past end of test file");
	EXPECT_EQ(owned, nullptr);
}

TEST_F(Archive, ArraysOfNumbers)
{
	TArray<int> numbers;
	numbers.Push(1);
	numbers.Push(-1);
	numbers.Push(300);
	Bytes bytes = Store([&](FArchive &arc) { arc << numbers; });
	EXPECT_EQ(bytes, Bytes({ 0x03, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0x2C }));

	TArray<int> longer;
	for (int i = 0; i < 10; ++i) longer.Push(99);
	Load(bytes, [&](FArchive &arc) { arc << longer; });
	ASSERT_EQ(longer.Size(), 3u);
	EXPECT_EQ(longer[0], 1);
	EXPECT_EQ(longer[1], -1);
	EXPECT_EQ(longer[2], 300);

	// A damaged count runs into the end of the data long before its size is allocated.
	TArray<int> damaged;
	EXPECT_EQ(LoadError({ 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 0, 1 }, [&](FArchive &arc) { arc << damaged; }),
		"Attempt to read past end of test file");
	EXPECT_LT(damaged.Max(), 1024u);
}

//==========================================================================
//
// Names
//
//==========================================================================

TEST_F(Archive, NamesAreWrittenOnceThenByIndex)
{
	FName none = NAME_None;
	FName abc = "abc";
	Bytes bytes = Store([&](FArchive &arc)
	{
		arc.WriteName("abc");
		arc.WriteName("abc");
		arc.WriteName("ABC");
		arc.WriteName(nullptr);
		arc << none << abc;
	});
	EXPECT_EQ(bytes, Cat({ { 0x1B, 0x04 }, Text("abc"), { 0x1C, 0x00, 0x1B, 0x04 }, Text("ABC"), { 0x21, 0x1B, 0x05 }, Text("None"),
		{ 0x1C, 0x00 } }));

	Load(bytes, [](FArchive &arc)
	{
		EXPECT_STREQ(arc.ReadName(), "abc");
		EXPECT_STREQ(arc.ReadName(), "abc");
		EXPECT_STREQ(arc.ReadName(), "ABC");
		EXPECT_EQ(arc.ReadName(), nullptr);
		FName n1 = "junk", n2;
		arc << n1 << n2;
		EXPECT_EQ(n1, NAME_None);
		EXPECT_STREQ(n2.GetChars(), "abc");
	});

	FName fromNull = "junk";
	Load({ 0x21 }, [&](FArchive &arc) { arc << fromNull; });
	EXPECT_EQ(fromNull, NAME_None);
}

// Each row: a damaged name record and the message it gets.
struct ErrorCase
{
	const char *what;
	Bytes bytes;
	const char *message;
};

TEST_F(Archive, DamagedNamesAreRefused)
{
	const ErrorCase cases[] = {
		{ "index not read yet", { 0x1B, 0x02, 'a', 0x1C, 0x01 }, "Name 1 has not been read yet\n" },
		{ "unknown record", { 0x1D }, "Expected a name but got something else\n" },
		{ "new name without text", { 0x1B, 0x00 }, "Expected a name but got something else\n" },
		{ "text past the end", { 0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a' }, "Attempt to read past end of test file" },
	};
	for (const ErrorCase &c : cases)
	{
		EXPECT_EQ(LoadError(c.bytes, [](FArchive &arc) { for (;;) arc.ReadName(); }), c.message) << c.what;
	}
}

//==========================================================================
//
// Objects and classes
//
//==========================================================================

// The record that ends an object's user variables: the name None, new or already written.
static const Bytes NoneNew = Cat({ { 0x1B, 0x05 }, Text("None") });

TEST_F(Archive, ObjectGraphBytes)
{
	// a (a node) points at b (a leaf) and at itself; b points back at a.
	DArcTestNode *a = new DArcTestNode;
	DArcTestLeaf *b = new DArcTestLeaf;
	DArcTestNode *c = new DArcTestNode;
	a->Value = 1;
	a->Next = b;
	a->Other = a;
	a->Label = "ArcLabel";
	b->Value = 2;
	b->Other = a;
	b->Label = "ArcLabel";
	c->Value = 3;
	DArcTestNode *none = nullptr;

	Bytes bytes = Store([&](FArchive &arc) { arc << a << b << none << c; });
	const Bytes expected = Cat({
		// a: a new object of a new class
		{ 0x02, 0x0C }, Text("ArcTestNode"), NoneNew, { 0, 0, 0, 1 },
		//   a->Next = b: a new object of another new class
		{ 0x02, 0x0C }, Text("ArcTestLeaf"), { 0x1C, 0x00 }, { 0, 0, 0, 2 },
		//     b->Next null, b->Other = a (object 0), b->Label, no inventory, no owner
		{ 0x04, 0x03, 0x00, 0x1B, 0x09 }, Text("ArcLabel"), { 0x04, 0x04 },
		//   a->Other = a, a->Label, no inventory, no owner
		{ 0x03, 0x00, 0x1C, 0x01, 0x04, 0x04 },
		// b again, null, then c: a new object of the first class
		{ 0x03, 0x01, 0x04, 0x01, 0x00, 0x1C, 0x00, 0, 0, 0, 3, 0x04, 0x04, 0x1C, 0x00, 0x04, 0x04 },
	});
	EXPECT_EQ(bytes, expected);

	a->Destroy();
	b->Destroy();
	c->Destroy();
}

TEST_F(Archive, PlainDestroyedAndMarkerObjects)
{
	DObject *plain = new DObject;
	DArcTestNode *destroyed = new DArcTestNode;
	destroyed->Destroy();
	DObject *marker = reinterpret_cast<DObject *>(~uintptr_t(0));
	DObject *destroyedObj = destroyed;
	Bytes bytes = Store([&](FArchive &arc)
	{
		arc.WriteObject(plain);
		arc.WriteObject(destroyedObj);
		arc.WriteObject(marker);
	});
	EXPECT_EQ(bytes, Bytes({ 0x04, 0x04, 0x2C }));
	plain->Destroy();

	// Read back, the marker is taken only for the one reference the reader allows it for; anywhere
	// else the archive is refused, since a field that is no object would be followed as one.
	DObject *read = nullptr;
	EXPECT_EQ(LoadError(Bytes({ 0x2C }), [&](FArchive &arc) { arc << read; }),
		"An object reference in the archive is no object\n");
	EXPECT_EQ(read, nullptr);
	DObject *next = nullptr;
	EXPECT_EQ(LoadError(Bytes({ 0x2C, 0x2C }), [&](FArchive &arc) {
		AllowAllOnesOnce(arc);
		arc << read << next;
	}), "An object reference in the archive is no object\n");
	EXPECT_EQ(read, marker);
	EXPECT_EQ(next, nullptr);
}

TEST_F(Archive, ObjectGraphRoundTrip)
{
	DArcTestNode *a = new DArcTestNode;
	DArcTestLeaf *b = new DArcTestLeaf;
	a->Value = 1;
	a->Next = b;
	a->Other = a;
	a->Label = "first";
	b->Value = 2;
	b->Other = a;
	b->Label = "second";
	DObject *plain = new DObject;
	DArcTestNode *destroyed = new DArcTestNode;
	destroyed->Destroy();
	DObject *marker = reinterpret_cast<DObject *>(~uintptr_t(0));

	// Through a compressed snapshot file, as level snapshots go.
	FCompressedMemFile snapshot;
	snapshot.Open();
	{
		FArchive arc(snapshot);
		arc << a << b;
		arc.SerializeObject(plain, RUNTIME_CLASS(DObject));
		arc.SerializeObject(marker, RUNTIME_CLASS(DObject));
		arc << destroyed;
	}
	ASSERT_TRUE(snapshot.Reopen());

	DArcTestNode *ra = nullptr, *rb = nullptr, *rdestroyed = a;
	DObject *rplain = a, *rmarker = nullptr;
	{
		FArchive arc(snapshot);
		ASSERT_TRUE(arc.IsLoading());
		arc << ra << rb;
		arc.SerializeObject(rplain, RUNTIME_CLASS(DObject));
		AllowAllOnesOnce(arc);
		arc.SerializeObject(rmarker, RUNTIME_CLASS(DObject));
		arc << rdestroyed;
	}
	ASSERT_NE(ra, nullptr);
	ASSERT_NE(ra, a);
	EXPECT_TRUE(ra->IsA(RUNTIME_CLASS(DArcTestNode)));
	EXPECT_EQ(ra->Value, 1);
	EXPECT_STREQ(ra->Label.GetChars(), "first");
	EXPECT_EQ(ra->Other, ra);
	EXPECT_EQ(ra->Next, rb);
	ASSERT_NE(rb, nullptr);
	EXPECT_TRUE(rb->IsA(RUNTIME_CLASS(DArcTestLeaf)));
	EXPECT_EQ(rb->Value, 2);
	EXPECT_STREQ(rb->Label.GetChars(), "second");
	EXPECT_EQ(rb->Other, ra);
	EXPECT_EQ(rb->Next, nullptr);
	EXPECT_EQ(rplain, nullptr);
	EXPECT_EQ(rmarker, marker);
	EXPECT_EQ(rdestroyed, nullptr);

	for (DObject *obj : { (DObject *)a, (DObject *)b, plain, (DObject *)ra, (DObject *)rb }) obj->Destroy();
}

TEST_F(Archive, ClassReferences)
{
	const PClass *none = nullptr;
	const PClass *node = RUNTIME_CLASS(DArcTestNode);
	const PClass *leaf = RUNTIME_CLASS(DArcTestLeaf);
	Bytes bytes = Store([&](FArchive &arc) { arc << none << node << leaf << node; });
	EXPECT_EQ(bytes, Cat({ { 0x02, 0x01, 0x0C }, Text("ArcTestNode"), { 0x01, 0x0C }, Text("ArcTestLeaf"), { 0x00, 0x00 } }));

	const PClass *r[4] = { node, nullptr, nullptr, nullptr };
	Load(bytes, [&](FArchive &arc) { arc << r[0] << r[1] << r[2] << r[3]; });
	EXPECT_EQ(r[0], nullptr);
	EXPECT_EQ(r[1], node);
	EXPECT_EQ(r[2], leaf);
	EXPECT_EQ(r[3], node);

	// Class names compare without regard to case.
	const PClass *lower = nullptr;
	Load(Cat({ { 0x01, 0x0C }, Text("arctestleaf") }), [&](FArchive &arc) { arc << lower; });
	EXPECT_EQ(lower, leaf);
}

TEST_F(Archive, DamagedObjectRecordsAreRefused)
{
	const Bytes strangerClass = Cat({ { 0x10 }, Text("ArcTestStranger") });
	const ErrorCase cases[] = {
		{ "object index not read yet", { 0x03, 0x00 }, "Object reference too high (0; max is 0)\n" },
		{ "unknown object code", { 0x77 }, "Unknown object code (119) in archive\n" },
		{ "class index not read yet", { 0x01, 0x05 }, "Class reference too high (5; max is 0)\n" },
		{ "player body with a class index not read yet", { 0x05, 0x00, 0x00 }, "Class reference too high (0; max is 0)\n" },
		{ "unknown class", Cat({ { 0x02, 0x0C }, Text("NoSuchClass") }), "Unknown class 'NoSuchClass'\n" },
		{ "class without a name", { 0x02, 0x00 }, "Unknown class ''\n" },
		{ "class of another kind", Cat({ { 0x02 }, strangerClass }),
			"Expected to extract an object of type 'ArcTestNode'.\nFound one of type 'ArcTestStranger' instead.\n" },
	};
	for (const ErrorCase &c : cases)
	{
		EXPECT_EQ(LoadError(c.bytes, [](FArchive &arc)
		{
			DArcTestNode *obj;
			for (;;) arc << obj;
		}), c.message) << c.what;
	}

	// A stored class may be referred to by index only as what the reader expects.
	Bytes stranger = Store([](FArchive &arc)
	{
		DArcTestStranger *s1 = new DArcTestStranger, *s2 = new DArcTestStranger;
		DObject *o1 = s1, *o2 = s2;
		arc.SerializeObject(o1, RUNTIME_CLASS(DObject));
		arc.SerializeObject(o2, RUNTIME_CLASS(DObject));
		s1->Destroy();
		s2->Destroy();
	});
	EXPECT_EQ(LoadError(stranger, [](FArchive &arc)
	{
		DObject *first;
		arc.SerializeObject(first, RUNTIME_CLASS(DObject));
		DArcTestNode *second;
		arc << second;
	}), "Expected to extract an object of type 'ArcTestNode'.\nFound one of type 'ArcTestStranger' instead.\n");

	// A reference to an object already read must name one of the kind the field holds; the field
	// keeps what it held.
	Bytes twice = Store([](FArchive &arc)
	{
		DArcTestStranger *s = new DArcTestStranger;
		DObject *o = s;
		arc.SerializeObject(o, RUNTIME_CLASS(DObject));
		arc.SerializeObject(o, RUNTIME_CLASS(DObject));
		s->Destroy();
	});
	DArcTestNode *kept = new DArcTestNode;
	DArcTestNode *field = kept;
	EXPECT_EQ(LoadError(twice, [&](FArchive &arc)
	{
		DObject *first;
		arc.SerializeObject(first, RUNTIME_CLASS(DObject));
		arc << field;
	}), "Object reference to a ArcTestStranger where a ArcTestNode belongs\n");
	EXPECT_EQ(field, kept);
	kept->Destroy();
}

// A record cut short leaves its object, and each object whose record held it, pointing at
// nothing, so that destroying them walks no half-made link (an actor naming a first item that does
// not know its owner yet). Records read whole keep their pointers, and a failed write leaves the
// written objects as they were.
TEST_F(Archive, ARecordCutShortLeavesItsObjectPointingAtNothing)
{
	// whole, then holder -> item, the item naming the holder as its owner; the owners end the
	// records.
	DArcTestNode *whole = new DArcTestNode, *holder = new DArcTestNode, *item = new DArcTestNode;
	whole->Other = whole;
	holder->Other = whole;
	holder->Next = item;
	item->Other = whole;
	item->Owner = holder;
	Bytes bytes = Store([&](FArchive &arc) { arc << whole << holder; });
	// In the holder's owner, in the item's owner.
	for (size_t cut : { 1, 3 })
	{
		Bytes damaged(bytes.begin(), bytes.end() - cut);
		DArcTestNode *rwhole = nullptr, *rholder = nullptr;
		EXPECT_EQ(LoadError(damaged, [&](FArchive &arc) { arc << rwhole << rholder; }),
			"Attempt to read past end of test file") << cut;
		ASSERT_NE(rwhole, nullptr) << cut;
		EXPECT_EQ(rwhole->Other, rwhole) << cut;
		ASSERT_NE(rholder, nullptr) << cut;
		EXPECT_EQ(rholder->Next, nullptr) << cut;
		EXPECT_EQ(rholder->Other, nullptr) << cut;
		rwhole->Destroy();
		rholder->Destroy();
	}

	DArcTestForgetful *forgetful = new DArcTestForgetful;
	item->Next = reinterpret_cast<DArcTestNode *>(forgetful);
	{
		FTestFile file;
		FArchive arc(file);
		try
		{
			arc << holder;
			ADD_FAILURE() << "no error";
		}
		catch (CRecoverableError &)
		{
		}
	}
	EXPECT_EQ(holder->Next, item);
	EXPECT_EQ(holder->Other, whole);
	EXPECT_EQ(item->Next, reinterpret_cast<DArcTestNode *>(forgetful));
	EXPECT_EQ(item->Owner, holder);
	item->Next = nullptr;
	for (DObject *obj : { (DObject *)whole, (DObject *)holder, (DObject *)item, (DObject *)forgetful }) obj->Destroy();
}

TEST_F(Archive, DamagedClassReferencesAreRefused)
{
	const ErrorCase cases[] = {
		{ "unknown kind", { 0x07 }, "Unknown class type 7 in archive.\n" },
		{ "index not read yet", { 0x00, 0x00 }, "Class reference too high (0; max is 0)\n" },
	};
	for (const ErrorCase &c : cases)
	{
		EXPECT_EQ(LoadError(c.bytes, [](FArchive &arc)
		{
			const PClass *cls;
			for (;;) arc << cls;
		}), c.message) << c.what;
	}

	// More class records than there are classes: the same class again and again.
	Bytes many;
	for (unsigned i = 0; i <= PClass::m_Types.Size(); ++i)
	{
		many.push_back(0x01);
		many.push_back(0x0C);
		Bytes name = Text("ArcTestNode");
		many.insert(many.end(), name.begin(), name.end());
	}
	FString expected;
	expected.Format("Too many unique classes have been read.\nOnly %u were registered\n", PClass::m_Types.Size());
	EXPECT_EQ(LoadError(many, [](FArchive &arc)
	{
		const PClass *cls;
		for (;;) arc << cls;
	}), expected.GetChars());
}

TEST_F(Archive, ClassWrittenTwiceIsRefused)
{
	FTestFile file;
	FArchiveProbe arc(file);
	arc.WriteClass(RUNTIME_CLASS(DArcTestNode));
	try
	{
		arc.WriteClass(RUNTIME_CLASS(DArcTestNode));
		ADD_FAILURE() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Attempt to write 'ArcTestNode' twice.\n");
	}
}

TEST_F(Archive, SerializeMustReachTheBase)
{
	DArcTestForgetful *obj = new DArcTestForgetful;
	FTestFile file;
	FArchive arc(file);
	try
	{
		arc << obj;
		ADD_FAILURE() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "BUG: ArcTestForgetful::Serialize\n(or one of its superclasses) needs to call\nSuper::Serialize\n");
	}
	obj->Destroy();
}

// A chain of nodes, each the next one's Next, is written and read one record inside another. The
// deepest chain the archive takes goes there and back; one more is refused by the writer, and a
// stream that nests its records deeper is refused by the reader instead of running out of stack.
TEST_F(Archive, ObjectsNestedTooDeeplyAreRefused)
{
	const char *const message = "Objects in archive are nested more than 4096 deep\n";
	ASSERT_EQ(FArchive::MaxNesting, 4096u);
	std::vector<DArcTestNode *> chain;
	for (DWORD i = 0; i <= FArchive::MaxNesting; ++i)
	{
		chain.push_back(new DArcTestNode);
		chain.back()->Value = int(i);
		if (i > 0) chain[i - 1]->Next = chain[i];
	}

	// The last node of the chain, cut off, leaves exactly the deepest chain allowed.
	chain[FArchive::MaxNesting - 1]->Next = nullptr;
	Bytes bytes = Store([&](FArchive &arc) { arc << chain[0]; });
	DArcTestNode *read = nullptr;
	Load(bytes, [&](FArchive &arc) { arc << read; });
	DWORD length = 0;
	for (DArcTestNode *node = read; node != nullptr; node = node->Next)
	{
		EXPECT_EQ(node->Value, int(length)) << "at " << length;
		length++;
	}
	EXPECT_EQ(length, FArchive::MaxNesting);

	chain[FArchive::MaxNesting - 1]->Next = chain[FArchive::MaxNesting];
	{
		FTestFile file;
		FArchive arc(file);
		try
		{
			arc << chain[0];
			ADD_FAILURE() << "no error";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), message);
		}
	}

	// Far more records than that, each opening inside the one before.
	Bytes nested = Cat({ { 0x02, 0x0C }, Text("ArcTestNode"), NoneNew, { 0, 0, 0, 0 } });
	for (int i = 0; i < 200000; ++i)
	{
		nested.insert(nested.end(), { 0x01, 0x00, 0x1C, 0x00, 0, 0, 0, 0 });
	}
	DArcTestNode *deep = nullptr;
	EXPECT_EQ(LoadError(nested, [&](FArchive &arc) { arc << deep; }), message);

	for (DArcTestNode *node : chain) node->Destroy();
	for (DArcTestNode *node = read; node != nullptr;)
	{
		DArcTestNode *next = node->Next;
		node->Destroy();
		node = next;
	}
}

//==========================================================================
//
// Player bodies and hub travel
//
//==========================================================================

static DArcTestNode *TestBodies[8];
static int BodySets;

static int TestPlayerNumberOf(DObject *obj)
{
	for (int i = 0; i < 8; ++i)
	{
		if (TestBodies[i] != nullptr && TestBodies[i] == obj) return i;
	}
	return -1;
}
static DObject *TestGetBody(int playernum)
{
	return TestBodies[playernum];
}
static void TestSetBody(int playernum, DObject *body)
{
	TestBodies[playernum] = static_cast<DArcTestNode *>(body);
	BodySets++;
}
static void TestReclaimInventory(DObject *body)
{
	DArcTestNode *node = static_cast<DArcTestNode *>(body);
	for (DArcTestNode *item = node->Inventory; item != nullptr; item = item->Inventory)
	{
		item->Owner = node;
	}
}

class ArchivePlayers : public Archive
{
protected:
	void SetUp() override
	{
		Archive::SetUp();
		memset(TestBodies, 0, sizeof(TestBodies));
		BodySets = 0;
		ArchivePlayerOps = { TestPlayerNumberOf, TestGetBody, TestSetBody, TestReclaimInventory };
	}
	void TearDown() override
	{
		ArchivePlayerOps = {};
		memset(TestBodies, 0, sizeof(TestBodies));
	}

	// Player 2's body carrying two items, written as a hub snapshot writes it.
	Bytes StoreBody()
	{
		DArcTestNode *body = new DArcTestNode;
		DArcTestNode *item1 = new DArcTestLeaf, *item2 = new DArcTestLeaf;
		body->Value = 7;
		body->Inventory = item1;
		item1->Inventory = item2;
		item1->Owner = body;
		item2->Owner = body;
		item1->Value = 10;
		item2->Value = 20;
		TestBodies[2] = body;
		Bytes bytes = Store([&](FArchive &arc) { arc << body << body; });
		TestBodies[2] = nullptr;
		for (DArcTestNode *o : { body, item1, item2 }) o->Destroy();
		return bytes;
	}
};

TEST_F(ArchivePlayers, BodyRecordsCarryThePlayerNumber)
{
	Bytes bytes = StoreBody();
	const Bytes start = Cat({ { 0x06, 0x02, 0x0C }, Text("ArcTestNode") });
	ASSERT_GE(bytes.size(), start.size());
	EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + start.size()), start);
	EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), Bytes({ 0x03, 0x00 }));

	// A second body of a class already written.
	DArcTestNode *first = new DArcTestNode, *second = new DArcTestNode;
	TestBodies[5] = second;
	Bytes two = Store([&](FArchive &arc) { arc << first << second; });
	const Bytes tail = { 0x05, 0x05, 0x00 };
	EXPECT_NE(std::search(two.begin(), two.end(), tail.begin(), tail.end()), two.end());
	first->Destroy();
	second->Destroy();
}

TEST_F(ArchivePlayers, OutsideHubTravelTheBodyIsReadAsItWas)
{
	Bytes bytes = StoreBody();
	DArcTestNode *current = new DArcTestNode;
	TestBodies[2] = current;
	DArcTestNode *read = nullptr, *again = nullptr;
	Load(bytes, [&](FArchive &arc) { arc << read << again; });
	ASSERT_NE(read, nullptr);
	EXPECT_NE(read, current);
	EXPECT_EQ(again, read);
	EXPECT_EQ(read->Value, 7);
	EXPECT_EQ(TestBodies[2], current);
	EXPECT_EQ(BodySets, 0);
	current->Destroy();
	read->Destroy();
}

TEST_F(ArchivePlayers, HubTravelKeepsTheCurrentBodyAndItsInventory)
{
	Bytes bytes = StoreBody();
	DArcTestNode *current = new DArcTestNode;
	DArcTestNode *own = new DArcTestLeaf;
	current->Value = 99;
	current->Inventory = own;
	own->Owner = current;
	TestBodies[2] = current;

	DArcTestNode *read = nullptr, *again = nullptr;
	DObject *newest = nullptr;
	{
		FTestFile file(bytes);
		FArchive arc(file);
		arc.SetHubTravel();
		arc << read << again;
		newest = GC::Root;
	}
	EXPECT_EQ(read, current);
	EXPECT_EQ(again, current);
	EXPECT_EQ(current->Value, 99);
	EXPECT_EQ(current->Inventory, own);
	EXPECT_EQ(own->Owner, current);
	EXPECT_EQ(own->Inventory, nullptr);
	// The temporary body and the items read with it are destroyed.
	int destroyed = 0;
	for (DObject *probe = newest; probe != nullptr && probe != own; probe = probe->ObjNext)
	{
		if (probe->IsKindOf(RUNTIME_CLASS(DArcTestNode)) && static_cast<DArcTestNode *>(probe)->Value != 99)
		{
			EXPECT_TRUE(probe->ObjectFlags & OF_EuthanizeMe) << "value " << static_cast<DArcTestNode *>(probe)->Value;
			destroyed++;
		}
	}
	EXPECT_EQ(destroyed, 3);
	current->Destroy();
}

TEST_F(ArchivePlayers, HubTravelWithoutABodyMakesTheReadOneTheBody)
{
	Bytes bytes = StoreBody();
	DArcTestNode *read = nullptr, *again = nullptr;
	{
		FTestFile file(bytes);
		FArchive arc(file);
		arc.SetHubTravel();
		arc << read << again;
	}
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(again, read);
	EXPECT_EQ(TestBodies[2], read);
	EXPECT_EQ(BodySets, 1);
	ASSERT_NE(read->Inventory, nullptr);
	EXPECT_EQ(read->Inventory->Value, 10);
	EXPECT_EQ(read->Inventory->Owner, read);
	read->Destroy();
}

// The current body stands in for the one read, so it must be of the kind the field holds: a body
// record read into a field of a narrower kind would leave the field naming the wrong kind of
// object. The field keeps what it held.
TEST_F(ArchivePlayers, HubTravelRefusesACurrentBodyOfAnotherKind)
{
	DArcTestLeaf *leaf = new DArcTestLeaf;
	TestBodies[2] = leaf;
	Bytes bytes = Store([&](FArchive &arc) { arc << leaf; });
	TestBodies[2] = nullptr;
	leaf->Destroy();

	DArcTestNode *current = new DArcTestNode;
	TestBodies[2] = current;
	DArcTestLeaf *kept = new DArcTestLeaf;
	DArcTestLeaf *field = kept;
	{
		FTestFile file(bytes);
		FArchive arc(file);
		arc.SetHubTravel();
		try
		{
			arc << field;
			ADD_FAILURE() << "no error";
		}
		catch (CRecoverableError &err)
		{
			EXPECT_STREQ(err.GetMessage(), "Object reference to a ArcTestNode where a ArcTestLeaf belongs\n");
		}
	}
	EXPECT_EQ(field, kept);
	EXPECT_EQ(TestBodies[2], current);
	kept->Destroy();
	current->Destroy();
}

TEST_F(ArchivePlayers, HubTravelRefusesAPlayerThatCannotExist)
{
	Bytes bytes = StoreBody();
	bytes[1] = 9;
	FTestFile file(bytes);
	FArchive arc(file);
	arc.SetHubTravel();
	DArcTestNode *read = nullptr;
	try
	{
		arc << read;
		ADD_FAILURE() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "Player 9 in archive does not exist\n");
	}
}

//==========================================================================
//
// Sprites
//
//==========================================================================

static const char *TestSpriteNames[4];

static unsigned int TestNumSprites()
{
	return 4;
}
static unsigned int TestNumStdSprites()
{
	return 3;
}
static const char *TestSpriteName(unsigned int num)
{
	return TestSpriteNames[num];
}

class ArchiveSprites : public Archive
{
protected:
	void SetUp() override
	{
		Archive::SetUp();
		UseTable("TROO", "SARG", "PLAY", "BOSS");
		ArchiveSpriteOps = { TestNumSprites, TestNumStdSprites, TestSpriteName };
	}
	void TearDown() override
	{
		ArchiveSpriteOps = {};
	}
	void UseTable(const char *a, const char *b, const char *c, const char *d)
	{
		TestSpriteNames[0] = a;
		TestSpriteNames[1] = b;
		TestSpriteNames[2] = c;
		TestSpriteNames[3] = d;
	}
};

TEST_F(ArchiveSprites, WrittenOnceThenByIndex)
{
	Bytes bytes = Store([](FArchive &arc)
	{
		arc.WriteSprite(1);
		arc.WriteSprite(1);
		arc.WriteSprite(7);		// beyond the table: sprite 0
		arc.WriteSprite(-1);
		arc.WriteSprite(3);
	});
	EXPECT_EQ(bytes, Cat({ { 0x0B }, Text("SARG"), { 0x01, 0x0C, 0x00, 0x0B }, Text("TROO"), { 0x00, 0x0C, 0x01, 0x0B }, Text("BOSS"), { 0x03 } }));

	// The reader's table has the first two swapped; BOSS is not a standard sprite there.
	UseTable("SARG", "TROO", "PLAY", "BOSS");
	Load(bytes, [](FArchive &arc)
	{
		EXPECT_EQ(arc.ReadSprite(), 0);
		EXPECT_EQ(arc.ReadSprite(), 0);
		EXPECT_EQ(arc.ReadSprite(), 1);
		EXPECT_EQ(arc.ReadSprite(), 1);
		EXPECT_EQ(arc.ReadSprite(), 0);
	});
	Load(Cat({ { 0x0B }, Text("PLAY"), { 0x02 } }), [](FArchive &arc) { EXPECT_EQ(arc.ReadSprite(), 2); });
}

TEST_F(ArchiveSprites, DamagedRecordsAreRefused)
{
	const ErrorCase cases[] = {
		{ "index not read yet", Cat({ { 0x0B }, Text("TROO"), { 0x00, 0x0C, 0x01 } }), "Sprite 1 has not been read yet\n" },
		{ "unknown record", { 0x0D }, "Expected a sprite but got something else\n" },
	};
	for (const ErrorCase &c : cases)
	{
		EXPECT_EQ(LoadError(c.bytes, [](FArchive &arc) { for (;;) arc.ReadSprite(); }), c.message) << c.what;
	}

	// More distinct sprites than the table holds are read, each as sprite 0.
	Bytes many;
	for (int i = 0; i < 10; ++i)
	{
		Bytes rec = Cat({ { 0x0B }, Text("ZZZZ"), { uint8_t(i) } });
		many.insert(many.end(), rec.begin(), rec.end());
	}
	many.insert(many.end(), { 0x0C, 0x09 });
	Load(many, [](FArchive &arc) { for (int i = 0; i < 11; ++i) EXPECT_EQ(arc.ReadSprite(), 0) << "record " << i; });
}

//==========================================================================
//
// Pointers into level arrays
//
//==========================================================================

struct FTestSector
{
	int a, b, c;
};
static FTestSector TestSectors[5];
static bool TestLevelLoaded;

static void *TestSectorBase()
{
	return TestLevelLoaded ? TestSectors : nullptr;
}
static unsigned int TestSectorCount()
{
	return 5;
}
static const FArchiveLevelArray TestSectorArray = { TestSectorBase, TestSectorCount, sizeof(FTestSector) };

TEST_F(Archive, LevelPointersAsIndices)
{
	SetArchiveLevelArray(ALA_Sectors, &TestSectorArray);
	TestLevelLoaded = true;
	sector_t *third = reinterpret_cast<sector_t *>(&TestSectors[2]);
	sector_t *none = nullptr;
	const sector_t *last = reinterpret_cast<const sector_t *>(&TestSectors[4]);
	Bytes bytes = Store([&](FArchive &arc) { arc << third << none << last; });
	EXPECT_EQ(bytes, Bytes({ 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x04 }));

	sector_t *r1 = nullptr, *r2 = third;
	const sector_t *r3 = nullptr;
	Load(bytes, [&](FArchive &arc) { arc << r1 << r2 << r3; });
	EXPECT_EQ(r1, third);
	EXPECT_EQ(r2, nullptr);
	EXPECT_EQ(r3, last);

	sector_t *bad = nullptr;
	EXPECT_EQ(LoadError({ 0x05 }, [&](FArchive &arc) { arc << bad; }), "Element 5 in archive is outside its level array\n");
	TestLevelLoaded = false;
	EXPECT_EQ(LoadError({ 0x00 }, [&](FArchive &arc) { arc << bad; }), "Element 0 in archive is outside its level array\n");
	SetArchiveLevelArray(ALA_Sectors, nullptr);
	EXPECT_EQ(LoadError({ 0x00 }, [&](FArchive &arc) { arc << bad; }), "Element 0 in archive is outside its level array\n");
	EXPECT_EQ(bad, nullptr);
}

// A pointer that is not into the level's array (an item carried from another map keeps a sector of
// that map) is stored as none: its index would name some other element, or none the array has,
// and the archive could not be read back.
TEST_F(Archive, PointersOutsideTheLevelArrayAreStoredAsNone)
{
	SetArchiveLevelArray(ALA_Sectors, &TestSectorArray);
	TestLevelLoaded = true;
	static FTestSector elsewhere[8];
	sector_t *stale = reinterpret_cast<sector_t *>(&elsewhere[7]);
	sector_t *before = reinterpret_cast<sector_t *>(reinterpret_cast<uintptr_t>(TestSectors) - 3 * sizeof(FTestSector));
	sector_t *past = reinterpret_cast<sector_t *>(&TestSectors[5]);
	sector_t *inside = reinterpret_cast<sector_t *>(&TestSectors[1]);
	Bytes bytes = Store([&](FArchive &arc) { arc << stale << before << past << inside; });
	sector_t *r1 = inside, *r2 = inside, *r3 = inside, *r4 = nullptr;
	EXPECT_EQ(LoadError(bytes, [&](FArchive &arc) { arc << r1 << r2 << r3 << r4; }), "no error");
	EXPECT_EQ(r1, nullptr);
	EXPECT_EQ(r2, nullptr);
	EXPECT_EQ(r3, nullptr);
	EXPECT_EQ(r4, inside);
	TestLevelLoaded = false;
	SetArchiveLevelArray(ALA_Sectors, nullptr);
}

//==========================================================================
//
// Savegame chunks
//
//==========================================================================

TEST_F(Archive, PNGChunkArchive)
{
	FILE *f = tmpfile();
	testsupport::WriteTinyPNGStart(f);
	const uint32_t id = PNG_ID('s', 'n', 'A', 'p');
	DArcTestNode *node = new DArcTestNode;
	node->Value = 1234;
	node->Label = "chunk";
	{
		FPNGChunkArchive arc(f, id);
		ASSERT_TRUE(arc.IsStoring());
		DWORD version = 42;
		arc << version << node;
	}
	ASSERT_TRUE(M_FinishPNG(f));
	rewind(f);

	PNGHandle *png = M_VerifyPNG(f);
	ASSERT_NE(png, nullptr);
	unsigned int len = M_FindPNGChunk(png, id);
	ASSERT_GT(len, 4u);
	DWORD version = 0;
	DArcTestNode *read = nullptr;
	{
		FPNGChunkArchive arc(f, id, len);
		ASSERT_TRUE(arc.IsLoading());
		arc << version << read;
	}
	EXPECT_EQ(version, 42u);
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->Value, 1234);
	EXPECT_STREQ(read->Label.GetChars(), "chunk");
	M_FreePNG(png);
	fclose(f);
	node->Destroy();
	read->Destroy();
}
