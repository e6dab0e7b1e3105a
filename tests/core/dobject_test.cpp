// Collected objects: class links, destruction, TObjPtr, marking and substitution through the
// pointer tables, deletion outside the collector, and the archive hooks.

#include <vector>
#include <gtest/gtest.h>

#include "dobject.h"
#include "engineerrors.h"
#include "errorexits.h"
#include "farchive.h"
#include "m_compress.h"
#include "qstring.h"

// Makes small DObject subclasses and checks what the base class, its class records and its pointer
// tables do with them. The tests use the global collector state directly (GC::Root, GC::Gray,
// GC::AllocBytes), so a test that changes it by hand puts it back. Destroy just flags an object
// and leaves it in the list, which is why members can still be read after it; the deletion test
// uses delete instead and looks at the cleanup. The last tests write user variables to an
// in-memory archive and read them back by name.
class DObjTestNode : public DObject
{
	DECLARE_POINTY_CLASS(DObjTestNode, DObject)
public:
	TObjPtr<DObjTestNode> Left = nullptr;
	int Payload = 0;
	// A raw pointer beside the TObjPtr above: it has no check on reading, so it turns null only
	// when marking, substitution or deletion clears it.
	DObject *Right = nullptr;
};
// The table must name both fields. Marking and substitution find pointers through it, so a field
// left out would be neither followed nor replaced.
IMPLEMENT_POINTY_CLASS(DObjTestNode)
	DECLARE_POINTER(Left)
	DECLARE_POINTER(Right)
END_POINTERS

class DObjTestLeaf : public DObjTestNode
{
	DECLARE_CLASS(DObjTestLeaf, DObjTestNode)
};
IMPLEMENT_CLASS(DObjTestLeaf)

class DObjTestBare : public DObject
{
	DECLARE_CLASS(DObjTestBare, DObject)
public:
	int Data[4] = {};
};
IMPLEMENT_CLASS(DObjTestBare)

// Forgets to call its parent's Serialize.
class DObjTestForgetful : public DObject
{
	DECLARE_CLASS(DObjTestForgetful, DObject)
public:
	void Serialize(FArchive &) override {}
};
IMPLEMENT_CLASS(DObjTestForgetful)

// Refuses to be made, as a class that allows only one of its kind refuses a second one.
class DObjTestRefusing : public DObject
{
	DECLARE_CLASS(DObjTestRefusing, DObject)
public:
	DObjTestRefusing()
	{
		if (Refuse)
		{
			// The throw below destroys the DObject part, and its destructor prints the
			// freed-outside-the-collector warning unless this flag is set first.
			ObjectFlags |= OF_DeleteAllowed;
			I_Error("refused\n");
		}
	}
	int Data[64] = {};
	// Static because CreateNew takes no arguments through which a caller could ask for the
	// refusal.
	static bool Refuse;
};
IMPLEMENT_CLASS(DObjTestRefusing)
bool DObjTestRefusing::Refuse;

class CollectedObject : public testing::Test
{
protected:
	void SetUp() override
	{
		// Runs before every test of the fixture, so it has to stand repeated calls in one process.
		PClass::StaticInit();
	}
};

// Compares addresses and never reads through obj, so it may be asked about an object that has
// already been freed.
static bool InObjectList(DObject *obj)
{
	for (DObject *probe = GC::Root; probe != nullptr; probe = probe->ObjNext)
	{
		if (probe == obj)
		{
			return true;
		}
	}
	return false;
}

TEST_F(CollectedObject, ConstructionLinksAWhiteObjectAtTheHeadOfTheList)
{
	DObjTestBare *obj = new DObjTestBare;
	EXPECT_EQ(GC::Root, obj);
	// Exact equality: a new object carries the current white and no other flag.
	EXPECT_EQ(obj->ObjectFlags, uint32(GC::CurrentWhite & OF_WhiteBits));
	EXPECT_TRUE(obj->IsWhite());
	obj->Destroy();
}

TEST_F(CollectedObject, ThePlainlyConstructedLearnTheirClassOnFirstRequest)
{
	DObjTestLeaf *obj = new DObjTestLeaf;
	// The class field is the first after the table of virtual functions.
	PClass *const *classField = (PClass *const *)((BYTE *)obj + sizeof(void *));
	// The field is read from raw memory because GetClass would fill it in and hide that it starts
	// out null.
	EXPECT_EQ(*classField, nullptr);
	EXPECT_EQ(obj->GetClass(), RUNTIME_CLASS(DObjTestLeaf));
	EXPECT_EQ(*classField, RUNTIME_CLASS(DObjTestLeaf));
	EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(DObjTestLeaf)));
	EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(DObjTestNode)));
	EXPECT_TRUE(obj->IsA(RUNTIME_CLASS(DObjTestLeaf)));
	// IsA wants the exact class, while IsKindOf also accepts an ancestor.
	EXPECT_FALSE(obj->IsA(RUNTIME_CLASS(DObjTestNode)));
	EXPECT_FALSE(obj->IsKindOf(RUNTIME_CLASS(DObjTestBare)));
	obj->Destroy();
}

TEST_F(CollectedObject, DestroyMarksTheObjectAndClearsFixed)
{
	DObjTestBare *obj = new DObjTestBare;
	obj->ObjectFlags |= OF_Fixed;
	obj->Destroy();
	EXPECT_TRUE(obj->ObjectFlags & OF_EuthanizeMe);
	EXPECT_FALSE(obj->ObjectFlags & OF_Fixed);
	EXPECT_TRUE(InObjectList(obj));	// only the collector frees it
}

TEST_F(CollectedObject, ObjPtrReadsNullOnceItsTargetIsDestroyed)
{
	DObjTestNode *owner = new DObjTestNode;
	DObjTestNode *target = new DObjTestNode;
	owner->Left = target;
	EXPECT_EQ(owner->Left, target);
	EXPECT_EQ(owner->Left->Payload, 0);
	target->Destroy();
	EXPECT_EQ(owner->Left, nullptr);
	// Taking the address reaches the stored pointer without the read check. It still holds the
	// target, so the comparison above gave null without writing it back.
	EXPECT_EQ(*&owner->Left, target);
	// A read through a writable pointer also clears the stored pointer.
	DObjTestNode *read = owner->Left;
	EXPECT_EQ(read, nullptr);
	EXPECT_EQ(*&owner->Left, nullptr);
	EXPECT_EQ(barrier_cast<DObject *>(owner->Left), nullptr);
	owner->Destroy();
}

TEST_F(CollectedObject, MarkingFollowsTheFlatPointerListAndClearsStalePointers)
{
	DObjTestNode *owner = new DObjTestNode;
	DObjTestNode *left = new DObjTestNode;
	DObjTestBare *right = new DObjTestBare;
	owner->Left = left;
	owner->Right = right;
	right->Destroy();

	DObject *grayBefore = GC::Gray;
	EXPECT_EQ(owner->PropagateMark(), sizeof(DObjTestNode));
	// left went gray and onto the gray list; the destroyed right was cleared in place.
	EXPECT_TRUE(left->IsGray());
	EXPECT_EQ(GC::Gray, left);
	EXPECT_EQ(owner->Right, nullptr);
	// No collector step follows this marking, so it is undone by hand: the old head takes left off
	// the gray list and MakeWhite removes its colour.
	GC::Gray = grayBefore;
	left->MakeWhite();
	left->Destroy();
	owner->Destroy();
}

TEST_F(CollectedObject, AClassWithoutPointersMarksNothingAndCostsItsSize)
{
	DObjTestBare *obj = new DObjTestBare;
	DObject *grayBefore = GC::Gray;
	EXPECT_EQ(obj->PropagateMark(), sizeof(DObjTestBare));
	EXPECT_EQ(GC::Gray, grayBefore);
	obj->Destroy();
}

// Log of the order of calls: BodyQueueHolder adds 0 and SectorHolder adds 2. Their results, 2 and
// 1, differ so that each can be told apart in the total.
static std::vector<int> SubstitutionCalls;
static size_t BodyQueueHolder(DObject *, DObject *)
{
	SubstitutionCalls.push_back(0);
	return 2;
}
static size_t SectorHolder(DObject *, DObject *)
{
	SubstitutionCalls.push_back(2);
	return 1;
}

TEST_F(CollectedObject, PointerSubstitutionVisitsObjectsThenRegisteredHolders)
{
	DObjTestNode *a = new DObjTestNode;
	DObjTestNode *b = new DObjTestNode;
	DObjTestNode *oldOne = new DObjTestNode;
	DObjTestNode *newOne = new DObjTestNode;
	a->Left = oldOne;
	a->Right = oldOne;
	b->Right = oldOne;

	EXPECT_EQ(a->PointerSubstitution(oldOne, newOne), 2u);
	EXPECT_EQ(a->Left, newOne);
	EXPECT_EQ(a->Right, newOne);

	SubstitutionCalls.clear();
	// The sector holder is registered first and the body queue holder twice, yet the log must read
	// 0, 2. The slot decides the order, and a repeated registration does not run twice.
	DObject::AddPointerSubstituter(SUBST_Sectors, SectorHolder);
	DObject::AddPointerSubstituter(SUBST_BodyQueue, BodyQueueHolder);
	DObject::AddPointerSubstituter(SUBST_BodyQueue, BodyQueueHolder);
	// a was switched to newOne above, so b->Right is the one object field left and counts 1. The
	// holders add 2 and 1, which makes 4.
	EXPECT_EQ(DObject::StaticPointerSubstitution(oldOne, nullptr), 1u + 2u + 1u);
	EXPECT_EQ(b->Right, nullptr);
	EXPECT_EQ(SubstitutionCalls, (std::vector<int>{ 0, 2 }));
	DObject::RemovePointerSubstituter(SUBST_Sectors, SectorHolder);
	DObject::RemovePointerSubstituter(SUBST_BodyQueue, BodyQueueHolder);
	SubstitutionCalls.clear();
	// With both holders removed just a->Left and a->Right count. One removal is enough for the
	// holder that was added twice.
	EXPECT_EQ(DObject::StaticPointerSubstitution(newOne, oldOne), 2u);
	EXPECT_TRUE(SubstitutionCalls.empty());

	a->Destroy();
	b->Destroy();
	oldOne->Destroy();
	newOne->Destroy();
}

TEST_F(CollectedObject, DeletingOutsideTheCollectorWarnsAndLeavesNoPointerBehind)
{
	DObjTestNode *owner = new DObjTestNode;
	DObjTestNode *victim = new DObjTestNode;
	owner->Left = victim;
	owner->Right = victim;
	// Fills in the class field, from which the warning takes the name. Without this call the text
	// would be the anonymous one tested further down.
	victim->GetClass();

	testing::internal::CaptureStdout();
	delete victim;
	std::string out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "Warning: 'ObjTestNode' is freed outside the GC process.\n");
	// Deletion clears the pointers at once, with no marking pass in between; otherwise they would
	// point to freed memory.
	EXPECT_EQ(*&owner->Left, nullptr);
	EXPECT_EQ(owner->Right, nullptr);
	EXPECT_FALSE(InObjectList(victim));

	// Without a class record; and with permission, silently.
	DObjTestBare *anonymous = new DObjTestBare;
	DObjTestBare *allowed = new DObjTestBare;
	allowed->ObjectFlags |= OF_DeleteAllowed;
	testing::internal::CaptureStdout();
	delete anonymous;
	delete allowed;
	out = testing::internal::GetCapturedStdout();
	EXPECT_EQ(out, "Warning: '==some object==' is freed outside the GC process.\n");
	owner->Destroy();
}

TEST_F(CollectedObject, ASerializeThatSkipsItsParentIsReported)
{
	DObjTestForgetful *obj = new DObjTestForgetful;
	try
	{
		// Nothing has set OF_Serialized on this object, and its empty Serialize would not either,
		// so the check throws.
		obj->CheckIfSerialized();
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(),
			"BUG: ObjTestForgetful::Serialize\n(or one of its superclasses) needs to call\nSuper::Serialize\n");
	}
	obj->Destroy();

	DObjTestBare *good = new DObjTestBare;
	FCompressedMemFile file;
	file.Open();
	FArchive arc(file);
	// DObjTestBare has no Serialize of its own, so this runs the one in DObject, which sets the
	// flag.
	good->Serialize(arc);
	EXPECT_TRUE(good->ObjectFlags & OF_Serialized);
	EXPECT_NO_THROW(good->CheckIfSerialized());
	good->Destroy();
}

TEST_F(CollectedObject, AnObjectWhoseConstructorFailsLeavesNoMemoryBehind)
{
	// Both ways of making an object: new of the class, and by its class record, as an archive does.
	for (bool byRecord : { false, true })
	{
		DObject *head = GC::Root;
		size_t before = GC::AllocBytes;
		DObjTestRefusing::Refuse = true;
		EXPECT_THROW(byRecord ? RUNTIME_CLASS(DObjTestRefusing)->CreateNew() : new DObjTestRefusing, CRecoverableError);
		DObjTestRefusing::Refuse = false;
		EXPECT_EQ(size_t(GC::AllocBytes), before) << (byRecord ? "by record" : "by new");
		// The DObject constructor had already linked the object at the head, so the failure has to
		// unlink it as well as give back its bytes.
		EXPECT_EQ(GC::Root, head) << (byRecord ? "by record" : "by new");
	}
}

// User variables live in a class made at run time, as the actor definitions make them.
static PSymbolVariable *AddUserVar(PClass *cls, const char *name, int elements)
{
	PSymbolVariable *var = new PSymbolVariable(name);
	var->ValueType.Type = elements > 1 ? VK_Array : 0;
	var->ValueType.size = WORD(elements > 1 ? elements : 0);
	var->bUserVar = true;
	// Extend enlarges the class's instances and gives the offset of the new space. Variables must
	// therefore be added before CreateNew, or the object would be too small for them.
	var->offset = cls->Extend(unsigned(sizeof(int) * elements));
	EXPECT_EQ(cls->Symbols.AddSymbol(var), var);
	return var;
}

static int *VarAt(DObject *obj, const PSymbolVariable *var)
{
	return (int *)((BYTE *)obj + var->offset);
}

TEST_F(CollectedObject, UserVariablesAreMatchedByNameWhenRead)
{
	PClass *writer = RUNTIME_CLASS(DObjTestBare)->CreateDerivedClass("ObjTestWriter", sizeof(DObjTestBare));
	PSymbolVariable *w_arr = AddUserVar(writer, "user_arr", 4);
	PSymbolVariable *w_gone = AddUserVar(writer, "user_gone", 1);
	PSymbolVariable *w_plain = AddUserVar(writer, "user_plain", 1);

	PClass *reader = RUNTIME_CLASS(DObjTestBare)->CreateDerivedClass("ObjTestReader", sizeof(DObjTestBare));
	// The reader has another order, no user_gone and a shorter array, so offsets cannot match. By
	// name, 77 goes to user_plain and 100 and 101 to user_arr; -5, 102 and 103 are dropped.
	PSymbolVariable *r_plain = AddUserVar(reader, "user_plain", 1);
	PSymbolVariable *r_arr = AddUserVar(reader, "user_arr", 2);

	DObject *src = writer->CreateNew();
	for (int i = 0; i < 4; ++i)
	{
		VarAt(src, w_arr)[i] = 100 + i;
	}
	*VarAt(src, w_gone) = -5;
	*VarAt(src, w_plain) = 77;

	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		src->SerializeUserVars(arc);
		int marker = 0x1234;
		arc << marker;
	}
	// The inner scope has ended the writing archive before the file is reopened for reading.
	file.Reopen();
	DObject *dst = reader->CreateNew();
	{
		FArchive arc(file);
		dst->SerializeUserVars(arc);
		int marker = 0;
		arc << marker;
		// The whole record was consumed, dropped values included.
		EXPECT_EQ(marker, 0x1234);
	}
	EXPECT_EQ(*VarAt(dst, r_plain), 77);
	EXPECT_EQ(VarAt(dst, r_arr)[0], 100);
	EXPECT_EQ(VarAt(dst, r_arr)[1], 101);
	src->Destroy();
	dst->Destroy();
}

TEST_F(CollectedObject, AUserVariableCountBeyondAnyArrayIsRefused)
{
	PClass *cls = RUNTIME_CLASS(DObjTestBare)->CreateDerivedClass("ObjTestHostile", sizeof(DObjTestBare));
	FCompressedMemFile file;
	file.Open();
	{
		FArchive arc(file);
		FName name("user_huge");
		arc << name;
		// A record built by hand: a name and a count with no values behind it. The count is
		// 4294967295 when read as unsigned, and it must be refused before any value is read.
		arc.WriteCount(0xFFFFFFFF);
	}
	file.Reopen();
	DObject *obj = cls->CreateNew();
	FArchive arc(file);
	try
	{
		obj->SerializeUserVars(arc);
		FAIL() << "no error";
	}
	catch (CRecoverableError &err)
	{
		EXPECT_STREQ(err.GetMessage(), "User variable 'user_huge' claims 4294967295 values in the archive\n");
	}
	obj->Destroy();
}
